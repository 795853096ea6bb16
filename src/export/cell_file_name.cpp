/*
 * Joins stem, underscore, cell name and extension: "s1", "C-12" and ".png" give "s1_C-12.png".
 */
#include "export/cell_file_name.hpp"

namespace tmacut {

std::string cell_file_name(const std::string& stem, const std::string& name,
                           const std::string& extension) {
  return stem + "_" + name + extension;
}

}  // namespace tmacut
