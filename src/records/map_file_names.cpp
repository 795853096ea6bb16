#include "records/map_file_names.hpp"

namespace tmacut {

MapFileNames map_file_names(const std::string& stem) {
  return MapFileNames{stem + "_map.svg", stem + "_cells.tsv", stem + "_cells.geojson",
                      stem + ".qptma",   stem + "_sheet.png", stem + "_record.json"};
}

}  // namespace tmacut
