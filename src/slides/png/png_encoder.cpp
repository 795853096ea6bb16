/*
 * Turns RGB pixels into a complete PNG held in memory. Encoding filters the whole image into one
 * buffer, compresses that in a single pass into a second, then appends signature, header, optional
 * density, data and end chunks to the output in that order. Both buffers and the compressor belong
 * to the encoder and are overwritten by the next image, so one encoder serves one call at a time.
 */
#include "slides/png/png_encoder.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace tmacut {

namespace {

// Data bytes per IDAT chunk; a chunk's length field allows up to 2^31 - 1.
constexpr size_t kChunkData = size_t{1} << 30;

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length field counts the data alone, while the checksum covers type and data, hence size + 4.
// The type's place is kept as an index because the inserts may move the vector's storage.
void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  put_u32(out, static_cast<uint32_t>(size));
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  put_u32(out, libdeflate_crc32(0, out.data() + type_at, size + 4));
}

}  // namespace

void PngEncoder::FreeCompressor::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

// Allocation can fail and leave a null pointer; encode checks for it and reports the error.
PngEncoder::PngEncoder(int level) : compressor_(libdeflate_alloc_compressor(level)) {}

Expected<void> PngEncoder::encode(const uint8_t* pixels, uint32_t width, uint32_t height,
                                  std::vector<uint8_t>& png) {
  if (width == 0 || height == 0) return unexpected("an image without pixels cannot be a PNG");
  if (!compressor_) return unexpected("the PNG encoder could not start");

  // Filter type 2 (Up) on every row: each byte minus the byte above it; the
  // row above the first counts as zeros.
  const size_t row_bytes = 3 * static_cast<size_t>(width);
  std::vector<uint8_t>& filtered = filtered_;
  // One extra byte per row holds the filter type: 2 x 3 pixels take (6 + 1) * 3 = 21 bytes.
  filtered.resize((row_bytes + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = filtered.data() + (row_bytes + 1) * y;
    const uint8_t* row = pixels + row_bytes * y;
    out[0] = 2;
    if (y == 0) {
      std::memcpy(out + 1, row, row_bytes);
      continue;
    }
    const uint8_t* above = row - row_bytes;
    // The difference wraps modulo 256: 5 below 250 is stored as 11, and 11 + 250 gives 5 again.
    for (size_t i = 0; i < row_bytes; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - above[i]);
  }

  std::vector<uint8_t>& stream = stream_;
  // The bound is a worst case, so the buffer may be longer than the result; only its first
  // stream_size bytes count from here on.
  stream.resize(libdeflate_zlib_compress_bound(compressor_.get(), filtered.size()));
  const size_t stream_size = libdeflate_zlib_compress(
      compressor_.get(), filtered.data(), filtered.size(), stream.data(), stream.size());
  if (stream_size == 0) return unexpected("the compressed image did not fit its buffer");

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.assign(kSignature, kSignature + 8);
  png.reserve(8 + 25 + stream_size + 12 * (stream_size / kChunkData + 1) + 12);
  uint8_t header[13] = {};
  for (int k = 0; k < 4; ++k) {
    header[k] = static_cast<uint8_t>(width >> (24 - 8 * k));
    header[4 + k] = static_cast<uint8_t>(height >> (24 - 8 * k));
  }
  header[8] = 8;  // bit depth; colour type 2 (RGB), deflate, adaptive filtering, no interlace
  header[9] = 2;
  put_chunk(png, "IHDR", header, sizeof header);
  if (per_metre_across_ != 0 && per_metre_down_ != 0) {
    uint8_t density[9];
    for (int k = 0; k < 4; ++k) {
      density[k] = static_cast<uint8_t>(per_metre_across_ >> (24 - 8 * k));
      density[4 + k] = static_cast<uint8_t>(per_metre_down_ >> (24 - 8 * k));
    }
    density[8] = 1;  // the unit is the metre
    put_chunk(png, "pHYs", density, sizeof density);
  }
  for (size_t at = 0; at < stream_size; at += kChunkData) {
    put_chunk(png, "IDAT", stream.data() + at, std::min(kChunkData, stream_size - at));
  }
  put_chunk(png, "IEND", nullptr, 0);
  return {};
}

}  // namespace tmacut
