#include "records/map_file_names.hpp"

#include <algorithm>

#include "common/path_text.hpp"
#include "common/text_lines.hpp"

namespace tmacut {

MapFileNames map_file_names(const std::string& stem) {
  return MapFileNames{stem + "_map.svg", stem + "_cells.tsv", stem + "_cells.geojson",
                      stem + ".qptma",   stem + "_sheet.png", stem + "_record.json"};
}

std::optional<std::string> slide_stem(const std::string& path) {
  std::optional<std::string> stem = file_stem(path);
  if (!stem) return stem;
  const std::string extension =
      ascii_lowercase(path.substr(path.size() - std::min<size_t>(path.size(), 5)));
  const bool tiff = extension.ends_with(".tif") || extension == ".tiff";
  const std::string tail =
      ascii_lowercase(stem->substr(stem->size() - std::min<size_t>(stem->size(), 4)));
  if (tiff && tail == ".ome" && stem->size() > 4) stem->resize(stem->size() - 4);
  return stem;
}

}  // namespace tmacut
