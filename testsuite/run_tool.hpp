#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "slide_painter.hpp"

namespace tmacut::testing {

struct ToolRun {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out, err;
};

// Runs the tmacut binary with `folder` as working directory. With
// `closed_stdout`, standard output is a pipe whose reading end is closed.
ToolRun run_tool(const std::filesystem::path& folder, bool closed_stdout = false);

// A working folder with input/ and output/.
void make_work_folders(const std::filesystem::path& folder);

// Writes a generated slide as input/<name>.
void write_slide(const std::filesystem::path& folder, const std::string& name, const tools::SlidePlan& plan);

// Sorted names of the files in a folder.
std::vector<std::string> file_names(const std::filesystem::path& folder);

// "<stem>_A-1.png" .. for every cell of a rows x cols grid, sorted.
std::vector<std::string> all_cell_names(const std::string& stem, uint32_t rows, uint32_t cols);

}  // namespace tmacut::testing
