#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "detection/detect_cores.hpp"
#include "grid/lattice/lattice_grid.hpp"
#include "grid/outside_grid.hpp"
#include "grid/reference/fit_reference_grid.hpp"
#include "grid/slide_layout.hpp"

namespace tmacut {

// A reference's grid laid on the cores found on this slide: each place of
// the reference with bounds becomes a place named as the reference names it,
// on the core found there or where the fit puts it (estimated), squares of
// `side`. Cores found by their stain are walked as their own lattice (by
// `lattice`'s figures) first, so that blocks take the reference's names
// whole. None when the cores cannot be laid on the reference.
struct ReferenceLayout {
  SlideLayout layout;
  ReferenceFit fit;
  size_t off_slide = 0;              // places of the reference wholly off the slide, not laid
  size_t cores_on_empty_places = 0;  // cores named by places the reference holds empty
};
std::optional<ReferenceLayout> reference_layout(const GridFile& reference,
                                                const CoreDetection& found, double scale,
                                                uint32_t side,
                                                const LatticeParameters& lattice = {});

}  // namespace tmacut
