#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "export/slide_reader.hpp"

namespace tmacut {

// Whether the slide at `path` is read as a scan (any file but a PNG).
bool is_scan_path(const std::string& path);

// Reads a scan through libvips (tiled and pyramidal TIFF, OME-TIFF, and what
// OpenSlide reads): the chosen level straight into memory, no file between;
// with a cut level, cells from that level, region by region.
std::unique_ptr<SlideReader> scan_reader(const std::string& path, const ScanOptions& options);

}  // namespace tmacut
