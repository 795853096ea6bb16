/*
 * Feeds small PNG files, built in memory or written to a temporary directory, to decode_png_bytes
 * and decode_input_image, then checks the exact pixels of accepted files and the message of
 * refused ones. Broken files are made from a good one by flipping a byte, cutting the end off or
 * inserting a chunk, so each case differs from a decodable file in a known place. Two helpers run
 * the decoder on a string of bytes: one gives the failure's message, the other its cause. The byte
 * offsets in the cases rest on the PNG layout: 8 bytes of signature, then chunks of length, type,
 * data and checksum.
 */
#include "slides/png/decode_input_image.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/failure_message.hpp"
#include "support/png_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tmacut {
namespace {

using testing::encode_png;
using testing::PngLayout;

// Decodes under the fixed name "input/x.png", which the expected messages quote, so the two must
// change together.
std::string decode_bytes_message(const std::string& bytes) {
  return testing::failure_message([&] {
    decode_png_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "input/x.png");
  });
}

// The cause the decoder gives with its failure.
FailureCause decode_bytes_cause(const std::string& bytes) {
  try {
    decode_png_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "input/x.png");
  } catch (const FailureStop& stop) {
    return stop.cause;
  }
  // Reached only when decoding succeeds. A failure with no stated cause gives the same value, so
  // the cause alone does not show that a file was refused; the message has to be checked beside
  // it.
  return FailureCause::unsaid;
}

TEST(DecodeInputImage, DecodesRgbExactly) {
  testing::TempDir dir;
  DecodedImage image = testing::flat_image(3, 2, 0, 0, 0);
  // The 18 bytes run from 0 to 17 * 13 = 221 without wrapping, so all differ and a swapped
  // channel, pixel or row changes the comparison.
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 13);
  testing::write_rgb_png_file(dir / "a.png", image);
  const DecodedImage decoded = decode_input_image((dir / "a.png").string());
  EXPECT_EQ(decoded.width, 3u);
  EXPECT_EQ(decoded.height, 2u);
  EXPECT_EQ(decoded.pixels, image.pixels);
}

TEST(DecodeInputImage, ExpandsPaletteImagesWithoutTransparencyToRgb) {
  // Colour type 3 at 8 bits stores one palette index per pixel. The indices 0 and 200 must come
  // back as the palette's colours, three bytes each, not as the indices themselves.
  const std::string png = encode_png(2, 1, PngLayout{3, 8, false}, {0, 200});
  const DecodedImage decoded =
      decode_png_bytes(reinterpret_cast<const uint8_t*>(png.data()), png.size(), "p.png");
  EXPECT_EQ(decoded.pixels, (PixelBuffer{0, 255, 7, 200, 55, 7}));
}

TEST(DecodeInputImage, RefusesEveryOtherColourLayout) {
  struct Case {
    PngLayout layout;
    int channels;
    const char* named;
  };
  const Case cases[] = {
      {{0, 8, false}, 1, "8-bit grey"},   {{4, 8, false}, 2, "8-bit grey with alpha"},
      {{6, 8, false}, 4, "8-bit RGBA"},   {{2, 8, true}, 3, "8-bit RGB with transparency"},
      {{2, 16, false}, 3, "16-bit RGB"},  {{3, 8, true}, 1, "8-bit palette with transparency"},
      {{0, 16, false}, 1, "16-bit grey"},
  };
  for (const Case& c : cases) {
    // The image is 2 x 2, so it needs 4 samples per channel: 4 for grey, 16 for RGBA. A palette
    // image has one sample per pixel, its index.
    const std::string png = encode_png(2, 2, c.layout, std::vector<uint16_t>(4 * c.channels, 1));
    const std::string message = decode_bytes_message(png);
    EXPECT_NE(message.find("is not an 8-bit RGB image without alpha"), std::string::npos)
        << message;
    // The message must also name the layout that was found, so that the refusal tells the reader
    // what the file holds.
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
  }
}

TEST(DecodeInputImage, ReportsCodecErrorsForBrokenFiles) {
  const std::string good = testing::png_of_image(testing::flat_image(8, 8, 1, 2, 3));
  std::string bad_crc = good;
  // Offset 29 follows 8 bytes of signature, 4 of length, 4 of type and the header's 13 bytes of
  // data.
  bad_crc[29] ^= 0x55;  // the header's CRC
  // The decoder stops reading once the image is complete: the last image data
  // chunk's checksum, and image data chunks after it, are checked all the same.
  const size_t last_idat_crc = good.size() - 12 - 4;  // before IEND
  std::string bad_last_crc = good;
  bad_last_crc[last_idat_crc] ^= 0x01;
  const std::string trailing_idat = good.substr(0, good.size() - 12) +
                                    testing::png_chunk("IDAT", "") + good.substr(good.size() - 12);
  std::string bad_trailing_crc = trailing_idat;
  // The empty IDAT sits directly before IEND, so the 13th byte from the end is the last byte of
  // its checksum.
  bad_trailing_crc[bad_trailing_crc.size() - 13] ^= 0x01;
  // A text chunk is never inflated, but its checksum is still checked.
  std::string bad_text = testing::with_chunk_after_header(good, testing::png_chunk("tEXt", "k\0v"));
  // The signature and header chunk take 33 bytes, and the inserted chunk's length and type 8 more;
  // the flipped byte falls in its checksum.
  bad_text[33 + 8 + 3] ^= 0x01;
  // The pixel size's chunk is read, not skipped: one rule for every chunk, a
  // wrong checksum refuses the file (it was dropped silently).
  std::string bad_phys = testing::with_chunk_after_header(
      good, testing::png_chunk("pHYs", std::string("\0\0\x0f\x61\0\0\x0f\x61\x01", 9)));
  // The chunk has 9 bytes of data, so this is the first byte of its checksum.
  bad_phys[33 + 8 + 9] ^= 0x01;
  const std::pair<std::string, const char*> cases[] = {
      {bad_phys, "invalid chunk checksum"},
      {bad_last_crc, "invalid chunk checksum"},
      {bad_trailing_crc, "invalid chunk checksum"},
      {good.substr(0, last_idat_crc + 2), "end of stream"},
      {bad_text, "invalid chunk checksum"},
      {"\xff\xd8\xff\xe0" + std::string(60, 0x11), "invalid signature"},  // a JPEG named .png
      {good.substr(0, good.size() / 2), "end of stream"},
      {good.substr(0, 33), "end of stream"},  // nothing after the header
      {bad_crc, "invalid chunk checksum"},
      {"", "end of stream"},
  };
  // The whole message is compared, not a part of it, so a change to its wording or to the reason
  // text shows up here.
  for (const auto& [bytes, reason] : cases) {
    EXPECT_EQ(decode_bytes_message(bytes),
              std::string("cannot decode \"input/x.png\" as a PNG image: ") + reason);
    // The cause a person's words are chosen by, raised with the failure.
    const std::string_view said = reason;
    // Only a wrong signature and an early end have a cause of their own; a wrong checksum stays
    // unsaid.
    EXPECT_EQ(decode_bytes_cause(bytes), said == "invalid signature" ? FailureCause::not_a_png
                                         : said == "end of stream"   ? FailureCause::ends_early
                                                                     : FailureCause::unsaid)
        << reason;
  }
}

TEST(DecodeInputImage, SkipsUnusedAncillaryChunksWithoutInflatingThem) {
  const DecodedImage image = testing::flat_image(8, 8, 1, 2, 3);
  const std::string good = testing::png_of_image(image);
  // 64 MiB of zeros, which deflate packs into a small fraction of that size, make the three
  // compressed chunks costly to inflate but cheap to carry.
  const std::string zeros = testing::zlib_of_zeros(64 << 20);
  const std::string chunks[] = {
      testing::png_chunk("zTXt", std::string("k\0\0", 3) + zeros),
      testing::png_chunk("iCCP", std::string("p\0\0", 3) + zeros),
      testing::png_chunk("iTXt", std::string("k\0\1\0\0\0", 6) + zeros),
      testing::png_chunk("tEXt", std::string("bad keyword \0", 13)),  // malformed, unused
      testing::png_chunk("tEXt", "k\0v", 0x7FFFFFFF + 1ll),  // over the limit: the decoder's case
  };
  for (size_t k = 0; k < std::size(chunks); ++k) {
    const std::string png = testing::with_chunk_after_header(good, chunks[k]);
    // The last chunk is the one that must fail: its length is one past the 2^31 - 1 that PNG
    // allows. The test goes by position, so a new chunk that should be skipped belongs before it.
    if (k + 1 == std::size(chunks)) {
      EXPECT_NE(decode_bytes_message(png).find("as a PNG image"), std::string::npos);
      continue;
    }
    const DecodedImage decoded =
        decode_png_bytes(reinterpret_cast<const uint8_t*>(png.data()), png.size(), "x.png");
    EXPECT_EQ(decoded.pixels, image.pixels) << k;
  }
}

TEST(DecodeInputImage, ReportsFilesThatCannotBeOpenedOrRead) {
  testing::TempDir dir;
  EXPECT_NE(testing::failure_message([&] {
              decode_input_image((dir / "absent.png").string());
            }).find("cannot open"),
            std::string::npos);
  // A directory bears the image's name, so the path exists; the failure expected is the one for
  // decoding, not the one for opening.
  std::filesystem::create_directory(dir / "x.png");
  EXPECT_NE(testing::failure_message([&] {
              decode_input_image((dir / "x.png").string());
            }).find("as a PNG image"),
            std::string::npos);
}

TEST(DecodeInputImage, RefusesAHeaderClaimingMoreThanMemoryBeforeAllocating) {
  // At 3 bytes a pixel this would be 30,000,000,000 bytes. The message has to quote the claimed
  // size, which shows that the header's numbers caused the refusal and not missing image data.
  const std::string message = decode_bytes_message(testing::png_claiming_size(100000, 100000));
  EXPECT_NE(message.find("claims 100000 x 100000 pixels"), std::string::npos) << message;
}

}  // namespace
}  // namespace tmacut
