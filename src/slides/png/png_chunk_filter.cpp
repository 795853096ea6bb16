/*
 * Feeds libspng the PNG stream on demand while dropping most ancillary chunks on the way. Each
 * decoder read enters through the callback and loops in fill, which hands out the signature, then
 * a chunk's saved header, then its data and checksum, and asks for the next chunk once the
 * counters reach zero. The members describing the current chunk carry over between reads, so a
 * read may stop at any byte. The last step, finish_image_data, picks up from the same counters
 * once the decoder has stopped reading.
 */
#include "slides/png/png_chunk_filter.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace tmacut {

namespace {

constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

uint32_t big_endian(const uint8_t* bytes) {
  // Each byte is widened before its shift, since a plain uint8_t becomes an int and 0x89 << 24
  // would not fit one.
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Ancillary chunks (lower-case first letter) that decoding reads.
bool is_kept_ancillary(const uint8_t* type) {
  return std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "pHYs", 4) == 0;
}

}  // namespace

size_t PngChunkFilter::read_raw(uint8_t* dest, size_t length) {
  if (file_ != nullptr) return std::fread(dest, 1, length, file_);
  const size_t got = std::min(length, data_left_);
  std::memcpy(dest, data_, got);
  data_ += got;
  data_left_ -= got;
  return got;
}

int PngChunkFilter::read(spng_ctx*, void* user, void* dest, size_t length) {
  return static_cast<PngChunkFilter*>(user)->fill(static_cast<uint8_t*>(dest), length);
}

// The crc argument already covers the type bytes, because a PNG checksum spans type and data but
// not the length.
int PngChunkFilter::skip_chunk(uint32_t length, uint32_t crc) {
  uint8_t buffer[65536];
  for (uint32_t left = length; left > 0;) {
    const size_t want = std::min<size_t>(left, sizeof buffer);
    if (read_raw(buffer, want) != want) return SPNG_IO_EOF;
    crc = libdeflate_crc32(crc, buffer, want);
    left -= static_cast<uint32_t>(want);
  }
  uint8_t stored[4];
  if (read_raw(stored, 4) != 4) return SPNG_IO_EOF;
  if (big_endian(stored) != crc) {
    checksum_failed_ = true;
    return SPNG_IO_ERROR;
  }
  return 0;
}

// Reads chunk headers until one passes through; left-out chunks are skipped.
int PngChunkFilter::start_chunk() {
  for (;;) {
    uint8_t header[8];
    const size_t got = read_raw(header, 8);
    if (got != 8) {
      // Hand the decoder what there is: it reports the truncation itself.
      std::memcpy(pending_.data(), header, got);
      pending_at_ = 0;
      pending_size_ = got;
      in_image_data_ = false;
      return got == 0 ? SPNG_IO_EOF : 0;
    }
    const uint32_t length = big_endian(header);
    const uint8_t* type = header + 4;
    const bool ancillary = (type[0] & 0x20) != 0;
    // A lower-case first letter has bit 0x20 set ('t' is 0x74, 'I' is 0x49). A length past the
    // limit is not skipped but passed on, so the decoder sees it.
    if (first_chunk_passed_ && length <= kMaxChunkLength && ancillary && !is_kept_ancillary(type)) {
      if (const int code = skip_chunk(length, libdeflate_crc32(0, type, 4)); code != 0) return code;
      continue;
    }
    first_chunk_passed_ = true;
    std::memcpy(pending_.data(), header, 8);
    pending_at_ = 0;
    pending_size_ = 8;
    in_image_data_ = std::memcmp(type, "IDAT", 4) == 0;
    data_left_in_chunk_ = length;
    crc_bytes_left_ = 4;
    running_crc_ = libdeflate_crc32(0, type, 4);
    return 0;
  }
}

// Hands out bytes of the passing chunk's data and checksum.
int PngChunkFilter::take_passing(uint8_t* dest, size_t length) {
  size_t take = length;
  // One call never crosses from data into checksum: with 10 data bytes left and 14 wanted it
  // returns 10, and fill comes back for the other 4.
  if (data_left_in_chunk_ > 0) {
    take = static_cast<size_t>(std::min<uint64_t>(take, data_left_in_chunk_));
    if (read_raw(dest, take) != take) return SPNG_IO_EOF;
    running_crc_ = libdeflate_crc32(running_crc_, dest, take);
    data_left_in_chunk_ -= take;
  } else {
    take = std::min<size_t>(take, crc_bytes_left_);
    if (read_raw(dest, take) != take) return SPNG_IO_EOF;
    // The checksum may be asked for in pieces: after 1 byte, crc_bytes_left_ is 3 and the rest
    // lands at offset 1.
    std::memcpy(stored_crc_.data() + (4 - crc_bytes_left_), dest, take);
    crc_bytes_left_ -= static_cast<uint32_t>(take);
  }
  return static_cast<int>(take);
}

int PngChunkFilter::fill(uint8_t* dest, size_t length) {
  while (length > 0) {
    size_t took;
    if (signature_left_ > 0) {
      // The signature passes as it is: the decoder judges it.
      took = std::min<size_t>(length, signature_left_);
      if (read_raw(dest, took) != took) return SPNG_IO_EOF;
      signature_left_ -= took;
    } else if (pending_at_ < pending_size_) {
      took = std::min(length, pending_size_ - pending_at_);
      std::memcpy(dest, pending_.data() + pending_at_, took);
      pending_at_ += took;
    } else if (pending_size_ < 8) {
      return SPNG_IO_EOF;  // the file ended inside a chunk header
    } else if (data_left_in_chunk_ == 0 && crc_bytes_left_ == 0) {
      // This only loads the next header into pending_; its bytes are handed out on the following
      // turn of the loop.
      if (const int code = start_chunk(); code != 0) return code;
      continue;
    } else {
      const int code = take_passing(dest, length);
      if (code < 0) return code;
      took = static_cast<size_t>(code);
    }
    dest += took;
    length -= took;
  }
  return 0;
}

// The header read after each chunk is consumed and not put back, so the decoder cannot read on
// through this filter afterwards. If the current chunk is not IDAT, nothing is read and the result
// is 0.
int PngChunkFilter::finish_image_data() {
  while (in_image_data_) {
    uint8_t buffer[65536];
    while (data_left_in_chunk_ > 0 || crc_bytes_left_ > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(
          sizeof buffer, data_left_in_chunk_ > 0 ? data_left_in_chunk_ : crc_bytes_left_));
      const int code = take_passing(buffer, want);
      if (code < 0) return code;
    }
    if (big_endian(stored_crc_.data()) != running_crc_) return SPNG_ECHUNK_CRC;
    // The chunks right after it that are still image data.
    uint8_t header[8];
    if (read_raw(header, 8) < 8 || std::memcmp(header + 4, "IDAT", 4) != 0) return 0;
    const uint32_t length = big_endian(header);
    if (length > kMaxChunkLength) return SPNG_ECHUNK_SIZE;
    data_left_in_chunk_ = length;
    crc_bytes_left_ = 4;
    running_crc_ = libdeflate_crc32(0, header + 4, 4);
  }
  return 0;
}

}  // namespace tmacut
