#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/file_descriptor.hpp"

namespace tmacut {

// A file created exclusively under a unique hidden name in the folder of its
// target, never through a link. Until it is renamed into place, destroying it
// removes it, and so does SIGINT, SIGTERM or SIGHUP once
// remove_temporary_files_on_interrupt (interrupt_cleanup.hpp) has been called.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Creates the file for `target`, registered in a slot of its own of the
  // interrupt cleanup (kTemporarySlots at once at most: EMFILE beyond).
  // Returns 0 or an errno value.
  int create(const std::string& target);
  // Writes all bytes. Returns 0 or an errno value.
  int write(const uint8_t* data, size_t size);
  // Closes the file once written (it stays until renamed or destroyed).
  // Returns 0 or an errno value.
  int close_file();
  // Closes the file if still open and renames it over `target`: a link
  // standing there is replaced, its target untouched. Returns 0 or an errno
  // value.
  int rename_into_place(const std::string& target);

  const std::string& path() const { return path_; }
  // The open file's descriptor (-1 when not open), for a writer that writes
  // it itself; it stays this file's, closed by it.
  int descriptor() const { return fd_.get(); }

 private:
  void discard();

  FileDescriptor fd_;
  size_t slot_ = 0;
  std::string path_;
  std::unique_ptr<char[]> published_path_;  // what the registry points at
};

}  // namespace tmacut
