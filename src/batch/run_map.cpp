#include "batch/run_map.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "batch/map_arguments.hpp"
#include "batch/written_maps.hpp"
#include "common/console.hpp"
#include "common/failure.hpp"
#include "common/input_listing.hpp"
#include "common/path_text.hpp"
#include "common/regular_file.hpp"
#include "common/temporary_file.hpp"
#include "common/text_lines.hpp"
#include "export/cell_file_name.hpp"
#include "map/slide_map.hpp"
#include "map/slide_verdict.hpp"
#include "pages/batch_report.hpp"
#include "pages/map_warnings.hpp"
#include "pages/slide_map_svg.hpp"
#include "records/array_map.hpp"
#include "records/cell_tables.hpp"
#include "records/grid_file.hpp"
#include "records/map_file_names.hpp"
#include "records/qupath_files.hpp"
#include "records/slide_record.hpp"

namespace tmacut {

namespace {

// The grid every slide is cut by, when not its own: --grid's or --reference's.
namespace fs = std::filesystem;

struct OutsideGrid {
  std::optional<GridFile> grid, reference;
  // A reference asked for that names no place because tmacut-map could not
  // cut its slide (its table lies beside the record of that failure): the
  // slides are mapped by their own grids, each told so and to be checked.
  std::string reference_unavailable;
  // The slide tmacut-map wrote the --grid file for, when it did (its record
  // lies beside it): "158867" for map/158867.qptma.
  std::string grid_written_for;
};

// Writes `content` at `path` through a temporary file, so that a reader never
// sees half a map. Reports a failure naming the file.
void write_output_file(const fs::path& path, const std::string& content) {
  TemporaryFile file;
  int error = file.create(path.string());
  if (error == 0)
    error = file.write(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  if (error == 0) error = file.rename_into_place(path.string());
  if (error != 0)
    failure_stop(FailureKind::input_output,
                 "cannot write " + quoted_notation(path.string()) + ": " + os_error_text(error));
}

// Scans and images tmacut-map reads besides PNG, through libvips: whole-slide
// formats, then other images (the workflow's list is the same).
constexpr std::string_view kOtherSlideExtensions[] = {".svs",  ".ndpi", ".tif", ".tiff",    ".scn",
                                                      ".mrxs", ".vms",  ".vmu", ".svslide", ".bif",
                                                      ".jpg",  ".jpeg", ".jp2", ".webp",    ".png"};

// Why a file of ./input that is not "*.png" is not mapped; none to map it.
std::optional<std::string> skipped_reason(const std::string& name, bool reads_scans) {
  const std::string extension = ascii_lowercase(fs::path(name).extension().string());
  bool slide = false;
  for (const std::string_view known : kOtherSlideExtensions) slide = slide || extension == known;
  if (!slide)
    return "its extension is not one tmacut-map reads (.png, .tif, .jpg, .svs, .ndpi, .mrxs, ...)";
  if (!is_valid_utf8(name)) return "its name is not valid UTF-8";
  if (!reads_scans) return "this tmacut-map was built without libvips: it reads PNG slides only";
  return std::nullopt;
}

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
  // Scans and other images beside them are slides too; any other file is
  // named with the reason it is passed over (hidden files go unnamed).
  std::error_code error;
  std::vector<std::string> others;
  for (fs::directory_iterator it("input", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (matches_png_pattern(name) || name.starts_with(".") || !it->is_regular_file(kind)) continue;
    const std::optional<std::string> reason =
        skipped_reason(name, reads_other_than_png(options.formats));
    if (!reason) {
      others.push_back("input/" + name);
    } else {
      std::fprintf(stderr, "tmacut-map: %s: skipped: %s\n",
                   quoted_notation("input/" + name).c_str(), reason->c_str());
    }
  }
  if (!others.empty()) {
    slides.insert(slides.end(), others.begin(), others.end());
    std::sort(slides.begin(), slides.end());
  }
  return slides;
}

// Two slides whose maps would be written under one name, as a report; none
// when every stem is the slide's own.
std::optional<std::string> stem_clash(const std::vector<std::string>& slides) {
  std::map<std::string, const std::string*> seen;
  for (const std::string& path : slides) {
    const std::string stem = slide_stem(path).value_or("slide");
    const auto [at, fresh] = seen.emplace(stem, &path);
    if (!fresh) {
      return "two slides share the stem " + quoted_notation(stem) + ", so their maps would " +
             "overwrite each other: " + quoted_notation(*at->second) + " and " +
             quoted_notation(path) + "; map them into separate folders";
    }
  }
  return std::nullopt;
}

// The file at `path` read by `parse`, or why it cannot be: it cannot be
// read, is empty, or is not what `parse` reads.
template <typename Parse>
auto parse_file(const std::string& path, Parse parse) -> decltype(parse(std::string_view())) {
  const Expected<std::string> text = read_text(path);
  if (!text) return unexpected(text.error());
  if (text->empty()) return unexpected("it is empty");
  return parse(*text);
}

// The array map the options name, read: none when none is named, or why it
// cannot be read.
Expected<std::optional<ArrayMap>> array_map_of(const MapOptions& options) {
  if (options.array_map.empty()) return std::optional<ArrayMap>();
  Expected<ArrayMap> read = parse_file(options.array_map, read_array_map);
  if (!read) return unexpected(read.error());
  return std::optional<ArrayMap>(std::move(*read));
}

// Why the cells cannot go where asked: the cells folder holds slides being
// read, whose names a cell could take (slide "TMA" and another slide's
// cell "TMA_B-2.png"), and a later run would read the cells as slides.
std::optional<std::string> cells_among_slides(const MapOptions& options,
                                              const std::vector<std::string>& slides) {
  if (!options.cut) return std::nullopt;
  std::error_code error;
  const fs::path cells = fs::weakly_canonical(fs::absolute(options.cells, error), error);
  if (error) return std::nullopt;
  for (const std::string& slide : slides) {
    const fs::path at = fs::weakly_canonical(fs::absolute(slide, error), error);
    if (!error && at.parent_path() == cells)
      return "the cells folder " + quoted_notation(options.cells) +
             " holds the slides being read (" + quoted_notation(slide) +
             "): give --cells a folder of its own";
  }
  return std::nullopt;
}

// The cells' folder as the page links it: relative to the page's folder,
// empty or ending in "/".
std::string cells_link(const fs::path& folder, const std::string& cells) {
  std::error_code ignored;
  std::string link = fs::absolute(cells, ignored)
                         .lexically_normal()
                         .lexically_relative(fs::absolute(folder, ignored).lexically_normal())
                         .generic_string();
  if (link.empty() || link == ".") return "";
  return link + "/";
}

// Every file of a slide's map, written; a file this run does not write for
// the slide (its grid, its sheet) is removed, so that an earlier run's
// never stands beside a new failure.
void write_slide_files(const fs::path& folder, const MapFileNames& names, const SlideMap& map,
                       const TableScale& scale, const std::string& stem) {
  std::error_code ignored;
  write_output_file(folder / names.svg, slide_map_svg(map));
  write_output_file(folder / names.tsv,
                    cells_tsv(map.layout.cells, scale, stem, map.image.cell_extension));
  write_output_file(folder / names.geojson,
                    cells_geojson(map.layout.cells, scale, stem, map.image.scan_channels));
  if (!map.sheet_png.empty()) {
    write_output_file(folder / names.sheet,
                      std::string(map.sheet_png.begin(), map.sheet_png.end()));
  } else {
    fs::remove(folder / names.sheet, ignored);
  }
  if (map.rows() > 0 && map.processed()) {
    write_output_file(folder / names.qptma,
                      cells_qptma(map.layout.cells, map.rows(), map.columns(), scale));
  } else {
    fs::remove(folder / names.qptma, ignored);
  }
  write_output_file(folder / names.record, slide_record_json(slide_record(map)));
}

// How each slide is mapped, as the options say.
SlideMapOptions slide_map_options(const MapOptions& options, SlideReader* reader) {
  SlideMapOptions slide_options;
  slide_options.detection = options.detection;
  slide_options.robust = options.robust;
  slide_options.background = options.background;
  slide_options.reader = reader;
  slide_options.scale = options.scale;
  slide_options.assessment = options.assessment;
  return slide_options;
}

// The grid --grid or --reference names, read; a message and none when it
// cannot be read or is not a grid.
std::optional<GridFile> read_grid_option(const std::string& option, const std::string& path) {
  Expected<GridFile> grid = parse_file(path, read_grid_file);
  if (!grid) {
    std::fprintf(stderr, "tmacut-map: %s %s: %s\n", option.c_str(), quoted_notation(path).c_str(),
                 grid.error().c_str());
    return std::nullopt;
  }
  return std::move(*grid);
}

// The reference section's grid: its file, or its slide mapped first.
std::optional<GridFile> reference_grid(const MapOptions& options, ProgressLine& status) {
  const std::string& path = options.reference;
  if (is_grid_file_name(path)) return read_grid_option("--reference", path);
  status.clear();
  print_line(quoted_notation(path) + " (the reference)");
  try {
    const std::unique_ptr<SlideReader> reader = open_slide(path, options.formats);
    AskedSlide reference;
    reference.path = path;
    reference.stem = slide_stem(path).value_or("reference");
    reference.options = slide_map_options(options, reader.get());
    const SlideMap map = map_asked_slide(reference);
    if (!map.processed()) {
      std::fprintf(stderr, "tmacut-map: the reference %s could not be mapped: %s\n",
                   quoted_notation(path).c_str(), plain_reason(map).c_str());
      return std::nullopt;
    }
    return grid_of_cells(map.layout.cells, options.scale * map.image.level_scale);
  } catch (const FailureStop& stop) {
    std::fprintf(stderr, "tmacut-map: the reference %s could not be mapped: %s\n",
                 quoted_notation(path).c_str(), stop.message.c_str());
    return std::nullopt;
  }
}

// Maps (and cuts) one slide into `entry` (its caption in entry.figures),
// and writes its files. A failure is the entry's, and the run goes on.
// The earlier cells of a slide cut again that this cut did not write again:
// the names its earlier table lists, plain file names only.
void remove_earlier_cells(const std::string& cells, const std::vector<std::string>& earlier,
                          const SlideMap& map) {
  std::set<std::string> written;
  for (const CellRecord& cell : map.layout.cells)
    written.insert(cell_file_name(map.stem, cell.name(), map.image.cell_extension));
  for (const std::string& file : earlier) {
    std::error_code ignored;
    if (file.find('/') == std::string::npos && !written.count(file))
      fs::remove(fs::path(cells) / file, ignored);
  }
}

// One line where this run replaces a slide's map (and cells) that another
// detection made: the names and counts of the two may differ.
void replaced_detection_note(const fs::path& record_path, const SlideMap& map,
                             const std::string& path, ProgressLine& status) {
  const Expected<std::string> text = read_text(record_path);
  if (!text) return;
  const Expected<SlideRecord> earlier = read_slide_record(*text, map.stem);
  if (!earlier || earlier->detection.empty() || earlier->detection == map.detection) return;
  status.clear();
  std::fprintf(stderr,
               "tmacut-map: %s: its earlier map was made by the %s detection; this run's %s "
               "detection replaces it\n",
               quoted_notation(path).c_str(), earlier->detection.c_str(), map.detection.c_str());
}

void map_and_write(const MapOptions& options, const std::string& path,
                   const std::optional<ArrayMap>& array_map, const OutsideGrid& outside,
                   const fs::path& folder, const MapFileNames& names, ReportedSlide& entry,
                   ProgressLine& status) {
  try {
    const std::unique_ptr<SlideReader> reader = open_slide(path, options.formats);
    SlideMapOptions slide_options = slide_map_options(options, reader.get());
    // The slide's earlier cells, exactly those its earlier table lists: they
    // are removed only once the new ones are in place, and only those not
    // written again, so that a run that fails leaves them as they were and
    // no pattern can reach another slide's cells.
    std::vector<std::string> earlier;
    if (options.cut) {
      slide_options.cut_folder = options.cells;
      earlier = earlier_cell_files(folder, entry.stem);
    }
    if (outside.grid)
      slide_options.grid =
          GivenGrid{&*outside.grid, quoted_notation(options.grid), outside.grid_written_for};
    if (outside.reference)
      slide_options.grid = ReferenceGrid{&*outside.reference, quoted_notation(options.reference)};
    SlideMap map =
        map_asked_slide({path, entry.stem, std::move(slide_options), outside.reference_unavailable,
                         array_map ? &*array_map : nullptr});
    if (options.cut && !map.processed() && !earlier.empty()) {
      // A transient state (a file still being copied, a share gone) costs
      // nothing: the last good cells, map and record stay.
      entry.failure = map.failure;
      entry.failure_kind = map.failure_kind;
      entry.reason = plain_reason(map);
      entry.kept_earlier = true;
      return;
    }
    if (options.cut && map.processed()) remove_earlier_cells(options.cells, earlier, map);
    replaced_detection_note(folder / names.record, map, path, status);
    if (!map.image.source.empty()) {
      status.clear();
      print_line("  " + map.image.source);
    }
    take_record(slide_record(map), entry);
    entry.cells = map.layout.cells;
    entry.cell_extension = map.image.cell_extension;
    const TableScale scale =
        table_scale(options.scale * map.image.level_scale, map.image.pixels_per_metre);
    write_slide_files(folder, names, map, scale, entry.stem);
    if (!map.warnings.empty()) {
      status.clear();
      std::fprintf(stderr, "tmacut-map: %s: warning: %s\n", quoted_notation(path).c_str(),
                   warnings_text(map.warnings).c_str());
    }
  } catch (const FailureStop& stop) {
    entry.failure = stop.message;
    entry.failure_kind = stop.kind;
  } catch (const std::bad_alloc&) {
    // One slide too large for the memory at hand is that slide's report.
    entry.failure = "there was not enough memory to map " + quoted_notation(path);
    entry.failure_kind = FailureKind::bad_input;
    entry.cells.clear();
  }
}

// A slide's failure on standard error: the report as tmacut gives it, then
// what it means in plain words; the slide named once.
void report_failure(const std::string& path, const ReportedSlide& entry, ProgressLine& status) {
  status.clear();
  const std::string plain =
      entry.reason.empty() || entry.reason == entry.failure ? "" : " (" + entry.reason + ")";
  const std::string quoted = quoted_notation(path);
  const std::string where = entry.failure.find(quoted) == std::string::npos ? quoted + ": " : "";
  std::fprintf(stderr, "tmacut-map: %s%s%s\n", where.c_str(), entry.failure.c_str(), plain.c_str());
  if (entry.kept_earlier)
    std::fprintf(stderr,
                 "tmacut-map: %s: its earlier cells, map and record are kept as they were\n",
                 quoted.c_str());
}

// The slides --skipped lists, as entries of the page.
std::vector<ReportedSlide> skipped_entries(const std::string& skipped) {
  std::vector<ReportedSlide> entries;
  const Expected<std::string> text = read_text(skipped);
  if (!text)
    std::fprintf(stderr, "tmacut-map: warning: --skipped %s: %s: no slide is listed as skipped\n",
                 quoted_notation(skipped).c_str(), text.error().c_str());
  for (const std::string& line : text_lines(text.value_or(""))) {
    const size_t tab = line.find('\t');
    ReportedSlide entry;
    entry.path = line.substr(0, tab);
    entry.stem = slide_stem(entry.path).value_or("");
    entry.failure = "skipped: " + (tab == std::string::npos ? std::string("no reason given")
                                                            : line.substr(tab + 1));
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

// The slide a grid file was written for by tmacut-map: its stem, when the
// slide's record lies beside it; "" for any other file.
std::string grid_written_for(const std::string& path) {
  std::string stem = fs::path(path).stem().string();
  if (ascii_lowercase(fs::path(path).extension().string()) == ".tsv") {
    if (!stem.ends_with("_cells")) return "";
    stem.resize(stem.size() - 6);
  }
  std::error_code ignored;
  const fs::path record = fs::path(path).parent_path() / (stem + "_record.json");
  return fs::is_regular_file(record, ignored) ? stem : "";
}

// Why a reference table tmacut-map wrote names no place: its slide could
// not be cut (the record beside it says so); none for any other file.
std::optional<std::string> reference_not_cut(const std::string& path) {
  if (!is_grid_file_name(path)) return std::nullopt;
  const std::string stem = grid_written_for(path);
  if (stem.empty()) return std::nullopt;
  const Expected<std::string> text =
      read_text(fs::path(path).parent_path() / map_file_names(stem).record);
  if (!text) return std::nullopt;
  const Expected<SlideRecord> record = read_slide_record(*text, stem);
  if (!record || record->failure.empty()) return std::nullopt;
  return "the reference " + quoted_notation(path) + " names no place: its slide " +
         quoted_notation(stem) + " could not be cut (" +
         (record->reason.empty() ? record->failure : record->reason) + ")";
}

SlideMap map_asked_slide(const AskedSlide& asked) {
  SlideMap map = map_slide(asked.path, asked.stem, asked.options);
  if (!asked.reference_unavailable.empty() && map.processed()) {
    map.origin.reference_unavailable = true;
    map.warnings.insert(map.warnings.begin(), MapWarning{.code = WarningCode::reference_unavailable,
                                                         .detail = asked.reference_unavailable});
  }
  if (asked.array_map) lay_array_map(*asked.array_map, map);
  return map;
}

namespace {

// Says why there is nothing to map. False when nothing is to be made at all:
// no slides were named and there is no ./input.
bool say_no_slides(const MapOptions& options) {
  std::error_code ignored;
  // Without input/ there is nothing to map, and nothing is made.
  if (options.slides.empty() && !options.index_only && !fs::is_directory("input", ignored)) {
    std::fputs(
        "tmacut-map: no slides: there is no ./input here (run it in the folder that "
        "holds input/, or name slides on the command line); nothing was made\n",
        stderr);
    return false;
  }
  std::fputs(options.slides.empty()
                 ? "tmacut-map: no slides: ./input holds no slide (a PNG, scan or image; name "
                   "slides on the command line to map others); the page lists none\n"
                 : "tmacut-map: no slides were given\n",
             stderr);
  return true;
}

// The grid of --grid or --reference, read once for every slide; none when
// it cannot be read (said already).
std::optional<OutsideGrid> outside_grid_of(const MapOptions& options, ProgressLine& status) {
  OutsideGrid outside;
  if (!options.grid.empty()) {
    if (!(outside.grid = read_grid_option("--grid", options.grid))) return std::nullopt;
    outside.grid_written_for = grid_written_for(options.grid);
  }
  if (!options.reference.empty()) {
    if (std::optional<std::string> why = reference_not_cut(options.reference)) {
      outside.reference_unavailable = std::move(*why);
      return outside;
    }
    if (!(outside.reference = reference_grid(options, status))) return std::nullopt;
  }
  return outside;
}

// What the page needs of a slide besides its map: the grid's size from its
// cells where the map gave none, and which of its files are there.
void find_slide_files(const MapOptions& options, const fs::path& folder, const MapFileNames& names,
                      ReportedSlide& entry) {
  if (entry.rows == 0) {
    // From the table: the grid reaches as far as its cells.
    for (const CellRecord& cell : entry.cells) {
      entry.rows = std::max(entry.rows, cell.row + 1);
      entry.columns = std::max(entry.columns, cell.column + 1);
    }
  }
  std::error_code ignored;
  if (fs::is_regular_file(folder / names.sheet, ignored)) entry.sheet_file = names.sheet;
  for (const CellRecord& cell : entry.cells) {
    entry.cell_present.push_back(fs::is_regular_file(
        fs::path(options.cells) / cell_file_name(entry.stem, cell.name(), entry.cell_extension),
        ignored));
  }
}

// One line a person reads first: how many slides need a look, and where.
void say_how_many_to_check(const std::vector<ReportedSlide>& report, const fs::path& page) {
  size_t cut = 0, check = 0, not_cut = 0;
  for (const ReportedSlide& entry : report)
    ++(!entry.failure.empty() ? not_cut : !entry.checks.empty() ? check : cut);
  std::fprintf(stderr, "tmacut-map: %zu cut, %zu to check, %zu not cut; the page: %s\n", cut, check,
               not_cut, quoted_notation(page.string()).c_str());
}

}  // namespace

int run_map(const MapOptions& options, ProgressLine& status) {
  int exit_status = 0;
  const std::vector<std::string> slides = slides_to_map(options, exit_status);
  if (slides.empty() && options.skipped.empty() && !say_no_slides(options)) return exit_status;
  if (const std::optional<std::string> clash = stem_clash(slides)) {
    std::fprintf(stderr, "tmacut-map: %s\n", clash->c_str());
    return 2;
  }
  if (const std::optional<std::string> clash = cells_among_slides(options, slides)) {
    std::fprintf(stderr, "tmacut-map: %s\n", clash->c_str());
    return 2;
  }
  const Expected<std::optional<ArrayMap>> read_map = array_map_of(options);
  if (!read_map) {
    std::fprintf(stderr, "tmacut-map: the array map %s: %s\n",
                 quoted_notation(options.array_map).c_str(), read_map.error().c_str());
    return 2;
  }
  const std::optional<ArrayMap>& array_map = *read_map;
  const std::optional<OutsideGrid> outside = outside_grid_of(options, status);
  if (!outside) return 2;
  const fs::path folder(options.output);
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  if (options.cut) fs::create_directories(options.cells, ignored);
  const std::string cells_folder = cells_link(folder, options.cells);

  std::vector<ReportedSlide> report;
  for (size_t k = 0; k < slides.size(); ++k) {
    const std::string& path = slides[k];
    status.clear();
    print_line(quoted_notation(path));
    const std::string stem = slide_stem(path).value_or("slide");
    const MapFileNames names = map_file_names(stem);
    ReportedSlide entry;
    entry.path = path;
    entry.stem = stem;
    entry.cells_folder = cells_folder;
    entry.map_file = names.svg;
    if (options.index_only) {
      read_written_map(folder, entry);
    } else {
      status.show(path + " (" + std::to_string(k + 1) + " of " + std::to_string(slides.size()) +
                  "): mapping");
      map_and_write(options, path, array_map, *outside, folder, names, entry, status);
    }
    find_slide_files(options, folder, names, entry);
    if (!entry.failure.empty()) {
      report_failure(path, entry, status);
      exit_status = 1;
    }
    report.push_back(std::move(entry));
  }
  if (!options.skipped.empty()) {
    for (ReportedSlide& entry : skipped_entries(options.skipped)) {
      report.push_back(std::move(entry));
      exit_status = 1;
    }
  }
  status.clear();
  write_output_file(folder / "index.html", batch_report_html(report));
  say_how_many_to_check(report, folder / "index.html");
  return exit_status;
}

}  // namespace tmacut
