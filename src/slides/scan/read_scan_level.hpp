#pragma once
#include <string>

#include "slides/channel_plane.hpp"
#include "slides/decode_progress.hpp"
#include "slides/decoded_image.hpp"
#include "slides/scan/vips_handles.hpp"

namespace tmacut {

// Reads an 8-bit RGB image (as_rgb8) into memory, on libvips's threads, strip
// by strip from the top; each strip's rows are published to `progress` (when
// not null) as soon as they are in place, and the progress is stopped however
// reading ends. `what` names the image in reports. A failure when the image
// does not fit in the memory available or libvips cannot read it.
DecodedImage read_rgb8(VipsImage* image, const std::string& what, DecodeProgress* progress);

// One channel's first band as numbers at the working image's size: each
// pixel the mean of a `reduce_by` x `reduce_by` square of the channel's
// pixels (at least 1), given at `width` x `height` (libvips rounds a reduced
// side where the working image drops the last partial square: the edge's
// pixels are repeated where one is short). `what` names the channel in
// reports.
ChannelPlane read_channel_plane(VipsImage* channel, double reduce_by, uint32_t width,
                                uint32_t height, const std::string& what);

}  // namespace tmacut
