#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "preparation/decode_progress.hpp"
#include "preparation/decoded_image.hpp"

namespace tmacut {

// Reads up to `length` bytes into `dest`; fewer only at the end of the input
// or on a read error.
using ByteReader = std::function<size_t(uint8_t* dest, size_t length)>;

// A reader of `size` bytes at `data`, which must outlive it.
ByteReader memory_reader(const uint8_t* data, size_t size);

// What the fast path made of a PNG.
enum class FastPngResult {
  decoded,    // `image` holds the image; every row was published and the progress stopped
  declined,   // not the common case: nothing was published, the progress was not begun
  abandoned,  // something was wrong after rows were published: the progress is stopped
};

// The common PNG, decoded without libspng: non-interlaced 8-bit RGB or 8-bit
// palette without transparency. Our own walk over the chunks checks each
// one's length, order and checksum (libdeflate's CRC-32); the image data is
// inflated by ISA-L as one stream with its zlib header and Adler-32 checked,
// and each row is unfiltered straight into the image and published to
// `progress` (when not null). Ancillary chunks other than pHYs are skipped
// once their checksum is right, as tmacut's libspng path skips them.
//
// Anything else, and anything wrong, is left to libspng, which reports it:
// the fast path accepts a file only where libspng would give the same pixels,
// and the decode fuzzer checks that it does.
FastPngResult decode_png_fast(const ByteReader& read, DecodedImage& image,
                              DecodeProgress* progress);

}  // namespace tmacut
