#pragma once
#include <spng.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace tmacut {

// The PNG stream as the decoder reads it, with the ancillary chunks that
// tmacut does not use left out: their bytes are read and their checksums
// checked, but nothing in them is kept or inflated, so a compressed text or
// colour profile of any size costs no memory. Critical chunks, tRNS (to
// refuse transparency) and pHYs pass unchanged; before IHDR everything passes,
// so a file that does not start right fails as it always has.
//
// It also checks what the decoder leaves unread: the rest of the last image
// data chunk, and its checksum, once the image is decoded.
class PngChunkFilter {
 public:
  explicit PngChunkFilter(std::FILE* file) : file_(file) {}
  PngChunkFilter(const uint8_t* data, size_t size) : data_(data), data_left_(size) {}

  // Hands this filter to the decoder as its source.
  int attach(spng_ctx* context) { return spng_set_png_stream(context, &read, this); }

  // After the last row: reads the rest of the current image data chunk and
  // any image data chunks right after it, checking every checksum. 0, or the
  // decoder's error code for what was wrong (SPNG_ECHUNK_CRC, SPNG_IO_EOF).
  int finish_image_data();

  // Set when the filter itself refused the stream: a left-out chunk's
  // checksum was wrong. The decoder then reports an input/output error.
  bool checksum_failed() const { return checksum_failed_; }

 private:
  static int read(spng_ctx* context, void* user, void* dest, size_t length);
  int fill(uint8_t* dest, size_t length);
  size_t read_raw(uint8_t* dest, size_t length);
  int start_chunk();
  int skip_chunk(uint32_t length, uint32_t crc);
  int take_passing(uint8_t* dest, size_t length);

  std::FILE* file_ = nullptr;
  const uint8_t* data_ = nullptr;
  size_t data_left_ = 0;

  size_t signature_left_ = 8;
  bool first_chunk_passed_ = false, checksum_failed_ = false;
  // The chunk passing through: its header still to hand out, how many of its
  // data and checksum bytes are still to come, and its running checksum.
  std::array<uint8_t, 8> pending_{};
  size_t pending_at_ = 8, pending_size_ = 8;
  uint64_t data_left_in_chunk_ = 0;
  uint32_t crc_bytes_left_ = 0;
  uint32_t running_crc_ = 0;
  std::array<uint8_t, 4> stored_crc_{};
  bool in_image_data_ = false;
};

}  // namespace tmacut
