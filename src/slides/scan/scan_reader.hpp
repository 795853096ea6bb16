#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "slides/scan_options.hpp"
#include "slides/slide_formats.hpp"
#include "slides/slide_reader.hpp"

namespace tmacut {

// When a scan's cells are cut from another level than detection reads,
// detection reads the smallest level at least this large (within max_side).
inline constexpr uint32_t kLeastDetectionSide = 4000;

// Whether the slide at `path` is read as a scan (any file but a PNG).
bool is_scan_path(const std::string& path);

// Whether tmacut-map reads the slide at `path` through libvips: a scan, or a
// PNG that is not 8-bit RGB (with transparency, grey, a palette or 16 bits),
// which libvips brings to 8-bit RGB, transparency flattened on white. tmacut
// refuses such PNGs, as it always has.
bool is_read_through_libvips(const std::string& path);

// Reads a scan through libvips (tiled and pyramidal TIFF, OME-TIFF, and what
// OpenSlide reads): the chosen level straight into memory, no file between;
// with a cut level, cells from that level, region by region.
std::unique_ptr<SlideReader> scan_reader(const std::string& path, const ScanOptions& options);

// Scans and the images libvips brings to 8-bit RGB (is_read_through_libvips),
// read by scan_reader with `options`: the format before PNG in tmacut-map's
// table.
SlideFormat scan_format(const ScanOptions& options);

// The table of a program that reads scans: scan_format, then png_format.
SlideFormats scan_and_png_formats(const ScanOptions& options);

}  // namespace tmacut
