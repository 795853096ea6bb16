// Detection, grid assignment and estimation on small working images made from
// the input, by both detections (the exact one and the robust one with its
// lattice grid): every outcome is either a grid whose cells all lie inside
// the image or a reported failure. An image of no rows is an input too: the
// robust detection once read past one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/failure.hpp"
#include "detection/detect_cores.hpp"
#include "detection/detect_cores_by_stain.hpp"
#include "grid/lattice/lattice_grid.hpp"
#include "grid/walk/lay_out_grid.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tmacut;
  if (size < 2) return 0;
  // First byte: width 1 .. 48; the rest: pixels, two levels per byte so that
  // shapes form, cut to whole rows.
  WorkingImage image;
  image.width = 1 + data[0] % 48;
  for (size_t i = 1; i < size; ++i) {
    image.luma.push_back(data[i] & 0x80 ? 240 : static_cast<uint8_t>(40 + (data[i] & 0x3F)));
  }
  image.height = static_cast<uint32_t>(image.luma.size() / image.width);
  image.luma.resize(static_cast<size_t>(image.width) * image.height);
  // The robust detection reads colour: the same shapes, stained pink.
  for (const uint8_t luma : image.luma) {
    image.rgb.push_back(luma);
    image.rgb.push_back(static_cast<uint8_t>(luma / 2));
    image.rgb.push_back(luma);
  }
  try {
    const CoreDetection found = detect_cores_by_stain(image, {240, 240, 240});
    if (found.cores.centres.size() <= 40) {
      const GridLayout grid = lattice_grid(found);
      for (const auto& row : grid.cells) {
        for (const Cell& cell : row) {
          if (cell && (cell->x >= image.width || cell->y >= image.height)) std::abort();
        }
      }
    }
  } catch (const FailureStop&) {
  }
  try {
    const CoreDetection found = detect_cores(image);
    if (found.cores.centres.size() > 40) return 0;  // keep the sweep short
    const GridLayout grid = lay_out_grid(found);
    for (const auto& row : grid.cells) {
      for (const Cell& cell : row) {
        if (cell && (cell->x >= image.width || cell->y >= image.height)) std::abort();
      }
    }
  } catch (const FailureStop&) {
    // Reported failures are valid outcomes; this harness stands in for main.
  }
  return 0;
}
