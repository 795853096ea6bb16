/*
 * Picks the reader for a slide by asking each table entry in turn, so the order of the table
 * decides between formats that both claim a path.
 */
#include "slides/slide_formats.hpp"

#include "slides/png_reader.hpp"

namespace tmacut {

SlideFormat png_format() {
  return {"png", [](const std::string&) { return true; },
          [](const std::string& path) { return png_reader(path); }};
}

SlideFormats png_formats() {
  return {png_format()};
}

SlideFormat format_of(const std::string& path, const SlideFormats& formats) {
  for (const SlideFormat& format : formats)
    if (format.claims(path)) return format;
  // An empty table ends here too.
  return png_format();
}

std::unique_ptr<SlideReader> open_slide(const std::string& path, const SlideFormats& formats) {
  return format_of(path, formats).open(path);
}

bool reads_other_than_png(const SlideFormats& formats) {
  for (const SlideFormat& format : formats)
    if (format.name != "png") return true;
  return false;
}

}  // namespace tmacut
