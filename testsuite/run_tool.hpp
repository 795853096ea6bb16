#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "slide_painter.hpp"

namespace tmacut::testing {

struct ToolRun {
  int status = -1;      // exit status, or -1 when killed by a signal
  int signal = 0;       // the signal that ended it, if one did
  long max_rss_kb = 0;  // its peak resident memory
  std::string out, err;
};

struct RunOptions {
  bool closed_stdout = false;     // standard output is a pipe whose reading end is closed
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, when not negative
  bool one_processor = false;     // runs on processor 0 only, as under `taskset -c 0`
  std::string cgroup_procs = {};  // a cgroup's cgroup.procs file the tool joins before it starts
  std::vector<std::string> arguments = {};
  long address_space_limit = -1;  // RLIMIT_AS in bytes, when not negative
  bool map_tool = false;          // runs tmacut-map instead of tmacut
};

// Runs the tmacut binary with `folder` as working directory.
ToolRun run_tool(const std::filesystem::path& folder, const RunOptions& options = {});

// The same in two steps, for tests that act while it runs.
pid_t start_tool(const std::filesystem::path& folder, const RunOptions& options = {});
ToolRun finish_tool(pid_t child, const std::filesystem::path& folder,
                    const RunOptions& options = {});

// Runs tmacut-map with `arguments` in `folder`.
using MapRun = ToolRun;
MapRun run_map_tool(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                    RunOptions options = {});

// The real slide beside the project (../shared/realdata); it may be absent.
std::filesystem::path real_slide_path();

// A working folder with input/ and output/.
void make_work_folders(const std::filesystem::path& folder);

// A small generated slide: 1000 x 750, 3 x 4 cores, `missing` of them absent.
tools::SlidePlan small_slide(uint64_t seed, uint32_t missing = 1);

// Writes a generated slide as input/<name>.
void write_slide(const std::filesystem::path& folder, const std::string& name,
                 const tools::SlidePlan& plan);

// "<stem>_A-1.png" .. for every cell of a rows x cols grid, sorted.
std::vector<std::string> all_cell_names(const std::string& stem, uint32_t rows, uint32_t cols);

}  // namespace tmacut::testing
