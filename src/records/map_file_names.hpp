#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tmacut {

// The names of the files tmacut-map writes for a slide, in one place (as
// cell_file_name is for cells). The workflow spells the same names in
// workflow/rules/common.smk (slide_files); a test checks the two agree.
struct MapFileNames {
  std::string svg;      // "<stem>_map.svg": the map
  std::string tsv;      // "<stem>_cells.tsv": the cells' table
  std::string geojson;  // "<stem>_cells.geojson": the squares for QuPath
  std::string qptma;    // "<stem>.qptma": the TMA grid for QuPath, when cut
  std::string sheet;    // "<stem>_sheet.png": the contact sheet, when cut
  std::string record;   // "<stem>_record.json": what --index-only and the workflow read

  std::vector<std::string> all() const { return {svg, tsv, geojson, qptma, sheet, record}; }
};

MapFileNames map_file_names(const std::string& stem);

// The stem tmacut-map names a slide's files by: file_stem's, less ".ome" for
// an OME-TIFF ("block7.ome.tif" is "block7", as "block7.tif" would be); none
// for a path without a file name. The workflow's slide_stem says the same.
std::optional<std::string> slide_stem(const std::string& path);

}  // namespace tmacut
