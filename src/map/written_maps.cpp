/*
 * Turns a slide's map into a short text of figures and reads such a text, with the cell table
 * beside it, back into a batch entry. The text's order is the contract between the two halves:
 * failure first, plain reason second, then the caption lines. A slide whose figures can't be read
 * gets a failure of its own instead of stopping the batch.
 */
#include "map/written_maps.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "common/path_text.hpp"
#include "common/text_lines.hpp"
#include "map/cell_tables.hpp"
#include "map/map_file_names.hpp"
#include "map/slide_map_svg.hpp"

namespace tmacut {

namespace fs = std::filesystem;

std::string figures_text(const SlideMap& map) {
  std::string text = map.failure + "\n" + plain_reason(map) + "\n";
  for (const std::string& line : map_caption(map)) text += line + "\n";
  return text;
}

std::string read_text(const std::filesystem::path& path) {
  const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"),
                                                                std::fclose);
  if (!file) return "";
  std::string text;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    text.append(buffer, got);
    // Text over the limit is dropped whole, so callers see it as they see a file that can't be
    // opened.
    if (text.size() > kMaxReadBytes) return "";
  }
  return text;
}

std::vector<std::string> read_written_map(const std::filesystem::path& folder,
                                          ReportedSlide& entry) {
  const std::string figures = read_text(folder / map_file_names(entry.stem).figures);
  if (figures.empty()) {
    entry.failure = "no map of this slide in " + quoted_notation(folder.string());
    entry.map_file.clear();
    return {};
  }
  std::vector<std::string> caption = text_lines(figures);
  // Pads a short text to two lines, which the indexing and the erase below rely on.
  caption.resize(std::max<size_t>(caption.size(), 2));
  entry.failure = caption[0];
  entry.reason = caption[1].empty() ? entry.failure : caption[1];
  caption.erase(caption.begin(), caption.begin() + 2);
  const fs::path table_path = folder / map_file_names(entry.stem).tsv;
  const TsvCells table = read_cells_tsv(read_text(table_path));
  if (!table.error.empty()) {
    entry.failure = quoted_notation(table_path.string()) +
                    " is not a cell table written by tmacut-map: " + table.error;
  }
  entry.cells = table.cells;
  std::error_code ignored;
  // The entry keeps its map's name only while that file exists in the folder.
  if (!fs::is_regular_file(folder / entry.map_file, ignored)) entry.map_file.clear();
  return caption;
}

}  // namespace tmacut
