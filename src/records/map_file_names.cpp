/*
 * Builds a slide's output names by adding fixed endings to its stem, and takes that stem from the
 * slide's path.
 */
#include "records/map_file_names.hpp"

#include "common/path_text.hpp"
#include "common/text_lines.hpp"

namespace tmacut {

MapFileNames map_file_names(const std::string& stem) {
  return MapFileNames{stem + "_map.svg", stem + "_cells.tsv", stem + "_cells.geojson",
                      stem + ".qptma",   stem + "_sheet.png", stem + "_record.json"};
}

std::optional<std::string> slide_stem(const std::string& path) {
  std::optional<std::string> stem = file_stem(path);
  // Lowercased for the comparison only: "A.OME.TIF" is matched too, and the result is still cut
  // from file_stem's own text.
  const std::string name = ascii_lowercase(path);
  // file_stem leaves "block7.ome" of "block7.ome.tif"; ".ome.tif" alone is its own stem.
  if (stem && stem->size() > 4 && (name.ends_with(".ome.tif") || name.ends_with(".ome.tiff")))
    stem->resize(stem->size() - 4);
  return stem;
}

}  // namespace tmacut
