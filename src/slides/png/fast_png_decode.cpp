#include "slides/png/fast_png_decode.hpp"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "common/available_memory.hpp"
#include "common/pages_ahead.hpp"
#include "common/scope_guard.hpp"
#include "common/stop_request.hpp"
#include "slides/png/deflate_rules_thread.hpp"
#include "slides/png/png_unfilter.hpp"

namespace tmacut {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint32_t kMaxChunkLength = 0x7fffffff;  // the format's limit, as libspng's
constexpr size_t kPieceBytes = size_t{256} << 10;

uint32_t big_endian(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

bool is_type(const uint8_t* type, const char* name) {
  return std::memcmp(type, name, 4) == 0;
}

bool letters_only(const uint8_t* type) {
  return std::all_of(type, type + 4,
                     [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Reading chunk by chunk, each chunk's checksum kept as its bytes go by.
class ChunkWalk {
 public:
  explicit ChunkWalk(const ByteReader& read) : read_(read) {}

  bool read_exact(uint8_t* dest, size_t count) { return count == 0 || read_(dest, count) == count; }

  // The next chunk's header; false at the end of the input or for a length
  // past the format's limit.
  bool next_header() {
    uint8_t header[8];
    if (!read_exact(header, 8)) return false;
    length = big_endian(header);
    std::memcpy(type, header + 4, 4);
    crc = static_cast<uint32_t>(libdeflate_crc32(0, type, 4));
    return length <= kMaxChunkLength;
  }

  // Reads `count` of the chunk's data bytes into `dest`, into its checksum.
  bool data(uint8_t* dest, size_t count) {
    if (!read_exact(dest, count)) return false;
    crc = static_cast<uint32_t>(libdeflate_crc32(crc, dest, count));
    return true;
  }

  // Reads the stored checksum; whether it matches the data read.
  bool checksum_matches() {
    uint8_t stored[4];
    return read_exact(stored, 4) && big_endian(stored) == crc;
  }

  // Reads the whole chunk's data (small chunks only) and checks it.
  bool whole(std::vector<uint8_t>& dest) {
    dest.resize(length);
    return data(dest.data(), length) && checksum_matches();
  }

  // Passes over the chunk's data, checking its checksum.
  bool skip(std::vector<uint8_t>& scratch) {
    scratch.resize(std::min<size_t>(length, kPieceBytes));
    for (size_t left = length; left > 0;) {
      const size_t piece = std::min(left, scratch.size());
      if (!data(scratch.data(), piece)) return false;
      left -= piece;
    }
    return checksum_matches();
  }

  uint32_t length = 0;
  uint8_t type[4] = {};
  uint32_t crc = 0;

 private:
  const ByteReader& read_;
};

struct Header {
  uint32_t width = 0, height = 0;
  bool palette = false;
  std::vector<uint8_t> colours;  // PLTE's entries, 3 bytes each
  bool has_density = false;
  uint32_t per_metre_across = 0, per_metre_down = 0;
};

// The chunks before the image data; why the file is not the common case or
// is wrong (`none` when it is neither). Ends with the first IDAT's header read.
FastPngReason read_header(ChunkWalk& walk, Header& header) {
  using R = FastPngReason;
  uint8_t signature[8];
  if (!walk.read_exact(signature, 8) || !std::equal(signature, signature + 8, kSignature.begin()))
    return R::not_a_png_start;
  std::vector<uint8_t> data;
  if (!walk.next_header() || !is_type(walk.type, "IHDR") || walk.length != 13 || !walk.whole(data))
    return R::not_a_png_start;
  header.width = big_endian(data.data());
  header.height = big_endian(data.data() + 4);
  const uint8_t depth = data[8], colour = data[9];
  if (header.width == 0 || header.height == 0 || header.width > kMaxChunkLength ||
      header.height > kMaxChunkLength || depth != 8 || (colour != 2 && colour != 3) ||
      data[10] != 0 || data[11] != 0 || data[12] != 0)
    return R::unusual_layout;
  header.palette = colour == 3;
  bool seen_palette = false;
  while (true) {
    if (!walk.next_header()) return R::broken_before_data;
    if (!letters_only(walk.type)) return R::unusual_chunk_name;
    if (is_type(walk.type, "IDAT")) break;
    if (is_type(walk.type, "PLTE")) {
      // A suggested palette of an RGB image is rare: left to libspng.
      if (!header.palette || seen_palette || walk.length == 0 || walk.length > 768 ||
          walk.length % 3 != 0)
        return R::suggested_palette;
      if (!walk.whole(header.colours)) return R::broken_before_data;
      seen_palette = true;
    } else if (is_type(walk.type, "pHYs")) {
      if (header.has_density || walk.length != 9) return R::unusual_density;
      if (!walk.whole(data)) return R::broken_before_data;
      const uint32_t across = big_endian(data.data()), down = big_endian(data.data() + 4);
      if (data[8] > 1 || across > kMaxChunkLength || down > kMaxChunkLength)
        return R::unusual_density;
      header.has_density = true;
      if (data[8] == 1) {
        header.per_metre_across = across;
        header.per_metre_down = down;
      }
    } else if ((walk.type[0] & 0x20) == 0 || is_type(walk.type, "tRNS")) {
      // Another critical chunk (IEND before the image), or transparency,
      // which libspng reports.
      return R::transparency_or_critical_chunk;
    } else if (!walk.skip(data)) {
      return R::broken_before_data;
    }
  }
  return !header.palette || seen_palette ? R::none : R::palette_missing;
}

// Turns inflated rows (filter byte, then the filtered bytes) into the image.
class RowSink {
 public:
  RowSink(const Header& header, DecodedImage& image)
      : header_(header),
        image_(image),
        bpp_(header.palette ? 1 : 3),
        filtered_bytes_(static_cast<size_t>(header.width) * bpp_),
        zeros_(filtered_bytes_, 0) {
    if (header.palette) {
      indices_.assign(filtered_bytes_, 0);
      above_indices_.assign(filtered_bytes_, 0);
    }
  }

  size_t stride() const { return filtered_bytes_ + 1; }

  // Decodes one row; false when its filter type or a palette index is wrong.
  bool row(const uint8_t* bytes) {
    const size_t rgb_bytes = 3 * static_cast<size_t>(header_.width);
    uint8_t* out = image_.pixels.data() + rgb_bytes * rows_;
    if (!header_.palette) {
      const uint8_t* above = rows_ == 0 ? zeros_.data() : out - rgb_bytes;
      if (!unfilter_row(bytes[0], bytes + 1, above, out, filtered_bytes_, 3)) return false;
    } else {
      if (!unfilter_row(bytes[0], bytes + 1, above_indices_.data(), indices_.data(),
                        filtered_bytes_, 1))
        return false;
      const size_t entries = header_.colours.size() / 3;
      for (size_t x = 0; x < filtered_bytes_; ++x) {
        const uint8_t index = indices_[x];
        if (index >= entries) return false;
        std::memcpy(out + 3 * x, header_.colours.data() + 3 * size_t{index}, 3);
      }
      indices_.swap(above_indices_);
    }
    ++rows_;
    return true;
  }

  uint32_t rows() const { return rows_; }

 private:
  const Header& header_;
  DecodedImage& image_;
  size_t bpp_, filtered_bytes_;
  std::vector<uint8_t> zeros_, indices_, above_indices_;
  uint32_t rows_ = 0;
};

// The zlib header libspng's inflater takes: deflate, a window of at most
// 32 KiB, no preset dictionary, and its check bits right.
bool plain_zlib_header(uint8_t method, uint8_t flags) {
  return (method & 0x0f) == 8 && (method >> 4) <= 7 && (flags & 0x20) == 0 &&
         ((method << 8) | flags) % 31 == 0;
}

// Inflates the image data, from the first IDAT's header on, into the image;
// `none` when every row came out of one zlib stream that ends exactly with
// the last IDAT, every checksum right, and the next chunk is not image data.
FastPngReason read_image_data(ChunkWalk& walk, const Header& header, DecodedImage& image,
                              DecodeProgress* progress) {
  RowSink sink(header, image);
  std::vector<uint8_t> input(kPieceBytes);
  std::vector<uint8_t> output(std::max<size_t>(size_t{1} << 20, 2 * sink.stride()));
  inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_ZLIB;
  state.avail_in = 0;
  size_t chunk_left = walk.length, filled = 0, stream_bytes = 0;
  uint8_t zlib_header[2] = {};
  bool finished = false;
  // ISA-L inflates some streams zlib refuses (an incomplete code, say); the
  // same stream is walked against those of zlib's rules as it goes by, beside.
  std::optional<DeflateRulesThread> rules;
  while (!finished) {
    if (state.avail_in == 0) {
      if (chunk_left == 0) {
        // The chunk is done: its checksum, then the next, which must be image
        // data while the stream goes on.
        if (!walk.checksum_matches()) return FastPngReason::checksum_wrong;
        if (!walk.next_header() || !is_type(walk.type, "IDAT"))
          return FastPngReason::data_interrupted;
        chunk_left = walk.length;
        continue;
      }
      const size_t piece = std::min(chunk_left, input.size());
      if (!walk.data(input.data(), piece)) return FastPngReason::data_interrupted;
      size_t header_bytes = 0;
      for (; header_bytes < piece && stream_bytes + header_bytes < 2; ++header_bytes)
        zlib_header[stream_bytes + header_bytes] = input[header_bytes];
      if (stream_bytes + header_bytes == 2 && !rules) rules.emplace();
      if (rules && !rules->feed(input.data() + header_bytes, piece - header_bytes))
        return FastPngReason::stream_rules_broken;
      stream_bytes += piece;
      chunk_left -= piece;
      state.next_in = input.data();
      state.avail_in = static_cast<uint32_t>(piece);
    }
    state.next_out = output.data() + filled;
    state.avail_out = static_cast<uint32_t>(output.size() - filled);
    const int code = isal_inflate(&state);
    if (code != ISAL_DECOMP_OK) return FastPngReason::inflate_failed;
    filled = output.size() - state.avail_out;
    finished = state.block_state == ISAL_BLOCK_FINISH;
    // Every complete row is decoded now, straight into the image.
    const uint32_t before = sink.rows();
    size_t used = 0;
    while (filled - used >= sink.stride() && sink.rows() < header.height) {
      if (!sink.row(output.data() + used)) return FastPngReason::bad_row;
      used += sink.stride();
    }
    if (sink.rows() == header.height && filled > used) return FastPngReason::data_past_last_row;
    std::memmove(output.data(), output.data() + used, filled - used);
    filled -= used;
    if (progress != nullptr && sink.rows() > before) progress->publish(sink.rows());
    stop_if_asked();
  }
  // The stream ends with the rows, the data with the stream.
  if (sink.rows() != header.height || state.avail_in != 0 || chunk_left != 0 || stream_bytes < 2 ||
      !plain_zlib_header(zlib_header[0], zlib_header[1]))
    return FastPngReason::stream_end_mismatch;
  if (!rules->finish()) return FastPngReason::stream_rules_broken;
  if (!walk.checksum_matches()) return FastPngReason::checksum_wrong;
  if (!walk.next_header()) return FastPngReason::data_interrupted;
  if (is_type(walk.type, "IDAT")) return FastPngReason::image_data_after_stream;
  return FastPngReason::none;
}

}  // namespace

ByteReader memory_reader(const uint8_t* data, size_t size) {
  return [data, size, at = size_t{0}](uint8_t* dest, size_t length) mutable {
    const size_t count = std::min(length, size - at);
    if (count > 0) std::memcpy(dest, data + at, count);
    at += count;
    return count;
  };
}

const char* fast_png_reason_text(FastPngReason reason) {
  switch (reason) {
    case FastPngReason::none:
      return "decoded";
    case FastPngReason::not_a_png_start:
      return "no PNG signature, or no 13-byte IHDR first";
    case FastPngReason::unusual_layout:
      return "not 8-bit RGB or palette, interlaced, or a side past 2^31 - 1";
    case FastPngReason::unusual_chunk_name:
      return "a chunk named with other than letters";
    case FastPngReason::suggested_palette:
      return "a PLTE in an RGB image, a second PLTE, or one of odd length";
    case FastPngReason::unusual_density:
      return "a pHYs twice, of a wrong length, or with an unknown unit";
    case FastPngReason::transparency_or_critical_chunk:
      return "tRNS, or a critical chunk other than PLTE before the image data";
    case FastPngReason::palette_missing:
      return "a palette image without PLTE";
    case FastPngReason::too_large:
      return "a side no slide has, or more than the memory at hand";
    case FastPngReason::broken_before_data:
      return "cut short, or a checksum wrong, before the image data";
    case FastPngReason::checksum_wrong:
      return "an image data chunk's checksum is wrong";
    case FastPngReason::data_interrupted:
      return "another chunk, or the file's end, while the image data goes on";
    case FastPngReason::inflate_failed:
      return "the deflate stream or its Adler-32 is wrong";
    case FastPngReason::bad_row:
      return "a filter type past 4, or a palette index past the palette";
    case FastPngReason::data_past_last_row:
      return "more image data than the rows hold";
    case FastPngReason::stream_end_mismatch:
      return "rows short, bytes after the stream, or an unusual zlib header";
    case FastPngReason::image_data_after_stream:
      return "an IDAT after the stream ended";
    case FastPngReason::stream_rules_broken:
      return "an incomplete deflate code, which zlib refuses, or blocks too many and small";
  }
  return "unknown";
}

bool fast_png_declined(FastPngReason reason) {
  return reason != FastPngReason::none && reason < FastPngReason::checksum_wrong;
}

FastPngResult decode_png_fast(const ByteReader& read, DecodedImage& image, DecodeProgress* progress,
                              FastPngReason* why) {
  FastPngReason unused;
  FastPngReason& reason = why != nullptr ? *why : unused;
  ChunkWalk walk(read);
  Header header;
  reason = read_header(walk, header);
  if (reason != FastPngReason::none) return FastPngResult::declined;
  const uint64_t bytes = 3 * uint64_t{header.width} * header.height;
  // A side no slide has (the larger at most 9,998,999 pixels), or more than
  // the memory at hand for every buffer this path makes (the image, the
  // rows kept for unfiltering, the inflate output, the pieces read and those
  // waiting for the walk over the stream's rules): libspng's path reports
  // it, and nothing is allocated here first.
  const uint64_t row = uint64_t{header.width} * (header.palette ? 1 : 3);
  const uint64_t rows_kept = header.palette ? 3 * row : row;
  const uint64_t inflated = std::max<uint64_t>(uint64_t{1} << 20, 2 * (row + 1));
  if (std::max(header.width, header.height) >= kTooLargeSide ||
      bytes + rows_kept + inflated + (1 + DeflateRulesThread::kPiecesAhead) * kPieceBytes >
          available_memory_bytes()) {
    reason = FastPngReason::too_large;
    return FastPngResult::declined;
  }
  image.width = header.width;
  image.height = header.height;
  image.pixels_per_metre_across = header.per_metre_across;
  image.pixels_per_metre_down = header.per_metre_down;
  image.pixels.resize(bytes);
  const PagesAhead pages(image.pixels.data(), image.pixels.size());
  if (progress != nullptr) progress->begin(image.pixels.data(), image.width, image.height);
  const ScopeGuard stop([&] {
    if (progress != nullptr) progress->stop();
  });
  reason = read_image_data(walk, header, image, progress);
  return reason == FastPngReason::none ? FastPngResult::decoded : FastPngResult::abandoned;
}

}  // namespace tmacut
