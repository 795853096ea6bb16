#include "detection/regions.hpp"

#include <cstddef>

namespace tmacut {

uint32_t Region::area() const {
  uint32_t area = 0;
  for (const PixelRun& run : runs) area += run.x_end - run.x_begin;
  return area;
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
