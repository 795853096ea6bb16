#pragma once
#include <cstddef>
#include <optional>

namespace tmacut {

// The registry of temporary files in flight, which a fatal signal's handler
// removes before the process dies of that signal. It is fixed in size and
// lock-free, so the handler can read it.
//
// A file's owner claims a slot, publishes the file's path there before
// creating it, marks it created, and withdraws it once the file is renamed
// into place or removed. After a fatal signal has begun the cleanup, any
// thread that publishes or withdraws a path waits there for the process to
// end: no file is created that the cleanup would miss.

// How many temporary files may be in flight at once.
inline constexpr size_t kTemporarySlots = 512;

// A free slot, now the caller's; none when every slot is in use.
std::optional<size_t> claim_slot();

// Publishes `path` (which must stay in place until withdrawn) in the
// caller's slot, before the file is created.
void publish(size_t slot, const char* path);

// The file at the published path now exists.
void mark_created(size_t slot);

// The file is gone or renamed: the slot is free again.
void withdraw(size_t slot);

// With `note` (static text), the handler first writes it to standard error,
// saying what was kept.
// Makes SIGINT, SIGTERM and SIGHUP remove every temporary file in flight, then
// end the process by that signal, as it would have without the handler.
void remove_temporary_files_on_interrupt(const char* note = nullptr);

}  // namespace tmacut
