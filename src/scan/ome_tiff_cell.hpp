#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "export/compose_cell_image.hpp"
#include "scan/vips_handles.hpp"

namespace tmacut {

// What every OME-TIFF cell of a slide holds: the planes of the cut level
// (one image per channel of one sample each, or one RGB image of a
// bright-field scan), at their own depth.
struct OmeCellLayout {
  std::vector<VipsImage*> planes;  // all of one size, bands and format; they outlive the layout
  std::vector<std::string> names;  // of the planes' channels (may be empty)
  uint8_t fill = 0;                // every byte past the slide's edge: 0 dark, 255 white
  double microns_per_pixel = 0;    // of the cut level; 0 when the scan does not say
  double downsample = 1;           // level-0 pixels per pixel of the cut level
};

// Where a cell lies: its square in the cut level's pixels.
struct OmeCellPlace {
  std::string name;  // the file's name, as the image's name
  CellSquare square;
};

// The cell's OME-XML: one image of the square's side, a channel per plane
// named as the scan names it, a TiffData per page, the pixel size, and the
// cell's place in the slide (as the planes' position in micrometres, when
// the pixel size is known, and in level-0 pixels, as a map annotation).
std::string cell_ome_xml(const OmeCellLayout& layout, const OmeCellPlace& place);

// The cell as an OME-TIFF file in `file`: one page per plane, samples as the
// scan keeps them, the OME-XML in the first page's description; larger than
// 1024 pixels, tiled with its pyramid in SubIFDs. Holds one cell of every
// plane in memory, besides the file.
void ome_tiff_cell(const OmeCellLayout& layout, const OmeCellPlace& place,
                   std::vector<uint8_t>& file);

// A cell larger than this a side is written tiled, with a pyramid.
inline constexpr uint32_t kOmeTiffPyramidSide = 1024;

}  // namespace tmacut
