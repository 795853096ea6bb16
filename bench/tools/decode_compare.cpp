// decode_compare: the decode step alone, best of N runs, on one thread each:
// libspng (tmacut's reference path, into a huge-page buffer), tmacut's decode
// (the fast path where it applies), and ISA-L inflating the image data alone
// (the chunks read and joined first, not timed), the floor of any decoder;
// and the walk over the stream against zlib's rules that ISA-L does not keep,
// alone, in the fast path's pieces of 256 KiB.
//   decode_compare SLIDE.png [RUNS]
//   prints: libspng_seconds ours_seconds inflate_seconds rules_seconds
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/huge_pages.hpp"
#include "slides/png/decode_input_image.hpp"
#include "slides/png/decode_input_image_internal.hpp"
#include "slides/png/deflate_rules.hpp"
#include "slides/png/fast_png_decode.hpp"

namespace {

template <typename Run>
double best_of(int runs, Run&& run) {
  double best = 1e30;
  for (int k = 0; k < runs; ++k) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  return best;
}

uint32_t big_endian(const unsigned char* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_compare SLIDE.png [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const double libspng = best_of(runs, [&] {
    const std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(argv[1], "rb"),
                                                             std::fclose);
    tmacut::decode_with_libspng(file.get(), argv[1], nullptr);
  });
  const double ours = best_of(runs, [&] { tmacut::decode_input_image(argv[1]); });

  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> png((std::istreambuf_iterator<char>(in)), {});
  std::vector<unsigned char> stream;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = big_endian(&png[at]);
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
      stream.insert(stream.end(), &png[at + 8], &png[at + 8] + length);
    at += 12 + size_t{length};
  }
  const uint32_t width = big_endian(&png[16]), height = big_endian(&png[20]);
  tmacut::PixelBuffer raw((3 * size_t{width} + 1) * height + 4096);
  const double inflate = best_of(runs, [&] {
    inflate_state state;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_ZLIB;
    state.next_in = stream.data();
    state.avail_in = static_cast<uint32_t>(stream.size());
    state.next_out = raw.data();
    state.avail_out = static_cast<uint32_t>(raw.size());
    if (isal_inflate(&state) != ISAL_DECOMP_OK) std::fprintf(stderr, "inflate failed\n");
  });
  const double rules = best_of(runs, [&] {
    tmacut::DeflateRules walk;
    constexpr size_t kPiece = size_t{256} << 10;
    bool kept = true;
    for (size_t at = 2; kept && at < stream.size(); at += kPiece)
      kept = walk.feed(stream.data() + at, std::min(kPiece, stream.size() - at));
    if (!kept || !walk.finish()) std::fprintf(stderr, "the walk failed the stream\n");
  });
  // Which path "ours" took: the fast one, or libspng and why.
  tmacut::DecodedImage image;
  tmacut::FastPngReason why = tmacut::FastPngReason::none;
  tmacut::decode_png_fast(tmacut::memory_reader(png.data(), png.size()), image, nullptr, &why);
  std::fprintf(stderr, "%s: fast path: %s\n", argv[1], tmacut::fast_png_reason_text(why));
  std::printf("%.3f %.3f %.3f %.3f\n", libspng, ours, inflate, rules);
  return 0;
}
