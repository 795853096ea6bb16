// decode_floor: the time libspng alone takes to decode a PNG to 8-bit RGB on
// one thread, best of N runs; the floor that whole runs are measured against.
//   decode_floor SLIDE.png [RUNS]
#include <spng.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_floor SLIDE.png [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  double best = 1e30;
  size_t bytes = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(argv[1], "rb"),
                                                             std::fclose);
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0),
                                                                      spng_ctx_free);
    if (!file || !context || spng_set_png_file(context.get(), file.get()) != 0 ||
        spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &bytes) != 0) {
      std::fprintf(stderr, "decode_floor: cannot read %s\n", argv[1]);
      return 1;
    }
    std::vector<unsigned char> pixels(bytes);
    if (spng_decode_image(context.get(), pixels.data(), bytes, SPNG_FMT_RGB8, 0) != 0) {
      std::fprintf(stderr, "decode_floor: cannot decode %s\n", argv[1]);
      return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  std::printf("%.3f %zu\n", best, bytes);
  return 0;
}
