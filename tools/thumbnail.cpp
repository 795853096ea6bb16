// thumbnail: writes a copy of a PNG reduced by an integer factor, for
// previews in the documentation.   thumbnail IN.png FACTOR OUT.png
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/failure.hpp"
#include "preparation/lanczos_reduce.hpp"
#include "slides/png/decode_input_image.hpp"
#include "write_png.hpp"

// Decodes the whole input, shrinks it row by row into one in-memory RGB buffer, and opens the
// output only afterwards, so a failed decode leaves an existing output file untouched. Exits with
// 2 for bad usage, 1 for a reported failure.
int main(int argc, char** argv) {
  // atoi gives 0 for text without leading digits, so "abc" is refused here like 0, while "4x"
  // passes as 4.
  if (argc != 4 || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: thumbnail IN.png FACTOR OUT.png\n");
    return 2;
  }
  try {
    const tmacut::DecodedImage in = tmacut::decode_input_image(argv[1]);
    const uint32_t factor = static_cast<uint32_t>(std::atoi(argv[2]));
    // Division rounds down: 1003 pixels at factor 4 give 250.
    const uint32_t w = in.width / factor, h = in.height / factor;
    std::vector<uint8_t> out(3 * static_cast<size_t>(w) * h);
    tmacut::lanczos_reduce_rows(in.view(), tmacut::Size{w, h}, [&](uint32_t y, const uint8_t* row) {
      // Placed by y, so rows need not arrive in order.
      std::copy(row, row + 3 * w, out.begin() + 3 * static_cast<size_t>(y) * w);
    });
    const std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(argv[3], "wb"),
                                                             std::fclose);
    if (!file || !tmacut::write_rgb_png(file.get(), out.data(), w, h, 9).empty()) {
      std::fprintf(stderr, "thumbnail: cannot write %s\n", argv[3]);
      return 1;
    }
  } catch (const tmacut::FailureStop& stop) {
    std::fprintf(stderr, "thumbnail: %s\n", stop.message.c_str());
    return 1;
  }
  return 0;
}
