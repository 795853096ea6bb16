#include "grid/reference/fit_reference_grid.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <numbers>
#include <unordered_map>

#include "common/median.hpp"
#include "common/point_index.hpp"
#include "grid/lattice_step.hpp"

namespace tmacut {

namespace {

using Complex = std::complex<double>;

constexpr double kMostTurnDegrees = 30.0;
constexpr double kScaleBand = 1.25;  // the scale within this factor of the steps' ratio
constexpr double kMatchReach = 0.3;  // of a lattice step: a core this close lies on a place
constexpr size_t kAnchors = 12;      // reference places the hypotheses start from
constexpr size_t kNeighbours = 6;    // of each core, paired with an anchor's neighbour
constexpr size_t kSampleCores = 60;  // cores a hypothesis is first scored on
constexpr size_t kKeptHypotheses = 12;
constexpr int kRefinements = 3;
constexpr double kGrowReach = 0.4;         // of a lattice step: a hypothesis's own cores this close
constexpr double kMostSpanSteps = 100000;  // no array spans more steps than this
constexpr size_t kLocalPairs = 8;          // matched places a place's own similarity is fitted to
constexpr int kLocalRounds = 3;
// Another fit scoring within this share of the best (or one core) is as good.
constexpr double kAmbiguousShare = 0.05;

// slide = a * (mirrored ? conj(reference) : reference) + b, in complex numbers.
struct Similarity {
  Complex a{1, 0}, b{0, 0};
  bool mirrored = false;
  Complex forward(Complex q) const { return a * (mirrored ? std::conj(q) : q) + b; }
  Complex backward(Complex p) const {
    const Complex q = (p - b) / a;
    return mirrored ? std::conj(q) : q;
  }
};

// A complex number as the point it is.
Position position(Complex c) {
  return {c.real(), c.imag()};
}

// Places holding a core count for a fit, cores on places the reference
// holds empty against it, and cores on no place half against it.
double score(const Similarity& fit, const std::vector<Position>& cores, size_t step,
             const PointIndex& index, const std::vector<ReferencePlace>& places, double reach) {
  const double reach_in_reference = reach / std::abs(fit.a);
  double total = 0;
  for (size_t k = 0; k < cores.size(); k += step) {
    const std::optional<size_t> place =
        index.nearest(position(fit.backward({cores[k].x, cores[k].y})), reach_in_reference);
    total += !place ? -0.5 : places[*place].present ? 1.0 : -1.0;
  }
  return total;
}

// Each place's nearest core within reach, one core to a place.
std::vector<std::optional<size_t>> assign(const Similarity& fit, const std::vector<Position>& cores,
                                          const PointIndex& index,
                                          const std::vector<ReferencePlace>& places, double reach,
                                          std::vector<size_t>* unplaced) {
  std::vector<std::optional<size_t>> core_of_place(places.size());
  std::vector<double> distance_of_place(places.size(), 0);
  const double reach_in_reference = reach / std::abs(fit.a);
  for (size_t k = 0; k < cores.size(); ++k) {
    const Complex core{cores[k].x, cores[k].y};
    const std::optional<size_t> place =
        index.nearest(position(fit.backward(core)), reach_in_reference);
    if (!place) {
      if (unplaced != nullptr) unplaced->push_back(k);
      continue;
    }
    const double distance = std::abs(fit.forward({places[*place].x, places[*place].y}) - core);
    if (!core_of_place[*place] || distance < distance_of_place[*place]) {
      core_of_place[*place] = k;
      distance_of_place[*place] = distance;
    }
  }
  return core_of_place;
}

// Whether a fit lays the reference turned round: its rows run the other way.
bool turned_round(const Similarity& fit) {
  return std::fabs(std::arg(fit.a)) > std::numbers::pi / 2;
}

// Whether two fits lay the reference the same way up.
bool same_side(const Similarity& x, const Similarity& y) {
  return x.mirrored == y.mirrored && turned_round(x) == turned_round(y);
}

// The least-squares similarity (mirrored as given) of the pairs.
Similarity least_squares(const std::vector<std::pair<Complex, Complex>>& pairs, bool mirrored) {
  Complex mean_q{0, 0}, mean_p{0, 0};
  for (const auto& [q, p] : pairs) mean_q += mirrored ? std::conj(q) : q, mean_p += p;
  mean_q /= static_cast<double>(pairs.size());
  mean_p /= static_cast<double>(pairs.size());
  Complex cross{0, 0};
  double spread = 0;
  for (const auto& [q, p] : pairs) {
    const Complex dq = (mirrored ? std::conj(q) : q) - mean_q;
    cross += (p - mean_p) * std::conj(dq);
    spread += std::norm(dq);
  }
  Similarity fit;
  fit.mirrored = mirrored;
  fit.a = spread > 0 ? cross / spread : Complex{1, 0};
  fit.b = mean_p - fit.a * mean_q;
  return fit;
}

// The `count` pairs whose reference place lies nearest to q (fewer when
// there are fewer): a sort of every pair by distance, bounded by `count`.
std::vector<size_t> nearest_pairs(const std::vector<std::pair<Complex, Complex>>& pairs, Complex q,
                                  size_t count, std::vector<std::pair<double, size_t>>& scratch) {
  scratch.clear();
  for (size_t i = 0; i < pairs.size(); ++i) scratch.push_back({std::norm(pairs[i].first - q), i});
  const size_t keep = std::min(count, scratch.size());
  std::partial_sort(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(keep),
                    scratch.end());
  std::vector<size_t> nearest;
  for (size_t i = 0; i < keep; ++i) nearest.push_back(scratch[i].second);
  return nearest;
}

// Each place laid on the slide by the similarity of the matched places
// nearest it in the reference: a block turned, shifted or bent against the
// rest of the section follows its own cores. Where fewer than four places
// are matched, the fit over the whole grid lays them.
std::vector<Complex> laid_locally(const Similarity& global,
                                  const std::vector<ReferencePlace>& places,
                                  const std::vector<Position>& cores,
                                  const std::vector<std::optional<size_t>>& core_of_place) {
  std::vector<std::pair<Complex, Complex>> pairs;
  for (size_t k = 0; k < places.size(); ++k)
    if (core_of_place[k] && places[k].present)
      pairs.push_back(
          {{places[k].x, places[k].y}, {cores[*core_of_place[k]].x, cores[*core_of_place[k]].y}});
  std::vector<Complex> laid(places.size());
  std::vector<std::pair<double, size_t>> scratch;
  std::vector<std::pair<Complex, Complex>> local;
  for (size_t k = 0; k < places.size(); ++k) {
    const Complex q{places[k].x, places[k].y};
    laid[k] = global.forward(q);
    if (pairs.size() < 4) continue;
    local.clear();
    for (const size_t i : nearest_pairs(pairs, q, kLocalPairs, scratch)) local.push_back(pairs[i]);
    laid[k] = least_squares(local, global.mirrored).forward(q);
  }
  return laid;
}

// Each place's nearest core within reach of where it is laid, one core to a
// place; the cores on no place in `unplaced`.
std::vector<std::optional<size_t>> assign_laid(const std::vector<Complex>& laid,
                                               const std::vector<Position>& cores, double step,
                                               double reach, std::vector<size_t>* unplaced) {
  std::vector<Position> laid_points;
  for (const Complex& p : laid) laid_points.push_back({p.real(), p.imag()});
  const PointIndex index(laid_points, step);
  std::vector<std::optional<size_t>> core_of_place(laid.size());
  std::vector<double> distance_of_place(laid.size(), 0);
  for (size_t k = 0; k < cores.size(); ++k) {
    const Complex core{cores[k].x, cores[k].y};
    const std::optional<size_t> place = index.nearest(position(core), reach);
    if (!place) {
      if (unplaced != nullptr) unplaced->push_back(k);
      continue;
    }
    const double distance = std::abs(laid[*place] - core);
    if (!core_of_place[*place] || distance < distance_of_place[*place]) {
      core_of_place[*place] = k;
      distance_of_place[*place] = distance;
    }
  }
  return core_of_place;
}

// The places of the slide's lattice blocks named by the reference: per
// block, the shift from the block's rows and columns to the reference's that
// most of its matched cores agree on (rows counted backwards on a mirrored
// section, columns backwards on one turned round, both on one turned round
// and mirrored), when at least three agree and they are most of the block's
// matched cores; then every core of the block lies on the reference's place
// of that name, where the reference has one. Blocks without such a shift
// keep the matches they have.
std::vector<std::optional<size_t>> named_by_blocks(
    const std::vector<ReferencePlace>& places,
    const std::vector<std::optional<LatticeName>>& lattice, bool mirrored, bool round,
    const std::vector<std::optional<size_t>>& matched) {
  // Rows run backwards on a section mirrored top to bottom or turned round
  // (not both: that is a mirror left to right), columns on one turned round.
  const long row_sign = mirrored != round ? -1 : 1, column_sign = round ? -1 : 1;
  std::map<std::pair<long, long>, size_t> place_named;
  for (size_t k = 0; k < places.size(); ++k) place_named[{places[k].row, places[k].column}] = k;
  // Per block: the votes for each shift, and how many cores were matched.
  std::map<size_t, std::map<std::pair<long, long>, size_t>> votes;
  std::map<size_t, size_t> matched_in_block;
  const auto shift_of = [&](const ReferencePlace& place, const LatticeName& name) {
    return std::pair<long, long>{static_cast<long>(place.row) - row_sign * name.row,
                                 static_cast<long>(place.column) - column_sign * name.column};
  };
  for (size_t k = 0; k < places.size(); ++k) {
    if (!matched[k] || !lattice[*matched[k]]) continue;
    const LatticeName& name = *lattice[*matched[k]];
    ++votes[name.block][shift_of(places[k], name)];
    ++matched_in_block[name.block];
  }
  std::map<size_t, std::pair<long, long>> shift;
  for (const auto& [block, counts] : votes) {
    std::pair<long, long> best{};
    size_t most = 0;
    for (const auto& [candidate, count] : counts)
      if (count > most) best = candidate, most = count;
    if (most >= 3 && 2 * most > matched_in_block[block]) shift[block] = best;
  }
  std::vector<std::optional<size_t>> core_of_place = matched;
  // Cores of a named block leave the places the fit gave them, then take
  // the places their block's shift names.
  for (std::optional<size_t>& core : core_of_place)
    if (core && lattice[*core] && shift.count(lattice[*core]->block)) core.reset();
  for (size_t i = 0; i < lattice.size(); ++i) {
    if (!lattice[i]) continue;
    const auto found = shift.find(lattice[i]->block);
    if (found == shift.end()) continue;
    const auto [rows, columns] = found->second;
    const long row = rows + row_sign * lattice[i]->row;
    const long column = columns + column_sign * lattice[i]->column;
    const auto place = place_named.find({row, column});
    if (place == place_named.end() || core_of_place[place->second]) continue;
    core_of_place[place->second] = i;
  }
  return core_of_place;
}

}  // namespace

Position ReferenceFit::place_on_slide(double x, double y) const {
  const double turn = turn_degrees * std::numbers::pi / 180.0;
  const Complex a = std::polar(scale, turn);
  const Complex q{x, mirrored ? -y : y};
  const Complex p = a * q + Complex{shift_x, shift_y};
  return {p.real(), p.imag()};
}

namespace {

// Each place by its row and column.
using PlaceAt = std::unordered_map<int64_t, size_t>;

int64_t place_key(int64_t row, int64_t column) {
  return row << 32 | column;
}

// What every step of a fit reads: the reference's places and the slide's
// cores, each indexed by where it lies, and the steps between them.
struct FitSetting {
  const std::vector<ReferencePlace>& places;
  const std::vector<Position>& cores;
  PlaceAt at;
  const PointIndex& index;       // the places (reference coordinates)
  const PointIndex& core_index;  // the cores
  double slide_step, expected_scale, reach;
};

// A place holding a core whose right-hand neighbour holds one too, and the
// places holding cores ever farther along its row and column: a hypothesis
// from two neighbours is only roughly turned, and is made exact by the cores
// it finds on them.
struct Anchor {
  size_t place, neighbour;
  std::vector<size_t> reach;
};

// Up to kAnchors of them, spread over the grid.
std::vector<Anchor> spread_anchors(const FitSetting& setting) {
  const std::vector<ReferencePlace>& places = setting.places;
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t k = 0; k < places.size(); ++k) {
    const auto right = setting.at.find(place_key(places[k].row, places[k].column + 1));
    if (places[k].present && right != setting.at.end() && places[right->second].present)
      pairs.push_back({k, right->second});
  }
  std::vector<Anchor> anchors;
  for (size_t k = 0; k < kAnchors && k < pairs.size(); ++k) {
    const auto [place, neighbour] = pairs[k * pairs.size() / std::min(kAnchors, pairs.size())];
    Anchor anchor{place, neighbour, {}};
    for (const int64_t step : {2, -2, 4, -4, 8, -8, 16, -16}) {
      for (const bool along_row : {true, false}) {
        const int64_t row = places[place].row + (along_row ? 0 : step);
        const int64_t column = places[place].column + (along_row ? step : 0);
        if (row < 0 || column < 0) continue;
        const auto found = setting.at.find(place_key(row, column));
        if (found != setting.at.end() && places[found->second].present)
          anchor.reach.push_back(found->second);
      }
    }
    anchors.push_back(std::move(anchor));
  }
  return anchors;
}

// Each core's kNeighbours nearest.
std::vector<std::vector<size_t>> nearest_neighbours(const std::vector<Position>& cores) {
  std::vector<std::vector<size_t>> neighbours(cores.size());
  for (size_t i = 0; i < cores.size(); ++i) {
    std::vector<std::pair<double, size_t>> by_distance;
    for (size_t j = 0; j < cores.size(); ++j)
      if (j != i)
        by_distance.push_back({std::hypot(cores[i].x - cores[j].x, cores[i].y - cores[j].y), j});
    const size_t keep = std::min(kNeighbours, by_distance.size());
    std::partial_sort(by_distance.begin(), by_distance.begin() + static_cast<std::ptrdiff_t>(keep),
                      by_distance.end());
    for (size_t k = 0; k < keep; ++k) neighbours[i].push_back(by_distance[k].second);
  }
  return neighbours;
}

using Hypothesis = std::pair<double, Similarity>;  // its score, and the fit

// An anchor and its neighbour laid on a core and one of its neighbours, each
// way up, grown along the anchor's reach and scored on a sample of the cores.
std::vector<Hypothesis> hypotheses_of(const FitSetting& setting,
                                      const std::vector<Anchor>& anchors) {
  const std::vector<ReferencePlace>& places = setting.places;
  const std::vector<Position>& cores = setting.cores;
  const std::vector<std::vector<size_t>> neighbours = nearest_neighbours(cores);
  const size_t sample_step = std::max<size_t>(1, cores.size() / kSampleCores);
  std::vector<Hypothesis> hypotheses;
  for (const Anchor& anchor : anchors) {
    const Complex q1{places[anchor.place].x, places[anchor.place].y};
    const Complex q2{places[anchor.neighbour].x, places[anchor.neighbour].y};
    for (size_t i = 0; i < cores.size(); ++i) {
      const Complex p1{cores[i].x, cores[i].y};
      for (const size_t j : neighbours[i]) {
        const Complex p2{cores[j].x, cores[j].y};
        for (const bool mirrored : {false, true}) {
          Similarity fit;
          fit.mirrored = mirrored;
          const Complex m1 = mirrored ? std::conj(q1) : q1, m2 = mirrored ? std::conj(q2) : q2;
          fit.a = (p2 - p1) / (m2 - m1);
          const double ratio = std::abs(fit.a) / setting.expected_scale;
          if (ratio > kScaleBand || ratio < 1 / kScaleBand) continue;
          // Either way up: turned a little, or turned round (a section laid on
          // the glass the other way round) by as little more.
          const double turn = std::fabs(std::arg(fit.a)) * 180.0 / std::numbers::pi;
          if (turn > kMostTurnDegrees && turn < 180.0 - kMostTurnDegrees) continue;
          fit.b = p1 - fit.a * m1;
          std::vector<std::pair<Complex, Complex>> pairs = {{q1, p1}, {q2, p2}};
          for (const size_t place : anchor.reach) {
            const Complex q{places[place].x, places[place].y};
            const std::optional<size_t> core = setting.core_index.nearest(
                position(fit.forward(q)), kGrowReach * setting.slide_step);
            if (!core) continue;
            pairs.push_back({q, {cores[*core].x, cores[*core].y}});
            fit = least_squares(pairs, mirrored);
          }
          hypotheses.push_back(
              {score(fit, cores, sample_step, setting.index, places, setting.reach), fit});
        }
      }
    }
  }
  return hypotheses;
}

// The fit refined by least squares on its matches, a few rounds.
Similarity refined(const FitSetting& setting, Similarity fit) {
  const std::vector<ReferencePlace>& places = setting.places;
  const std::vector<Position>& cores = setting.cores;
  for (int round = 0; round < kRefinements; ++round) {
    const std::vector<std::optional<size_t>> core_of_place =
        assign(fit, cores, setting.index, places, setting.reach, nullptr);
    std::vector<std::pair<Complex, Complex>> pairs;
    for (size_t k = 0; k < places.size(); ++k)
      if (core_of_place[k] && places[k].present)
        pairs.push_back(
            {{places[k].x, places[k].y}, {cores[*core_of_place[k]].x, cores[*core_of_place[k]].y}});
    if (pairs.size() < 3) break;
    fit = least_squares(pairs, fit.mirrored);
  }
  return fit;
}

// Whether another fit names the cores otherwise (the reference laid one row
// or column over, or the other side up) and explains them nearly as well: a
// section that lost a whole line of a full array fits two ways, and nothing
// on the slide tells which.
bool fits_another_way(const FitSetting& setting, const Similarity& best, double best_score,
                      const std::vector<Hypothesis>& hypotheses) {
  const std::vector<ReferencePlace>& places = setting.places;
  const auto median_step = [&](bool along_row) {
    std::vector<double> xs, ys;
    for (const ReferencePlace& place : places) {
      const auto next = setting.at.find(
          place_key(place.row + (along_row ? 0u : 1u), place.column + (along_row ? 1u : 0u)));
      if (next == setting.at.end()) continue;
      xs.push_back(places[next->second].x - place.x);
      ys.push_back(places[next->second].y - place.y);
    }
    return xs.empty() ? Complex{} : Complex{median(xs), median(ys)};
  };
  std::vector<Similarity> others;
  for (const bool along_row : {true, false}) {
    const Complex step = median_step(along_row);
    if (std::abs(step) == 0) continue;
    for (const double sign : {1.0, -1.0}) {
      Similarity shifted = best;
      shifted.b += best.a * (best.mirrored ? std::conj(sign * step) : sign * step);
      others.push_back(shifted);
    }
  }
  // The best fit of each other way up: mirrored, turned round, or both.
  for (const bool mirrored : {false, true}) {
    for (const bool round : {false, true}) {
      if (mirrored == best.mirrored && round == turned_round(best)) continue;
      const auto of_side = [&](const Hypothesis& h) {
        return h.second.mirrored == mirrored && turned_round(h.second) == round ? h.first
                                                                                : -HUGE_VAL;
      };
      const auto other_side =
          std::max_element(hypotheses.begin(), hypotheses.end(),
                           [&](const auto& x, const auto& y) { return of_side(x) < of_side(y); });
      if (other_side != hypotheses.end() && of_side(*other_side) > -HUGE_VAL)
        others.push_back(other_side->second);
    }
  }
  bool ambiguous = false;
  for (const Similarity& start : others) {
    const Similarity other = refined(setting, start);
    // Only a fit that lays the places elsewhere names the cores otherwise.
    double moved = 0;
    size_t counted = 0;
    for (const ReferencePlace& place : places) {
      if (!place.present) continue;
      moved += std::abs(other.forward({place.x, place.y}) - best.forward({place.x, place.y}));
      ++counted;
    }
    const bool elsewhere =
        !same_side(other, best) ||
        (counted > 0 && moved / static_cast<double>(counted) > 0.5 * setting.slide_step);
    const double total = score(other, setting.cores, 1, setting.index, places, setting.reach);
    if (elsewhere && total >= best_score - std::max(1.0, kAmbiguousShare * std::fabs(best_score)))
      ambiguous = true;
  }
  return ambiguous;
}

}  // namespace

std::optional<ReferenceFit> fit_reference_grid(
    const std::vector<ReferencePlace>& places, const std::vector<Position>& cores, double spacing,
    const std::vector<std::optional<LatticeName>>* lattice) {
  if (places.size() < 3 || cores.size() < 3) return std::nullopt;
  std::vector<Position> place_points, core_places;
  for (const ReferencePlace& place : places) {
    place_points.push_back({place.x, place.y});
    if (place.present) core_places.push_back({place.x, place.y});
  }
  // The reference's step between the places that hold a core: places it
  // holds empty may lie closer than a step where its own grid was unsure.
  const double reference_step = lattice_step(core_places);
  const double slide_step = spacing > 0 ? spacing : lattice_step(cores);
  if (reference_step <= 0 || slide_step <= 0) return std::nullopt;
  // A step that is no lattice's: the places or cores span more steps than
  // any array has (a reference of places a thousandth apart with one row far
  // away).
  const auto span_in_steps = [](const std::vector<Position>& points, double step) {
    double least_x = HUGE_VAL, most_x = -HUGE_VAL, least_y = HUGE_VAL, most_y = -HUGE_VAL;
    for (const Position& p : points) {
      least_x = std::min(least_x, p.x), most_x = std::max(most_x, p.x);
      least_y = std::min(least_y, p.y), most_y = std::max(most_y, p.y);
    }
    return std::max(most_x - least_x, most_y - least_y) / step;
  };
  if (!(span_in_steps(place_points, reference_step) < kMostSpanSteps) ||
      !(span_in_steps(cores, slide_step) < kMostSpanSteps))
    return std::nullopt;
  const PointIndex index(place_points, reference_step);
  const PointIndex core_index(cores, slide_step);
  FitSetting setting{places,
                     cores,
                     {},
                     index,
                     core_index,
                     slide_step,
                     slide_step / reference_step,
                     kMatchReach * slide_step};
  for (size_t k = 0; k < places.size(); ++k)
    setting.at[place_key(places[k].row, places[k].column)] = k;
  const double reach = setting.reach;

  const std::vector<Anchor> anchors = spread_anchors(setting);
  if (anchors.empty()) return std::nullopt;
  std::vector<Hypothesis> hypotheses = hypotheses_of(setting, anchors);
  if (hypotheses.empty()) return std::nullopt;
  const size_t kept = std::min(kKeptHypotheses, hypotheses.size());
  std::partial_sort(hypotheses.begin(), hypotheses.begin() + static_cast<std::ptrdiff_t>(kept),
                    hypotheses.end(),
                    [](const auto& x, const auto& y) { return x.first > y.first; });

  // The best on every core, refined by least squares on its matches.
  std::optional<Similarity> best;
  double best_score = -HUGE_VAL;
  for (size_t h = 0; h < kept; ++h) {
    const Similarity fit = refined(setting, hypotheses[h].second);
    const double total = score(fit, cores, 1, index, places, reach);
    if (total > best_score) best_score = total, best = fit;
  }
  if (!best) return std::nullopt;

  ReferenceFit result;
  result.ambiguous = fits_another_way(setting, *best, best_score, hypotheses);
  // Then each place by the cores matched around it, a few times over: the
  // matches of one round lay the places of the next.
  std::vector<std::optional<size_t>> core_of_place =
      assign(*best, cores, index, places, reach, nullptr);
  std::vector<Complex> laid;
  for (int round = 0; round < kLocalRounds; ++round) {
    laid = laid_locally(*best, places, cores, core_of_place);
    core_of_place = assign_laid(laid, cores, slide_step, reach, nullptr);
  }
  const std::vector<std::optional<size_t>> near_places =
      assign_laid(laid, cores, slide_step, reach, nullptr);
  // The residual: how far the matched cores lie from where the places are
  // laid, over the cores found near their places.
  double squares = 0;
  size_t near = 0;
  for (size_t k = 0; k < places.size(); ++k) {
    result.place_at.push_back({laid[k].real(), laid[k].imag()});
    if (!near_places[k]) continue;
    ++near;
    squares += std::norm(laid[k] - Complex{cores[*near_places[k]].x, cores[*near_places[k]].y});
  }
  if (near < 3) return std::nullopt;
  result.residual = std::sqrt(squares / static_cast<double>(near));
  result.core_of_place = lattice != nullptr ? named_by_blocks(places, *lattice, best->mirrored,
                                                              turned_round(*best), near_places)
                                            : near_places;
  std::vector<bool> on_place(cores.size(), false);
  for (const std::optional<size_t>& core : result.core_of_place) {
    if (!core) continue;
    on_place[*core] = true;
    ++result.matched;
  }
  for (size_t k = 0; k < cores.size(); ++k)
    if (!on_place[k]) result.unplaced_cores.push_back(k);
  result.mirrored = best->mirrored;
  result.turned_round = turned_round(*best);
  result.scale = std::abs(best->a);
  result.turn_degrees = std::arg(best->a) * 180.0 / std::numbers::pi;
  result.shift_x = best->b.real();
  result.shift_y = best->b.imag();
  return result;
}

}  // namespace tmacut
