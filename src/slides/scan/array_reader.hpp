#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.hpp"
#include "slides/slide_reader.hpp"

namespace tmacut {

// A slide its caller holds in memory, such as another program's array: rows
// of `width` pixels without gaps, a pixel's samples together. Bright field is
// 8-bit RGB (3 channels of uint8); fluorescence and multiplexed slides are
// channels of 16 bits (uint16, in the machine's byte order), one of which
// detection reads. The samples stay the caller's and must outlive the reader.
struct SlideArray {
  const void* samples = nullptr;
  uint32_t width = 0, height = 0;
  uint32_t channels = 3;
  SampleFormat format = SampleFormat::uint8;
  std::vector<std::string> channel_names;  // of a fluorescence slide's channels; may be empty
  double microns_per_pixel = 0;            // 0 when not known
};

// The array, when it is a slide the reader takes, or why not (another sample
// type, another number of channels, no pixels).
Expected<SlideArray> checked_slide_array(SlideArray array);

// An 8-bit RGBA array (rows of `width` pixels without gaps) flattened on
// white as tmacut-map flattens an RGBA slide, through libvips, by the same
// steps: a new 8-bit RGB image. A failure (bad_input) when libvips cannot
// read it.
DecodedImage flattened_on_white(const uint8_t* rgba, uint32_t width, uint32_t height);

// Reads the slide in `array` as tmacut-map reads a scan: 8-bit RGB without a
// copy (the working image is reduced from the caller's rows); a fluorescence
// slide's channel `channel` (a number from 0 or a name; by default the first
// whose name is a DNA stain's, else channel 0), scaled to 8 bits as a scan's
// 16-bit samples are. Cells are cut from the array itself: a fluorescence
// slide's with every channel. A failure (bad_input) when decoding an array
// the reader does not take.
std::unique_ptr<SlideReader> array_reader(const SlideArray& array,
                                          const std::optional<std::string>& channel = {},
                                          CellFormat format = CellFormat::png);

}  // namespace tmacut
