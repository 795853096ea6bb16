#pragma once

namespace tmacut {

// A request, from outside the work, that slides being read and cut stop
// early: Python's Ctrl-C while a call maps a slide. The long loops (a PNG's
// rows, a scan's strips, the cells cut) look at it; tmacut and tmacut-map
// never ask, and stop by their signals' own handlers.
void ask_to_stop();
void clear_stop_request();
bool stop_asked();

// Stops the work (a failure, "stopped on request") where a stop was asked.
// Only on the thread whose failures the caller catches.
void stop_if_asked();

}  // namespace tmacut
