#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "slides/cell_writer.hpp"
#include "slides/compose_cell_image.hpp"
#include "slides/scan/vips_handles.hpp"

namespace tmacut {

// What every OME-TIFF cell of a slide holds: the planes of the cut level
// (one image per channel of one sample each, or one RGB image of a
// bright-field scan), at their own depth.
struct OmeCellLayout {
  // Opens every plane afresh. The planes are opened for one cell's square
  // and dropped once read, so that the tiles libvips keeps of them go too:
  // memory stays at one cell of every plane, however many planes and cells.
  std::function<std::vector<VipsImagePointer>()> open_planes;
  size_t planes = 1;
  VipsBandFormat format = VIPS_FORMAT_UCHAR;  // of every plane
  int bands = 1;                              // of every plane
  std::vector<std::string> names;             // of the planes' channels (may be empty)
  uint8_t fill = 0;                           // every byte past the slide's edge: 0 dark, 255 white
  double microns_per_pixel = 0;               // of the cut level; 0 when the scan does not say
  double downsample = 1;                      // level-0 pixels per pixel of the cut level
};

// The cell's OME-XML (`place`: its file's name, as the image's name, and its
// square in the cut level's pixels): one image of the square's side, a channel per plane
// named as the scan names it, a TiffData per page, the pixel size, and the
// cell's place in the slide (as the planes' position in micrometres, when
// the pixel size is known, and in level-0 pixels, as a map annotation).
std::string cell_ome_xml(const OmeCellLayout& layout, const CellJob& place);

// Writes the cell as an OME-TIFF file to `descriptor` (a new, empty file):
// one page per plane, samples as the scan keeps them, the OME-XML in the
// first page's description; larger than 1024 pixels, tiled with its pyramid
// in SubIFDs. Holds one cell of every plane in memory, in `pixels` (kept by
// the caller from one cell to the next, so that its pages are not faulted
// in again for every cell). Reports a failure when the scan cannot be read;
// says why the file could not be written.
Expected<void> ome_tiff_cell(const OmeCellLayout& layout, const CellJob& place, int descriptor,
                             std::vector<uint8_t>& pixels);

// Cells as OME-TIFF files of every plane of `layout` (which must outlive
// the writer), each square of the decoded slide scaled by `factor` to the
// pixels of the level cut; `bytes_per_pixel` of all planes together.
class OmeTiffCellWriter final : public CellWriter {
 public:
  OmeTiffCellWriter(const OmeCellLayout& layout, double factor, uint32_t bytes_per_pixel)
      : layout_(layout), factor_(factor), bytes_per_pixel_(bytes_per_pixel) {}

  std::string extension() const override { return ".ome.tif"; }
  uint32_t bytes_per_pixel() const override { return bytes_per_pixel_; }
  uint32_t side_of(const CellSquare& square) const override;
  Expected<void> write(const CellSquare& square, const std::string& name, TemporaryFile& file,
                       CellScratch& scratch) const override;

 private:
  const OmeCellLayout& layout_;
  double factor_;
  uint32_t bytes_per_pixel_;
};

// A cell larger than this a side is written tiled, with a pyramid.
inline constexpr uint32_t kOmeTiffPyramidSide = 1024;

// The tile side (a multiple of 16 from 256 to 512) for a cell of `side` and
// its pyramid (each level half the one before, down to one tile): the one
// that wastes the fewest pixels on the edge tiles, which TIFF fills to the
// full tile. A 1170-pixel cell in tiles of 512 takes 1536 x 1536.
uint32_t pyramid_tile_side(uint32_t side);

}  // namespace tmacut
