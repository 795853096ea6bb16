#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "grid/slide_layout.hpp"
#include "preparation/prepare_slide.hpp"
#include "slides/compose_cell_image.hpp"
#include "slides/scan/cut_from_level.hpp"
#include "slides/scan/read_scan_level.hpp"
#include "slides/scan/scan_levels.hpp"
#include "slides/scan/scan_reader.hpp"
#include "slides/scan/vips_handles.hpp"
#include "support/failure_message.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

using testing::TempDir;

VipsImagePointer vips_copy_of(const uint8_t* pixels, uint32_t width, uint32_t height, int bands) {
  start_vips();
  return VipsImagePointer(vips_image_new_from_memory_copy(
      pixels, size_t{width} * height * static_cast<size_t>(bands), static_cast<int>(width),
      static_cast<int>(height), bands, VIPS_FORMAT_UCHAR));
}

// A tiled, lossless pyramid of `image`: pages, or SubIFDs as OME-TIFF keeps them.
void save_pyramid(const DecodedImage& image, const std::string& path, bool subifd) {
  const VipsImagePointer source = vips_copy_of(image.pixels.data(), image.width, image.height, 3);
  ASSERT_EQ(vips_tiffsave(source.get(), path.c_str(), "tile", TRUE, "tile_width", 128,
                          "tile_height", 128, "pyramid", TRUE, "subifd", subifd ? TRUE : FALSE,
                          "compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE, nullptr),
            0)
      << vips_error_buffer();
}

DecodedImage read_level(const std::string& path, const ScanLevel& level) {
  const VipsImagePointer image = open_level(path, level);
  const VipsImagePointer rgb = as_rgb8(image.get());
  DecodeProgress progress;
  return read_rgb8(rgb.get(), "the level", &progress);
}

TEST(ChooseLevel, TakesTheGivenLevelOrTheFirstThatFitsOrShrinksTheSmallest) {
  const std::vector<ScanLevel> levels = {
      {4000, 3000, 1, "page", 0}, {2000, 1500, 2, "page", 1}, {1000, 750, 4, "page", 2}};
  struct Case {
    std::optional<uint32_t> level;
    uint32_t max_side;
    size_t index;
    std::optional<double> shrink;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, 2500, 1, std::nullopt},
                                         {std::nullopt, 4000, 0, std::nullopt},
                                         {std::nullopt, 1999, 2, std::nullopt},
                                         {std::nullopt, 800, 2, 0.8},
                                         {0u, 1000, 0, std::nullopt},
                                         {2u, 100000, 2, std::nullopt}}) {
    const LevelChoice choice = choose_level(levels, c.level, c.max_side);
    EXPECT_EQ(choice.index, c.index) << c.max_side;
    EXPECT_EQ(choice.shrink, c.shrink) << c.max_side;
  }
  EXPECT_EQ(testing::failure_message([&] { choose_level(levels, 3u, 20000); }),
            "the scan has no level 3 (levels 0 to 2)");
}

// A name libvips would read options from ("[page=2]") and a shell would run.
constexpr const char* kHostileName = "x[page=2]'$(id)'.tif";

TEST(ScanLevels, PagesAndSubIfdsGiveTheSamePyramidReadExactly) {
  const TempDir dir;
  const DecodedImage image = testing::patterned_image(1200, 900);
  std::vector<std::vector<ScanLevel>> found;
  for (const bool subifd : {false, true}) {
    const std::string path = (dir / (std::string(subifd ? "ome-" : "") + kHostileName)).string();
    save_pyramid(image, path, subifd);
    const PlainNameLink link(path);
    found.push_back(scan_levels(link.path()));
    const std::vector<ScanLevel>& levels = found.back();
    ASSERT_GE(levels.size(), 3u);
    EXPECT_EQ(levels[0].option, "page");
    EXPECT_EQ(levels[1].option, subifd ? "subifd" : "page");
    for (size_t k = 0; k < levels.size(); ++k) {
      EXPECT_EQ(levels[k].width, (1200u + (1u << k) - 1) >> k) << k;
      EXPECT_DOUBLE_EQ(levels[k].downsample, 1200.0 / levels[k].width) << k;
    }
    // Level 0 is the image, pixel for pixel; level 1 is as vips makes it.
    const DecodedImage level0 = read_level(link.path(), levels[0]);
    ASSERT_EQ(level0.width, 1200u);
    EXPECT_EQ(std::memcmp(level0.pixels.data(), image.pixels.data(), image.pixels.size()), 0);
    EXPECT_EQ(read_level(link.path(), levels[1]).height, levels[1].height);
  }
  ASSERT_EQ(found[0].size(), found[1].size());
  for (size_t k = 0; k < found[0].size(); ++k) EXPECT_EQ(found[0][k].height, found[1][k].height);
}

// A scan damaged past its header fails while the reducer reads its rows:
// the report must come after the reducer has stopped reading, not after the
// image is freed (AddressSanitizer saw the reducer read freed pixels).
// A pyramidal TIFF's resolution tags give its pixel size; 72 dpi, most
// tools' placeholder, and no tag at all give none.
TEST(ScanLevels, ATiffsResolutionIsItsPixelSizeUnlessAPlaceholder) {
  const DecodedImage image = testing::patterned_image(600, 400);
  const VipsImagePointer source = vips_copy_of(image.pixels.data(), image.width, image.height, 3);
  struct Case {
    double pixels_per_mm;  // 0: no resolution set
    double microns;
  };
  for (const Case c : {Case{2000, 0.5}, Case{72 / 25.4, 0}, Case{0, 0}}) {
    TempDir dir;
    const std::string path = (dir / "scan.tif").string();
    VipsImage* tagged = nullptr;
    if (c.pixels_per_mm > 0) {
      ASSERT_EQ(vips_copy(source.get(), &tagged, "xres", c.pixels_per_mm, "yres", c.pixels_per_mm,
                          nullptr),
                0);
    } else {
      tagged = source.get();
      g_object_ref(tagged);
    }
    const VipsImagePointer saved(tagged);
    ASSERT_EQ(vips_tiffsave(saved.get(), path.c_str(), "tile", TRUE, "pyramid", TRUE, "resunit",
                            VIPS_FOREIGN_TIFF_RESUNIT_CM, nullptr),
              0)
        << vips_error_buffer();
    EXPECT_NEAR(first_page(path).tiff_microns_per_pixel, c.microns, 1e-6) << c.pixels_per_mm;
  }
}

// Cells cut from another level leave detection the smallest level of at
// least kLeastDetectionSide pixels; cells cut from the level detection reads
// keep it as large as max_side allows.
TEST(ScanReader, DetectionReadsTheSmallestLevelThatServesWhenCellsComeFromAnother) {
  TempDir dir;
  const std::string path = (dir / "long.tif").string();
  save_pyramid(testing::patterned_image(2 * kLeastDetectionSide + 200, 300), path, false);
  struct Case {
    std::optional<uint32_t> cut_level;
    uint32_t width;
  };
  for (const Case c : {Case{0, kLeastDetectionSide + 100}, Case{std::nullopt, 8200}}) {
    ScanOptions options;
    options.cut_level = c.cut_level;
    const std::unique_ptr<SlideReader> reader = scan_reader(path, options);
    const DecodedSlide decoded = reader->decode(nullptr);
    EXPECT_EQ(decoded.image.width, c.width) << decoded.description.text;
  }
}

TEST(ScanLevels, ADamagedLevelIsReportedWhileTheReducerRuns) {
  const TempDir dir;
  const DecodedImage image = testing::patterned_image(3000, 2250);
  const std::string path = (dir / "damaged.tif").string();
  const VipsImagePointer source = vips_copy_of(image.pixels.data(), image.width, image.height, 3);
  ASSERT_EQ(vips_tiffsave(source.get(), path.c_str(), "tile", TRUE, "pyramid", TRUE, "compression",
                          VIPS_FOREIGN_TIFF_COMPRESSION_JPEG, nullptr),
            0)
      << vips_error_buffer();
  std::string bytes = testing::read_file(path);
  uint32_t state = 12345;
  for (int k = 0; k < 2000; ++k) {
    state = state * 1664525u + 1013904223u;
    bytes[4096 + state % (bytes.size() / 2)] ^= static_cast<char>(state >> 24 | 1);
  }
  testing::write_file(path, bytes);
  const PlainNameLink link(path);
  int failures = 0;
  for (int run = 0; run < 4; ++run) {
    try {
      const PreparedSlide slide = prepare_slide(
          [&](DecodeProgress* progress) {
            const std::vector<ScanLevel> levels = scan_levels(link.path());
            const VipsImagePointer level = open_level(link.path(), levels.at(0));
            const VipsImagePointer rgb = as_rgb8(level.get());
            return read_rgb8(rgb.get(), "the scan", progress);
          },
          false);
    } catch (const FailureStop&) {
      ++failures;
    }
  }
  EXPECT_EQ(failures, 4);
}

// A PNG that libvips reads (grey, grey and alpha, RGBA, palette, 16 bits)
// and that holds far less data than its header declares is refused at once:
// 80 bytes declaring 9,998,998 pixels a side ran without end, libvips filling
// the missing rows with zeros.
TEST(ScanReader, APngFarShorterThanItsImageIsRefusedAtOnce) {
  const TempDir dir;
  const auto big_endian = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  const struct {
    uint8_t bit_depth, colour_type;
  } kinds[] = {{8, 0}, {8, 4}, {8, 6}, {16, 2}, {8, 3}};
  for (const auto& kind : kinds) {
    const std::string header = big_endian(9998998) + big_endian(9998998) +
                               std::string{static_cast<char>(kind.bit_depth),
                                           static_cast<char>(kind.colour_type), 0, 0, 0};
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n", 8) + testing::png_chunk("IHDR", header) +
        testing::png_chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) +
        testing::png_chunk("IEND", "");
    const std::filesystem::path path = dir.path() / "short.png";
    testing::write_file(path, png);
    ASSERT_TRUE(is_read_through_libvips(path.string()));
    const std::unique_ptr<SlideReader> reader = scan_reader(path.string(), ScanOptions{});
    const std::string message = testing::failure_message([&] { reader->decode(nullptr); });
    EXPECT_NE(message.find("far less than its declared 9998998 x 9998998 image needs"),
              std::string::npos)
        << int{kind.colour_type} << ": " << message;
  }
}

// tmacut-map's table of formats, by file: the first that claims a file reads
// it. Only an 8-bit RGB PNG is tmacut's own; a scan, a JPEG under a .png
// name and a PNG of another depth or colour go to libvips.
TEST(SlideFormats, EachFileIsReadByTheFirstFormatThatClaimsIt) {
  const TempDir dir;
  const auto png_head = [](char bit_depth, char colour_type) {
    const std::string size("\0\0\0\x10\0\0\0\x10", 8);
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           testing::png_chunk("IHDR", size + std::string{bit_depth, colour_type, 0, 0, 0});
  };
  const struct {
    const char* name;
    std::string head;
    const char* format;
  } cases[] = {
      {"rgb.png", png_head(8, 2), "png"},
      {"RGB.PNG", png_head(8, 2), "png"},
      {"grey.png", png_head(8, 0), "scan"},
      {"rgba.png", png_head(8, 6), "scan"},
      {"deep.png", png_head(16, 2), "scan"},
      {"photo.png", std::string("\xFF\xD8\xFF\xE0", 4), "scan"},
      {"scan.tif", "II*", "scan"},
      {"slide.svs", "", "scan"},
      {"empty.png", "", "png"},
  };
  const SlideFormats formats = scan_and_png_formats(ScanOptions{});
  EXPECT_TRUE(reads_other_than_png(formats));
  EXPECT_FALSE(reads_other_than_png(png_formats()));
  for (const auto& c : cases) {
    const std::filesystem::path path = dir / c.name;
    testing::write_file(path, c.head);
    EXPECT_EQ(format_of(path.string(), formats).name, c.format) << c.name;
    EXPECT_EQ(format_of(path.string(), png_formats()).name, "png") << c.name;
  }
}

// Rewrites the first image's width and height in a little-endian TIFF.
void claim_first_page_size(std::string& tiff, uint32_t width, uint32_t height) {
  const auto at = [&](size_t offset, int bytes) {
    uint32_t value = 0;
    for (int k = bytes - 1; k >= 0; --k)
      value = value << 8 | static_cast<uint8_t>(tiff[offset + k]);
    return value;
  };
  ASSERT_EQ(tiff.substr(0, 2), "II");
  const size_t ifd = at(4, 4);
  for (uint32_t entry = 0; entry < at(ifd, 2); ++entry) {
    const size_t place = ifd + 2 + 12 * entry;
    const uint32_t tag = at(place, 2), type = at(place + 2, 2);
    if (tag != 256 && tag != 257) continue;
    const uint32_t value = tag == 256 ? width : height;
    for (int k = 0; k < (type == 3 ? 2 : 4); ++k)
      tiff[place + 8 + k] = static_cast<char>(value >> (8 * k));
  }
}

// A level 0 that claims another size than its pyramid would put every cell
// in the wrong place: the scan is refused, with the sizes.
TEST(ScanLevels, LevelsThatAreNotOneImageShrunkAreRefused) {
  const TempDir dir;
  const DecodedImage image = testing::patterned_image(1200, 900);
  const std::string path = (dir / "lying.tif").string();
  save_pyramid(image, path, false);
  std::string bytes = testing::read_file(path);
  claim_first_page_size(bytes, 1400, 900);
  testing::write_file(path, bytes);
  EXPECT_EQ(testing::failure_message([&] { scan_levels(path); }),
            "the scan's levels disagree: level 0 is 1400 x 900 but level 1 (600 x 450) is not "
            "level 0 shrunk by one factor; the file may be damaged");
  // Sides rounded level by level still make one pyramid.
  std::vector<ScanLevel> rounded;
  for (const auto& [width, height] : std::vector<std::pair<uint32_t, uint32_t>>{{12801, 9599},
                                                                                {6401, 4800},
                                                                                {3201, 2400},
                                                                                {1601, 1200},
                                                                                {801, 600},
                                                                                {401, 300},
                                                                                {201, 150},
                                                                                {101, 75}})
    rounded.push_back(ScanLevel{width, height, 1, "page", 0});
  EXPECT_NO_THROW(check_level_sizes(rounded));
}

// libvips's own words are rewritten in two places (the link's name becomes
// "the scan"; "operation is blocked" becomes what it means): its texts are
// pinned here, so that a libvips that words them otherwise is noticed.
TEST(ScanLevels, WhatLibvipsSaysOfAFileItCannotReadIsRewordedForTheUser) {
  start_vips();
  const TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"junk.tif", std::string(5000, '\x5a'),
       "the scan cannot be read: \"VipsForeignLoad: the scan is not a known file format\""},
      // A portable pixmap is read only by a loader tmacut does not trust.
      {"pixmap.ndpi", std::string("P6\n2 2\n255\n") + std::string(12, '.'),
       "the scan cannot be read: \"it is damaged, or not a scan libvips reads (TIFF, OME-TIFF or "
       "an OpenSlide format)\""},
  };
  for (const auto& c : cases) {
    const std::string path = (dir / c.name).string();
    testing::write_file(path, c.bytes);
    const PlainNameLink link(path);
    EXPECT_EQ(testing::failure_message([&] { scan_levels(link.path()); }), c.message) << c.name;
  }
}

TEST(AsRgb8, GreyIsRepeatedAndTransparencyFlattenedOnWhite) {
  struct Case {
    int bands;
    std::vector<uint8_t> pixel, rgb;
  };
  for (const Case& c : std::vector<Case>{{1, {90}, {90, 90, 90}},
                                         {2, {90, 0}, {255, 255, 255}},
                                         {2, {90, 255}, {90, 90, 90}},
                                         {3, {1, 2, 3}, {1, 2, 3}},
                                         {4, {10, 20, 30, 255}, {10, 20, 30}},
                                         {4, {10, 20, 30, 0}, {255, 255, 255}}}) {
    const VipsImagePointer image = vips_copy_of(c.pixel.data(), 1, 1, c.bands);
    const VipsImagePointer rgb = as_rgb8(image.get());
    const DecodedImage read = read_rgb8(rgb.get(), "the pixel", nullptr);
    EXPECT_EQ(std::vector<uint8_t>(read.pixels.begin(), read.pixels.end()), c.rgb) << c.bands;
  }
}

// Samples of another depth are scaled by the level's own range, not clipped:
// a 16-bit DAPI scan of 0 to 4080 was all white, a float one all black.
TEST(AsRgb8, OtherDepthsAreScaledByTheirRangeNotClipped) {
  start_vips();
  const std::vector<uint16_t> dapi = {0, 1020, 2040, 4080};
  const std::vector<float> floats = {-1.0f, 0.0f, 0.5f, 1.0f};
  // Infinite and NaN samples are left out of the range: six of them made
  // the whole slide black ("the slide looks blank").
  const std::vector<float> infinite = {-1.0f, 0.0f, 0.5f, 1.0f, INFINITY, -INFINITY, NAN};
  const std::vector<double> doubles = {-1.0, 0.0, 0.5, 1.0, INFINITY};
  // One saturated pixel in 2000: the 99.9 percentile passes over it.
  std::vector<uint16_t> hot(2000);
  for (size_t k = 0; k < hot.size(); ++k) hot[k] = static_cast<uint16_t>(k);
  hot.back() = 65535;
  struct Case {
    VipsImagePointer image;
    std::vector<uint8_t> grey;
    std::string says;
  };
  Case cases[] = {
      {VipsImagePointer(
           vips_image_new_from_memory_copy(dapi.data(), 8, 4, 1, 1, VIPS_FORMAT_USHORT)),
       {0, 63, 127, 255},
       "16-bit samples 0 to 4080 (the 0.1 and 99.9 percentiles) scaled to 8 bits"},
      {VipsImagePointer(
           vips_image_new_from_memory_copy(hot.data(), 4000, 2000, 1, 1, VIPS_FORMAT_USHORT)),
       {0, 0, 0, 0},
       "16-bit samples 2 to 1998 (the 0.1 and 99.9 percentiles) scaled to 8 bits"},
      {VipsImagePointer(
           vips_image_new_from_memory_copy(floats.data(), 16, 4, 1, 1, VIPS_FORMAT_FLOAT)),
       {0, 127, 191, 255},
       "32-bit float samples -1 to 1 scaled to 8 bits"},
      {VipsImagePointer(
           vips_image_new_from_memory_copy(infinite.data(), 28, 7, 1, 1, VIPS_FORMAT_FLOAT)),
       {0, 127, 191, 255},
       "32-bit float samples -1 to 1 scaled to 8 bits (3 samples infinite or not a number, left "
       "out)"},
      {VipsImagePointer(
           vips_image_new_from_memory_copy(doubles.data(), 40, 5, 1, 1, VIPS_FORMAT_DOUBLE)),
       {0, 127, 191, 255},
       "64-bit float samples -1 to 1 scaled to 8 bits (1 sample infinite or not a number, left "
       "out)"},
  };
  for (const Case& c : cases) {
    SampleRange used;
    const VipsImagePointer rgb = as_rgb8(c.image.get(), std::nullopt, &used);
    const DecodedImage read = read_rgb8(rgb.get(), "the row", nullptr);
    ASSERT_GE(read.pixels.size(), 12u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(read.pixels[3 * k], c.grey[k]) << c.says << " " << k;
    // Past the range is clipped: the saturated pixel is white.
    if (read.width == 2000) {
      EXPECT_EQ(read.pixels.back(), 255);
    }
    EXPECT_EQ(used.description(), c.says);
    // A given range is kept: cells cut from a finer level are scaled alike.
    SampleRange again;
    as_rgb8(c.image.get(), used, &again);
    EXPECT_EQ(again.low, used.low);
    EXPECT_EQ(again.high, used.high);
  }
}

// A bright-field slide's 16-bit colours are its stains: v / 257, rounded, as
// a PNG's 16 bits are reduced to 8, never stretched by the slide's range
// (haematoxylin (119, 70, 152) was cut as (76, 8, 122)).
TEST(AsRgb8, SixteenBitColoursKeepTheirColours) {
  start_vips();
  const std::vector<uint16_t> pixels = {119 * 257, 70 * 257,  152 * 257,  // haematoxylin
                                        65535,     128,       129,        // white, halves
                                        200 * 257, 150 * 257, 100 * 257};
  const VipsImagePointer image(vips_image_new_from_memory_copy(pixels.data(), pixels.size() * 2, 3,
                                                               1, 3, VIPS_FORMAT_USHORT));
  SampleRange used;
  const VipsImagePointer rgb = as_rgb8(image.get(), std::nullopt, &used);
  const DecodedImage read = read_rgb8(rgb.get(), "the row", nullptr);
  EXPECT_EQ(std::vector<uint8_t>(read.pixels.begin(), read.pixels.end()),
            (std::vector<uint8_t>{119, 70, 152, 255, 0, 1, 200, 150, 100}));
  EXPECT_EQ(used.description(), "16-bit colours brought to 8 bits (each sample / 257)");
  // Cells cut from a finer level with the range detection used: alike.
  SampleRange again;
  const VipsImagePointer cut = as_rgb8(image.get(), used, &again);
  const DecodedImage cut_read = read_rgb8(cut.get(), "the row", nullptr);
  EXPECT_EQ(cut_read.pixels[0], 119);
  EXPECT_TRUE(again.colour_kept);
}

TEST(CellsFromLevel, EqualTheSquaresOfTheLevelScaledFromTheDetectionLevel) {
  const DecodedImage image = testing::patterned_image(1200, 900);
  const VipsImagePointer level = vips_copy_of(image.pixels.data(), image.width, image.height, 3);
  const uint32_t divisor = 2, core_size_limit = 60;
  const uint32_t side = cell_side(core_size_limit, divisor);
  // Centres inside, on every edge and past the corners of the working image.
  const std::vector<Point> centres = {{300, 225}, {0, 0},     {599, 449}, {1, 440},
                                      {598, 3},   {320, 449}, {10, 200}};
  for (const double factor : {1.0, 2.0}) {
    // Detection read a level `factor` times coarser than this one.
    const PngCellWriter source = cells_from_level(level.get(), factor);
    for (const Point centre : centres) {
      CellImage cut;
      const CellSquare found = cell_square(centre, divisor, side);
      source.compose(found, cut);
      EXPECT_EQ(cut.side, static_cast<uint32_t>(side * factor));
      EXPECT_LE(cut.side, source.side_of(found));
      const CellSquare scaled{static_cast<int64_t>(found.left * factor),
                              static_cast<int64_t>(found.top * factor), cut.side};
      const CellImage expected = compose_cell_image(image, scaled);
      EXPECT_EQ(cut.side, expected.side);
      EXPECT_TRUE(cut.pixels == expected.pixels) << factor << " " << centre.x << "," << centre.y;
    }
  }
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// libvips and GLib warned once per page opened (40 lines for one pixel size
// GLib could not store) and libtiff once per tile: each warning is said
// once, on one line, and a few at most.
TEST(LibraryWarnings, AreSaidOnceEachOnOneLineAndAFewAtMost) {
  start_vips();
  ::testing::internal::CaptureStderr();
  for (int k = 0; k < 40; ++k)
    g_log("GLib-GObject", G_LOG_LEVEL_WARNING, "value \"inf\" is invalid for property xres");
  g_log("VIPS", G_LOG_LEVEL_WARNING, "tiff2vips: bad tile\nat 3, 4");
  for (int k = 0; k < 5; ++k) g_log("VIPS", G_LOG_LEVEL_WARNING, "damaged tile %d", k);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "tmacut-map: warning from GLib: \"value \\\"inf\\\" is invalid for property xres\"\n"
            "tmacut-map: warning from libvips: \"tiff2vips: bad tile at 3, 4\"\n"
            "tmacut-map: warning from libvips: \"damaged tile 0\"\n");
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// Library warnings reach a lab as one line: a grey PNG's RGB colour profile
// in plain words (it changes nothing), anything else quoted as given.
TEST(LibraryWarnings, AreSaidOnOneLineAndAKnownOneInWords) {
  EXPECT_EQ(library_warning_text("VIPS",
                                 "iCCP: profile 'ICC Profile': 'RGB ': RGB color space not "
                                 "permitted on grayscale PNG"),
            "note: a grey PNG carries an RGB colour profile; the profile is ignored and the grey "
            "read as it is");
  EXPECT_EQ(library_warning_text("GLib", "a tile\nis damaged \t"),
            "warning from GLib: \"a tile is damaged\"");
  EXPECT_EQ(library_warning_text("VIPS", " \n"), "");
}

}  // namespace
}  // namespace tmacut
