// sweep_names: paints random slides within the ranges of make_slide, maps
// each with the robust detection and counts how each ended: named
// consistently (every core found of the array off its painted place by the
// block's one shift at most), "check", not cut, and the one that matters:
// cut with a name wrong. Each slide cut with a wrong name is printed as the
// make_slide command that paints it again.
// With --checked, each slide named right but "check" is printed too, with
// its reasons (or how many painted cores lie in no cell), to find the next
// needless look.
//   sweep_names [--slides N] [--seed S] [--folder DIR] [--checked]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "map/slide_map.hpp"
#include "map/slide_verdict.hpp"
#include "slide_painter.hpp"
#include "write_png.hpp"

namespace {

namespace fs = std::filesystem;
using tmacut::tools::PlaceTruth;
using tmacut::tools::SlidePlan;

// A random plan within the ranges the tests use, and the make_slide
// arguments that give it.
std::pair<SlidePlan, std::string> random_plan(std::mt19937_64& random) {
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const auto whole = [&](uint32_t low, uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(low, high)(random);
  };
  const auto chance = [&](double p) { return uniform(0, 1) < p; };
  SlidePlan plan;
  plan.width = whole(1600, 3600);
  plan.height = static_cast<uint32_t>(plan.width * uniform(0.6, 0.9));
  plan.rows = whole(3, 12);
  plan.cols = whole(3, 14);
  plan.missing = whole(0, plan.rows * plan.cols / 8);
  plan.seed = random() % 100000;
  plan.rotation_degrees = uniform(0, 3);
  plan.jitter = uniform(0.01, 0.05);
  if (chance(0.3)) plan.shear = uniform(0, 0.08);
  if (chance(0.3)) plan.bend = uniform(0, 0.4);
  if (chance(0.3)) plan.blocks = whole(2, 3), plan.block_shift = uniform(0, 0.6);
  if (chance(0.3)) plan.pen_strokes = whole(1, 3);
  plan.slide_edge = chance(0.25);
  if (chance(0.15) && plan.cols >= 5) plan.empty_columns = {whole(2, plan.cols - 1)};
  if (chance(0.3)) plan.pale = uniform(0, 0.3);
  if (chance(0.2)) plan.fragmented = uniform(0, 0.2);
  plan.printed_mark = chance(0.15);
  if (chance(0.15)) plan.label_letters = whole(2, 8);
  plan.edge_patches = chance(0.15);
  if (chance(0.15)) plan.uneven_light = uniform(0, 0.35);
  char text[1024];
  std::snprintf(text, sizeof text,
                "make_slide --width %u --height %u --rows %u --cols %u --missing %u --seed %llu "
                "--rotation %.17g --jitter %.17g --shear %.17g --bend %.17g --blocks %u "
                "--block-shift %.17g --pen %u%s --pale %.17g --fragmented %.17g --label %u "
                "--uneven-light %.17g%s%s",
                plan.width, plan.height, plan.rows, plan.cols, plan.missing,
                static_cast<unsigned long long>(plan.seed), plan.rotation_degrees, plan.jitter,
                plan.shear, plan.bend, plan.blocks, plan.block_shift, plan.pen_strokes,
                plan.slide_edge ? " --slide-edge" : "", plan.pale, plan.fragmented,
                plan.label_letters, plan.uneven_light, plan.printed_mark ? " --printed-mark" : "",
                plan.edge_patches ? " --edge-patches" : "");
  std::string command = text;
  for (const uint32_t column : plan.empty_columns)
    command += " --empty-column " + std::to_string(column + 1);  // counted from 1 there
  return {plan, command};
}

enum class Outcome { consistent, check, not_cut, wrong_cut };

// How a slide ended: how many painted cores got a wrong name (off their
// painted place by another shift than most of their block's cores), how
// many lie in no cell at all (a look at such a slide is no needless one),
// and whether a block's names are all off its painted ones by one shift
// (named as no person reading the array would, though alike in the block).
struct Judged {
  Outcome outcome = Outcome::not_cut;
  size_t wrong = 0, uncut = 0;
  bool shifted = false;
};

Judged judge(const tmacut::SlideMap& map, const SlidePlan& plan,
             const tmacut::tools::PaintedSlide& painted, double pitch) {
  if (!map.processed()) return {};
  // The painter's blocks: columns in `blocks` runs, a pitch apart.
  const uint32_t blocks = std::clamp<uint32_t>(plan.blocks, 1, plan.cols);
  // Each painted core's cell: the detected cell nearest it within a third of
  // a pitch; the shift from its painted place to its name, per block.
  std::map<std::pair<uint32_t, std::pair<long, long>>, size_t> shifts;
  std::vector<std::pair<uint32_t, std::pair<long, long>>> of_core;
  size_t uncut = 0;
  for (const PlaceTruth& place : painted.places) {
    if (place.state != PlaceTruth::State::painted) continue;
    const tmacut::CellRecord* nearest = nullptr;
    double best = pitch / 3;
    bool in_a_cell = false;
    for (const tmacut::CellRecord& cell : map.layout.cells) {
      const double d = std::hypot(cell.centre.x - place.x, cell.centre.y - place.y);
      in_a_cell = in_a_cell || d < best;
      if (!cell.estimated && d < best) best = d, nearest = &cell;
    }
    uncut += !in_a_cell;
    if (!nearest) continue;
    const std::pair<uint32_t, std::pair<long, long>> shift{
        place.column * blocks / plan.cols,
        {static_cast<long>(nearest->row) - place.row,
         static_cast<long>(nearest->column) - place.column}};
    ++shifts[shift];
    of_core.push_back(shift);
  }
  std::map<uint32_t, std::pair<size_t, std::pair<long, long>>> most;
  for (const auto& [shift, count] : shifts) {
    auto& [best, by] = most[shift.first];
    if (count > best) best = count, by = shift.second;
  }
  size_t right = 0;
  bool shifted = false;
  for (const auto& [block, best] : most) {
    right += best.first;
    shifted = shifted || best.second != std::pair<long, long>{0, 0};
  }
  const size_t wrong = of_core.size() - right;
  if (!tmacut::check_reasons(map).empty()) return {Outcome::check, wrong, uncut, shifted};
  return {wrong > 0 ? Outcome::wrong_cut : Outcome::consistent, wrong, uncut, shifted};
}

}  // namespace

int main(int argc, char** argv) {
  size_t slides = 200;
  uint64_t seed = 1;
  fs::path folder = fs::temp_directory_path() / "tmacut_sweep";
  bool print_checked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--checked") {
      print_checked = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr,
                   "usage: sweep_names [--slides N] [--seed S] [--folder DIR] [--checked]\n");
      return 2;
    }
    if (arg == "--slides")
      slides = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--seed")
      seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--folder")
      folder = argv[++i];
    else {
      std::fprintf(stderr, "sweep_names: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  fs::create_directories(folder);
  std::mt19937_64 random(seed);
  size_t counts[4] = {0, 0, 0, 0};
  size_t wrong_in_check = 0, uncut_in_check = 0, shifted_cut = 0;
  // Why slides named right were checked, by reason.
  std::map<std::string, size_t> needless;
  for (size_t k = 0; k < slides; ++k) {
    const auto [plan, command] = random_plan(random);
    const tmacut::tools::PaintedSlide painted = tmacut::tools::paint_slide(plan);
    const fs::path path = folder / "sweep.png";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 1;
    const std::string error = tmacut::write_rgb_png(file, painted.image.data(), painted.image.width,
                                                    painted.image.height, 1);
    std::fclose(file);
    if (!error.empty()) return 1;
    tmacut::SlideMapOptions options;
    options.detection = tmacut::DetectionMode::robust;
    const tmacut::SlideMap map = tmacut::map_slide(path.string(), "sweep", options);
    const double pitch =
        std::min(plan.width, plan.height) * (1 - 2 * plan.margin) / std::max(plan.rows, plan.cols);
    const auto [outcome, wrong, uncut, shifted] = judge(map, plan, painted, pitch);
    if (outcome == Outcome::consistent && shifted) {
      ++shifted_cut;
      std::printf("cut with a block's names shifted: %s\n", command.c_str());
    }
    ++counts[static_cast<int>(outcome)];
    if (outcome == Outcome::check && wrong > 0) ++wrong_in_check;
    if (outcome == Outcome::check && wrong == 0 && uncut > 0) {
      ++uncut_in_check;
      if (print_checked)
        std::printf("check, %zu painted cores in no cell: %s\n", uncut, command.c_str());
    }
    if (outcome == Outcome::check && wrong == 0 && uncut == 0) {
      std::string codes;
      for (const tmacut::CheckReason reason : tmacut::check_reasons(map)) {
        ++needless[std::string(tmacut::check_reason_code(reason))];
        codes += ' ';
        codes += tmacut::check_reason_code(reason);
      }
      if (print_checked) std::printf("named right, check:%s: %s\n", codes.c_str(), command.c_str());
    }
    if (outcome == Outcome::wrong_cut)
      std::printf("cut with %zu names wrong: %s\n", wrong, command.c_str());
  }
  fs::remove(folder / "sweep.png");
  std::printf(
      "%zu slides: %zu named consistently, %zu check (%zu of them with a name wrong, %zu more with "
      "painted cores in no cell), %zu not cut, %zu cut with a name wrong; of those named "
      "consistently, %zu cut with a block's names shifted\n",
      slides, counts[0], counts[1], wrong_in_check, uncut_in_check, counts[2], counts[3],
      shifted_cut);
  if (!needless.empty()) {
    std::printf("reasons of the slides named right, every core in a cell, and checked:");
    for (const auto& [code, count] : needless) std::printf(" %s %zu", code.c_str(), count);
    std::printf("\n");
  }
  return counts[3] == 0 ? 0 : 1;
}
