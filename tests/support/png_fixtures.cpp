/*
 * Makes PNG and zlib byte strings for tests and decodes PNGs back to RGB pixels. Ordinary images
 * go through libspng in `encode_png`; the others are put together from chunks by `png_chunk`,
 * which lets a test choose the header, the compressed stream and the chunk order separately.
 * `chunks_of` and `assemble` take a PNG apart and rebuild it with new checksums. Errors that
 * libspng returns become std::runtime_error through `check`.
 */
#include "support/png_fixtures.hpp"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "support/deflate_writer.hpp"
#include "support/temp_dir.hpp"

namespace tmacut::testing {

namespace {

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

void check(int code, const char* what) {
  if (code != 0) throw std::runtime_error(std::string(what) + ": " + spng_strerror(code));
}

int channels(uint8_t colour_type) {
  switch (colour_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    // Grey (0) and palette (3) both have one sample per pixel, the latter an index.
    default:
      return 1;
  }
}

}  // namespace

std::string encode_png(uint32_t width, uint32_t height, const PngLayout& layout,
                       const std::vector<uint16_t>& samples) {
  Context context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  check(spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1), "to buffer");
  spng_ihdr header{};
  header.width = width;
  header.height = height;
  header.bit_depth = layout.bit_depth;
  header.color_type = layout.colour_type;
  header.interlace_method = layout.interlaced ? 1 : 0;
  // The header goes in before the palette and transparency, because its colour type decides what
  // those chunks mean.
  check(spng_set_ihdr(context.get(), &header), "ihdr");
  if (layout.colour_type == 3) {
    spng_plte palette{};
    palette.n_entries = 256;
    for (int i = 0; i < 256; ++i) {
      // Red equals the index and green its complement, so a decoded colour tells which entry was
      // used: index 10 gives 10, 245, 7.
      palette.entries[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 255};
    }
    check(spng_set_plte(context.get(), &palette), "plte");
  }
  if (layout.transparency) {
    spng_trns trns{};
    if (layout.colour_type == 3) {
      // Only index 0 becomes transparent; palette entries past the end of the tRNS list stay
      // opaque.
      trns.n_type3_entries = 1;
      trns.type3_alpha[0] = 0;
    } else {
      // For RGB this is one colour key: pixels of exactly 1, 2, 3 count as transparent.
      trns.red = 1, trns.green = 2, trns.blue = 3;
    }
    check(spng_set_trns(context.get(), &trns), "trns");
  }
  // Pack the samples into PNG rows (big-endian 16-bit).
  const int bytes = layout.bit_depth == 16 ? 2 : 1;
  std::vector<uint8_t> data;
  for (const uint16_t sample : samples) {
    // High byte first: 0x1234 becomes 0x12, 0x34. At other depths only the low byte is kept, so
    // samples there must not exceed 255.
    if (bytes == 2) data.push_back(static_cast<uint8_t>(sample >> 8));
    data.push_back(static_cast<uint8_t>(sample));
  }
  // A 2 x 3 RGB image at 16 bits needs 2 * 3 * 3 * 2 = 36 bytes. Widening `width` first keeps the
  // product from wrapping at 32 bits.
  const size_t expected =
      static_cast<size_t>(width) * height * channels(layout.colour_type) * bytes;
  if (data.size() != expected) throw std::runtime_error("sample count does not fit the layout");
  // SPNG_FMT_PNG says the rows are already in PNG's own sample layout, so libspng does not convert
  // them; finalizing also writes the end chunk.
  check(spng_encode_image(context.get(), data.data(), data.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE),
        "encode");
  size_t size = 0;
  int error = 0;
  // The caller owns the buffer libspng hands over and must release it with `free`; holding it here
  // before the check covers the throwing path too.
  std::unique_ptr<void, decltype(&free)> buffer(spng_get_png_buffer(context.get(), &size, &error),
                                                free);
  check(error, "buffer");
  return std::string(static_cast<const char*>(buffer.get()), size);
}

std::string png_of_image(const DecodedImage& image) {
  return encode_png(image.width, image.height, PngLayout{},
                    std::vector<uint16_t>(image.pixels.begin(), image.pixels.end()));
}

void write_rgb_png_file(const std::filesystem::path& path, const DecodedImage& image) {
  write_file(path, png_of_image(image));
}

DecodedImage flat_image(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(3 * static_cast<size_t>(width) * height);
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = r, image.pixels[i + 1] = g, image.pixels[i + 2] = b;
  }
  return image;
}

std::string png_claiming_size(uint32_t width, uint32_t height) {
  std::string png = png_of_image(flat_image(4, 4, 200, 200, 200));
  // Signature (8), IHDR length (4), "IHDR" (4), then width and height.
  for (int k = 0; k < 4; ++k) {
    png[16 + k] = static_cast<char>(width >> (24 - 8 * k));
    png[20 + k] = static_cast<char>(height >> (24 - 8 * k));
  }
  // The CRC covers the type and the 13 header bytes, 17 in all from offset 12, so it stands at 12
  // + 17 = 29. The image data remains that of the 4 x 4 image.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  for (int k = 0; k < 4; ++k) png[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
  return png;
}

std::string png_chunk(const std::string& type, const std::string& data, int64_t claimed_length) {
  // Any negative value means the real size, so 0 is itself a claim. The CRC below leaves out the
  // length field and is taken over the data really present.
  const uint32_t length = claimed_length >= 0 ? static_cast<uint32_t>(claimed_length)
                                              : static_cast<uint32_t>(data.size());
  std::string chunk;
  for (int k = 0; k < 4; ++k) chunk += static_cast<char>(length >> (24 - 8 * k));
  chunk += type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4),
                          static_cast<uInt>(chunk.size() - 4));
  for (int k = 0; k < 4; ++k) chunk += static_cast<char>(crc >> (24 - 8 * k));
  return chunk;
}

uint32_t big_endian_at(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Without the cast, a byte such as 0x89 would be negative where char is signed and would
  // overwrite the higher bytes with ones.
  for (size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<uint8_t>(bytes[at + k]);
  return value;
}

std::vector<Chunk> chunks_of(const std::string& png) {
  std::vector<Chunk> chunks;
  // Starts after the 8-byte signature. Length, type and CRC take 12 bytes, so a header chunk of 13
  // data bytes moves `at` from 8 to 33. The stored CRC is skipped, not compared.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = big_endian_at(png, at);
    chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

std::string assemble(const std::vector<Chunk>& chunks) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  for (const Chunk& chunk : chunks) png += png_chunk(chunk.type, chunk.data);
  return png;
}

std::string with_image_data_in_pieces(const std::string& png, size_t piece) {
  std::vector<Chunk> out;
  std::string stream;
  for (const Chunk& chunk : chunks_of(png)) {
    if (chunk.type == "IDAT") {
      stream += chunk.data;
      continue;
    }
    // The joined stream is held back until here, so any chunk that followed image data now comes
    // before it, and a PNG without IEND would lose its data. Ten bytes with `piece` 4 give chunks
    // of 4, 4 and 2; `piece` must be above 0 for the loop to advance.
    if (chunk.type == "IEND") {
      for (size_t at = 0; at < stream.size(); at += piece)
        out.push_back({"IDAT", stream.substr(at, piece)});
    }
    out.push_back(chunk);
  }
  return assemble(out);
}

std::string zlib_of(const std::string& raw, int level) {
  // `size` goes in as the room available, the worst case for this input, and comes back as the
  // bytes written, to which the string is then cut.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  compressed.resize(size);
  return compressed;
}

std::string palette_png(uint32_t width, uint32_t height, size_t entries, const std::string& raw) {
  std::string colours;
  for (size_t k = 0; k < entries; ++k)
    colours += {static_cast<char>(k * 40), static_cast<char>(255 - k), static_cast<char>(k * 7)};
  std::string header;
  for (const uint32_t value : {width, height})
    for (int k = 0; k < 4; ++k) header += static_cast<char>(value >> (24 - 8 * k));
  // The explicit length keeps the zero bytes, which would otherwise end the string early.
  header += std::string("\x08\x03\x00\x00\x00", 5);
  return assemble({{"IHDR", header}, {"PLTE", colours}, {"IDAT", zlib_of(raw)}, {"IEND", ""}});
}

std::string png_with_raw_data(uint32_t width, uint32_t height, const std::string& raw,
                              const std::string& extra_chunks) {
  return png_with_zlib_stream(width, height, zlib_of(raw, 9), extra_chunks);
}

std::string png_with_zlib_stream(uint32_t width, uint32_t height, const std::string& stream,
                                 const std::string& extra_chunks) {
  std::string header;
  for (const uint32_t value : {width, height}) {
    for (int k = 0; k < 4; ++k) header += static_cast<char>(value >> (24 - 8 * k));
  }
  header +=
      std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, adaptive filters, no interlace
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + extra_chunks +
         png_chunk("IDAT", stream) + png_chunk("IEND", "");
}

std::string zlib_with_nine_bit_literals(const std::string& raw, int literal_codes) {
  DeflateWriter out;
  std::vector<uint8_t> code_length_lengths(19, 0);
  code_length_lengths[0] = code_length_lengths[9] = 1;  // 0 is "0", 9 is "1"
  out.dynamic_header(true, literal_codes, 1, code_length_lengths);
  // With every length equal to 9, canonical codes start at 0 and a symbol's code is its own
  // number, so bytes can be sent directly below. At least 257 symbols are needed for 256, the end
  // of the block, to have a code; even 286 fill only part of the 512 nine-bit codes.
  for (int k = 0; k < literal_codes; ++k) out.code(1, 1);
  out.code(0, 1);  // no distance code
  for (const char c : raw) out.code(static_cast<uint8_t>(c), 9);
  out.code(256, 9);
  return out.zlib(raw);
}

ReadPng read_png(const std::filesystem::path& path) {
  return read_png_bytes(read_file(path));
}

ReadPng read_png_bytes(const std::string& bytes) {
  Context context(spng_ctx_new(0), spng_ctx_free);
  check(spng_set_png_buffer(context.get(), bytes.data(), bytes.size()), "buffer");
  spng_ihdr header{};
  check(spng_get_ihdr(context.get(), &header), "ihdr");
  ReadPng png;
  png.width = header.width;
  png.height = header.height;
  png.colour_type = header.color_type;
  png.bit_depth = header.bit_depth;
  size_t size = 0;
  // The output is 8-bit RGB, three bytes a pixel, whatever the file stores; `colour_type` and
  // `bit_depth` still report the file's own layout.
  check(spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &size), "size");
  png.pixels.resize(size);
  check(spng_decode_image(context.get(), png.pixels.data(), size, SPNG_FMT_RGB8, 0), "decode");
  return png;
}

}  // namespace tmacut::testing

namespace tmacut::testing {

std::string zlib_of_zeros(size_t count) {
  z_stream stream{};
  if (deflateInit(&stream, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
  const std::string zeros(size_t{1} << 20, '\0');
  std::string out;
  char buffer[65536];
  for (size_t left = count;;) {
    // One block of zeros is fed again and again: 2.5 MiB goes as 1, 1 and 0.5 MiB, the last with
    // Z_FINISH. A `count` of 0 finishes at once and gives a valid empty stream.
    const size_t take = std::min(left, zeros.size());
    left -= take;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(take);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int code;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      code = deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&stream);
  return out;
}

std::string with_chunk_after_header(const std::string& png, const std::string& chunk) {
  // The 25 bytes are length 4, type 4, data 13 and CRC 4. `png` must open with these; `substr`
  // throws if it is shorter than 33 bytes.
  constexpr size_t kHeaderEnd = 8 + 25;  // signature and IHDR
  return png.substr(0, kHeaderEnd) + chunk + png.substr(kHeaderEnd);
}

DecodedImage patterned_image(uint32_t width, uint32_t height) {
  DecodedImage image = flat_image(width, height, 0, 0, 0);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<uint8_t>(i * 7 % 251);
  return image;
}

}  // namespace tmacut::testing
