#include "detection/regions.hpp"

#include <algorithm>
#include <cstddef>

#include "common/failure.hpp"

namespace tmacut {

void check_region_id(std::span<int32_t> cells, uint32_t start,
                     const std::array<int32_t, 4>& offsets, int32_t label) {
  std::vector<uint32_t> pending{start};
  cells[start] = label;
  while (!pending.empty()) {
    const uint32_t current = pending.back();
    pending.pop_back();
    for (const int32_t offset : offsets) {
      const int64_t neighbour = static_cast<int64_t>(current) + offset;
      if (neighbour < 0 || neighbour >= static_cast<int64_t>(cells.size())) {
        failure_stop(FailureKind::internal, "internal error: region labelling left the label map");
      }
      if (cells[neighbour] == kUnlabelledCell) {
        cells[neighbour] = label;  // labelled when queued, so it is queued once
        pending.push_back(static_cast<uint32_t>(neighbour));
      }
    }
  }
}

namespace {

// The labelled map with its border: H + 2 rows of W + 1 cells, where column 0
// separates each row from the next and serves as left and right border at once.
struct BorderedLabels {
  std::vector<int32_t> cells;
  size_t stride = 0;
  uint32_t region_count = 0;
  const int32_t* row(uint32_t y) const { return cells.data() + stride * (y + 1) + 1; }
};

BorderedLabels label_map(const WorkingImage& image, uint8_t threshold) {
  const uint32_t width = image.width;
  const uint32_t height = image.height;
  // H + 2 rows of W + 1 cells: column 0 separates each row from the next and
  // serves as left and right border at once.
  const size_t stride = static_cast<size_t>(width) + 1;
  std::vector<int32_t> cells(stride * (static_cast<size_t>(height) + 2), kBorderCell);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = image.luma.data() + static_cast<size_t>(y) * width;
    int32_t* out = cells.data() + stride * (y + 1) + 1;
    for (uint32_t x = 0; x < width; ++x)
      out[x] = row[x] <= threshold ? kUnlabelledCell : kBackgroundCell;
  }

  const int32_t w1 = static_cast<int32_t>(width) + 1;
  const std::array<int32_t, 4> offsets{-w1, 1, w1, -1};
  int32_t next_label = 2;
  const size_t end = static_cast<size_t>(width) * height + width + height + 2;
  for (size_t index = static_cast<size_t>(width) + 2; index < end; ++index) {
    if (cells[index] == kUnlabelledCell) {
      check_region_id(cells, static_cast<uint32_t>(index), offsets, next_label);
      ++next_label;
    }
  }

  return BorderedLabels{std::move(cells), stride, static_cast<uint32_t>(next_label - 2)};
}

}  // namespace

LabelImage label_regions(const WorkingImage& image, uint8_t threshold) {
  const BorderedLabels map = label_map(image, threshold);
  LabelImage result;
  result.width = image.width;
  result.height = image.height;
  result.region_count = map.region_count;
  result.labels.resize(static_cast<size_t>(image.width) * image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    const int32_t* in = map.row(y);
    std::copy(in, in + image.width, result.labels.data() + static_cast<size_t>(y) * image.width);
  }
  return result;
}

uint32_t Region::area() const {
  uint32_t area = 0;
  for (const PixelRun& run : runs) area += run.x_end - run.x_begin;
  return area;
}

std::vector<Region> collect_regions(const LabelImage& labels) {
  std::vector<Region> regions(labels.region_count);
  for (size_t k = 0; k < regions.size(); ++k) regions[k].label = static_cast<int32_t>(k) + 2;
  for (uint32_t y = 0; y < labels.height; ++y) {
    for (uint32_t x = 0; x < labels.width; ++x) {
      const int32_t label = labels.labels[static_cast<size_t>(y) * labels.width + x];
      if (label < 2) continue;
      std::vector<PixelRun>& runs = regions[label - 2].runs;
      if (!runs.empty() && runs.back().y == y && runs.back().x_end == x) {
        ++runs.back().x_end;
      } else {
        runs.push_back(PixelRun{y, x, x + 1});
      }
    }
  }
  return regions;
}

namespace {

// Disjoint sets of runs whose root is always the set's earliest run.
struct RunSets {
  std::vector<uint32_t> parent;

  uint32_t root(uint32_t run) {
    while (parent[run] != run) {
      parent[run] = parent[parent[run]];  // path halving
      run = parent[run];
    }
    return run;
  }
  void join(uint32_t a, uint32_t b) {
    a = root(a);
    b = root(b);
    if (a < b) {
      parent[b] = a;
    } else {
      parent[a] = b;
    }
  }
};

}  // namespace

std::vector<Region> find_regions(const WorkingImage& image, uint8_t threshold) {
  // The maximal runs of foreground, row by row, each joined to the runs of the
  // row above that share a column with it (4-connectivity).
  std::vector<PixelRun> runs;
  RunSets sets;
  size_t above_begin = 0, above_end = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.luma.data() + static_cast<size_t>(y) * image.width;
    const size_t row_begin = runs.size();
    size_t above = above_begin;
    uint32_t x = 0;
    while (true) {
      while (x < image.width && row[x] > threshold) ++x;
      if (x == image.width) break;
      const uint32_t x_begin = x;
      while (x < image.width && row[x] <= threshold) ++x;
      const auto index = static_cast<uint32_t>(runs.size());
      runs.push_back(PixelRun{y, x_begin, x});
      sets.parent.push_back(index);
      while (above < above_end && runs[above].x_end <= x_begin) ++above;
      // The last run touched may reach on under the next run as well.
      for (size_t k = above; k < above_end && runs[k].x_begin < x; ++k)
        sets.join(static_cast<uint32_t>(k), index);
    }
    above_begin = row_begin;
    above_end = runs.size();
  }

  // A set's root is its first run, so labels numbered as roots are met follow
  // the row-major order of the regions' first pixels.
  std::vector<uint32_t> region_of(runs.size());
  std::vector<uint32_t> run_counts;
  for (uint32_t k = 0; k < runs.size(); ++k) {
    const uint32_t root = sets.root(k);
    if (root == k) {
      region_of[k] = static_cast<uint32_t>(run_counts.size());
      run_counts.push_back(0);
    } else {
      region_of[k] = region_of[root];
    }
    ++run_counts[region_of[k]];
  }
  std::vector<Region> regions(run_counts.size());
  for (size_t r = 0; r < regions.size(); ++r) {
    regions[r].label = static_cast<int32_t>(r) + 2;
    regions[r].runs.reserve(run_counts[r]);
  }
  for (size_t k = 0; k < runs.size(); ++k) regions[region_of[k]].runs.push_back(runs[k]);
  return regions;
}

}  // namespace tmacut
