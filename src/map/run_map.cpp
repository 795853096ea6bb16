/*
 * Maps a batch of slides one after another and gathers the results in one index.html. In a normal
 * run a slide goes through map_slide, and its picture, cell table, GeoJSON and figures are written
 * to the output folder. With index_only nothing is mapped: the figures and the table left there
 * earlier are read back, so the writers and readers here must agree on their format. Both ways
 * fill the same report entry, and a slide's failure is recorded there while the batch goes on.
 */
#include "map/run_map.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/failure.hpp"
#include "common/path_text.hpp"
#include "common/temporary_file.hpp"
#include "driver/console.hpp"
#include "driver/input_listing.hpp"
#include "map/batch_report.hpp"
#include "map/cell_tables.hpp"
#include "map/slide_map.hpp"

namespace tmacut {

namespace {

namespace fs = std::filesystem;

// Writes `content` at `path` through a temporary file, so that a reader never
// sees half a map. Reports a failure naming the file.
void write_output_file(const fs::path& path, const std::string& content) {
  TemporaryFile file;
  // Each step runs only while `error` is 0, so the message carries the error of the first step
  // that failed.
  int error = file.create(path.string(), 0);
  if (error == 0)
    error = file.write(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  if (error == 0) error = file.rename_into_place(path.string());
  if (error != 0)
    failure_stop("cannot write " + quoted_notation(path.string()) + ": " + os_error_text(error));
}

// Slides named in the options win; otherwise the folder "input" is listed. An entry that cannot be
// listed is printed and sets `status` to 1, but the others are still mapped.
std::vector<std::string> slides_to_map(const MapOptions& options, int& status) {
  if (!options.slides.empty()) return options.slides;
  std::vector<std::string> slides;
  for (const InputEntry& entry : list_input_files("input")) {
    if (entry.is_listing_error()) {
      print_line(listing_error_line(entry.path, entry.error_code));
      status = 1;
    } else {
      slides.push_back(entry.path);
    }
  }
  return slides;
}

// <stem>_figures.txt: the failure on the first line (empty when the slide was
// cut), then the caption's lines; what --index-only needs besides the table.
std::string figures_text(const SlideMap& map) {
  // The newline is written even when there is no failure, so a written figures file is never empty
  // and run_map can take an empty read as "no map".
  std::string text = map.failure + "\n";
  for (const std::string& line : map_caption(map)) text += line + "\n";
  return text;
}

// Restores only the first four columns of the table; the other members of each record keep their
// defaults.
std::vector<CellRecord> read_cells_tsv(const std::string& text) {
  std::vector<CellRecord> cells;
  // `at` stands on the newline before the line to be read. Starting at the first newline skips the
  // heading, and a newline that ends the text yields no extra line.
  size_t at = text.find('\n');
  while (at != std::string::npos && at + 1 < text.size()) {
    const size_t end = text.find('\n', at + 1);
    const std::string line =
        text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    at = end;
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
      const size_t tab = line.find('\t', from);
      fields.push_back(
          line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    if (fields.size() < 4) continue;
    CellRecord cell;
    cell.name = fields[0];
    cell.row = fields[1];
    cell.column = static_cast<uint32_t>(std::strtoul(fields[2].c_str(), nullptr, 10));
    cell.estimated = fields[3] == "estimated";
    cells.push_back(cell);
  }
  return cells;
}

// A file that cannot be opened reads as empty text, just like an empty file.
std::string read_text(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  std::string text;
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  std::fclose(file);
  return text;
}

}  // namespace

// Returns 1 when listing or any slide failed, else 0. The index is written outside the per-slide
// try, so a failure there leaves this function.
int run_map(const MapOptions& options, ProgressLine& status) {
  int exit_status = 0;
  const std::vector<std::string> slides = slides_to_map(options, exit_status);
  const fs::path folder(options.output);
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  // The page links the cell images relative to itself.
  std::string cells_folder =
      fs::absolute(options.cells, ignored)
          .lexically_normal()
          .lexically_relative(fs::absolute(folder, ignored).lexically_normal())
          .generic_string();
  // For example, output "out/map" and cells "out/cells" give "../cells/". The same folder gives
  // ".", which becomes an empty prefix.
  if (cells_folder.empty() || cells_folder == ".")
    cells_folder = "";
  else
    cells_folder += "/";

  std::vector<ReportedSlide> report;
  for (size_t k = 0; k < slides.size(); ++k) {
    const std::string& path = slides[k];
    status.clear();
    print_line(quoted_notation(path));
    const std::string stem = file_stem(path).value_or("slide");
    ReportedSlide entry;
    entry.path = path;
    entry.stem = stem;
    entry.cells_folder = cells_folder;
    entry.map_file = stem + "_map.svg";
    std::vector<std::string> caption;
    if (options.index_only) {
      const std::string figures = read_text(folder / (stem + "_figures.txt"));
      if (figures.empty()) {
        entry.failure = "no map of this slide in " + quoted_notation(folder.string());
        entry.map_file.clear();
      } else {
        // For "\n12 cores\n" the first newline is at 0, so the failure is empty and "12 cores"
        // becomes the one caption line.
        size_t at = figures.find('\n');
        entry.failure = figures.substr(0, at);
        while (at != std::string::npos && at + 1 < figures.size()) {
          const size_t end = figures.find('\n', at + 1);
          caption.push_back(
              figures.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
          at = end;
        }
        entry.cells = read_cells_tsv(read_text(folder / (stem + "_cells.tsv")));
      }
    } else {
      status.show(path + " (" + std::to_string(k + 1) + " of " + std::to_string(slides.size()) +
                  "): mapping");
      const SlideMap map = map_slide(path, stem);
      entry.failure = map.failure;
      entry.cells = map.cells;
      caption = map_caption(map);
      // map_slide returns its own failures in the map, so a slide that failed still gets its
      // files. A failed write skips the slide's remaining files and replaces its failure message.
      try {
        write_output_file(folder / entry.map_file, slide_map_svg(map));
        write_output_file(folder / (stem + "_cells.tsv"), cells_tsv(map.cells, options.scale));
        write_output_file(folder / (stem + "_cells.geojson"),
                          cells_geojson(map.cells, options.scale));
        write_output_file(folder / (stem + "_figures.txt"), figures_text(map));
      } catch (const FailureStop& stop) {
        entry.failure = stop.message;
      }
    }
    for (const std::string& line : caption)
      entry.figures += (entry.figures.empty() ? "" : "; ") + line;
    // `cell_present` runs parallel to `cells`, and the images are looked up anew in both modes.
    for (const CellRecord& cell : entry.cells) {
      entry.cell_present.push_back(fs::is_regular_file(
          fs::path(options.cells) / (stem + "_" + cell.name + ".png"), ignored));
    }
    // With index_only a failure saved by the earlier run counts again here.
    if (!entry.failure.empty()) {
      status.clear();
      std::fprintf(stderr, "tmacut-map: %s: %s\n", quoted_notation(path).c_str(),
                   entry.failure.c_str());
      exit_status = 1;
    }
    report.push_back(std::move(entry));
  }
  status.clear();
  write_output_file(folder / "index.html", batch_report_html(report));
  return exit_status;
}

}  // namespace tmacut
