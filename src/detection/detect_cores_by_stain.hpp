#pragma once
#include <array>
#include <cstdint>

#include "detection/detect_cores.hpp"
#include "detection/find_cores_by_stain.hpp"
#include "preparation/working_image.hpp"

namespace tmacut {

// The detection for real slides: the cores of find_cores_by_stain, handed on
// with their own figures (by_stain) for the lattice grid (robust_grid).
// Centres are rounded to pixels and listed top to bottom, then left to right;
// the core size limit (the cells' side) is 1.2 times the typical core's
// width, kept below 1.8 lattice steps so that no cell reaches the next
// core's centre (by the default parameters); the smallest core area is what
// a map shows as core-sized. The row walk's spacing ratio is not measured
// (0): the lattice goes by the spacing. Reports "cannot process" where no
// core is found; with `sketch`, the tissue patches are in it.
CoreDetection detect_cores_by_stain(const WorkingImage& working,
                                    const std::array<uint8_t, 3>& background,
                                    DetectionSketch* sketch = nullptr,
                                    const StainParameters& parameters = {});

}  // namespace tmacut
