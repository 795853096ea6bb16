#include "scan/read_scan_level.hpp"

#include <cstring>

#include "common/available_memory.hpp"
#include "common/failure.hpp"
#include "common/scope_guard.hpp"
#include "common/stop_request.hpp"

namespace tmacut {

namespace {

struct Reading {
  DecodedImage* image;
  DecodeProgress* progress;
};

// Called by libvips with the strips of the image in order, top to bottom.
int copy_strip(VipsRegion* region, VipsRect* area, void* user) {
  const Reading& reading = *static_cast<Reading*>(user);
  DecodedImage& image = *reading.image;
  const size_t row_bytes = 3 * static_cast<size_t>(image.width);
  for (int y = area->top; y < area->top + area->height; ++y) {
    std::memcpy(image.pixels.data() + row_bytes * static_cast<size_t>(y),
                VIPS_REGION_ADDR(region, area->left, y), row_bytes);
  }
  if (reading.progress != nullptr)
    reading.progress->publish(static_cast<uint32_t>(area->top + area->height));
  // A stop asked for ends the read as a failed one: libvips calls this on a
  // thread of its own, where nothing may be thrown.
  return stop_asked() ? -1 : 0;
}

}  // namespace

DecodedImage read_rgb8(VipsImage* image, const std::string& what, DecodeProgress* progress) {
  // The image is declared before the guard so that, when a strip cannot be
  // read, the reducer has stopped reading the image before it is freed.
  DecodedImage decoded;
  const ScopeGuard stop_progress([&] {
    if (progress != nullptr) progress->stop();
  });
  decoded.width = static_cast<uint32_t>(vips_image_get_width(image));
  decoded.height = static_cast<uint32_t>(vips_image_get_height(image));
  const uint64_t bytes = 3 * static_cast<uint64_t>(decoded.width) * decoded.height;
  const uint64_t available = available_memory_bytes();
  if (bytes > available) {
    failure_stop(FailureKind::bad_input, what + " is " + std::to_string(decoded.width) + " x " +
                                             std::to_string(decoded.height) +
                                             " pixels: reading it needs " + std::to_string(bytes) +
                                             " bytes, more than the " + std::to_string(available) +
                                             " bytes of memory available; choose a smaller level");
  }
  decoded.pixels.resize(bytes);
  if (progress != nullptr) progress->begin(decoded.pixels.data(), decoded.width, decoded.height);
  Reading reading{&decoded, progress};
  if (vips_sink_disc(image, copy_strip, &reading) != 0) vips_failure(what + " cannot be read");
  return decoded;
}

}  // namespace tmacut
