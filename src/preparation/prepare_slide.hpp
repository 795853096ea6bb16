#pragma once
#include <functional>
#include <string>

#include "preparation/working_image.hpp"
#include "slides/decode_progress.hpp"
#include "slides/decoded_image.hpp"

namespace tmacut {

// A slide ready for detection and export.
struct PreparedSlide {
  DecodedImage decoded;
  WorkingImage working;
};

// Decodes the PNG at `path` and makes its working image. The reduction runs
// on a second thread, row by row as the decoder finishes the rows it needs,
// so it costs little beyond the decoding itself. Reports the same failures,
// in the same order, as decode_input_image followed by make_working_image.
// With `keep_colour`, the working image keeps its reduced RGB rows too.
PreparedSlide prepare_slide(const std::string& path, bool keep_colour = false);

// The same from PNG bytes in memory; `name` is used in reports.
PreparedSlide prepare_slide(const uint8_t* data, size_t size, const std::string& name);

// The same from another decoder, which publishes its rows to the progress it
// is given (when not null) as decode_input_image does, and stops it however
// it ends. With `unreduced`, a slide that decodes but is of a size tmacut
// does not reduce is moved there before that failure is reported, so that
// it can still be shown.
using SlideDecoder = std::function<DecodedImage(DecodeProgress* progress)>;
PreparedSlide prepare_slide(const SlideDecoder& decode, bool keep_colour,
                            DecodedImage* unreduced = nullptr);

}  // namespace tmacut
