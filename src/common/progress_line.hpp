#pragma once
#include <string>

namespace tmacut {

// One status line on standard error, rewritten in place, only when standard
// error is a terminal; otherwise it writes nothing at all, so reports, logs
// and pipes see exactly what they would without it.
class ProgressLine {
 public:
  ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool active() const { return active_; }
  // Replaces the line's text (cut to the terminal's width).
  void show(const std::string& text);
  // Removes the line, before a report or another line is printed, and at the end.
  void clear();

 private:
  bool active_ = false;
  bool shown_ = false;
};

}  // namespace tmacut
