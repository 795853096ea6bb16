/*
 * Runs the command line tools as child processes for the tests and collects what they leave
 * behind. start_tool forks, applies the requested limits in the child and executes the binary;
 * finish_tool waits for that child and reads its streams back. The two halves share only the
 * process id and two fixed file names in the working folder, so both need the same folder and
 * options, and runs that overlap need a folder each. The remaining functions prepare folders and
 * painted slides and list the cell names to expect.
 */
#include "run_tool.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "export/cell_file_name.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {

namespace {

std::string out_path(const std::filesystem::path& folder) {
  return (folder / ".tool_stdout").string();
}
std::string err_path(const std::filesystem::path& folder) {
  return (folder / ".tool_stderr").string();
}

}  // namespace

// Returns the child's process id, or -1 when no pipe could be made. A failure in the child before
// the tool runs shows up as an exit status: 127 when the folder can't be entered or the binary
// can't be executed, 126 when the cgroup can't be joined.
pid_t start_tool(const std::filesystem::path& folder, const RunOptions& options) {
  int pipe_ends[2] = {-1, -1};
  if (options.closed_stdout) {
    if (pipe(pipe_ends) != 0) return -1;
    // The reading end is closed before the child exists, so its very first
    // line already meets a closed pipe.
    close(pipe_ends[0]);
  }
  const std::string out_name = out_path(folder), err_name = err_path(folder);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int out = options.closed_stdout
                        ? pipe_ends[1]
                        : open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    // Limits are set after the fork and before execv: they survive the exec and bind the tool,
    // while the test process keeps its own. The soft and hard limits are equal, so an unprivileged
    // tool can't raise them again.
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
      setrlimit(RLIMIT_AS, &limit);
      // glibc reserves 64 MiB of address space for each malloc arena it makes
      // when threads meet in malloc: how many it makes depends on timing, so
      // a limit would measure the machine's load, not the tool.
      setenv("MALLOC_ARENA_MAX", "1", 1);
    }
    if (options.one_processor) {
      cpu_set_t only_first;
      CPU_ZERO(&only_first);
      CPU_SET(0, &only_first);
      sched_setaffinity(0, sizeof only_first, &only_first);
    }
    // Joining before execv means that the tool runs inside the group from its first instruction. A
    // short write counts as failure, since the group must get the whole process id.
    if (!options.cgroup_procs.empty()) {
      const int procs = open(options.cgroup_procs.c_str(), O_WRONLY);
      const std::string pid = std::to_string(getpid());
      if (procs < 0 || write(procs, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()))
        _exit(126);
      close(procs);
      // A sanitizer build's leak check needs a thread of its own at exit,
      // which such a group may forbid.
      const char* sanitizer = getenv("ASAN_OPTIONS");
      // Appended to the existing value, so options set by the caller of the tests are kept.
      setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0").c_str(),
             1);
    }
    const char* program = options.map_tool ? TMACUT_MAP_BINARY : TMACUT_BINARY;
    std::vector<char*> argv{const_cast<char*>(options.map_tool ? "tmacut-map" : "tmacut")};
    for (const std::string& argument : options.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  if (options.closed_stdout) close(pipe_ends[1]);
  return child;
}

ToolRun finish_tool(pid_t child, const std::filesystem::path& folder, const RunOptions& options) {
  int wait_status = 0;
  rusage usage{};
  // wait4 gives the resource usage of this one child, where getrusage would mix in the children
  // waited for earlier. On Linux ru_maxrss is in kilobytes.
  wait4(child, &wait_status, 0, &usage);
  ToolRun run;
  // Just one of the two fields tells the ending: a normal exit with 101 gives status 101 and
  // signal 0, a kill by SIGTERM gives status -1 and signal 15.
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  run.max_rss_kb = usage.ru_maxrss;
  // With a closed standard output start_tool made no such file, so there is nothing to read. The
  // remove below merely returns false for an absent file.
  if (!options.closed_stdout) run.out = read_file(out_path(folder));
  run.err = read_file(err_path(folder));
  std::filesystem::remove(out_path(folder));
  std::filesystem::remove(err_path(folder));
  return run;
}

std::filesystem::path real_slide_path() {
  return std::filesystem::path(TMACUT_REALDATA_DIR) / "coreograph_tma_dapi_inverted_2x.png";
}

ToolRun run_tool(const std::filesystem::path& folder, const RunOptions& options) {
  return finish_tool(start_tool(folder, options), folder, options);
}

// The options are a copy, so limits set by the caller still apply while the tool choice and
// arguments are replaced.
MapRun run_map_tool(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                    RunOptions options) {
  options.map_tool = true;
  options.arguments = arguments;
  return run_tool(folder, options);
}

void make_work_folders(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "input");
  std::filesystem::create_directories(folder / "output");
}

void write_slide(const std::filesystem::path& folder, const std::string& name,
                 const tools::SlidePlan& plan) {
  write_rgb_png_file(folder / "input" / name, tools::paint_slide(plan).image);
}

tools::SlidePlan small_slide(uint64_t seed, uint32_t missing) {
  tools::SlidePlan plan;
  plan.width = 1000, plan.height = 750, plan.rows = 3, plan.cols = 4, plan.missing = missing;
  plan.seed = seed;
  return plan;
}

std::vector<std::string> all_cell_names(const std::string& stem, uint32_t rows, uint32_t cols) {
  std::vector<std::string> names;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      names.push_back(cell_file_name(stem, cell_name(r, c)));
    }
  }
  // Sorting is by characters, not by number: with twelve columns, A-10 to A-12 come between A-1
  // and A-2.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tmacut::testing
