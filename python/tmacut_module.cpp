// The Python module: slides mapped and cut in memory, through the same
// library as tmacut-map, the work done without the interpreter's lock.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "batch/map_request.hpp"
#include "batch/option_values.hpp"
#include "batch/run_map.hpp"
#include "batch/written_maps.hpp"
#include "common/failure.hpp"
#include "common/parallel_for.hpp"
#include "common/path_text.hpp"
#include "common/regular_file.hpp"
#include "common/stop_request.hpp"
#include "common/text_lines.hpp"
#include "export/cell_file_name.hpp"
#include "export/export_cells.hpp"
#include "map/slide_map.hpp"
#include "map/slide_verdict.hpp"
#include "pages/map_warnings.hpp"
#include "pages/slide_map_svg.hpp"
#include "records/array_map.hpp"
#include "records/cell_records.hpp"
#include "records/cell_tables.hpp"
#include "records/grid_file.hpp"
#include "records/map_file_names.hpp"
#include "records/measure_columns.hpp"
#include "records/qupath_files.hpp"
#include "records/slide_record.hpp"
#include "slides/png_reader.hpp"
#include "slides/scan/array_reader.hpp"
#include "slides/scan/scan_reader.hpp"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace tmacut {

namespace {

// A path given as str or os.PathLike.
std::string path_of(const py::handle& path) {
  // os.fspath raises TypeError for an object that is no path at all, so a number, say, is refused
  // here instead of being turned into text and looked for on disk.
  return py::str(py::module_::import("os").attr("fspath")(path));
}

// An optional path argument.
std::optional<std::string> optional_path(const py::object& path) {
  // None means the argument was not given. An empty string still counts as given and goes on to
  // the code that opens the path.
  if (path.is_none()) return std::nullopt;
  return path_of(path);
}

// The module's exceptions, one per kind of failure the command line reports.
struct Errors {
  // Plain pointers, set once while the module is imported and not released here: a static object
  // with a destructor could run after the interpreter has shut down. Each holds the reference its
  // creation returned.
  PyObject* error = nullptr;
  PyObject* bad_input = nullptr;
  PyObject* cannot_process = nullptr;
  PyObject* input_output = nullptr;
};
Errors errors;

// Has no default case, so a compiler can warn when a kind is added without an exception for it. An
// internal failure falls through to the base class, whose kind attribute says "internal".
PyObject* error_type(FailureKind kind) {
  switch (kind) {
    case FailureKind::bad_input:
      return errors.bad_input;
    case FailureKind::cannot_process:
      return errors.cannot_process;
    case FailureKind::input_output:
      return errors.input_output;
    case FailureKind::internal:
      break;
  }
  return errors.error;
}

// Needs the interpreter's lock: it sets Python's error, and error_already_set takes that error up
// as it is constructed. Code that has released the lock must take it back first, as cut_pixels
// does, or keep the failure until later, as write does.
[[noreturn]] void raise(FailureKind kind, const std::string& message) {
  PyErr_SetString(error_type(kind), message.c_str());
  throw py::error_already_set();
}

// The failure as tmacut-map words it: the report, then the plain reason
// when it says more.
std::string failure_text(const SlideMap& map) {
  // With the report "A" and the plain reason "B" the text is "A (B)"; with an empty reason, or one
  // equal to the report, it is just "A", so nothing is said twice.
  const std::string plain = plain_reason(map);
  if (plain.empty() || plain == map.failure) return map.failure;
  return map.failure + " (" + plain + ")";
}

// The argument what names the file's role at the start of the message, as in "the grid" or "the
// array map", because a call can take several files and the path alone would not say which one
// failed.
std::string read_file_text(const std::string& path, const std::string& what) {
  const Expected<std::string> text = read_text(path);
  if (!text)
    raise(FailureKind::input_output, what + " " + quoted_notation(path) + ": " + text.error());
  // An empty file is refused before any parser sees it, and as an input/output failure, not as a
  // fault in the file's format.
  if (text->empty())
    raise(FailureKind::input_output, what + " " + quoted_notation(path) + " is empty");
  return *text;
}

// Two kinds of failure come out of here: a file that cannot be read, or is empty, raises
// InputOutputError from read_file_text, while one that is read but does not parse raises
// BadInputError.
GridFile read_grid(const std::string& path, const std::string& what) {
  Expected<GridFile> grid = read_grid_file(read_file_text(path, what));
  if (!grid)
    raise(FailureKind::bad_input, what + " " + quoted_notation(path) + ": " + grid.error());
  return std::move(*grid);
}

// Must cover each sample format a cell can come in, because cell_array reads raw bytes through
// this type: a format with the wrong dtype would give wrong numbers, not an error.
py::dtype dtype_of(SampleFormat format) {
  switch (format) {
    case SampleFormat::uint8:
      return py::dtype::of<uint8_t>();
    case SampleFormat::int8:
      return py::dtype::of<int8_t>();
    case SampleFormat::uint16:
      return py::dtype::of<uint16_t>();
    case SampleFormat::int16:
      return py::dtype::of<int16_t>();
    case SampleFormat::uint32:
      return py::dtype::of<uint32_t>();
    case SampleFormat::int32:
      return py::dtype::of<int32_t>();
    case SampleFormat::float32:
      return py::dtype::of<float>();
    case SampleFormat::float64:
      return py::dtype::of<double>();
  }
  // Reached only by a value outside the listed formats; it is here so that every path returns
  // something.
  return py::dtype::of<uint8_t>();
}

// The cell's samples as a side x side x channels array that owns them: no
// second copy.
py::array cell_array(CellPixels&& pixels) {
  // The vector moves to the heap and takes over the buffer without copying the samples. From here
  // the capsule owns it, and its function deletes the vector once the last NumPy array or view
  // built on it has gone.
  auto* samples = new std::vector<uint8_t>(std::move(pixels.samples));
  const py::capsule owner(samples,
                          [](void* kept) { delete static_cast<std::vector<uint8_t>*>(kept); });
  const auto bytes = static_cast<py::ssize_t>(sample_bytes(pixels.format));
  const auto side = static_cast<py::ssize_t>(pixels.side);
  const auto channels = static_cast<py::ssize_t>(pixels.channels);
  // Strides are in bytes, for rows stored one after another with the channels of a pixel side by
  // side. A cell of side 100 with 3 channels of uint8 gives 300, 3 and 1; with 2 channels of
  // uint16 it gives 400, 4 and 2. Passing the owner as the base makes NumPy use the memory in
  // place instead of copying it.
  return py::array(dtype_of(pixels.format), {side, side, channels},
                   {side * channels * bytes, channels * bytes, bytes}, samples->data(), owner);
}

// One cell: its place as the tables give it (table_cell: positions in
// full-resolution pixels), and what else the table lists of it.
struct MappedCell {
  TableCell place;
  std::string case_id, file_name;
  uint32_t block = 0;  // of a lattice, from 1; 0 for a grid without blocks
  bool estimated = false;
  double tissue = 0;
  // The core's QC ("pass", flags joined by ",", or "" where not judged) and
  // its figures by the table's column names, none where they do not apply.
  std::string qc;
  // Kept in the order of measure_columns(), since cells_frame takes a figure by its index there.
  // Empty when the cell was not assessed.
  std::vector<std::pair<std::string, std::optional<double>>> measures;
  std::optional<std::array<double, 3>> measured_circle;  // x, y, radius

  py::tuple centre() const { return py::make_tuple(place.centre_x, place.centre_y); }
  py::tuple square() const { return py::make_tuple(place.left, place.top, place.side); }
};

// Rows are given as letters and columns from 1, unlike the block record it is made from, which
// counts columns from 0.
struct MappedBlock {
  std::string first_row;
  uint32_t first_column = 0, rows = 0, columns = 0;
  double turn_degrees = 0;
  size_t cores = 0;
};

// A mapped slide: what tmacut-map records of it, and what its cells are cut
// from (the decoded PNG, the scan's reader, or the caller's array, which it
// keeps alive).
class MappedSlide {
 public:
  SlideMap map;
  std::unique_ptr<SlideReader> reader;
  py::object array;  // the caller's array, when the slide is one
  SlideRecord record;
  std::vector<MappedCell> cells;
  std::vector<CellJob> to_cut;
  double scale = 1;  // the grid files' units per pixel of the slide (map_slide's scale)

  std::string name() const { return map.stem; }
  // The GeoJSON and .qptma tmacut-map writes for the slide.
  TableScale table() const {
    return table_scale(scale * map.image.level_scale, map.image.pixels_per_metre);
  }
  std::string geojson() const {
    return cells_geojson(map.layout.cells, table(), map.stem, map.image.scan_channels);
  }
  std::string qptma() const {
    return cells_qptma(map.layout.cells, map.rows(), map.columns(), table());
  }
  py::object path() const {
    if (map.path.empty()) return py::none();
    return py::str(map.path);
  }
  std::vector<std::string> reason_words() const {
    std::vector<std::string> words;
    for (const std::string& code : record.reasons) words.push_back(check_reason_words(code));
    return words;
  }
  std::vector<MappedBlock> blocks() const {
    std::vector<MappedBlock> out;
    for (const BlockRecord& block : record.blocks)
      out.push_back({row_letters(block.first_row), block.first_column + 1, block.rows,
                     block.columns, block.turn_degrees, block.cores});
    return out;
  }

  // The cell of that name; "a-1" finds "A-1" where no other cell's name
  // differs from it in case only.
  const CellJob& find(const std::string& cell_name) const {
    for (const CellJob& cell : to_cut)
      if (cell.name == cell_name) return cell;
    const auto upper = [](std::string text) {
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return text;
    };
    const CellJob* found = nullptr;
    size_t matches = 0;
    for (const CellJob& cell : to_cut)
      if (upper(cell.name) == upper(cell_name)) found = &cell, ++matches;
    if (matches == 1) return *found;
    throw py::key_error("the slide has no cell " + quoted_notation(cell_name));
  }

  py::array cut(const std::string& cell_name) {
    const CellJob& cell = find(cell_name);
    CellPixels pixels;
    {
      const py::gil_scoped_release unlocked;
      pixels = cut_pixels(cell.square);
    }
    return cell_array(std::move(pixels));
  }

  CellPixels cut_pixels(const CellSquare& square) {
    try {
      if (reader->cuts_elsewhere()) return reader->cut_cell(square);
      return cell_pixels(*map.image.pixels, square);
    } catch (const FailureStop& stop) {
      const py::gil_scoped_acquire locked;
      raise(stop.kind, stop.message);
    }
  }

  std::vector<std::string> write(const py::object& folder_path, const std::string& cell_format) {
    const std::string folder = path_of(folder_path);
    // Python's keywords also take the name with an underscore.
    const std::optional<CellFormat> named =
        cell_format_of_name(cell_format == "ome_tiff" ? "ome-tiff" : cell_format);
    if (!named)
      raise(FailureKind::bad_input,
            "cell_format is \"png\" or \"ome-tiff\", not " + quoted_notation(cell_format));
    // The reader says which formats its cells are made in (a PNG slide's
    // are PNG), before anything is made.
    try {
      reader->set_cell_format(*named);
    } catch (const FailureStop& stop) {
      raise(stop.kind, stop.message);
    }
    std::string where = folder.empty() ? "." : folder;
    std::error_code error;
    fs::create_directories(where, error);
    std::optional<FailureStop> failure;
    {
      const py::gil_scoped_release unlocked;
      try {
        cut_cells(map, *reader, map.image.pixels.get(), where);
      } catch (const FailureStop& stop) {
        failure = stop;
      }
    }
    if (failure) raise(failure->kind, failure->message);
    if (where.back() != '/') where += '/';
    std::vector<std::string> files;
    for (const CellJob& cell : to_cut)
      files.push_back(where + cell_file_name(map.stem, cell.name, reader->cell_extension()));
    return files;
  }

  std::string svg() const { return slide_map_svg(map); }
};

// What map_slide is asked for, from Python's arguments.
struct Request {
  // Once map_for_python has set a grid, the options point into the two optionals below. A Request
  // must therefore not be copied or moved after that, and must outlive the mapping.
  SlideMapOptions options;
  std::optional<GridFile> grid, reference;
  // Not part of the options: the case IDs are laid on the finished map, after the cores have their
  // places.
  std::optional<ArrayMap> array_map;
  ScanOptions scan;
};

// The slide's array as the reader takes it: a view when its layout allows.
SlideArray slide_array(const py::array& array, const std::vector<std::string>& channel_names,
                       double microns_per_pixel) {
  SlideArray slide;
  // is() compares the dtype object itself. NumPy keeps one object for each built-in type in native
  // byte order, so a byte-swapped uint16 array does not pass as uint16 and is never read with its
  // bytes the wrong way round.
  const bool bytes = array.dtype().is(py::dtype::of<uint8_t>());
  const bool words = array.dtype().is(py::dtype::of<uint16_t>());
  if (!bytes && !words)
    raise(FailureKind::bad_input,
          "a slide array holds uint8 (H x W x 3, RGB) or uint16 (H x W x C, channels), not " +
              std::string(py::str(array.dtype())));
  // Two dimensions are accepted for uint16 alone, as a slide of one channel; a two-dimensional
  // uint8 array is refused, since uint8 means RGB here.
  if (array.ndim() != 3 && !(words && array.ndim() == 2))
    raise(FailureKind::bad_input, "a slide array is H x W x 3 (uint8) or H x W x C (uint16), not " +
                                      std::to_string(array.ndim()) + "-dimensional");
  slide.format = bytes ? SampleFormat::uint8 : SampleFormat::uint16;
  // Clamped before the cast, which would otherwise wrap: a height of 4294967301 would become 5 and
  // look like a small slide. Clamped, it stays at 4294967295 for checked_slide_array to judge.
  slide.height = static_cast<uint32_t>(std::min<py::ssize_t>(array.shape(0), UINT32_MAX));
  slide.width = static_cast<uint32_t>(std::min<py::ssize_t>(array.shape(1), UINT32_MAX));
  slide.channels = array.ndim() == 3
                       ? static_cast<uint32_t>(std::min<py::ssize_t>(array.shape(2), UINT32_MAX))
                       : 1;
  // A borrowed pointer into the array's memory: the caller has to keep the array, which
  // MappedSlide does in its array member.
  slide.samples = array.data();
  slide.channel_names = channel_names;
  slide.microns_per_pixel = microns_per_pixel;
  Expected<SlideArray> checked = checked_slide_array(std::move(slide));
  if (!checked) raise(FailureKind::bad_input, checked.error());
  return std::move(*checked);
}

// An RGBA array flattened on white as tmacut-map flattens an RGBA slide
// (flattened_on_white): H x W x 3 uint8, a new array.
py::array array_on_white(const py::array& rgba) {
  const DecodedImage flat = flattened_on_white(static_cast<const uint8_t*>(rgba.data()),
                                               static_cast<uint32_t>(rgba.shape(1)),
                                               static_cast<uint32_t>(rgba.shape(0)));
  py::array_t<uint8_t> out({static_cast<py::ssize_t>(flat.height),
                            static_cast<py::ssize_t>(flat.width), py::ssize_t{3}});
  std::memcpy(out.mutable_data(), flat.data(), static_cast<size_t>(out.nbytes()));
  return out;
}

// A source given as a picture of Python's imaging library: its pixels as an
// array (RGB, RGBA, 16-bit grey as they are; other modes as RGB), and the
// stem of the file it was opened from, if any.
std::pair<py::object, std::optional<std::string>> from_picture(const py::object& source) {
  const py::module_ numpy = py::module_::import("numpy");
  const std::string mode = py::str(source.attr("mode"));
  // A 16-bit grey picture becomes a two-dimensional uint16 array, which slide_array takes as one
  // channel. A mode such as palette or 8-bit grey has to be converted, as its own array would not
  // have the H x W x 3 layout asked of uint8.
  const bool as_is = mode == "RGB" || mode == "RGBA" || mode == "I;16";
  py::object pixels = numpy.attr("asarray")(as_is ? source : source.attr("convert")("RGB"));
  std::optional<std::string> stem;
  // A picture made in memory may have no file name, or an empty one. The stem then stays unset and
  // the caller falls back to its default.
  if (py::hasattr(source, "filename")) {
    const std::string file = py::str(source.attr("filename"));
    if (!file.empty()) stem = slide_stem(std::filesystem::path(file).filename().string());
  }
  return {pixels, stem};
}

// Fills the slide's tables from its map, as tmacut-map writes them.
void describe(MappedSlide& slide) {
  slide.record = slide_record(slide.map);
  slide.to_cut = cells_to_cut(slide.map.layout.cells);
  for (const CellRecord& record : slide.map.layout.cells) {
    MappedCell cell;
    // Places as the tables give them, in full-resolution pixels.
    const double scale = slide.map.image.level_scale;
    cell.place = table_cell(record, scale);
    cell.estimated = record.estimated;
    cell.tissue = record.tissue;
    cell.block = record.block;
    if (record.assessment) {
      cell.qc = qc_text(record.assessment->qc);
      for (const MeasureColumn& column : measure_columns())
        cell.measures.emplace_back(column.column, column.value(*record.assessment));
      const std::vector<ChannelMeasure>& channels = record.assessment->stain.scan_channels;
      const auto figure = [](double v) {
        return std::isfinite(v) ? std::optional(v) : std::nullopt;
      };
      for (size_t k = 0; k < channels.size(); ++k) {
        cell.measures.emplace_back(channel_column(k, false), figure(channels[k].mean));
        cell.measures.emplace_back(channel_column(k, true), figure(channels[k].p95));
      }
      const double divisor = slide.map.image.divisor;
      const SlideMap::MeasuredWith& with = *slide.map.measured_with;
      const double radius =
          with.core_radius > 0 ? with.core_radius * divisor : static_cast<double>(record.size) / 2;
      cell.measured_circle = {record.centre.x * scale, record.centre.y * scale, radius * scale};
    }
    cell.case_id = record.case_id;
    cell.file_name =
        cell_file_name(slide.map.stem, cell.place.name, slide.map.image.cell_extension);
    slide.cells.push_back(std::move(cell));
  }
}

// Runs `map` without Python's lock on a thread of its own, while this one
// looks for Python's signals every 50 ms: Ctrl-C (or any handler that
// raises) asks the work to stop, and the exception is raised once it has.
template <typename Map>
SlideMap map_unlocked(Map map) {
  SlideMap result;
  bool interrupted = false;
  std::optional<TaskBeside> work;
  {
    const py::gil_scoped_release unlocked;
    work.emplace([&] { result = map(); });
    while (!work->ended_within(std::chrono::milliseconds(50))) {
      const py::gil_scoped_acquire locked;
      if (PyErr_CheckSignals() != 0) {
        interrupted = true;
        ask_to_stop();
        break;
      }
    }
    // Asked to stop, the work ends at its next look.
    while (!work->ended_within(std::chrono::milliseconds(50))) {
    }
    if (interrupted) clear_stop_request();
  }
  if (interrupted) {
    try {
      work->join();
    } catch (...) {
    }
    throw py::error_already_set();
  }
  work->join();  // throws what the work threw
  return result;
}

std::unique_ptr<MappedSlide> map_for_python(
    const py::object& source, const std::string& detection,
    const std::optional<std::string>& background, const py::object& reference,
    const py::object& grid_path, const py::object& array_map_path,
    const std::optional<std::string>& channel, std::optional<uint32_t> level, uint32_t max_side,
    std::optional<uint32_t> cut_level, double scale, const std::optional<std::string>& name,
    const std::vector<std::string>& channel_names, double microns_per_pixel, bool measures,
    const std::string& stains, const std::string& dab_levels) {
  auto slide = std::make_unique<MappedSlide>();
  const std::optional<std::string> grid = optional_path(grid_path);
  const std::optional<std::string> array_map = optional_path(array_map_path);
  // The values tmacut-map takes too, by its one set of rules.
  MapRequest asked;
  asked.detection = detection;
  asked.background = background;
  asked.scale = scale;
  asked.grid = grid.has_value();
  asked.reference = !reference.is_none();
  asked.measures = measures;
  asked.stains = stains;
  asked.dab_levels = dab_levels;
  const Expected<CheckedRequest, RequestRefusal> checked = checked_request(asked);
  if (!checked) raise(FailureKind::bad_input, refusal_text(checked.error(), false));
  Request request;
  request.options.detection = checked->detection;
  request.options.background = checked->background;
  request.options.assessment = checked->assessment;
  request.options.scale = checked->scale;
  request.scan.channel = channel;
  request.scan.level = level;
  request.scan.max_side = max_side;
  // Cells of a scan are cut at full resolution unless another level is asked for.
  request.scan.cut_level = cut_level.value_or(0);
  if (grid) {
    request.grid = read_grid(*grid, "the grid");
    request.options.grid =
        GivenGrid{&*request.grid, quoted_notation(*grid), grid_written_for(*grid)};
  }
  // A reference table tmacut-map wrote for a slide it could not cut names no
  // place: the slide is named by its own grid, and told so, as tmacut-map does.
  std::optional<std::string> reference_unavailable;
  if (!reference.is_none() && !py::isinstance<MappedSlide>(reference))
    reference_unavailable = reference_not_cut(path_of(reference));
  if (!reference.is_none() && !reference_unavailable) {
    std::string reference_name;
    if (py::isinstance<MappedSlide>(reference)) {
      const MappedSlide& other = reference.cast<const MappedSlide&>();
      request.reference = grid_of_cells(other.map.layout.cells, other.map.image.level_scale);
      reference_name = quoted_notation(other.map.stem);
    } else {
      const std::string path = path_of(reference);
      if (!is_grid_file_name(path))
        raise(FailureKind::bad_input,
              "reference is a mapped slide, or a .qptma or cell table (.tsv) file, not " +
                  quoted_notation(path));
      request.reference = read_grid(path, "the reference");
      reference_name = quoted_notation(path);
    }
    request.options.grid = ReferenceGrid{&*request.reference, reference_name};
  }
  if (array_map) {
    Expected<ArrayMap> read = read_array_map(read_file_text(*array_map, "the array map"));
    if (!read)
      raise(FailureKind::bad_input,
            "the array map " + quoted_notation(*array_map) + ": " + read.error());
    request.array_map = std::move(*read);
  }
  std::string path, stem;
  py::object given = source;
  std::optional<std::string> picture_stem;
  // A picture of Python's imaging library (Image.open(path)): its pixels.
  if (py::hasattr(source, "mode") && py::hasattr(source, "convert") &&
      py::hasattr(source, "getbands"))
    std::tie(given, picture_stem) = from_picture(source);
  if (py::isinstance<py::array>(given)) {
    // The array stays the slide's: its cells are cut from it.
    py::array array = py::array::ensure(given, py::array::c_style);
    // No C-ordered copy could be made (a strided view of a large memory map,
    // a process near its memory limit): said, never read through.
    if (!array) {
      PyErr_SetString(PyExc_MemoryError,
                      "a C-ordered copy of the slide's array could not be made: not enough memory "
                      "for it (pass a C-contiguous array, or free memory)");
      throw py::error_already_set();
    }
    // RGBA, as a PNG with transparency is read: flattened on white.
    if (array.dtype().is(py::dtype::of<uint8_t>()) && array.ndim() == 3 && array.shape(2) == 4)
      array = array_on_white(array);
    slide->array = array;
    slide->reader = array_reader(slide_array(array, channel_names, microns_per_pixel), channel);
    stem = name.value_or(picture_stem.value_or("slide"));
  } else {
    path = path_of(source);
    stem = name ? *name : slide_stem(path).value_or("slide");
    // The slide is read through the first format that claims it; its cells
    // are cut from its decoded pixels, kept in the map, unless the reader
    // cuts them from elsewhere (a scan's finer level).
    slide->reader = open_slide(path, scan_and_png_formats(request.scan));
    request.options.keep_pixels = true;
  }
  // The name starts every cell's file name: it is a file's stem, never a path.
  if (slide_stem(stem + ".png").value_or("") != stem)
    raise(FailureKind::bad_input,
          "name " + quoted_notation(stem) + " cannot start a file's name in a folder");
  request.options.reader = slide->reader.get();
  const AskedSlide slide_asked{path, stem, request.options, reference_unavailable.value_or(""),
                               request.array_map ? &*request.array_map : nullptr};
  slide->map = map_unlocked([&] { return map_asked_slide(slide_asked); });
  slide->scale = request.options.scale;
  if (!slide->map.processed()) raise(slide->map.failure_kind, failure_text(slide->map));
  describe(*slide);
  return slide;
}

// Iterates over a slide's cells, cutting one at a time.
struct CellIterator {
  // A plain pointer into the object held by the next member; it is valid only as long as that
  // reference is kept.
  MappedSlide* slide;
  py::object keep;  // the slide, alive while iterated
  // The position belongs to the iterator, not to the slide, so two loops over one slide do not
  // disturb each other.
  size_t next = 0;
};

}  // namespace

}  // namespace tmacut

PYBIND11_MODULE(tmacut, module) {
  using namespace tmacut;
  module.doc() =
      "Tissue microarray slides mapped and cut in memory: every core's row and column,\n"
      "the places of missing cores, and each cell's pixels as a NumPy array.\n\n"
      "    slide = tmacut.map_slide(\"input/ABC_101.png\")\n"
      "    for cell, pixels in slide:\n"
      "        ...";

  errors.error = PyErr_NewExceptionWithDoc(
      "tmacut.Error", "A slide could not be mapped or cut; `kind` says why, as tmacut-map does.",
      PyExc_Exception, nullptr);
  const auto subclass = [&](const char* name, const char* doc, PyObject* base, const char* kind) {
    PyObject* bases =
        base == nullptr ? PyTuple_Pack(1, errors.error) : PyTuple_Pack(2, errors.error, base);
    PyObject* attributes = PyDict_New();
    PyObject* kind_text = PyUnicode_FromString(kind);
    PyDict_SetItemString(attributes, "kind", kind_text);
    Py_DECREF(kind_text);
    PyObject* type = PyErr_NewExceptionWithDoc(name, doc, bases, attributes);
    Py_DECREF(bases);
    Py_DECREF(attributes);
    return type;
  };
  errors.bad_input = subclass("tmacut.BadInputError",
                              "The input is not one tmacut takes (format, layout, size, options).",
                              PyExc_ValueError, "bad_input");
  errors.cannot_process = subclass("tmacut.CannotProcessError",
                                   "A readable slide on which no grid of cores can be found.",
                                   nullptr, "cannot_process");
  errors.input_output = subclass("tmacut.InputOutputError", "The system refused a read or a write.",
                                 PyExc_OSError, "input_output");
  PyObject* kind_text = PyUnicode_FromString("internal");
  PyObject_SetAttrString(errors.error, "kind", kind_text);
  Py_DECREF(kind_text);
  module.add_object("Error", py::handle(errors.error));
  module.add_object("BadInputError", py::handle(errors.bad_input));
  module.add_object("CannotProcessError", py::handle(errors.cannot_process));
  module.add_object("InputOutputError", py::handle(errors.input_output));
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const FailureStop& stop) {
      PyErr_SetString(error_type(stop.kind), stop.message.c_str());
    } catch (const std::bad_alloc&) {
      PyErr_SetString(PyExc_MemoryError, "there was not enough memory for the slide");
    }
  });

  py::class_<MappedCell>(module, "Cell",
                         "One grid place cut as a cell, as tmacut-map's table lists it.")
      .def_property_readonly(
          "name", [](const MappedCell& c) { return c.place.name; },
          "The cell's name: \"C-12\", or the one a grid file gives.")
      .def_property_readonly(
          "row", [](const MappedCell& c) { return c.place.row; }, "The row's letters: \"C\".")
      .def_property_readonly(
          "column", [](const MappedCell& c) { return c.place.column; },
          "The column's number, from 1.")
      .def_property_readonly(
          "status", [](const MappedCell& c) { return std::string(c.place.status); },
          "\"detected\", or \"estimated\" where no core was found (the table's status).")
      .def_readonly("estimated", &MappedCell::estimated, "No core was found on the place.")
      .def_property_readonly("centre", &MappedCell::centre,
                             "(x, y) of the place, in full-resolution pixels.")
      .def_property_readonly(
          "square", &MappedCell::square,
          "(left, top, side) of the cell in full-resolution pixels; it may reach past the edges.")
      .def_readonly("tissue", &MappedCell::tissue,
                    "The share of the square (0 to 1) that is tissue.")
      .def_readonly("block", &MappedCell::block,
                    "The lattice block the place lies in, from 1 as Slide.blocks lists them; 0 "
                    "for a grid without blocks.")
      .def_readonly("case_id", &MappedCell::case_id,
                    "The case the array map gives the place, or \"\".")
      .def_readonly("qc", &MappedCell::qc,
                    "\"pass\", or the core's QC flags joined by \",\" (little_tissue, in_pieces, "
                    "folded, blurred, marked); \"\" where measures=False.")
      .def_property_readonly(
          "measures",
          [](const MappedCell& c) {
            py::dict figures;
            for (const auto& [name, value] : c.measures)
              figures[py::str(name)] = value ? py::object(py::float_(*value)) : py::none();
            return figures;
          },
          "The core's QC figures and stain measures by the table's column names (None where "
          "the slide's kind has no such figure); a multiplexed scan's also channel_<k>_mean "
          "and channel_<k>_p95 for each of its channels.")
      .def_readonly("measured_circle", &MappedCell::measured_circle,
                    "(x, y, radius) of the circle the core was measured in, in full-resolution "
                    "pixels; None where measures=False.")
      .def_readonly("file_name", &MappedCell::file_name,
                    "The name of the cell's file: \"slide_C-12.png\".")
      .def("__repr__", [](const MappedCell& cell) {
        return "<tmacut.Cell " + cell.place.name + " " + cell.place.status + ">";
      });

  py::class_<MappedBlock>(module, "Block", "One block of an array walked as its own lattice.")
      .def_readonly("first_row", &MappedBlock::first_row, "The letters of its first row.")
      .def_readonly("first_column", &MappedBlock::first_column, "The number of its first column.")
      .def_readonly("rows", &MappedBlock::rows)
      .def_readonly("columns", &MappedBlock::columns)
      .def_readonly("turn_degrees", &MappedBlock::turn_degrees,
                    "The turn of its rows from the horizontal, positive running down.")
      .def_readonly("cores", &MappedBlock::cores, "Cores found on its places.")
      .def("__repr__", [](const MappedBlock& block) {
        char turn[32];
        std::snprintf(turn, sizeof turn, "%.1f", block.turn_degrees);
        return "<tmacut.Block " + std::to_string(block.rows) + " x " +
               std::to_string(block.columns) + " from " + block.first_row + "-" +
               std::to_string(block.first_column) + ", " + std::to_string(block.cores) +
               " cores, rows turned " + turn + " degrees>";
      });

  py::class_<CellIterator>(module, "CellIterator")
      .def("__iter__", [](CellIterator& self) -> CellIterator& { return self; })
      .def("__next__", [](CellIterator& self) {
        if (self.next >= self.slide->to_cut.size()) throw py::stop_iteration();
        const size_t k = self.next++;
        CellPixels pixels;
        {
          const py::gil_scoped_release unlocked;
          pixels = self.slide->cut_pixels(self.slide->to_cut[k].square);
        }
        return py::make_tuple(py::cast(self.slide->cells[k]), cell_array(std::move(pixels)));
      });

  py::class_<MappedSlide>(module, "Slide",
                          "A mapped slide: its cells, blocks, verdict and caption, and its cells' "
                          "pixels on demand.")
      .def_property_readonly("name", &MappedSlide::name,
                             "The slide's name, the start of its cells' names.")
      .def_property_readonly("path", &MappedSlide::path, "The slide's file, or None for an array.")
      .def_property_readonly(
          "width", [](const MappedSlide& s) { return s.map.image.width; },
          "Width of the image detection read, in its pixels.")
      .def_property_readonly("height", [](const MappedSlide& s) { return s.map.image.height; })
      .def_property_readonly(
          "scale", [](const MappedSlide& s) { return s.map.image.level_scale; },
          "Full-resolution pixels per pixel of the image detection read.")
      .def_property_readonly("rows", [](const MappedSlide& s) { return s.map.rows(); })
      .def_property_readonly("columns", [](const MappedSlide& s) { return s.map.columns(); })
      .def_property_readonly(
          "verdict", [](const MappedSlide& s) { return s.record.verdict; },
          "\"cut\", or \"check\" when something asks for a look at the map.")
      .def_property_readonly(
          "reasons", [](const MappedSlide& s) { return s.record.reasons; },
          "Why to check, as codes: \"many_estimated\", \"overlapping_cells\", ...")
      .def_property_readonly("reason_words", &MappedSlide::reason_words,
                             "The reasons in plain words.")
      .def_property_readonly(
          "record",
          [](const MappedSlide& s) {
            return py::module_::import("json").attr("loads")(slide_record_json(s.record));
          },
          "The slide's record as tmacut-map writes it (<stem>_record.json), as a dict: the "
          "verdict, the QC counts, how the cores were measured, ...")
      .def_property_readonly(
          "caption", [](const MappedSlide& s) { return s.record.caption; },
          "The map's caption, line by line, but its warnings.")
      .def_property_readonly(
          "warning", [](const MappedSlide& s) { return warnings_text(s.map.warnings); },
          "What tmacut-map warns of for the slide, or \"\".")
      .def_property_readonly(
          "warnings", [](const MappedSlide& s) { return warning_texts(s.map.warnings); },
          "The same, one warning an item.")
      .def_property_readonly(
          "source", [](const MappedSlide& s) { return s.map.image.source; },
          "How a scan or array was read, or \"\".")
      .def_property_readonly("blocks", &MappedSlide::blocks)
      .def_readonly("cells", &MappedSlide::cells, "The cells, in the order tmacut writes them.")
      .def("__len__", [](const MappedSlide& s) { return s.to_cut.size(); })
      .def(
          "__iter__",
          [](py::object self) {
            return CellIterator{&self.cast<MappedSlide&>(), self, 0};
          },
          "(cell, pixels) for every cell in turn, each cut when it is reached.")
      .def("cut", &MappedSlide::cut, py::arg("name"),
           "The cell's pixels: side x side x 3 uint8 (RGB) for bright field; every channel at its\n"
           "own depth for a fluorescence scan or array. White (bright field) or black past the\n"
           "slide's edges.")
      .def("write", &MappedSlide::write, py::arg("folder"), py::arg("cell_format") = "png",
           "Writes the cells into `folder` as tmacut-map --cut does (\"png\", or \"ome-tiff\" for\n"
           "scans and arrays); returns the files' paths.")
      .def("map_svg", &MappedSlide::svg,
           "The slide's map as SVG: the picture, every cell and the caption.")
      .def("_repr_svg_", &MappedSlide::svg)
      .def("to_geojson", &MappedSlide::geojson,
           "The cells as the GeoJSON tmacut-map writes (<stem>_cells.geojson), for QuPath.")
      .def("to_qptma", &MappedSlide::qptma,
           "The grid as the .qptma tmacut-map writes, for QuPath's TMA importer.")
      .def(
          "cells_frame",
          [](const MappedSlide& s) {
            const py::module_ pandas = py::module_::import("pandas");
            py::dict columns;
            const auto column = [&](const char* name, auto get) {
              py::list values;
              for (const MappedCell& cell : s.cells) values.append(get(cell));
              columns[name] = values;
            };
            column("name", [](const MappedCell& c) { return c.place.name; });
            column("row", [](const MappedCell& c) { return c.place.row; });
            column("column", [](const MappedCell& c) { return c.place.column; });
            column("status", [](const MappedCell& c) { return std::string(c.place.status); });
            column("centre_x", [](const MappedCell& c) { return c.place.centre_x; });
            column("centre_y", [](const MappedCell& c) { return c.place.centre_y; });
            column("left", [](const MappedCell& c) { return c.place.left; });
            column("top", [](const MappedCell& c) { return c.place.top; });
            column("side", [](const MappedCell& c) { return c.place.side; });
            column("tissue", [](const MappedCell& c) { return c.tissue; });
            column("case_id", [](const MappedCell& c) { return c.case_id; });
            column("file", [](const MappedCell& c) { return c.file_name; });
            column("block", [](const MappedCell& c) { return c.block; });
            // An estimated place's tissue: a faint core, or empty.
            column("faint",
                   [](const MappedCell& c) { return c.estimated && c.tissue >= kFaintCoreTissue; });
            column("empty",
                   [](const MappedCell& c) { return c.estimated && c.tissue < kFaintCoreTissue; });
            // Each core's QC and stain measures, where they were taken; NaN
            // where a figure does not apply.
            if (!s.cells.empty() && !s.cells.front().measures.empty()) {
              column("qc", [](const MappedCell& c) { return c.qc; });
              const py::object nan = py::float_(std::nan(""));
              // The table's figures, then a multiplexed scan's channels.
              const auto& first = s.cells.front().measures;
              for (size_t k = 0; k < first.size(); ++k)
                column(std::string(first[k].first).c_str(), [&](const MappedCell& c) {
                  const std::optional<double> value =
                      k < c.measures.size() ? c.measures[k].second : std::nullopt;
                  return value ? py::object(py::float_(*value)) : nan;
                });
            }
            return pandas.attr("DataFrame")(columns);
          },
          "The cells as a pandas DataFrame, with the columns of tmacut-map's table.")
      .def("__repr__", [](const MappedSlide& s) {
        return "<tmacut.Slide " + s.map.stem + ": " + std::to_string(s.map.rows()) + " x " +
               std::to_string(s.map.columns()) + ", " + std::to_string(s.cells.size()) +
               " cells, " + s.record.verdict + ">";
      });

  static const char* const kMapSlideDoc =
      R"(Finds the cores of a slide, their rows and columns, and the places of missing ones.

source: a path to a slide (PNG, or a scan tmacut-map reads), or a NumPy array:
    H x W x 3 uint8 (RGB; H x W x 4 RGBA is flattened on white, as tmacut-map reads
    a PNG with transparency), or H x W x C uint16 (fluorescence channels; `channel`
    picks the one detection reads). The array is read in place and kept for cutting.
    Or a picture opened with PIL (Image.open(path)): its pixels, named by its file.
detection: "robust" (real slides) or "exact" (tmacut's own detection).
background: "auto", "as-is", "invert" or "balance"; by default as tmacut-map chooses.
reference: a Slide already mapped, or a .qptma / cell table (.tsv) of another section,
    whose grid names this slide's cores.
grid: a .qptma or cell table (.tsv) whose places are the cells; the slide is not searched.
array_map: a CSV or TSV file giving each place its case ID.
channel, level, max_side, cut_level: as tmacut-map's options of the same names; cells
    of a scan are cut at full resolution (level 0) unless cut_level says otherwise.
scale: the grid files' units per pixel of the slide.
name: the slide's name (an array's defaults to "slide").
channel_names, microns_per_pixel: what an array's channels are called, and its pixel size.
measures: each core's QC flags and stain measures (Cell.qc, Cell.measures and the frame's
    columns), as tmacut-map takes them; False leaves them out.
stains: "h-dab" (haematoxylin and DAB) or "h-e" (and eosin), by the standard vectors, or
    either with two stains' own densities, as tmacut-map's --stains takes them.
dab_levels: the DAB densities at which weak, moderate and strong staining start, as
    tmacut-map's --dab-levels takes them ("0.2,0.4,0.6").

Returns a Slide. Raises BadInputError, CannotProcessError or InputOutputError, with
tmacut-map's words, when the slide cannot be mapped.)";
  // The typed call; map_slide names a misspelt keyword before it is made.
  module.def("_map_slide", &map_for_python, py::arg("source"), py::arg("detection") = "robust",
             py::arg("background") = py::none(), py::arg("reference") = py::none(),
             py::arg("grid") = py::none(), py::arg("array_map") = py::none(), py::kw_only(),
             py::arg("channel") = py::none(), py::arg("level") = py::none(),
             py::arg("max_side") = 20000, py::arg("cut_level") = py::none(), py::arg("scale") = 1.0,
             py::arg("name") = py::none(), py::arg("channel_names") = std::vector<std::string>{},
             py::arg("microns_per_pixel") = 0.0, py::arg("measures") = true,
             py::arg("stains") = "h-dab", py::arg("dab_levels") = "0.2,0.4,0.6", kMapSlideDoc);
  const py::object typed = module.attr("_map_slide");
  module.def(
      "map_slide",
      [typed](const py::args& args, const py::kwargs& kwargs) {
        static const std::vector<std::string> kKeywords = {
            "source",    "detection", "background",    "reference",         "grid",
            "array_map", "channel",   "level",         "max_side",          "cut_level",
            "scale",     "name",      "channel_names", "microns_per_pixel", "measures",
            "stains",    "dab_levels"};
        for (const auto& [key, value] : kwargs) {
          const std::string word = py::str(key);
          if (std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end()) continue;
          const py::list near = py::module_::import("difflib").attr("get_close_matches")(
              word, py::cast(kKeywords), 1);
          throw py::type_error(
              "unexpected keyword " + quoted_notation(word) +
              (near.empty()
                   ? std::string()
                   : ": did you mean " + quoted_notation(near[0].cast<std::string>()) + "?"));
        }
        return typed(*args, **kwargs);
      },
      kMapSlideDoc);
}
