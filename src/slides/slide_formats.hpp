#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "slides/slide_reader.hpp"

namespace tmacut {

// One kind of slide file a program reads: its name, whether a file is one
// (by its name and first bytes, without reading the slide), and how it is
// opened. A program reads what its table lists, the first format that
// claims a file reading it.
struct SlideFormat {
  std::string_view name;  // "png", "scan"
  std::function<bool(const std::string& path)> claims;
  std::function<std::unique_ptr<SlideReader>(const std::string& path)> open;
};
using SlideFormats = std::vector<SlideFormat>;

// An 8-bit RGB PNG read by tmacut's own decoder (png_reader): it claims any
// file, so it stands last; it refuses what it cannot read as tmacut does.
SlideFormat png_format();

// The table of a program that reads PNG slides only.
SlideFormats png_formats();

// The first format in `formats` that claims `path`: PNG where none does.
SlideFormat format_of(const std::string& path, const SlideFormats& formats);

// The reader of that format.
std::unique_ptr<SlideReader> open_slide(const std::string& path, const SlideFormats& formats);

// Whether `formats` read more than PNG slides (a scan, an image of another
// kind): other files in the input folder are then slides too.
bool reads_other_than_png(const SlideFormats& formats);

}  // namespace tmacut
