#include "slides/scan/read_scan_level.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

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

ChannelPlane read_channel_plane(VipsImage* channel, double reduce_by, uint32_t width,
                                uint32_t height, const std::string& what) {
  ChannelPlane plane;
  if (width == 0 || height == 0) return plane;
  g_object_ref(channel);
  VipsImagePointer image(channel);
  // Each operation's image replaces the one it was made from.
  VipsImage* out = nullptr;
  const auto step = [&](int made) {
    if (made != 0) vips_failure(what + " cannot be read");
    image.reset(out);
  };
  // Samples as numbers before any mean is taken of them.
  step(vips_extract_band(image.get(), &out, 0, nullptr));
  step(vips_cast_float(image.get(), &out, nullptr));
  if (reduce_by > 1) step(vips_shrink(image.get(), &out, reduce_by, reduce_by, nullptr));
  size_t bytes = 0;
  const std::unique_ptr<void, decltype(&g_free)> data(
      vips_image_write_to_memory(image.get(), &bytes), &g_free);
  if (!data) vips_failure(what + " cannot be read");
  const uint32_t read_width = static_cast<uint32_t>(vips_image_get_width(image.get()));
  const uint32_t read_height = static_cast<uint32_t>(vips_image_get_height(image.get()));
  if (read_width == 0 || read_height == 0 ||
      bytes < sizeof(float) * static_cast<size_t>(read_width) * read_height)
    failure_stop(FailureKind::bad_input, what + " cannot be read");
  const float* values = static_cast<const float*>(data.get());
  plane.width = width;
  plane.height = height;
  plane.values.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    const size_t from = static_cast<size_t>(std::min(y, read_height - 1)) * read_width;
    for (uint32_t x = 0; x < width; ++x)
      plane.values[static_cast<size_t>(y) * width + x] = values[from + std::min(x, read_width - 1)];
  }
  return plane;
}

}  // namespace tmacut
