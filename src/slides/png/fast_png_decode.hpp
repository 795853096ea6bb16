#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "slides/decode_progress.hpp"
#include "slides/decoded_image.hpp"

namespace tmacut {

// Reads up to `length` bytes into `dest`; fewer only at the end of the input
// or on a read error.
using ByteReader = std::function<size_t(uint8_t* dest, size_t length)>;

// A reader of `size` bytes at `data`, which must outlive it.
ByteReader memory_reader(const uint8_t* data, size_t size);

// What the fast path made of a PNG; with `why`, the reason it gives.
enum class FastPngResult {
  decoded,    // `image` holds the image; every row was published and the progress stopped
  declined,   // not the common case: nothing was published, the progress was not begun
  abandoned,  // something was wrong after rows were published: the progress is stopped
};

// Why the fast path declined a file or gave it up (as libspng's spng_errno
// with spng_strerror: one list, one text each). `none` when it decoded it.
enum class FastPngReason {
  none,
  // Declined: not the common case, left to libspng before anything is read
  // into the image.
  not_a_png_start,                 // no PNG signature, or no 13-byte IHDR first
  unusual_layout,                  // not 8-bit RGB or palette, interlaced, or a side past 2^31 - 1
  unusual_chunk_name,              // a chunk named with other than letters
  suggested_palette,               // a PLTE in an RGB image, a second PLTE, or one of odd length
  unusual_density,                 // a pHYs twice, of a wrong length, or with an unknown unit
  transparency_or_critical_chunk,  // tRNS, or a critical chunk other than PLTE before the data
  palette_missing,                 // a palette image without PLTE
  too_large,                       // a side no slide has, or more than the memory at hand
  broken_before_data,              // cut short, or a checksum wrong, before the image data
  // Abandoned: something wrong in the image data, after rows were published.
  checksum_wrong,           // an image data chunk's CRC-32
  data_interrupted,         // another chunk, or the file's end, while the stream goes on
  inflate_failed,           // ISA-L refused the deflate stream (or its Adler-32)
  bad_row,                  // a filter type past 4, or a palette index past the palette
  data_past_last_row,       // more inflated bytes than the rows hold
  stream_end_mismatch,      // rows short, bytes after the stream, or an unusual zlib header
  image_data_after_stream,  // an IDAT after the stream ended
  stream_rules_broken,      // a code zlib refuses, which ISA-L inflates (see DeflateRules)
};

// "a filter type past 4, or a palette index past the palette", ...
const char* fast_png_reason_text(FastPngReason reason);

// Whether the reason is one for declining (before any row) or for abandoning.
bool fast_png_declined(FastPngReason reason);

// The common PNG, decoded without libspng: non-interlaced 8-bit RGB or 8-bit
// palette without transparency. Our own walk over the chunks checks each
// one's length, order and checksum (libdeflate's CRC-32); the image data is
// inflated by ISA-L as one stream with its zlib header and Adler-32 checked
// (and walked against zlib's rules on a second thread: ISA-L is lenient with
// codes), and each row is unfiltered straight into the image and published to
// `progress` (when not null). Ancillary chunks other than pHYs are skipped
// once their checksum is right, as tmacut's libspng path skips them.
//
// Anything else, and anything wrong, is left to libspng, which reports it:
// the fast path accepts a file only where libspng would give the same pixels,
// and the decode fuzzer checks that it does.
FastPngResult decode_png_fast(const ByteReader& read, DecodedImage& image, DecodeProgress* progress,
                              FastPngReason* why = nullptr);

}  // namespace tmacut
