/*
 * Writes a file under a temporary name and renames it over its target when complete. A non-empty
 * path_ marks ownership of the file and of its slot in the interrupt cleanup, which holds a
 * pointer into published_path_. So that buffer must outlive the slot's registration: withdraw
 * comes before it is freed. The calls go create, then write or an outside writer on the
 * descriptor, then rename_into_place; anything else ends in discard.
 */
#include "common/temporary_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "common/interrupt_cleanup.hpp"

namespace tmacut {

namespace {

// getrandom may deliver fewer bytes than asked or be interrupted, hence the loop. On another error
// the bytes still missing stay zero, and the process id is mixed in either way.
uint64_t process_random() {
  uint64_t value = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(&value);
  size_t filled = 0;
  while (filled < sizeof value) {
    const ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (errno != EINTR) {
      break;
    }
  }
  return value ^ static_cast<uint64_t>(getpid());
}

// 16 hex digits: a random value drawn once per process plus a counter, so
// names never repeat within a run and are unguessable across runs (O_EXCL
// settles any collision).
std::string random_suffix() {
  static const uint64_t base = process_random();
  static std::atomic<uint64_t> counter{0};
  // The multiplier is odd, so different counts give different values modulo 2^64; the unsigned sum
  // may wrap.
  uint64_t value = base + 0x9E3779B97F4A7C15ull * counter.fetch_add(1);
  static const char digits[] = "0123456789abcdef";
  std::string suffix(16, '0');
  for (int k = 15; k >= 0; --k, value >>= 4) suffix[k] = digits[value & 15];
  return suffix;
}

// ".<name>.<16 hex digits>.tmp" beside `target`, or a shorter name where that
// would exceed the longest file name.
std::string temporary_name(const std::string& target) {
  const size_t slash = target.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::string folder = target.substr(0, name_start);
  std::string name = target.substr(name_start);
  // The 22 are two dots, 16 digits and ".tmp". With a NAME_MAX of 255, a name of 233 bytes is kept
  // and one of 234 is replaced.
  if (name.size() > NAME_MAX - 22) name = "tmacut";
  return folder + "." + name + "." + random_suffix() + ".tmp";
}

}  // namespace

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      slot_(other.slot_),
      path_(std::move(other.path_)),
      published_path_(std::move(other.published_path_)) {
  // A moved-from string may keep its text; cleared, it stops the other object from unlinking the
  // file that now belongs here.
  other.path_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::move(other.fd_);
    slot_ = other.slot_;
    path_ = std::move(other.path_);
    published_path_ = std::move(other.published_path_);
    other.path_.clear();
  }
  return *this;
}

TemporaryFile::~TemporaryFile() {
  discard();
}

// The file is unlinked while still registered, so a signal in between still finds its name.
// Without a path there is nothing to remove, and calling this again does no harm.
void TemporaryFile::discard() {
  fd_.close();
  if (!path_.empty()) {
    unlink(path_.c_str());
    withdraw(slot_);
    path_.clear();
    published_path_.reset();
  }
}

int TemporaryFile::create(const std::string& target) {
  discard();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::optional<size_t> claimed = claim_slot();
    if (!claimed) return EMFILE;
    const size_t slot = *claimed;
    const std::string name = temporary_name(target);
    // The registry's copy: its address stays the same when this object moves.
    published_path_ = std::make_unique<char[]>(name.size() + 1);
    std::memcpy(published_path_.get(), name.c_str(), name.size() + 1);
    // Registered before the open, so that the name is already known when the file comes into
    // being.
    publish(slot, published_path_.get());
    // Readable too: a TIFF writer reads back what it wrote (its directories).
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      mark_created(slot);
      fd_ = FileDescriptor(fd);
      slot_ = slot;
      path_ = name;
      return 0;
    }
    // Saved first, because the clean-up calls below may change errno.
    const int error = errno;
    withdraw(slot);
    published_path_.reset();
    // A name already taken is worth another try with a fresh suffix, up to 16 in all; other errors
    // would just recur.
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int TemporaryFile::write(const uint8_t* data, size_t size) {
  while (size > 0) {
    // A write may take only part of the data; the loop goes on from where it stopped.
    const ssize_t written = ::write(fd_.get(), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

int TemporaryFile::close_file() {
  return fd_.close();
}

int TemporaryFile::rename_into_place(const std::string& target) {
  // If the close or the rename fails, path_ and the slot are kept, so the destructor still removes
  // the file.
  if (const int error = close_file(); error != 0) return error;
  if (std::rename(path_.c_str(), target.c_str()) != 0) return errno;
  withdraw(slot_);
  path_.clear();
  published_path_.reset();
  return 0;
}

}  // namespace tmacut
