#include "export/export_cells.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <utility>

#include "export/cell_file_name.hpp"
#include "slides/compose_cell_image.hpp"
#include "support/failure_message.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

namespace fs = std::filesystem;

// Runs each test inside a fresh folder holding ./output, as the tool does.
class ExportCells : public ::testing::Test {
 protected:
  ExportCells() : previous_(fs::current_path()) {
    fs::current_path(dir_.path());
    fs::create_directory("output");
  }
  ~ExportCells() override { fs::current_path(previous_); }

  testing::TempDir dir_;
  fs::path previous_;
};

// A 2 x 2 table on a 40 x 30 image, divisor 2 (working image 20 x 15).
const Frame kFrame{20, 15, 2};
const CellTable kTable = {{Point{4, 4}, Point{14, 4}}, {Point{4, 10}, Point{14, 10}}};
constexpr uint32_t kLimit = 5;  // cells of side 10
const CellGeometry kGeometry{kFrame.divisor, kLimit};

// The cells of a found grid whose every cell in `table` holds a core.
std::vector<CellJob> cut(const CellTable& table, const CellGeometry& geometry) {
  GridLayout grid;
  grid.detected = grid.cells = table;
  return cells_to_cut(found_layout(grid, geometry).places);
}

TEST_F(ExportCells, WritesEveryCellAsTheSquareItCutsAndLeavesNoTemporaryFile) {
  const DecodedImage image = testing::patterned_image(40, 30);
  testing::write_file("output/s_A-1.png", "an older, longer file that must be replaced completely");
  export_cells(image, cut(kTable, kGeometry), "./output/", "s");
  EXPECT_EQ(testing::file_names("output"),
            (std::vector<std::string>{"s_A-1.png", "s_A-2.png", "s_B-1.png", "s_B-2.png"}));
  const testing::ReadPng png = testing::read_png("output/s_B-2.png");
  EXPECT_EQ(png.colour_type, 2);
  EXPECT_EQ(png.width, 10u);
  EXPECT_EQ(png.pixels, compose_cell_image(image, cell_square(Point{14, 10}, 2, 10)).pixels);
  EXPECT_EQ(testing::read_png("output/s_A-1.png").pixels,
            compose_cell_image(image, cell_square(Point{4, 4}, 2, 10)).pixels);
}

// The status line's last count is every cell, reported from the calling
// thread, whichever worker wrote the cells (worker 0 may write none).
TEST_F(ExportCells, ProgressEndsAtEveryCellFromTheCallingThread) {
  const DecodedImage image = testing::patterned_image(40, 30);
  for (int round = 0; round < 20; ++round) {
    std::pair<size_t, size_t> last{0, 0};
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    export_cells(image, cut(kTable, kGeometry), "./output/", "s", [&](size_t done, size_t all) {
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
      last = {done, all};
    });
    EXPECT_EQ(last, (std::pair<size_t, size_t>{4, 4})) << "round " << round;
    EXPECT_FALSE(elsewhere);
  }
}

TEST_F(ExportCells, ALinkAtACellsNameIsReplacedAndItsTargetKept) {
  testing::write_file("outside.png", "someone else's file");
  fs::create_symlink(dir_ / "outside.png", "output/s_A-2.png");
  export_cells(testing::patterned_image(40, 30), cut(kTable, kGeometry), "./output/", "s");
  EXPECT_EQ(testing::read_file("outside.png"), "someone else's file");
  EXPECT_FALSE(fs::is_symlink("output/s_A-2.png"));
  EXPECT_EQ(testing::read_png("output/s_A-2.png").width, 10u);
}

TEST_F(ExportCells, AFailedMiddleCellKeepsTheCellsBeforeItAndNoneAfter) {
  // A folder standing at B-1's name cannot be replaced by a file.
  fs::create_directory("output/s_B-1.png");
  const std::string message = testing::failure_message([&] {
    export_cells(testing::patterned_image(40, 30), cut(kTable, kGeometry), "./output/", "s");
  });
  EXPECT_NE(message.find("cannot write the cell image \"./output/s_B-1.png\": Is a directory"),
            std::string::npos)
      << message;
  EXPECT_EQ(testing::file_names("output"),
            (std::vector<std::string>{"s_A-1.png", "s_A-2.png", "s_B-1.png"}));
  EXPECT_TRUE(fs::is_directory("output/s_B-1.png"));
}

TEST_F(ExportCells, ASourceThatCannotGiveACellKeepsItsOwnFailure) {
  // A scan whose region for B-1 cannot be read: the report is the scan's,
  // of its kind, not "cannot write the cell image".
  const CellSquare b1 = kGeometry.square(Point{4, 10});
  const PngCellWriter source([b1](const CellSquare& square, CellImage& cell) {
    if (square.left == b1.left && square.top == b1.top)
      failure_stop(FailureKind::bad_input, "the scan cannot be read: a tile is damaged");
    cell.side = 10;
    cell.pixels.assign(300, 200);
  });
  try {
    export_cells(source, cut(kTable, kGeometry), "./output/", "s");
    FAIL() << "no failure";
  } catch (const FailureStop& stop) {
    EXPECT_EQ(stop.kind, FailureKind::bad_input);
    EXPECT_EQ(stop.message, "the scan cannot be read: a tile is damaged");
  }
  EXPECT_EQ(testing::file_names("output"), (std::vector<std::string>{"s_A-1.png", "s_A-2.png"}));
}

TEST_F(ExportCells, AFailureInAnyBatchKeepsExactlyTheCellsBeforeIt) {
  // Cells go out in batches, each written while the one before it is put in
  // place. A folder at cell k's name stops the run at k, whether k is early
  // in a batch (the next batch is then already written), first or last in
  // one, or the very last cell. Small cells go 256 to a batch; cells of
  // 1200 x 1200 (4.3 MB) one to a batch.
  struct Case {
    uint32_t rows, cols, limit, blocked;
  };
  const Case cases[] = {{20, 30, 5, 100}, {20, 30, 5, 255}, {20, 30, 5, 256},
                        {20, 30, 5, 300}, {20, 30, 5, 599}, {2, 3, 600, 3}};
  const DecodedImage image = testing::patterned_image(40, 30);
  for (const Case& c : cases) {
    const CellTable table(c.rows, std::vector<std::optional<Point>>(c.cols, Point{4, 4}));
    fs::remove_all("output");
    fs::create_directory("output");
    const std::string blocked =
        "./output/" + cell_file_name("s", cell_name(c.blocked / c.cols, c.blocked % c.cols));
    fs::create_directory(blocked);
    const std::string message = testing::failure_message([&] {
      export_cells(image, cut(table, CellGeometry{kFrame.divisor, c.limit}), "./output/", "s");
    });
    EXPECT_NE(message.find("cannot write the cell image \"" + blocked + "\": Is a directory"),
              std::string::npos)
        << message;
    std::vector<std::string> expected;
    for (uint32_t j = 0; j <= c.blocked; ++j) {
      expected.push_back(cell_file_name("s", cell_name(j / c.cols, j % c.cols)));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::file_names("output"), expected) << "cell " << c.blocked;
  }
}

TEST_F(ExportCells, AMissingFolderNamesTheFirstCellAndLeavesNothing) {
  fs::remove("output");
  const std::string message = testing::failure_message([&] {
    export_cells(testing::patterned_image(40, 30), cut(kTable, kGeometry), "./output/", "s");
  });
  EXPECT_NE(
      message.find("cannot write the cell image \"./output/s_A-1.png\": No such file or directory"),
      std::string::npos)
      << message;
  EXPECT_EQ(testing::file_names("."), std::vector<std::string>{});
}

}  // namespace
}  // namespace tmacut
