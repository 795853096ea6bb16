#include "preparation/prepare_slide.hpp"

#include <new>
#include <optional>

#include "common/failure.hpp"
#include "common/parallel_for.hpp"
#include "common/scope_guard.hpp"
#include "slides/png/decode_input_image.hpp"

namespace tmacut {

namespace {

// Runs `decode(progress)` while a second thread reduces the rows it publishes.
template <typename Decode>
PreparedSlide decode_and_reduce(Decode&& decode, bool keep_colour,
                                DecodedImage* unreduced = nullptr) {
  DecodeProgress progress;
  std::optional<WorkingImage> streamed;
  // Where no thread can be had, the image is reduced once decoded, below.
  std::jthread reducer = try_start_thread([&] {
    try {
      streamed = make_working_image(progress, keep_colour);
    } catch (const std::bad_alloc&) {
      // Left to the reduction on this thread below, which reports it.
      streamed.reset();
    }
  });
  // However decoding ends, the reducer is released and joined before the
  // buffer it reads goes away.
  PreparedSlide slide;
  {
    const ScopeGuard join([&] {
      progress.stop();
      if (reducer.joinable()) reducer.join();
    });
    slide.decoded = decode(reducer.joinable() ? &progress : nullptr);
  }
  // Sizes without a divisor are reported only now, after any decoding error.
  if (streamed) {
    slide.working = std::move(*streamed);
  } else {
    try {
      slide.working = make_working_image(
          slide.decoded, scale_divisor(slide.decoded.width, slide.decoded.height), keep_colour);
    } catch (const FailureStop& stop) {
      if (unreduced != nullptr && stop.kind == FailureKind::cannot_process)
        *unreduced = std::move(slide.decoded);
      throw;
    }
  }
  return slide;
}

}  // namespace

PreparedSlide prepare_slide(const std::string& path, bool keep_colour) {
  return decode_and_reduce(
      [&](DecodeProgress* progress) { return decode_input_image(path, progress); }, keep_colour);
}

PreparedSlide prepare_slide(const uint8_t* data, size_t size, const std::string& name) {
  return decode_and_reduce(
      [&](DecodeProgress* progress) { return decode_png_bytes(data, size, name, progress); },
      false);
}

PreparedSlide prepare_slide(const SlideDecoder& decode, bool keep_colour, DecodedImage* unreduced) {
  return decode_and_reduce(decode, keep_colour, unreduced);
}

}  // namespace tmacut
