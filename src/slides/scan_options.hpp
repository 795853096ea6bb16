#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "slides/slide_reader.hpp"

namespace tmacut {

// How whole-slide scans are read: what tmacut-map's scan options and the
// Python module's arguments ask of the scan reader.
struct ScanOptions {
  std::optional<uint32_t> level;       // the pyramid level detection reads
  uint32_t max_side = 20000;           // without `level`: the first level this small
  std::optional<uint32_t> cut_level;   // cut the cells from this level instead
  std::optional<std::string> channel;  // a multiplexed scan's channel to detect on: number or name
  CellFormat cell_format = CellFormat::png;
};

}  // namespace tmacut
