#include "common/interrupt_cleanup.hpp"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace tmacut {

namespace {

// The registry is read by the signal handler, so it is fixed in size and its
// entries are published by an atomic state written after the path. A slot
// points at its file's own copy of the path, which stays in place until the
// slot is withdrawn; so the registry is small and its pages few.
// A slot is claimed (kClaimed) before its path is published (kCreating) and
// the file created (kCreated); the handler removes only created files.
enum SlotState : int { kFree, kClaimed, kCreating, kCreated };
struct Slot {
  std::atomic<int> state{kFree};
  std::atomic<pid_t> creator{0};  // the thread creating the file
  std::atomic<const char*> path{nullptr};
};
constinit Slot slots[kTemporarySlots];
// Set once a handled signal has begun to end the process.
constinit std::atomic<bool> interrupted{false};

// A thread that has seen the handler begin waits for the process to end.
[[noreturn]] void wait_for_the_end() {
  for (;;) pause();
}

// Where the search for a free slot starts: the slot after the last one claimed.
constinit std::atomic<size_t> next_slot{0};

}  // namespace

std::optional<size_t> claim_slot() {
  const size_t start = next_slot.load(std::memory_order_relaxed);
  for (size_t k = 0; k < kTemporarySlots; ++k) {
    const size_t slot = (start + k) % kTemporarySlots;
    int expected = kFree;
    if (slots[slot].state.compare_exchange_strong(expected, kClaimed)) {
      next_slot.store(slot + 1, std::memory_order_relaxed);
      return slot;
    }
  }
  return std::nullopt;
}

// Publishes `path` before the file is created, so no moment leaves a file the
// handler does not know of. Once the handler has begun, no file is created.
// Sequentially consistent order makes either this thread see `interrupted` or
// the handler see the slot in creation and wait for it.
void publish(size_t slot, const char* path) {
  thread_local const pid_t this_thread = gettid();  // one system call per thread
  slots[slot].path.store(path);
  slots[slot].creator.store(this_thread);
  slots[slot].state.store(kCreating);
  if (interrupted.load()) {
    slots[slot].state.store(kFree);
    wait_for_the_end();
  }
}

void mark_created(size_t slot) {
  slots[slot].state.store(kCreated);
}

// After this the path may be freed: a handler that still saw the slot in use
// has begun before, and then this thread never returns from here.
void withdraw(size_t slot) {
  slots[slot].state.store(kFree);
  if (interrupted.load()) wait_for_the_end();
}

namespace {

// Said on standard error when a signal ends the process; static text.
std::atomic<const char*> interrupt_note{nullptr};

extern "C" void remove_and_reraise(int signal_number) {
  // Only async-signal-safe calls: stop further creations, wait for the ones
  // under way on other threads, unlink the known names, then die of the
  // signal with its default action.
  const pid_t self = gettid();
  // A creation interrupted on this very thread never resumes: its name is
  // treated as created (unlinking a name never created is harmless).
  for (Slot& slot : slots) {
    if (slot.state.load() == kCreating && slot.creator.load() == self) slot.state.store(kCreated);
  }
  // A second signal on another thread leaves the work to the first handler,
  // which may be waiting for this thread's creation, settled just above.
  if (interrupted.exchange(true)) wait_for_the_end();
  for (Slot& slot : slots) {
    int state = slot.state.load();
    while (state == kCreating) state = slot.state.load();
    if (state == kCreated) unlink(slot.path.load());
  }
  // What was kept, in the user's words: a fixed text, written whole.
  if (const char* note = interrupt_note.load(); note != nullptr) {
    size_t length = 0;
    while (note[length] != '\0') ++length;
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, note, length);
  }
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void remove_temporary_files_on_interrupt(const char* note) {
  interrupt_note.store(note);
  struct sigaction action {};
  action.sa_handler = remove_and_reraise;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal_number, &action, nullptr);
}

}  // namespace tmacut
