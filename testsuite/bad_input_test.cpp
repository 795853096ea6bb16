// Every kind of bad input ends the run with a report naming the file and the
// reason, and status 101: never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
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
  const std::string good = png_of_image(flat_image(16, 16, 40, 50, 60));
  std::string bad_crc = good;
  bad_crc[29] ^= 0x01;
  const auto layout = [](uint8_t colour_type, uint8_t depth, bool trns, int channels) {
    return encode_png(1000, 10, PngLayout{colour_type, depth, trns},
                      std::vector<uint16_t>(10000 * channels, 90));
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
      {"999 x 999", png_of_image(flat_image(999, 999, 0, 0, 0)),
       "\nSorry, we could not process this image!\n"},
      {"header claiming 100000 x 100000", png_claiming_size(100000, 100000),
       "claims 100000 x 100000 pixels"},
      {"blank 1200 x 900", png_of_image(flat_image(1200, 900, 250, 250, 250)),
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

// Inputs built to exhaust memory or time: each ends quickly in a report, and
// the process never holds much more than the image it was allowed to decode.
std::vector<BadInput> hostile_inputs() {
  // A header of 1000 x 1000 over data that inflates to 100 times as many rows.
  const std::string bomb = png_with_raw_data(1000, 1000, std::string(100000ull * 3001, '\0'));
  // A chunk whose length field claims almost 2 GiB.
  const std::string huge_chunk = png_with_raw_data(1000, 1000, std::string(1000ull * 3001, '\0'),
                                                   png_chunk("tEXt", "k\0v", 0x7FFFFFF0));
  return {
      {"deflate bomb", bomb, "input/x.png"},
      {"1 x 9,000,000", png_with_raw_data(1, 9000000, std::string(9000000ull * 4, '\0')),
       "\nSorry, we could not process this image!\n"},
      {"chunk length near 2^31", huge_chunk, "as a PNG image"},
  };
}

// The bomb alone inflates to 300 MB; decoding within the header's size stays
// far below this. AddressSanitizer's shadow memory and quarantine add their
// own share in the sanitizer build.
#ifdef __SANITIZE_ADDRESS__
constexpr long kMemoryBoundKb = 768 * 1024;
#else
constexpr long kMemoryBoundKb = 256 * 1024;
#endif

TEST(BadInput, HostileInputsEndQuicklyWithBoundedMemory) {
  for (const BadInput& bad : hostile_inputs()) {
    TempDir dir;
    make_work_folders(dir.path());
    write_file(dir / "input" / "x.png", bad.bytes);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = run_tool(dir.path());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 101) << bad.name << ": " << run.err;
    EXPECT_NE(run.err.find(bad.reason), std::string::npos) << bad.name << ": " << run.err;
    EXPECT_LT(seconds, 20.0) << bad.name;
    EXPECT_LT(run.max_rss_kb, kMemoryBoundKb) << bad.name;
    EXPECT_TRUE(file_names(dir / "output").empty()) << bad.name;
  }
}

// Compressed text and colour profiles are never inflated: a slide carrying a
// gigabyte of them is cut like the same slide without, in little memory.
TEST(BadInput, AncillaryChunkBombsCostNoMemory) {
  tools::SlidePlan plan;
  plan.width = 1000, plan.height = 750, plan.rows = 3, plan.cols = 4, plan.seed = 2;
  const std::string plain = png_of_image(tools::paint_slide(plan).image);
  TempDir reference;
  make_work_folders(reference.path());
  write_file(reference / "input" / "x.png", plain);
  ASSERT_EQ(run_tool(reference.path()).status, 0);
  const std::string zeros = zlib_of_zeros(size_t{1} << 30);
  const std::pair<const char*, std::string> bombs[] = {
      {"zTXt", png_chunk("zTXt", std::string("k\0\0", 3) + zeros)},
      {"iCCP", png_chunk("iCCP", std::string("p\0\0", 3) + zeros)},
      {"iTXt", png_chunk("iTXt", std::string("k\0\1\0\0\0", 6) + zeros)},
  };
  for (const auto& [name, chunk] : bombs) {
    TempDir dir;
    make_work_folders(dir.path());
    write_file(dir / "input" / "x.png", with_chunk_after_header(plain, chunk));
    const ToolRun run = run_tool(dir.path());
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_LT(run.max_rss_kb, kMemoryBoundKb) << name;
    for (const std::string& file : file_names(reference / "output"))
      EXPECT_EQ(read_file(dir / "output" / file), read_file(reference / "output" / file)) << name;
    const MapRun map = run_map_tool(dir.path(), {});
    EXPECT_EQ(map.status, 0) << name << ": " << map.err;
    EXPECT_LT(map.max_rss_kb, kMemoryBoundKb) << name;
  }
}

// A few bytes claiming a side no slide has are refused from the header,
// (the decoder's own report, or "cannot process") before a buffer of that
// width exists: 300,000,000 x 1 took 3.5 GB, and 2,147,483,647 x 1 was
// killed at 24 GB.
TEST(BadInput, ASideNoSlideHasCostsNoMemory) {
  for (const uint32_t width : {300000000u, 0x7fffffffu}) {
    TempDir dir;
    make_work_folders(dir.path());
    write_file(dir / "input" / "x.png", png_claiming_size(width, 1));
    const ToolRun run = run_tool(dir.path());
    EXPECT_EQ(run.status, 101) << width;
    EXPECT_LT(run.max_rss_kb, kMemoryBoundKb) << width;
    const MapRun map = run_map_tool(dir.path(), {});
    EXPECT_EQ(map.status, 1) << width;
    EXPECT_LT(map.max_rss_kb, kMemoryBoundKb) << width;
  }
}

TEST(BadInput, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  make_work_folders(dir.path());
  ASSERT_EQ(mkfifo((dir / "input" / "x.png").c_str(), 0644), 0);
  const ToolRun run = run_tool(dir.path());
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.err.find("\"input/x.png\" is a named pipe, not a regular file"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace tmacut::testing
