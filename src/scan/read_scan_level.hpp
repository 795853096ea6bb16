#pragma once
#include <string>

#include "preparation/decode_progress.hpp"
#include "preparation/decoded_image.hpp"
#include "scan/vips_handles.hpp"

namespace tmacut {

// Reads an 8-bit RGB image (as_rgb8) into memory, on libvips's threads, strip
// by strip from the top; each strip's rows are published to `progress` (when
// not null) as soon as they are in place, and the progress is stopped however
// reading ends. `what` names the image in reports. A failure when the image
// does not fit in the memory available or libvips cannot read it.
DecodedImage read_rgb8(VipsImage* image, const std::string& what, DecodeProgress* progress);

}  // namespace tmacut
