/*
 * Checks what saving a cell image leaves on disk after a success, a failed open and a failed
 * write. The image goes to a hidden temporary file beside the target, which lets the old file
 * survive a write that fails halfway. The tests therefore look at the directory and the old
 * contents as well as at the image or the message.
 */
#include "export/save_cell_image.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/failure_message.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

CellImage sample_cell() {
  CellImage cell;
  cell.side = 5;
  // 75 samples are 5 x 5 pixels of three; the largest is 74 * 3 = 222, so none wraps and all
  // differ.
  for (int i = 0; i < 75; ++i) cell.pixels.push_back(static_cast<uint8_t>(i * 3));
  return cell;
}

TEST(SaveCellImage, WritesAnRgbPngAndReplacesAnOldFile) {
  testing::TempDir dir;
  const auto path = dir / "s_A-1.png";
  testing::write_file(path, "an older, longer file that must be replaced completely");
  save_cell_image(path.string(), sample_cell());
  const testing::ReadPng png = testing::read_png(path);
  EXPECT_EQ(png.width, 5u);
  EXPECT_EQ(png.height, 5u);
  EXPECT_EQ(png.colour_type, 2);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.pixels, sample_cell().pixels);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

TEST(SaveCellImage, AFailedWriteNamesTheFileAndLeavesNothing) {
  testing::TempDir dir;
  const auto path = dir / "missing" / "s_A-1.png";
  const std::string message = testing::failure_message([&] { save_cell_image(path.string(), sample_cell()); });
  EXPECT_NE(message.find(path.string()), std::string::npos) << message;
  EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
  // The missing directory must not be created on the way to the failure.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(SaveCellImage, AFullDiskKeepsTheOldFileIntact) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Writing into /dev/full fails like a full disk; a link named like the
  // temporary file sends the write there.
  testing::TempDir dir;
  const auto path = dir / "s_A-1.png";
  testing::write_file(path, "previous image");
  // The link works only while the temporary name is a dot, the file name and ".tmp".
  std::filesystem::create_symlink("/dev/full", dir / ".s_A-1.png.tmp");
  const std::string message = testing::failure_message([&] { save_cell_image(path.string(), sample_cell()); });
  EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  EXPECT_EQ(testing::read_file(path), "previous image");
}

}  // namespace
}  // namespace tmacut
