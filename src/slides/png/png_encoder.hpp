#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/expected.hpp"

struct libdeflate_compressor;

namespace tmacut {

// The deflate level of cell images. On generated slides (noisy, the hardest
// case) level 2 gives files within 2 % of libspng's zlib level 6 at about ten
// times its speed. Level 1 takes about 40 % less time but its files are 6 %
// larger; cells are kept for years, so the smaller files win (`make bench`,
// BM_EncodeCell*).
inline constexpr int kCellCompressionLevel = 2;

// The deflate level of the maps' pictures of the slide: made once a slide
// and shown on screen, they are made fast rather than small.
inline constexpr int kPictureCompressionLevel = 1;

// Encodes 8-bit RGB images as PNG on one thread (cells, and the maps'
// pictures), keeping its compressor and buffers from one image to the next:
// a fresh compressor or buffer costs more than encoding a small cell.
class PngEncoder {
 public:
  explicit PngEncoder(int level = kCellCompressionLevel);

  // Encodes 8-bit RGB pixels (row-major, no gaps) as a PNG into `png`: every
  // row Up-filtered, the rows compressed by libdeflate into one zlib stream,
  // split into IDAT chunks, each chunk closed by libdeflate's CRC-32; or says
  // why the image could not be encoded.
  Expected<void> encode(const uint8_t* pixels, uint32_t width, uint32_t height,
                        std::vector<uint8_t>& png);

  // Every later image carries a pHYs chunk with this many pixels per metre
  // across and down (as the slide's own); 0 leaves the chunk out.
  void set_pixels_per_metre(uint32_t across, uint32_t down) {
    per_metre_across_ = across;
    per_metre_down_ = down;
  }

 private:
  struct FreeCompressor {
    void operator()(libdeflate_compressor* compressor) const;
  };
  std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor_;
  std::vector<uint8_t> filtered_, stream_;
  uint32_t per_metre_across_ = 0, per_metre_down_ = 0;
};

}  // namespace tmacut
