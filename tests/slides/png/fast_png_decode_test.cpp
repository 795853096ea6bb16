/*
 * Holds the fast PNG decoder to what libspng makes of the same bytes. Files of the common kind
 * must be decoded by the fast path itself, with the same pixels and pixel density as the
 * reference. Unusual or damaged files must be declined or abandoned for a stated reason, and the
 * full decoder must then still end in libspng's image or its exact failure message. The files are
 * generated on each run from fixed seeds, so a failing case can be repeated.
 */
#include "slides/png/fast_png_decode.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "slides/png/decode_input_image.hpp"
#include "slides/png/decode_input_image_internal.hpp"
#include "support/png_fixtures.hpp"

namespace tmacut {
namespace {

using testing::png_chunk;

using testing::assemble;
using testing::Chunk;
using testing::chunks_of;
using testing::palette_png;
using testing::with_image_data_in_pieces;

// Writes the most significant byte first, as PNG stores its numbers: 3937 becomes 00 00 0f 61.
std::string u32(uint32_t value) {
  std::string out;
  for (int k = 0; k < 4; ++k) out += static_cast<char>(value >> (24 - 8 * k));
  return out;
}

// Rows of random bytes, each with the filter type given.
std::string random_rows(uint32_t width, uint32_t height, size_t bpp, int filter, uint32_t seed,
                        uint8_t limit = 255) {
  // The seed is fixed by the caller, so the same arguments give the same rows on each run.
  std::mt19937 random(seed);
  std::string raw;
  for (uint32_t y = 0; y < height; ++y) {
    // Each row starts with its filter byte, so a row takes 1 + width * bpp bytes: 61 for 20 RGB
    // pixels. A negative filter draws one of the types 0 to 4 for each row.
    raw += static_cast<char>(filter < 0 ? random() % 5 : filter);
    // The limit is inclusive and bounds the stored bytes, before the filter is undone. With filter
    // 0 they are the pixels themselves, so a limit of 5 gives palette indices 0 to 5.
    for (size_t x = 0; x < width * bpp; ++x) raw += static_cast<char>(random() % (limit + 1u));
  }
  return raw;
}

// One run of the fast path. The image is compared only where the result is decoded; the reason
// tells why the path gave up.
struct Outcome {
  FastPngResult fast;
  DecodedImage fast_image;
  FastPngReason why = FastPngReason::none;
};

// Runs the fast path alone, with no fallback to libspng, so that a case it should handle itself
// cannot pass by way of the reference decoder.
Outcome fast(const std::string& png) {
  Outcome outcome;
  outcome.fast =
      decode_png_fast(memory_reader(reinterpret_cast<const uint8_t*>(png.data()), png.size()),
                      outcome.fast_image, nullptr, &outcome.why);
  return outcome;
}

// What libspng alone makes of the file, and what the decoder the tool uses
// makes of it: the image, or the report.
std::pair<std::string, DecodedImage> decoded_by(bool with_libspng_only, const std::string& png) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(png.data());
  // An empty message stands for success, and a failure comes with an empty image. Only FailureStop
  // is turned into a message; another exception would escape and fail the test.
  try {
    return {"", with_libspng_only ? decode_png_bytes_with_libspng(bytes, png.size(), "f.png")
                                  : decode_png_bytes(bytes, png.size(), "f.png")};
  } catch (const FailureStop& stop) {
    return {stop.message, {}};
  }
}

void expect_same(const DecodedImage& a, const DecodedImage& b, const std::string& what) {
  EXPECT_EQ(a.width, b.width) << what;
  EXPECT_EQ(a.height, b.height) << what;
  // Compared as a plain truth value, so a mismatch reports the case's name and not the contents of
  // two pixel buffers.
  EXPECT_TRUE(a.pixels == b.pixels) << what;
  EXPECT_EQ(a.pixels_per_metre_across, b.pixels_per_metre_across) << what;
  EXPECT_EQ(a.pixels_per_metre_down, b.pixels_per_metre_down) << what;
}

// The decoder the tool uses gives exactly libspng's image or report.
void expect_libspngs_result(const std::string& png, const std::string& what) {
  const auto [reference_failure, reference] = decoded_by(true, png);
  const auto [failure, image] = decoded_by(false, png);
  // Messages are compared first, which covers the files both decoders refuse. Images are compared
  // only when the tool's decoder succeeded.
  EXPECT_EQ(failure, reference_failure) << what;
  if (failure.empty()) expect_same(image, reference, what);
}

TEST(FastPngDecode, DecodesTheCommonCaseAsLibspngDoes) {
  const std::string patterned = testing::png_of_image(testing::patterned_image(37, 23));
  // The chunk holds pixels per unit across, then down, then a unit byte: 1 for the metre, 0 for
  // unknown. The two densities differ, so swapping them would be noticed.
  const std::string phys_metre = png_chunk("pHYs", u32(3937) + u32(3940) + std::string(1, '\1'));
  const std::string phys_unknown = png_chunk("pHYs", u32(2) + u32(3) + std::string(1, '\0'));
  struct Case {
    std::string what, png;
  };
  // Image data in pieces of one byte puts a chunk boundary between all neighbouring bytes of the
  // zlib stream, its two-byte header and its closing checksum included. Palettes here have 256
  // entries, so each random byte is a valid index.
  std::vector<Case> cases = {
      {"patterned RGB", patterned},
      {"mixed filters", testing::png_with_raw_data(61, 17, random_rows(61, 17, 3, -1, 1))},
      {"near-equal bytes (Paeth ties)",
       testing::png_with_raw_data(40, 30, random_rows(40, 30, 3, 4, 2, 1))},
      {"pHYs in metres", testing::with_chunk_after_header(patterned, phys_metre)},
      {"pHYs without a unit", testing::with_chunk_after_header(patterned, phys_unknown)},
      {"text and a profile skipped",
       testing::with_chunk_after_header(
           testing::with_chunk_after_header(patterned, png_chunk("tEXt", "Title\0x")),
           png_chunk("iCCP", "p\0\0" + testing::zlib_of(std::string(5000, 'x'))))},
      {"IDAT of one byte each", with_image_data_in_pieces(patterned, 1)},
      {"IDAT of seven bytes each", with_image_data_in_pieces(patterned, 7)},
      {"palette, mixed filters", palette_png(29, 11, 256, random_rows(29, 11, 1, -1, 3))},
      {"a one-pixel image", testing::png_with_raw_data(1, 1, std::string("\0\1\2\3", 4))},
  };
  // Each filter type also runs on its own, for RGB and for palette images, because the left
  // neighbour a filter uses lies 3 bytes back in the one and 1 byte back in the other.
  for (int filter = 0; filter <= 4; ++filter) {
    cases.push_back({"filter " + std::to_string(filter),
                     testing::png_with_raw_data(33, 9, random_rows(33, 9, 3, filter, 4))});
    cases.push_back({"palette filter " + std::to_string(filter),
                     palette_png(33, 9, 256, random_rows(33, 9, 1, filter, 5))});
  }
  for (const Case& c : cases) {
    const Outcome outcome = fast(c.png);
    // Equal pixels are not enough: the fast path must have done the work, since a needless refusal
    // would be hidden by the fallback in the full decoder.
    EXPECT_EQ(outcome.fast, FastPngResult::decoded) << c.what;
    const auto [failure, reference] = decoded_by(true, c.png);
    // Stops the test if libspng refuses the file, as there would be no reference image to compare
    // with.
    ASSERT_EQ(failure, "") << c.what;
    expect_same(outcome.fast_image, reference, c.what);
  }
}

TEST(FastPngDecode, LeavesTheUnusualToLibspngAndDamageForItToReport) {
  const std::string rows = random_rows(20, 6, 3, -1, 6);
  const std::string good = testing::png_with_raw_data(20, 6, rows);
  // The good file splits into header, image data and end, in that order; the changes below reach
  // them as c[0] and c[1].
  std::vector<Chunk> chunks = chunks_of(good);
  // Each change works on a fresh copy, so the cases do not affect one another. The reasons
  // expected need assemble to give changed chunks fitting checksums: a wrong Adler-32 must be met
  // as inflate_failed, not as checksum_wrong.
  const auto mended = [&](auto change) {
    std::vector<Chunk> copy = chunks;
    change(copy);
    return assemble(copy);
  };
  std::string broken_text = png_chunk("tEXt", "x");
  // The last byte of a chunk belongs to its checksum, so the text itself stays intact.
  broken_text.back() ^= 1;
  std::string bad_idat_checksum = good;
  bad_idat_checksum[bad_idat_checksum.size() - 13] ^= 1;  // the IDAT's CRC, before IEND's 12 bytes
  using R = FastPngReason;
  // In these cases, declined goes with something found before the image data, such as the layout
  // or a chunk ahead of it, and abandoned with trouble met once the image data has begun.
  struct Case {
    std::string what, png;
    FastPngResult fast;
    FastPngReason why;
  };
  const std::vector<uint16_t> grey(20 * 6, 7);
  std::vector<uint16_t> rgb(20 * 6 * 3, 9);
  // A row is 61 bytes, so dropping or repeating 61 leaves whole rows but the wrong number of them.
  // Byte 9 of the header's data is the colour type, after 4 bytes each of width and height and 1
  // of depth. Cutting 40 bytes removes IEND's 12, the image data's 4-byte checksum and 24 bytes of
  // the stream. The palette of 4 entries meets indices up to 5.
  const std::vector<Case> cases = {
      {"grey", testing::encode_png(20, 6, {0, 8, false, false}, grey), FastPngResult::declined,
       R::unusual_layout},
      {"interlaced", testing::encode_png(20, 6, {2, 8, false, true}, rgb), FastPngResult::declined,
       R::unusual_layout},
      {"16-bit", testing::encode_png(20, 6, {2, 16, false, false}, rgb), FastPngResult::declined,
       R::unusual_layout},
      {"RGB with tRNS", testing::encode_png(20, 6, {2, 8, true, false}, rgb),
       FastPngResult::declined, R::transparency_or_critical_chunk},
      {"RGB with a suggested palette",
       testing::with_chunk_after_header(good, png_chunk("PLTE", "abc")), FastPngResult::declined,
       R::suggested_palette},
      {"palette without PLTE", mended([](auto& c) { c[0].data[9] = 3; }), FastPngResult::declined,
       R::palette_missing},
      {"a chunk named with a digit", testing::with_chunk_after_header(good, png_chunk("tEX1", "x")),
       FastPngResult::declined, R::unusual_chunk_name},
      {"an ancillary chunk's checksum wrong", testing::with_chunk_after_header(good, broken_text),
       FastPngResult::declined, R::broken_before_data},
      {"the IDAT checksum wrong", bad_idat_checksum, FastPngResult::abandoned, R::checksum_wrong},
      {"Adler-32 wrong", mended([](auto& c) { c[1].data.back() ^= 1; }), FastPngResult::abandoned,
       R::inflate_failed},
      {"a row short", testing::png_with_raw_data(20, 6, rows.substr(0, rows.size() - 61)),
       FastPngResult::abandoned, R::stream_end_mismatch},
      {"a row too many", testing::png_with_raw_data(20, 6, rows + rows.substr(0, 61)),
       FastPngResult::abandoned, R::data_past_last_row},
      {"filter type 5", testing::png_with_raw_data(20, 6, std::string(1, '\5') + rows.substr(1)),
       FastPngResult::abandoned, R::bad_row},
      {"bytes after the stream in its IDAT", mended([](auto& c) { c[1].data += "xyz"; }),
       FastPngResult::abandoned, R::stream_end_mismatch},
      {"an IDAT after the stream ended", mended([](auto& c) {
         // Position 2 is between the image data and the end chunk, so the stream is already
         // complete when this chunk arrives.
         c.insert(c.begin() + 2, Chunk{"IDAT", "x"});
       }),
       FastPngResult::abandoned, R::image_data_after_stream},
      {"cut short in the image data", good.substr(0, good.size() - 40), FastPngResult::abandoned,
       R::data_interrupted},
      // ISA-L inflates an incomplete literal code; zlib, and so libspng, refuse it.
      {"an incomplete literal code",
       testing::png_with_zlib_stream(20, 6, testing::zlib_with_nine_bit_literals(rows, 257)),
       FastPngResult::abandoned, R::stream_rules_broken},
      {"a palette index past the palette", palette_png(10, 2, 4, random_rows(10, 2, 1, 0, 7, 5)),
       FastPngResult::abandoned, R::bad_row},
      // Nothing is allocated for a side no slide has: 300,000,000 x 1 cost
      // this path 3.5 GB before the image data ran out.
      {"wider than any slide", testing::png_claiming_size(300000000, 1), FastPngResult::declined,
       R::too_large},
      {"as wide as a PNG may be", testing::png_claiming_size(0x7fffffff, 1),
       FastPngResult::declined, R::too_large},
  };
  for (const Case& c : cases) {
    const Outcome outcome = fast(c.png);
    EXPECT_EQ(outcome.fast, c.fast) << c.what;
    EXPECT_EQ(outcome.why, c.why) << c.what << ": " << fast_png_reason_text(outcome.why);
    // The result can also be told from the reason alone; this keeps that mapping in step with the
    // result the decoder returned.
    EXPECT_EQ(fast_png_declined(outcome.why), c.fast == FastPngResult::declined) << c.what;
    // Whatever the fast path made of the file, the tool's user must see no difference from
    // libspng, neither in the image nor in the failure message.
    expect_libspngs_result(c.png, c.what);
  }
}

}  // namespace
}  // namespace tmacut
