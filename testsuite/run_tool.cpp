#include "run_tool.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "export/cell_image_path.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {

ToolRun run_tool(const std::filesystem::path& folder, bool closed_stdout) {
  const std::string out_path = (folder / ".tool_stdout").string();
  const std::string err_path = (folder / ".tool_stderr").string();
  int pipe_ends[2] = {-1, -1};
  if (closed_stdout) {
    if (pipe(pipe_ends) != 0) return {};
    // The reading end is closed before the child exists, so its very first
    // line already meets a closed pipe.
    close(pipe_ends[0]);
  }
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int out = closed_stdout ? pipe_ends[1] : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    execl(TMACUT_BINARY, "tmacut", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (closed_stdout) close(pipe_ends[1]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  ToolRun run;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (!closed_stdout) run.out = read_file(out_path);
  run.err = read_file(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return run;
}

void make_work_folders(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "input");
  std::filesystem::create_directories(folder / "output");
}

void write_slide(const std::filesystem::path& folder, const std::string& name, const tools::SlidePlan& plan) {
  write_rgb_png_file(folder / "input" / name, tools::paint_slide(plan).image);
}

std::vector<std::string> file_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> all_cell_names(const std::string& stem, uint32_t rows, uint32_t cols) {
  std::vector<std::string> names;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      names.push_back(std::filesystem::path(cell_image_path(stem, r, c)).filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tmacut::testing
