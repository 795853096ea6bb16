// Every kind of bad input ends the run with a report naming the file and the
// reason, and status 101: never a crash.
#include <gtest/gtest.h>

#include <filesystem>

#include "run_tool.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {
namespace {

struct BadInput {
  const char* name;
  std::string bytes;
  const char* reason;  // a part of the report
};

std::vector<BadInput> bad_inputs() {
  const std::string good = encode_rgb_png(flat_image(16, 16, 40, 50, 60));
  std::string bad_crc = good;
  bad_crc[29] ^= 0x01;
  const auto layout = [](uint8_t colour_type, uint8_t depth, bool trns, int channels) {
    return encode_png(1000, 10, PngLayout{colour_type, depth, trns}, std::vector<uint16_t>(10000 * channels, 90));
  };
  return {
      {"not a PNG", "just some text", "as a PNG image"},
      {"JPEG named .png", "\xff\xd8\xff\xe0\x00\x10JFIF", "as a PNG image"},
      {"truncated", good.substr(0, good.size() - 20), "as a PNG image"},
      {"bad CRC", bad_crc, "as a PNG image"},
      {"grey", layout(0, 8, false, 1), "8-bit grey samples"},
      {"grey with alpha", layout(4, 8, false, 2), "8-bit grey with alpha samples"},
      {"RGBA", layout(6, 8, false, 4), "8-bit RGBA samples"},
      {"RGB with tRNS", layout(2, 8, true, 3), "8-bit RGB with transparency samples"},
      {"16-bit RGB", layout(2, 16, false, 3), "16-bit RGB samples"},
      {"999 x 999", encode_rgb_png(flat_image(999, 999, 0, 0, 0)), "\nSorry, we could not process this image!\n"},
      {"header claiming 100000 x 100000", png_claiming_size(100000, 100000), "claims 100000 x 100000 pixels"},
      {"blank 1200 x 900", encode_rgb_png(flat_image(1200, 900, 250, 250, 250)),
       "\nSorry, we could not process this image!\n"},
  };
}

TEST(BadInput, EachEndsWithAReportAndStatus101) {
  for (const BadInput& bad : bad_inputs()) {
    TempDir dir;
    make_work_folders(dir.path());
    write_file(dir / "input" / "x.png", bad.bytes);
    const ToolRun run = run_tool(dir.path());
    EXPECT_EQ(run.status, 101) << bad.name;
    EXPECT_EQ(run.out, "\"input/x.png\"\n") << bad.name;
    EXPECT_NE(run.err.find("input/x.png"), std::string::npos) << bad.name << ": " << run.err;
    EXPECT_NE(run.err.find(bad.reason), std::string::npos) << bad.name << ": " << run.err;
    EXPECT_TRUE(file_names(dir / "output").empty()) << bad.name;
  }
}

TEST(BadInput, AFileThatCannotBeOpenedIsReported) {
  TempDir dir;
  make_work_folders(dir.path());
  std::filesystem::create_symlink(dir / "nowhere", dir / "input" / "gone.png");
  const ToolRun run = run_tool(dir.path());
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.err.find("cannot open \"input/gone.png\" for reading: No such file or directory"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace tmacut::testing
