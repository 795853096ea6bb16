// decode_floor: the time libspng alone takes to decode a PNG to 8-bit RGB on
// one thread, best of N runs; the floor that whole runs are measured against.
// Printed twice: into a plain std::vector, and into a buffer backed by huge
// pages as tmacut's own is. The first pays a page fault per 4 KiB of output,
// which on a virtual machine can cost more than a third of the decode.
//   decode_floor SLIDE.png [RUNS]
//   prints: seconds bytes seconds_with_huge_pages
#include <spng.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/huge_pages.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_floor SLIDE.png [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  size_t bytes = 0;
  const auto best_of = [&](auto buffer_of_size) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(argv[1], "rb"),
                                                               std::fclose);
      const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0),
                                                                        spng_ctx_free);
      if (!file || !context || spng_set_png_file(context.get(), file.get()) != 0 ||
          spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &bytes) != 0) {
        std::fprintf(stderr, "decode_floor: cannot read %s\n", argv[1]);
        std::exit(1);
      }
      auto pixels = buffer_of_size(bytes);
      if (spng_decode_image(context.get(), pixels.data(), bytes, SPNG_FMT_RGB8, 0) != 0) {
        std::fprintf(stderr, "decode_floor: cannot decode %s\n", argv[1]);
        std::exit(1);
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds < best) best = seconds;
    }
    return best;
  };
  const double plain = best_of([](size_t size) { return std::vector<unsigned char>(size); });
  const double huge = best_of([](size_t size) { return tmacut::PixelBuffer(size); });
  std::printf("%.3f %zu %.3f\n", plain, bytes, huge);
  return 0;
}
