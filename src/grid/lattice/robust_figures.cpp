/*
 * Sets and prints the tuning figures of the stain, lattice and grid parameters by name, through
 * one constant table that pairs each name with a pointer to its member. Setting splits NAME=VALUE,
 * finds the name in the table, reads the value according to the member's type and writes it in
 * place. Printing walks the same table from top to bottom, so its order is the order of the lines.
 * Size checks at compile time tie the table to the structs.
 */
#include "grid/lattice/robust_figures.hpp"

#include <charconv>
#include <cstdint>
#include <iterator>
#include <span>
#include <type_traits>
#include <variant>

#include "common/number_text.hpp"
#include "common/path_text.hpp"

namespace tmacut {

namespace {

// Where a figure lives: a member of one of the three structs, of its kind.
using FigureMember = std::variant<float StainParameters::*, int32_t StainParameters::*,
                                  uint32_t StainParameters::*, float RobustGridParameters::*,
                                  double LatticeParameters::*, size_t LatticeParameters::*>;

// One row of the table. The name views a string literal made by the macros below, so it stays
// valid for the whole run.
struct NamedFigure {
  std::string_view name;
  FigureMember member;
};

// The name is turned into text and into the member pointer from the same token, so the text can't
// drift from the member it sets.
#define TMACUT_STAIN_FIGURE(name) \
  NamedFigure {                   \
#name, &StainParameters::name \
  }
#define TMACUT_LATTICE_FIGURE(name) \
  NamedFigure {                     \
#name, &LatticeParameters::name \
  }
#define TMACUT_GRID_FIGURE(name)       \
  NamedFigure {                        \
#name, &RobustGridParameters::name \
  }

// Names must differ across all three structs, not just within one: the search takes the first
// match, so a second figure of the same name could never be set.
constexpr NamedFigure kFigures[] = {
    TMACUT_STAIN_FIGURE(noise_spreads),
    TMACUT_STAIN_FIGURE(least_stain),
    TMACUT_STAIN_FIGURE(pale_noise_spreads),
    TMACUT_STAIN_FIGURE(pale_least_stain),
    TMACUT_STAIN_FIGURE(closing_radius),
    TMACUT_STAIN_FIGURE(least_patch_radius),
    TMACUT_STAIN_FIGURE(least_share_of_large),
    TMACUT_STAIN_FIGURE(least_core_radius),
    TMACUT_STAIN_FIGURE(largest_hole_share),
    TMACUT_STAIN_FIGURE(least_seed_depth),
    TMACUT_STAIN_FIGURE(seed_separation),
    TMACUT_STAIN_FIGURE(longest_edge_contact),
    TMACUT_STAIN_FIGURE(seed_reach),
    TMACUT_STAIN_FIGURE(least_disc_share),
    TMACUT_STAIN_FIGURE(least_pale_disc_share),
    TMACUT_STAIN_FIGURE(deepest_seed),
    TMACUT_STAIN_FIGURE(longest_side_ratio),
    TMACUT_STAIN_FIGURE(fill_circle),
    TMACUT_STAIN_FIGURE(least_fill),
    TMACUT_STAIN_FIGURE(spacing_search),
    TMACUT_STAIN_FIGURE(neighbour_least),
    TMACUT_STAIN_FIGURE(neighbour_most),
    TMACUT_STAIN_FIGURE(pair_least),
    TMACUT_STAIN_FIGURE(pair_most),
    TMACUT_STAIN_FIGURE(pale_clearance),
    TMACUT_STAIN_FIGURE(pale_on_place),
    TMACUT_STAIN_FIGURE(inner_circle),
    TMACUT_STAIN_FIGURE(ring_inner),
    TMACUT_STAIN_FIGURE(ring_outer),
    TMACUT_STAIN_FIGURE(cell_radii),
    TMACUT_STAIN_FIGURE(most_cell_steps),
    TMACUT_STAIN_FIGURE(least_core_area_share),
    TMACUT_LATTICE_FIGURE(step_cone_degrees),
    TMACUT_LATTICE_FIGURE(block_link),
    TMACUT_LATTICE_FIGURE(gap_fit),
    TMACUT_LATTICE_FIGURE(place_fit),
    TMACUT_LATTICE_FIGURE(edge_fit),
    TMACUT_LATTICE_FIGURE(claim_reach),
    TMACUT_LATTICE_FIGURE(claim_clearance),
    TMACUT_LATTICE_FIGURE(reach),
    TMACUT_LATTICE_FIGURE(least_block_cores),
    TMACUT_LATTICE_FIGURE(gap_width_fit),
    TMACUT_LATTICE_FIGURE(run_on_fit),
    TMACUT_LATTICE_FIGURE(most_lost_lines),
    TMACUT_LATTICE_FIGURE(unlike_step),
    TMACUT_LATTICE_FIGURE(unlike_core_area),
    TMACUT_LATTICE_FIGURE(band_reach),
    TMACUT_LATTICE_FIGURE(band_length),
    TMACUT_LATTICE_FIGURE(band_strip_reach),
    TMACUT_LATTICE_FIGURE(band_crowding),
    TMACUT_LATTICE_FIGURE(least_line_cores),
    TMACUT_LATTICE_FIGURE(line_step),
    TMACUT_LATTICE_FIGURE(line_shift),
    TMACUT_GRID_FIGURE(crowded_share),
    TMACUT_GRID_FIGURE(recentre_reach),
    TMACUT_GRID_FIGURE(recentre_half_box),
};

#undef TMACUT_STAIN_FIGURE
#undef TMACUT_LATTICE_FIGURE
#undef TMACUT_GRID_FIGURE

// Figures in the table of the kinds numbered from `first` to `last`.
constexpr size_t figures_of_kinds(size_t first, size_t last) {
  // The kinds are positions in the FigureMember variant: 0 to 2 are the stain's, 3 the grid's own
  // floats, 4 and 5 the lattice's. Reordering the variant means changing the ranges in the checks
  // below.
  size_t count = 0;
  for (const NamedFigure& figure : kFigures)
    count += figure.member.index() >= first && figure.member.index() <= last;
  return count;
}

// A figure added to a struct and not to the table stops the build here.
static_assert(sizeof(StainParameters) == 4 * figures_of_kinds(0, 2));
static_assert(sizeof(LatticeParameters) == 8 * figures_of_kinds(4, 5));
// The grid struct holds the lattice struct and its own floats, rounded up to a multiple of 8 for
// alignment: 168 bytes of lattice and 3 floats of 4 make 180, so 184.
static_assert(sizeof(RobustGridParameters) ==
              (sizeof(LatticeParameters) + 4 * figures_of_kinds(3, 3) + 7) / 8 * 8);

// The figure `member` points to.
template <typename Figure, typename Struct>
Figure& figure_at(RobustParameters& parameters, Figure Struct::*member) {
  // The struct type in the member pointer picks the branch at compile time; the lattice figures
  // sit one level deeper, inside the grid's.
  if constexpr (std::is_same_v<Struct, StainParameters>) {
    return parameters.stain.*member;
  } else if constexpr (std::is_same_v<Struct, LatticeParameters>) {
    return parameters.grid.lattice.*member;
  } else {
    return parameters.grid.*member;
  }
}

// The figure itself, wherever it lives.
template <typename Visit>
auto with_figure(RobustParameters& parameters, const FigureMember& member, Visit&& visit) {
  // The visitor is instantiated for every kind in the variant and must return the same type for
  // each, or std::visit does not compile.
  return std::visit([&](auto pointer) { return visit(figure_at(parameters, pointer)); }, member);
}

// A fractional figure as short as reads back the same.
template <typename Real>
std::string figure_text(Real value) {
  // The shortest form of a double takes at most 24 characters, so 32 always suffice. Real stays
  // float for float figures: widened to double first, 0.1f would print as a long tail of digits.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so the end comes from the pointer it returns.
  return std::string(text, written.ptr);
}

}  // namespace

// Changes one figure, or none: each check returns its error before the target is written.
Expected<void> set_robust_figure(RobustParameters& parameters, std::string_view assignment) {
  // Only the first equals sign splits, and nothing is trimmed: "gap_fit =0.2" looks for a name
  // ending in a space and finds none.
  const size_t equals = assignment.find('=');
  if (equals == std::string_view::npos)
    return unexpected("a figure is set as NAME=VALUE, not " + quoted_notation(assignment));
  const std::string_view name = assignment.substr(0, equals);
  const std::string_view value = assignment.substr(equals + 1);
  for (const NamedFigure& figure : std::span(kFigures)) {
    if (figure.name != name) continue;
    return with_figure(parameters, figure.member, [&](auto& target) -> Expected<void> {
      using Figure = std::remove_reference_t<decltype(target)>;
      if constexpr (std::is_floating_point_v<Figure>) {
        const std::optional<double> read = decimal_number(value);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!read || !(*read >= 0 && *read <= 1e6))
          return unexpected(std::string(name) + " is a number from 0 to 1000000");
        target = static_cast<Figure>(*read);
      } else {
        // INT32_MAX is the most that int32_t, the narrowest whole-number kind, can hold, so one
        // limit serves all three kinds.
        const std::optional<uint64_t> read = whole_number(value, INT32_MAX);
        if (!read) return unexpected(std::string(name) + " is a whole number from 0");
        target = static_cast<Figure>(*read);
      }
      return {};
    });
  }
  return unexpected("no figure is named " + quoted_notation(name));
}

std::string robust_figures_text(const RobustParameters& parameters) {
  // with_figure needs parameters it may write to, so a const argument is read through a copy.
  RobustParameters copy = parameters;
  std::string text;
  for (const NamedFigure& figure : std::span(kFigures)) {
    text += figure.name;
    text += '=';
    text += with_figure(copy, figure.member, [](auto& value) {
      if constexpr (std::is_floating_point_v<std::remove_reference_t<decltype(value)>>) {
        return figure_text(value);
      } else {
        // The cast brings the three whole-number kinds to one type before printing.
        return std::to_string(static_cast<int64_t>(value));
      }
    });
    // One figure a line, such as gap_fit=0.12, with a line end after the last as well.
    text += '\n';
  }
  return text;
}

}  // namespace tmacut
