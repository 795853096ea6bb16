#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "slides/decoded_image.hpp"

namespace tmacut::testing {

// PNG bytes of an image with the given layout; `samples` holds
// width * height * channels samples (16-bit samples as values up to 65535).
struct PngLayout {
  uint8_t colour_type = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  uint8_t bit_depth = 8;
  bool transparency = false;  // adds a tRNS chunk (RGB and palette)
  bool interlaced = false;    // Adam7
};
std::string encode_png(uint32_t width, uint32_t height, const PngLayout& layout,
                       const std::vector<uint16_t>& samples);

// An 8-bit RGB PNG of the image.
std::string png_of_image(const DecodedImage& image);
void write_rgb_png_file(const std::filesystem::path& path, const DecodedImage& image);

// A flat RGB image.
DecodedImage flat_image(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);

// Valid PNG bytes whose header is rewritten to claim width x height (the CRC is
// mended, so the decoder accepts the header).
std::string png_claiming_size(uint32_t width, uint32_t height);

// One PNG chunk: length, type, data and CRC. With `claimed_length`, the length
// field says that instead of the data's size.
std::string png_chunk(const std::string& type, const std::string& data,
                      int64_t claimed_length = -1);

// An 8-bit RGB PNG whose image data is `raw` (filter bytes included, whatever
// its size) compressed by zlib; `extra_chunks` stand between IHDR and IDAT.
std::string png_with_raw_data(uint32_t width, uint32_t height, const std::string& raw,
                              const std::string& extra_chunks = "");

// An 8-bit RGB PNG whose image data is the zlib `stream` as given.
std::string png_with_zlib_stream(uint32_t width, uint32_t height, const std::string& stream,
                                 const std::string& extra_chunks = "");

// A zlib stream of `raw` in one dynamic block that codes every byte as a
// literal of 9 bits: `literal_codes` (257 to 286) symbols of 9 bits each, an
// incomplete code, which zlib refuses and ISA-L inflates.
std::string zlib_with_nine_bit_literals(const std::string& raw, int literal_codes);

// A zlib stream that inflates to `count` zero bytes, made without holding them.
std::string zlib_of_zeros(size_t count);

// A PNG's chunks, and a PNG made of chunks (each with its checksum), for
// tests that take a file apart and put it together otherwise.
struct Chunk {
  std::string type, data;
};
std::vector<Chunk> chunks_of(const std::string& png);
std::string assemble(const std::vector<Chunk>& chunks);

// The PNG with its image data as one stream, in IDAT chunks of `piece` bytes.
std::string with_image_data_in_pieces(const std::string& png, size_t piece);

// `raw` compressed by zlib at `level`.
std::string zlib_of(const std::string& raw, int level = 6);

// An 8-bit palette PNG of `entries` colours whose rows are `raw`.
std::string palette_png(uint32_t width, uint32_t height, size_t entries, const std::string& raw);

// The PNG with `chunk` inserted right after its header chunk.
std::string with_chunk_after_header(const std::string& png, const std::string& chunk);

// Reads back an 8-bit RGB PNG written by the tool (colour type checked by the caller).
struct ReadPng {
  uint32_t width = 0, height = 0;
  uint8_t colour_type = 0, bit_depth = 0;
  std::vector<uint8_t> pixels;
};
ReadPng read_png(const std::filesystem::path& path);

// The same from the file's bytes; throws std::runtime_error naming libspng's
// reason where they do not decode.
ReadPng read_png_bytes(const std::string& bytes);

// An image whose every byte differs from its neighbours', so that any pixel
// cut from the wrong place shows.
DecodedImage patterned_image(uint32_t width, uint32_t height);

}  // namespace tmacut::testing
