/*
 * Draws one slide's map as SVG text and words its caption. slide_map_svg asks map_caption for the
 * lines first, because their number after wrapping sets the height of the band and so the viewBox
 * at the head of the text. The picture, then the cells or regions, then the band follow in
 * painting order, in full-resolution pixels. map_caption picks one of three accounts of the grid,
 * appends the lines common to them, and takes the words of its verdict from check_reason_words. No
 * state is kept between calls.
 */
#include "pages/slide_map_svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pages/map_warnings.hpp"
#include "pictures/base64.hpp"
#include "pictures/web_text.hpp"
#include "records/cell_tables.hpp"

namespace tmacut {

namespace {

// Six significant digits without trailing zeros keep the attributes short: 571.42857 becomes
// "571.429" and 50.0 becomes "50".
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Each line broken at spaces into lines of at most `letters` letters (UTF-8
// sequences count once); a word longer than that stands on its own line.
std::vector<std::string> wrapped(const std::vector<std::string>& lines, size_t letters) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter adds
  // one.
  const auto length = [](const std::string& text) {
    size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
  };
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::string current;
    size_t at = 0;
    // The bound is inclusive so that an empty line still makes one pass and comes out as one empty
    // line. After the last word, `at` is size + 1 and the loop ends.
    while (at <= line.size()) {
      const size_t space = std::min(line.find(' ', at), line.size());
      const std::string word = line.substr(at, space - at);
      // The 1 is the space that would join the word. With a limit of 6, "grid 13 x" breaks before
      // "13" (4 + 1 + 2 = 7), and "x" then joins it as "13 x" (2 + 1 + 1 = 4). The test for an
      // empty `current` lets an overlong word through without pushing an empty line before it.
      if (!current.empty() && length(current) + 1 + length(word) > letters) {
        out.push_back(current);
        current.clear();
      }
      current += (current.empty() ? "" : " ") + word;
      at = space + 1;
    }
    out.push_back(current);
  }
  return out;
}

std::string one_decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The blocks of a lattice grid: "3 blocks side by side: 13 x 8, 13 x 8, 13 x 6;
// rows turned 0.9 to 2.2 degrees".
std::string blocks_text(const std::vector<GridBlock>& blocks) {
  // Blocks that all start at row 0 lie side by side; blocks that all start at column 0 are
  // stacked. A single block at the origin meets both, so the words below also ask for more than
  // one block. An arrangement that meets neither is given no word.
  bool side_by_side = true, stacked = true;
  for (const GridBlock& block : blocks) {
    side_by_side = side_by_side && block.first_row == 0;
    stacked = stacked && block.first_column == 0;
  }
  std::string text = std::to_string(blocks.size()) + (blocks.size() == 1 ? " block" : " blocks");
  if (blocks.size() > 1 && side_by_side) text += " side by side";
  if (blocks.size() > 1 && stacked) text += " stacked";
  text += ":";
  double least = 0, most = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    text += (b == 0 ? " " : ", ") + std::to_string(blocks[b].rows) + " x " +
            std::to_string(blocks[b].columns);
    const double turn = blocks[b].turn_degrees();
    // The first block seeds both ends of the range; starting from 0 would stretch it to 0 when all
    // turns have the same sign.
    least = b == 0 ? turn : std::min(least, turn);
    most = b == 0 ? turn : std::max(most, turn);
  }
  // The range is compared as printed, not as stored: turns of 0.86 and 0.94 both read "0.9" and
  // are given once, not as "0.9 to 0.9".
  text += "; rows turned " + one_decimal(least) +
          (one_decimal(least) == one_decimal(most) ? "" : " to " + one_decimal(most)) + " degrees";
  return text;
}

}  // namespace

std::string slide_map_svg(const SlideMap& map) {
  // At least 1 each way, so that a map without an image size still gets a viewBox with a positive
  // extent.
  const uint32_t width = std::max(map.image.width, 1u), height = std::max(map.image.height, 1u);
  // Line widths and letter sizes grow with the slide, because the viewBox is scaled to fit the
  // page. A slide 40000 pixels wide and less high gets strokes of 50 and a caption font of about
  // 571.
  const double stroke = std::max(1.0, std::max(width, height) / 800.0);
  // The caption sits in a band above the slide (negative y), so that it
  // covers no cell.
  const double font = std::max(12.0, std::max(width, height) / 70.0);
  // One line of the band per caption line, however many there are, each
  // wrapped at the slide's width (a sans-serif letter is about 0.6 of the
  // font size wide), so that the end of a long reason, its advice, shows.
  const size_t letters =
      static_cast<size_t>(std::max(20.0, (static_cast<double>(width) - font) / (0.6 * font)));
  const std::vector<std::string> lines = wrapped(map_caption(map), letters);
  // Each line takes 1.25 font sizes. Four lines make a band of 5.3, and the last baseline lies at
  // 1.15 + 3 * 1.25 = 4.9, which leaves 0.4 for the letters' descenders.
  const double band = font * (0.3 + 1.25 * static_cast<double>(lines.size()));
  // Reserved once: the picture makes the text megabytes long, and every
  // regrowth would copy it into fresh memory.
  std::string svg;
  // An estimate, not a limit: 256 characters for each cell or region and 4096 for the head and
  // caption. Longer text still fits, at the cost of a regrowth.
  svg.reserve(base64_size(map.image.thumbnail_png.size()) +
              256 * (map.layout.cells.size() + map.sketch.regions.size()) + 4096);
  // The viewBox starts at -band and is higher by the same amount, so y = 0 stays the top edge of
  // the slide and cell coordinates need no shift.
  svg +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "viewBox=\"0 " +
      number(-band) + " " + std::to_string(width) + " " + number(height + band) +
      "\" width=\"100%\" preserveAspectRatio=\"xMidYMid meet\" font-family=\"sans-serif\">\n";
  svg += "<title>" + xml_escaped(map.stem) + "</title>\n";
  // The rectangles have no fill, so the tissue shows through them. For labels, paint-order puts
  // the white stroke beneath the black fill, which keeps thin letters legible on dark tissue.
  svg += "<style>.detected{fill:none;stroke:#00a651;stroke-width:" + number(stroke) +
         "}.estimated{fill:none;stroke:#ff7f00;stroke-width:" + number(stroke) +
         ";stroke-dasharray:" + number(4 * stroke) + " " + number(3 * stroke) +
         "}.label{fill:#000;paint-order:stroke;stroke:#fff;stroke-width:" + number(stroke * 1.5) +
         "}.region{fill:none;stroke:#888;stroke-width:" + number(stroke / 2) +
         "}.core{fill:none;stroke:#0070c0;stroke-width:" + number(stroke) + "}</style>\n";
  // The picture is stretched to the full-resolution size. With preserveAspectRatio "none", a
  // reduced picture whose sides were rounded still meets the slide's edges, and the squares stay
  // on their cores.
  if (!map.image.thumbnail_png.empty()) {
    svg += "<image x=\"0\" y=\"0\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" preserveAspectRatio=\"none\" href=\"data:image/png;base64,";
    append_base64(svg, map.image.thumbnail_png);
    svg += "\"/>\n";
  }
  const uint32_t divisor = map.image.divisor;
  // A layout with cells is drawn as cells; the regions of the sketch are drawn only when there are
  // none.
  if (!map.layout.cells.empty()) {
    // One size for all labels, taken from the first cell: a side of 500 gives 100. Below a side of
    // 40 the floor of 8 applies.
    const double label_font = std::max(8.0, map.layout.cells.front().square.side / 5.0);
    for (const CellRecord& cell : map.layout.cells) {
      svg += "<g><rect class=\"" + std::string(cell.estimated ? "estimated" : "detected") +
             "\" x=\"" + std::to_string(cell.square.left) + "\" y=\"" +
             std::to_string(cell.square.top) + "\" width=\"" + std::to_string(cell.square.side) +
             "\" height=\"" + std::to_string(cell.square.side) + "\"/><text class=\"label\" x=\"" +
             std::to_string(cell.square.left + static_cast<int64_t>(stroke * 3)) + "\" y=\"" +
             std::to_string(cell.square.top + static_cast<int64_t>(label_font)) +
             "\" font-size=\"" + number(label_font) + "\">" + xml_escaped(cell.name()) + "</text>";
      // An estimated place says what it holds; a case ID follows the name.
      std::string below;
      if (cell.estimated) below = estimated_kind(cell);
      // Case IDs and names come from outside the program's own markup, so the joined text is
      // escaped where it is written. A detected cell without a case ID leaves `below` empty and
      // gets no second line.
      if (!cell.case_id.empty()) below += (below.empty() ? "" : ", ") + cell.case_id;
      if (!below.empty()) {
        svg += "<text class=\"label\" x=\"" +
               std::to_string(cell.square.left + static_cast<int64_t>(stroke * 3)) + "\" y=\"" +
               std::to_string(cell.square.top + static_cast<int64_t>(label_font * 2)) +
               "\" font-size=\"" + number(label_font * 0.7) + "\">" + xml_escaped(below) +
               "</text>";
      }
      svg += "</g>\n";
    }
  } else {
    // What was found before the failure: every region's box, the core-sized
    // ones in blue, the rest in grey.
    const auto in_band = [&](uint32_t area) {
      return map.sketch.measurement && area >= map.sketch.measurement->min_core_area &&
             area < map.sketch.measurement->max_core_area;
    };
    // Region boxes are in pixels of the reduced image, so they are multiplied by the divisor to
    // match the full-resolution viewBox: a min_x of 250 at divisor 16 is drawn at 4000. They are
    // widened to 64 bits before the product, which could pass 32 bits.
    for (const auto& region : map.sketch.regions) {
      svg += "<rect class=\"" + std::string(in_band(region.area) ? "core" : "region") + "\" x=\"" +
             std::to_string(static_cast<uint64_t>(region.box.min_x) * divisor) + "\" y=\"" +
             std::to_string(static_cast<uint64_t>(region.box.min_y) * divisor) + "\" width=\"" +
             std::to_string(static_cast<uint64_t>(region.box.width()) * divisor) + "\" height=\"" +
             std::to_string(static_cast<uint64_t>(region.box.height()) * divisor) + "\"/>\n";
    }
  }
  // The caption, in a band along the top.
  svg += "<rect x=\"0\" y=\"" + number(-band) + "\" width=\"" + std::to_string(width) +
         "\" height=\"" + number(band) + "\" fill=\"#fff\"/>\n";
  for (size_t k = 0; k < lines.size(); ++k) {
    svg += "<text class=\"caption\" x=\"" + number(font / 2) + "\" y=\"" +
           number(font * (1.15 + 1.25 * static_cast<double>(k)) - band) + "\" font-size=\"" +
           number(font) + "\">" + xml_escaped(lines[k]) + "</text>\n";
  }
  svg += "</svg>\n";
  return svg;
}

// The first branch serves a grid that was given or taken from a reference, the second a grid found
// on the slide itself, the last a slide that was not cut. Each pushes its own lines, headed by the
// stem; the source, resolution, background, warnings and verdict follow where they apply.
std::vector<std::string> map_caption(const SlideMap& map, CaptionWarnings warnings) {
  std::vector<std::string> lines;
  if (map.processed() && map.origin.from != GridSource::found) {
    const std::string source =
        (map.origin.from == GridSource::given ? "the grid in " : "the grid of reference ") +
        map.origin.name;
    const auto with_core =
        static_cast<size_t>(std::count_if(map.layout.cells.begin(), map.layout.cells.end(),
                                          [](const CellRecord& cell) { return !cell.estimated; }));
    const size_t without = map.layout.cells.size() - with_core;
    // The same two counts are worded by how the places arose. Of 96 cells, 6 of them estimated, a
    // fit gives "90 on a core found, 6 placed by the fit"; without one it is "90 with a core, 6
    // missing".
    lines.push_back(map.stem + ": grid " + std::to_string(map.rows()) + " x " +
                    std::to_string(map.columns()) + " from " + source + ", " +
                    std::to_string(map.layout.cells.size()) +
                    " cells: " + std::to_string(with_core) +
                    (map.origin.fit ? " on a core found, " : " with a core, ") +
                    std::to_string(without) + (map.origin.fit ? " placed by the fit" : " missing"));
    if (map.origin.fit) {
      const ReferenceFit& fit = *map.origin.fit;
      // The scale is rounded to three decimals before printing, so 1.01234 reads "1.012" and
      // 1.0004 reads "1".
      lines.push_back("laid on the slide: shift " + one_decimal(fit.shift_x) + ", " +
                      one_decimal(fit.shift_y) + ", turn " + one_decimal(fit.turn_degrees) +
                      " degrees, scale " + number(std::round(fit.scale * 1000) / 1000) +
                      (fit.mirrored ? ", mirrored" : ", not mirrored") + "; " +
                      std::to_string(fit.matched) + " of " +
                      std::to_string(map.origin.cores_found) +
                      " cores found on its places, residual " + one_decimal(fit.residual) + " px");
    }
  } else if (map.processed() && map.found) {
    const CoreDetection& found = *map.found;
    const auto detected =
        static_cast<size_t>(std::count_if(map.layout.cells.begin(), map.layout.cells.end(),
                                          [](const CellRecord& cell) { return !cell.estimated; }));
    // Estimated places are split by their tissue: kFaintCoreTissue or more counts as faint, the
    // rest as empty. With 104 cells, 98 detected and 2 faint, the line says 6 estimated (2 faint,
    // 4 empty).
    const size_t faint = static_cast<size_t>(std::count_if(
        map.layout.cells.begin(), map.layout.cells.end(),
        [](const CellRecord& cell) { return cell.estimated && cell.tissue >= kFaintCoreTissue; }));
    lines.push_back(map.stem + ": grid " + std::to_string(map.rows()) + " x " +
                    std::to_string(map.columns()) + ", " + std::to_string(detected) +
                    " detected, " + std::to_string(map.layout.cells.size() - detected) +
                    " estimated (" + std::to_string(faint) + " faint, " +
                    std::to_string(map.layout.cells.size() - detected - faint) + " empty)");
    if (!map.layout.blocks.empty()) lines.push_back(blocks_text(map.layout.blocks));
    // The stain figures take precedence over the threshold ones; a detection with neither adds no
    // line.
    if (found.by_stain) {
      // The stain threshold is held in tenths of a percent: 45 prints as "4.5 %". Dividing by 10.0
      // keeps the decimal.
      lines.push_back("robust detection: divisor " + std::to_string(found.frame.divisor) +
                      ", stain above " + one_decimal(found.by_stain->threshold / 10.0) +
                      " % of the background, " + std::to_string(found.region_count) +
                      " tissue patches, core radius " + one_decimal(found.by_stain->core_radius) +
                      ", lattice step " + one_decimal(found.by_stain->spacing) +
                      ", core size limit " + std::to_string(found.core_size_limit));
    } else if (found.by_threshold) {
      lines.push_back("divisor " + std::to_string(found.frame.divisor) + ", threshold " +
                      std::to_string(found.by_threshold->threshold) + ", " +
                      std::to_string(found.region_count) + " regions, core size limit " +
                      std::to_string(found.core_size_limit) + ", spacing ratio " +
                      number(found.cores.spacing_ratio));
    }
  } else {
    lines.push_back(map.stem + ": not cut: " + plain_reason(map) + ".");
    // A missing threshold means that the slide failed before any regions could be counted, so no
    // figure is printed.
    std::string found = map.sketch.threshold
                            ? "threshold " + std::to_string(*map.sketch.threshold) + ", " +
                                  std::to_string(map.sketch.regions.size()) + " regions"
                            : "nothing found";
    // The upper limit is exclusive, so 400 and 2000 read "400 to 1999"; UINT32_MAX stands for no
    // upper limit. "(blue)" names the colour of the .core style in slide_map_svg, and the two must
    // change together.
    if (map.sketch.measurement) {
      found +=
          ", core-sized areas " + std::to_string(map.sketch.measurement->min_core_area) + " to " +
          (map.sketch.measurement->max_core_area == UINT32_MAX
               ? std::string("any size")
               : std::to_string(map.sketch.measurement->max_core_area - 1)) +
          " (blue), core size limit " + std::to_string(map.sketch.measurement->core_size_limit);
    }
    lines.push_back(found);
  }
  if (!map.image.source.empty()) lines.push_back(map.image.source);
  // 72 or 96 dpi is a program's default, not a scanner's: said, and unused.
  if (placeholder_resolution(map.image.pixels_per_metre, map.image.level_scale)) {
    char dpi[32];
    std::snprintf(dpi, sizeof dpi, "%.0f",
                  map.image.pixels_per_metre * map.image.level_scale * 0.0254);
    lines.push_back(std::string("resolution ") + dpi +
                    " dpi: a placeholder, not a scanner's; the pixel size is taken as unknown");
  }
  // A width of 0 means that no image size is known, and then there is no background to describe.
  if (map.image.width > 0) lines.push_back(map.image.background.description());
  if (warnings == CaptionWarnings::included && !map.warnings.empty())
    lines.push_back("warning: " + warnings_text(map.warnings));
  if (map.processed()) {
    // Each reason goes through its code and check_reason_words, so the caption has the same words
    // as anyone who looks the code up. Several reasons are joined by "; ".
    const std::vector<CheckReason> reasons = check_reasons(map);
    std::string verdict = reasons.empty() ? "verdict: cut" : "verdict: check the map: ";
    for (size_t k = 0; k < reasons.size(); ++k)
      verdict += (k == 0 ? "" : "; ") + check_reason_words(check_reason_code(reasons[k]));
    lines.push_back(verdict);
  }
  return lines;
}

// Only translates: when a reason applies is decided by check_reasons. Figures in the words, such
// as "more than half", have to follow a change of the rule there.
std::string check_reason_words(std::string_view code) {
  const std::optional<CheckReason> reason = check_reason_of_code(code);
  if (!reason) return std::string(code);
  // Without a default case, a compiler can warn when a new CheckReason has no words here. The
  // return after the switch then gives the bare code.
  switch (*reason) {
    case CheckReason::many_estimated:
      return "more than half of the places are estimated";
    case CheckReason::overlapping_cells:
      return "two cells overlap by more than half (one piece of tissue under two names)";
    case CheckReason::estimated_on_core:
      return "a place is estimated on a core that was found, which has no place of its own: the "
             "grid may be off";
    case CheckReason::thin_rows:
      return "a row or column holds one or two cores amid full ones (a smudge or the glass's "
             "edge?)";
    case CheckReason::cores_off_grid:
      return "many cores found lie on no place of the grid (see the warning)";
    case CheckReason::reference_poor:
      return "the reference's grid fits the cores poorly";
    case CheckReason::reference_ambiguous:
      return "the reference's grid fits about as well one row or column over, or the other side "
             "up: the names may be shifted";
    case CheckReason::grid_not_this_slide:
      return "many places of the grid that hold a core hold no tissue here: is the grid this "
             "slide's?";
    case CheckReason::tiny_grid:
      return "the grid is far smaller than the tissue found";
    case CheckReason::block_left_out:
      return "patches laid out like a block but unlike the array's (a label, a mark?) were left "
             "out of the names (see the warning)";
    case CheckReason::edge_band:
      return "a band of patches along the image's edge (the glass's edge?) was left out of the "
             "names";
    case CheckReason::blocks_on_one_lattice:
      return "two blocks lie on one lattice but were kept apart: a lost core may have moved the "
             "names of one";
    case CheckReason::skewed_block:
      return "a block's rows and columns lie far from square: part of it may be named a row or "
             "column over";
    case CheckReason::irregular_neighbours:
      return "neighbouring cores lie far from a step apart by their names: a row or column may be "
             "named one over";
    case CheckReason::array_map_misfit:
      return "the array map fits no block of the grid: no case IDs were written";
    case CheckReason::reference_unavailable:
      return "the reference asked for names no place (its slide could not be cut): the slide was "
             "named by its own grid";
    case CheckReason::reference_empty_places:
      return "many cores lie on places the reference holds empty: the names may be those of "
             "other places";
  }
  return std::string(code);
}

}  // namespace tmacut
