// make_multiplexed_slide: writes a synthetic multiplexed fluorescence tissue
// microarray as a pyramidal OME-TIFF: one 16-bit page per channel, each with
// its pyramid in SubIFDs, the OME-XML naming the channels.
//   make_multiplexed_slide [--width W] [--height H] [--rows R] [--cols C] [--channels N]
//                          [--missing M] [--seed S] [--names A,B,...] [--microns F]
//                          [--jitter F] [--compression none|deflate|lzw] [--truth FILE]
//                          OUT.ome.tif
// The DNA channel (the first name with DNA, DAPI or Hoechst in it; "DNA_1",
// channel 0, by default) shows the cores bright on dark, each a textured disc
// moved off the lattice by up to --jitter of its pitch (default 0.03). Every other channel c
// holds a pattern whose values are known everywhere:
//   value(c, x, y) = (4099 c + (2c + 1) x + 7 y) mod 65536.
// The pixels are made tile by tile as they are written, so a slide of any
// size takes little memory. --truth writes where each place lies: name, x, y
// and painted or empty.
#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pugixml.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "export/cell_file_name.hpp"
#include "slides/scan/scan_channels.hpp"

namespace {

// Turns the options into a Plan, lays the cores out on a square lattice and describes the slide to
// libvips as one tall image with the channels stacked. Nothing is painted until the TIFF writer
// asks for pixels; each is then worked out from its position and the Plan alone, so the Plan must
// be complete before saving and stay unchanged until it ends. The same Plan gives the OME-XML, the
// truth file and the closing summary, which therefore agree with the pixels. Bad usage exits with
// 2, a failure to make or write with 1.
constexpr const char* kUsage =
    "usage: make_multiplexed_slide [--width W] [--height H] [--rows R] [--cols C] [--channels N]\n"
    "                              [--missing M] [--seed S] [--names A,B,...] [--microns F]\n"
    "                              [--jitter F] [--compression none|deflate|lzw] [--truth FILE]\n"
    "                              OUT.ome.tif\n";

// One place of the lattice, counted from 0. x and y are the centre in full-size pixels, set for an
// empty place too, so that the truth file can tell where it would lie.
struct Core {
  uint32_t row = 0, column = 0;
  double x = 0, y = 0;
  bool painted = true;
};

// The options with their defaults, followed by what main and lay_out derive from them. Lengths are
// in pixels except jitter, a share of the pitch, and microns, the size of one pixel.
struct Plan {
  uint32_t width = 6000, height = 4000, rows = 6, cols = 8, channels = 5, missing = 3, seed = 1;
  double microns = 0.65;
  double jitter = 0.03;  // of a pitch, at most, each way (as make_slide)
  std::string compression = "deflate";
  std::vector<std::string> names;
  size_t dna = 0;
  double radius = 0;
  double pitch = 0;                   // the lattice's, across and down alike, as blocks are drilled
  double origin_x = 0, origin_y = 0;  // the lattice centred on the slide
  std::vector<Core> cores;            // row by row
};

// The pattern of channel c: known everywhere.
uint16_t marker_value(uint32_t c, uint32_t x, uint32_t y) {
  // Unsigned arithmetic wraps at 2^32, a multiple of 65536, so the mask gives the right remainder
  // even after a wrap. The factor of x is odd, so a row repeats a value only after 65536 pixels.
  // For c = 1, x = 10, y = 2 the value is 4099 + 30 + 14 = 4143.
  return static_cast<uint16_t>((4099u * c + (2u * c + 1u) * x + 7u * y) & 0xFFFFu);
}

// The DNA channel: a textured disc on each painted core, a faint texture
// elsewhere.
uint16_t dna_value(const Plan& plan, uint32_t x, uint32_t y) {
  // Centres lie half a pitch into their squares, so taking off 0.5 gives the last lattice centre
  // at or before x. With a pitch of 100 and the origin at 0, x = 120 gives floor(0.7) = 0, the
  // centre at 50. Near the slide's edge the result can be -1, hence the signed type.
  const auto column = static_cast<int64_t>(std::floor((x - plan.origin_x) / plan.pitch - 0.5));
  const auto row = static_cast<int64_t>(std::floor((y - plan.origin_y) / plan.pitch - 0.5));
  // Looking at the neighbours is enough because a disc reaches at most 0.36 + 0.3 = 0.66 of a
  // pitch from its lattice centre along either axis, 0.3 being the largest jitter main accepts.
  // The value inside depends on x and y alone, so it does not matter which of two overlapping
  // discs is met first.
  for (int64_t r = row - 1; r <= row + 1; ++r) {
    for (int64_t c = column - 1; c <= column + 1; ++c) {
      if (r < 0 || c < 0 || r >= plan.rows || c >= plan.cols) continue;
      const Core& core = plan.cores[static_cast<size_t>(r * plan.cols + c)];
      const double dx = x - core.x, dy = y - core.y;
      if (core.painted && dx * dx + dy * dy <= plan.radius * plan.radius)
        return static_cast<uint16_t>(1800 + (x * 13 + y * 7) % 1200);
    }
  }
  // The background stays within 120 to 179 and the discs within 1800 to 2999, so the two never
  // mix.
  return static_cast<uint16_t>(120 + (x + 3 * y) % 60);
}

// Fills a region of the tall image: channel after channel, one above the other.
int generate(VipsRegion* out, void*, void* a, void*, gboolean*) {
  // libvips may call this from several threads at once, so the plan is only read here.
  const Plan& plan = *static_cast<const Plan*>(a);
  const VipsRect& rect = out->valid;
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    const auto channel = static_cast<uint32_t>(y) / plan.height;
    const auto row = static_cast<uint32_t>(y) % plan.height;
    auto* line = reinterpret_cast<uint16_t*>(VIPS_REGION_ADDR(out, rect.left, y));
    for (int x = rect.left; x < rect.left + rect.width; ++x) {
      // The address belongs to the region's left edge, so the index counts from there, not from
      // the slide's edge.
      line[x - rect.left] = channel == plan.dna
                                ? dna_value(plan, static_cast<uint32_t>(x), row)
                                : marker_value(channel, static_cast<uint32_t>(x), row);
    }
  }
  return 0;
}

// Needs a name for each channel, so main pads or cuts the names first.
std::string ome_xml(const Plan& plan) {
  pugi::xml_document document;
  pugi::xml_node ome = document.append_child("OME");
  ome.append_attribute("xmlns").set_value("http://www.openmicroscopy.org/Schemas/OME/2016-06");
  pugi::xml_node image = ome.append_child("Image");
  image.append_attribute("ID").set_value("Image:0");
  image.append_attribute("Name").set_value("synthetic multiplexed TMA");
  pugi::xml_node pixels = image.append_child("Pixels");
  pixels.append_attribute("ID").set_value("Pixels:0");
  pixels.append_attribute("DimensionOrder").set_value("XYCZT");
  pixels.append_attribute("Type").set_value("uint16");
  pixels.append_attribute("SizeX").set_value(plan.width);
  pixels.append_attribute("SizeY").set_value(plan.height);
  pixels.append_attribute("SizeC").set_value(plan.channels);
  pixels.append_attribute("SizeZ").set_value(1);
  pixels.append_attribute("SizeT").set_value(1);
  pixels.append_attribute("PhysicalSizeX").set_value(plan.microns);
  // These two bytes are the micro sign in UTF-8.
  pixels.append_attribute("PhysicalSizeXUnit").set_value("\xC2\xB5m");
  pixels.append_attribute("PhysicalSizeY").set_value(plan.microns);
  pixels.append_attribute("PhysicalSizeYUnit").set_value("\xC2\xB5m");
  for (uint32_t c = 0; c < plan.channels; ++c) {
    pugi::xml_node channel = pixels.append_child("Channel");
    channel.append_attribute("ID").set_value(("Channel:0:" + std::to_string(c)).c_str());
    channel.append_attribute("Name").set_value(plan.names[c].c_str());
    channel.append_attribute("SamplesPerPixel").set_value(1);
  }
  // Channel c is page c of the file, the order in which generate stacks the channels.
  for (uint32_t c = 0; c < plan.channels; ++c) {
    pugi::xml_node data = pixels.append_child("TiffData");
    data.append_attribute("FirstC").set_value(c);
    data.append_attribute("IFD").set_value(c);
    data.append_attribute("PlaneCount").set_value(1);
  }
  std::ostringstream text;
  document.save(text, "", pugi::format_raw);
  return text.str();
}

// Appends to plan.cores, so it is to be called once per plan. The empty places and the jitter come
// from one random stream: the same seed and options repeat a slide, while another --missing also
// moves the cores.
void lay_out(Plan& plan) {
  // The smaller pitch is taken so that the lattice fits both ways. The defaults give min(750,
  // 666.7) = 666.7, leaving 333.3 pixels free at the left and the right and none above or below.
  plan.pitch = std::min(static_cast<double>(plan.width) / plan.cols,
                        static_cast<double>(plan.height) / plan.rows);
  plan.origin_x = (plan.width - plan.pitch * plan.cols) / 2;
  plan.origin_y = (plan.height - plan.pitch * plan.rows) / 2;
  plan.radius = 0.36 * plan.pitch;
  std::mt19937 random(plan.seed);
  std::uniform_real_distribution<double> jitter(-plan.jitter, plan.jitter);
  // A set, so that a place drawn twice counts once. The loop's second condition caps the empty
  // places at all but the four corners, 44 of 6 x 8; a larger --missing would otherwise never end
  // it.
  std::set<std::pair<uint32_t, uint32_t>> empty;
  std::uniform_int_distribution<uint32_t> row(0, plan.rows - 1), column(0, plan.cols - 1);
  // Empty places, never a corner: the grid's extent stays certain.
  while (empty.size() < plan.missing && empty.size() + 4 < size_t{plan.rows} * plan.cols) {
    const uint32_t r = row(random), c = column(random);
    if ((r == 0 || r == plan.rows - 1) && (c == 0 || c == plan.cols - 1)) continue;
    empty.insert({r, c});
  }
  for (uint32_t r = 0; r < plan.rows; ++r) {
    for (uint32_t c = 0; c < plan.cols; ++c) {
      // Empty places draw their jitter as well. Braces evaluate from left to right, which fixes
      // that x is drawn before y.
      Core core{r, c, plan.origin_x + (c + 0.5 + jitter(random)) * plan.pitch,
                plan.origin_y + (r + 0.5 + jitter(random)) * plan.pitch, empty.count({r, c}) == 0};
      plan.cores.push_back(core);
    }
  }
}

// Adds libvips's own error text when there is some.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "make_multiplexed_slide: %s%s%s\n", what.c_str(),
               vips_error_buffer()[0] != '\0' ? ": " : "", vips_error_buffer());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0) fail("libvips cannot start");
  Plan plan;
  std::string out, truth_file, names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Steps i past the value, so the loop does not read it as an option; this also lets a value
    // begin with a dash.
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "make_multiplexed_slide: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    const auto count = [&]() { return static_cast<uint32_t>(std::strtoul(value(), nullptr, 10)); };
    if (arg == "--width") {
      plan.width = count();
    } else if (arg == "--height") {
      plan.height = count();
    } else if (arg == "--rows") {
      plan.rows = count();
    } else if (arg == "--cols") {
      plan.cols = count();
    } else if (arg == "--channels") {
      plan.channels = count();
    } else if (arg == "--missing") {
      plan.missing = count();
    } else if (arg == "--seed") {
      plan.seed = count();
    } else if (arg == "--jitter") {
      plan.jitter = std::strtod(value(), nullptr);
    } else if (arg == "--microns") {
      plan.microns = std::strtod(value(), nullptr);
    } else if (arg == "--compression") {
      plan.compression = value();
    } else if (arg == "--names") {
      names = value();
    } else if (arg == "--truth") {
      truth_file = value();
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "make_multiplexed_slide: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else {
      out = arg;
    }
  }
  // Text that is not a number reads as 0 and is caught here for the sizes and counts that need
  // more. The negated comparisons also refuse NaN. At least 2 x 2 places are needed for four
  // separate corners.
  if (out.empty() || plan.width < 64 || plan.height < 64 || plan.rows < 2 || plan.cols < 2 ||
      plan.channels < 1 || plan.channels > 200 || !(plan.microns > 0) || !(plan.jitter >= 0) ||
      plan.jitter > 0.3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Without a further comma, substr stops at the end of the text and the loop breaks. An empty
  // list is skipped, leaving the defaults.
  for (size_t start = 0; start <= names.size() && !names.empty();) {
    const size_t comma = names.find(',', start);
    plan.names.push_back(names.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const char* const defaults[] = {"DNA_1", "CD45", "Ki67", "PanCK", "CD8a", "CD4", "aSMA", "CD68"};
  // Defaults fill in by position: --names DAPI with three channels gives DAPI, CD45, Ki67. Surplus
  // names are cut off below.
  for (uint32_t c = static_cast<uint32_t>(plan.names.size()); c < plan.channels; ++c)
    plan.names.push_back(c < 8 ? defaults[c] : "Marker_" + std::to_string(c));
  plan.names.resize(plan.channels);
  // Chosen from the final names, since padding and cutting can change which channel matches.
  std::vector<tmacut::ScanChannel> channels;
  for (const std::string& name : plan.names) channels.push_back({name, 0});
  plan.dna = tmacut::choose_channel(channels, std::nullopt);
  lay_out(plan);

  VipsImage* image = vips_image_new();
  // The resolution is in pixels per millimetre: 0.65 microns a pixel gives about 1538.
  vips_image_init_fields(image, static_cast<int>(plan.width),
                         static_cast<int>(plan.height * plan.channels), 1, VIPS_FORMAT_USHORT,
                         VIPS_CODING_NONE, VIPS_INTERPRETATION_GREY16, 1000 / plan.microns,
                         1000 / plan.microns);
  // This only registers generate; the pixels are made while vips_tiffsave runs.
  if (vips_image_pipelinev(image, VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0 ||
      vips_image_generate(image, nullptr, generate, nullptr, &plan, nullptr) != 0)
    fail("the slide cannot be made");
  // Tells the TIFF writer where to cut the tall image into pages, one per channel.
  vips_image_set_int(image, "page-height", static_cast<int>(plan.height));
  const std::string xml = ome_xml(plan);
  vips_image_set_string(image, "image-description", xml.c_str());
  const VipsForeignTiffCompression compression =
      plan.compression == "none"  ? VIPS_FOREIGN_TIFF_COMPRESSION_NONE
      : plan.compression == "lzw" ? VIPS_FOREIGN_TIFF_COMPRESSION_LZW
                                  : VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE;
  // Classic TIFF has 32-bit offsets. The size, at two bytes a pixel, is reckoned in double because
  // the product can exceed 32 bits; the defaults come to 240 MB and stay classic.
  const bool big = 2.0 * plan.width * plan.height * plan.channels > 3.5e9;
  const int failed =
      vips_tiffsave(image, out.c_str(), "tile", TRUE, "tile_width", 512, "tile_height", 512,
                    "pyramid", TRUE, "subifd", TRUE, "compression", compression, "bigtiff", big,
                    "resunit", VIPS_FOREIGN_TIFF_RESUNIT_CM, nullptr);
  // Released before the result is looked at, so both outcomes free it.
  g_object_unref(image);
  if (failed != 0) fail("cannot write " + out);

  if (!truth_file.empty()) {
    const std::unique_ptr<FILE, decltype(&std::fclose)> truth(std::fopen(truth_file.c_str(), "w"),
                                                              std::fclose);
    if (!truth) {
      std::perror(truth_file.c_str());
      return 1;
    }
    std::fprintf(truth.get(), "name\tx\ty\tstate\n");
    for (const Core& core : plan.cores) {
      std::fprintf(truth.get(), "%s\t%.1f\t%.1f\t%s\n",
                   tmacut::cell_name(core.row, core.column).c_str(), core.x, core.y,
                   core.painted ? "painted" : "empty");
    }
  }
  std::printf("%u channels of %u x %u, grid %u x %u, DNA in channel %zu, missing:", plan.channels,
              plan.width, plan.height, plan.rows, plan.cols, plan.dna);
  for (const Core& core : plan.cores) {
    if (!core.painted) std::printf(" %s", tmacut::cell_name(core.row, core.column).c_str());
  }
  std::printf("\n");
  vips_shutdown();
  return 0;
}
