// reencode_cells: the bytes of the cell images in a folder against the same
// pixels re-encoded by libspng with its defaults (zlib level 6, adaptive
// filters). Prints "<written bytes> <libspng bytes>".
//   reencode_cells FOLDER
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// Decodes a PNG to 8-bit RGB, encodes those pixels again in memory and returns the length of the
// new file. A file that libspng cannot read, decode or encode gives 0.
size_t reencoded_size(const std::string& bytes) {
  Context decoder(spng_ctx_new(0), spng_ctx_free);
  spng_ihdr header{};
  size_t size = 0;
  if (spng_set_png_buffer(decoder.get(), bytes.data(), bytes.size()) != 0 ||
      spng_get_ihdr(decoder.get(), &header) != 0 ||
      spng_decoded_image_size(decoder.get(), SPNG_FMT_RGB8, &size) != 0) {
    return 0;
  }
  std::vector<unsigned char> pixels(size);
  if (spng_decode_image(decoder.get(), pixels.data(), size, SPNG_FMT_RGB8, 0) != 0) return 0;
  Context encoder(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  // Must be set before encoding: it makes libspng keep the output in memory, where
  // spng_get_png_buffer finds it.
  spng_set_option(encoder.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // The source header is reused for its width and height. Colour type and depth are overwritten
  // because the pixels are now RGB8, and SPNG_FMT_PNG tells the encoder that they are laid out as
  // the header says.
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  header.bit_depth = 8;
  spng_set_ihdr(encoder.get(), &header);
  if (spng_encode_image(encoder.get(), pixels.data(), size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) !=
      0)
    return 0;
  size_t encoded = 0;
  int error = 0;
  // The caller owns the returned buffer. Only its length is wanted, so it is freed at once.
  std::free(spng_get_png_buffer(encoder.get(), &encoded, &error));
  return encoded;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reencode_cells FOLDER\n");
    return 2;
  }
  unsigned long long written = 0, reference = 0;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    written += bytes.size();
    reference += reencoded_size(bytes);
  }
  std::printf("%llu %llu\n", written, reference);
  return 0;
}
