#pragma once
#include <memory>
#include <string>

#include "slides/slide_reader.hpp"

namespace tmacut {

// A PNG slide read as every other slide is: by tmacut's own decoder, at its
// full resolution (a scale of 1), bright-field, its cells PNGs. Its cells
// are cut from the decoded pixels by whoever holds them; asked to cut them
// itself, the reader decodes the slide once more.
std::unique_ptr<SlideReader> png_reader(const std::string& path);

// The pixels of one cell (a square of `decoded`) as a bright-field slide's
// cells hold them: 8-bit RGB, white past the slide's edges.
CellPixels cell_pixels(const DecodedImage& decoded, const CellSquare& square);

}  // namespace tmacut
