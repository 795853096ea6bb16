#include "preparation/prepare_slide.hpp"

#include <optional>
#include <thread>

#include "preparation/decode_input_image.hpp"

namespace tmacut {

PreparedSlide prepare_slide(const std::string& path) {
  DecodeProgress progress;
  std::optional<WorkingImage> streamed;
  std::thread reducer([&] { streamed = make_working_image(progress); });
  // However decoding ends, the reducer is released and joined before the
  // buffer it reads goes away.
  struct JoinReducer {
    DecodeProgress& progress;
    std::thread& reducer;
    ~JoinReducer() {
      progress.stop();
      reducer.join();
    }
  };
  PreparedSlide slide;
  {
    const JoinReducer join{progress, reducer};
    slide.decoded = decode_input_image(path, &progress);
  }
  // Sizes without a divisor are reported only now, after any decoding error.
  if (streamed) {
    slide.working = std::move(*streamed);
  } else {
    slide.working = make_working_image(slide.decoded);
  }
  return slide;
}

}  // namespace tmacut
