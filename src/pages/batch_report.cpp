/*
 * Builds the batch's HTML page as one string, from the style in the head down to the last slide's
 * section. Counts over a slide's cells, its failure and its checks give its standing, and the
 * standing drives the totals in the opening line, the order of the summary table and its status
 * column. A slide's index in the caller's vector names its section, so the table's links hold
 * although the table is sorted and the sections are not. The QC filter is split between head and
 * body, style and boxes, and the two are joined by the flags' codes.
 */
#include "pages/batch_report.hpp"

#include <algorithm>
#include <cstdio>

#include "export/cell_file_name.hpp"
#include "pages/slide_map_svg.hpp"
#include "pictures/contact_sheet.hpp"
#include "pictures/web_text.hpp"
#include "records/cell_tables.hpp"

namespace tmacut {

namespace {

// The class names here are the ones array_view, status_cell and slide_section write, so a rename
// must be made on both sides. The array has no gap, so that its places meet the tiles of the
// single contact sheet beneath them. The places are positioned, which paints them above the sheet
// and gives the labels, placed absolutely, a box to sit in.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222;max-width:110em}"
    "h2{margin-top:2em;border-top:1px solid #ccc;padding-top:1em}"
    "table.summary{border-collapse:collapse}"
    ".summary th,.summary td{border-bottom:1px solid #ddd;padding:.3em .7em;text-align:left}"
    ".summary td.n{text-align:right}"
    ".status-failed{color:#b00020;font-weight:bold}.status-incomplete{color:#b35900;font-weight:"
    "bold}"
    ".status-cut{color:#007a3d}.status-check{color:#b35900;font-weight:bold}"
    ".reason{color:#b00020;font-size:1.1em}.warning{color:#b35900}"
    ".note{background:#f4f4f4;padding:.8em;max-width:50em}"
    ".array{display:grid;gap:0;margin:1em 0;position:relative;width:max-content}"
    ".array .head{font:bold 14px sans-serif;color:#333;display:flex;align-items:center;"
    "justify-content:center}"
    ".array img.sheet{display:block;width:100%;height:100%}"
    ".array a,.array span.place{position:relative;display:block;box-sizing:border-box;"
    "border:2px solid #00a651;color:#000;text-decoration:none}"
    ".array .estimated{border:2px dashed #ff7f00}"
    ".array .missing{border:2px dotted #b00020;background:rgba(255,255,255,.6)}"
    ".array .label{position:absolute;left:0;right:0;bottom:0;background:rgba(255,255,255,.85);"
    "font:11px/1.15 sans-serif;padding:1px 2px;white-space:normal;overflow-wrap:anywhere}";

// Whether any core on the page was judged: then the page filters by flag.
bool any_judged(const std::vector<ReportedSlide>& slides) {
  // An assessment counts whatever it says: a batch whose cores were judged and raised no flag
  // still gets the filter. With no slides or no assessed cell the answer is false, and the page
  // carries neither the filter's style nor its boxes.
  return std::any_of(slides.begin(), slides.end(), [](const ReportedSlide& slide) {
    return std::any_of(slide.cells.begin(), slide.cells.end(),
                       [](const CellRecord& cell) { return cell.assessment.has_value(); });
  });
}

// The flags' style, and the filter's: a flag ticked veils every core it did not raise (no
// script; the browser's :has).
std::string qc_filter_style() {
  // With the box for "folded" ticked, the rule veils each place lacking the class qc-folded in 85
  // % white. The rules act independently, so with "folded" and "blurred" both ticked a place stays
  // clear only when it raised both. The id in the selector lets the veil outweigh the background
  // of a missing place.
  std::string style =
      ".array .flagged{border-color:#b00020}.array .qc{color:#b00020}"
      ".filter{margin:.5em 0}.filter label{margin-right:1em}";
  for (const QcFlag flag : kQcFlags) {
    const std::string code(qc_flag_code(flag));
    style += "body:has(#only-" + code + ":checked) .array .place:not(.qc-" + code +
             "){background:rgba(255,255,255,.85)}";
  }
  return style;
}

// The filter's boxes, one per flag.
std::string qc_filter() {
  // The ids must match the selectors in qc_filter_style. The codes go unescaped into ids, class
  // names and selectors, so a new flag's code has to be a plain word that is valid in all three.
  std::string boxes;
  for (const QcFlag flag : kQcFlags) {
    const std::string code(qc_flag_code(flag));
    boxes += "<label><input type=\"checkbox\" id=\"only-" + code + "\"> " + code + "</label>";
  }
  return "<p class=\"filter\">Show only the cores flagged: " + boxes + "</p>\n";
}

// A cell adds to either detected or estimated, and an estimated one to either faint or empty. So
// detected + estimated is the number of cells and faint + empty is estimated, while present is
// counted across both kinds.
struct SlideCounts {
  size_t detected = 0, estimated = 0, faint = 0, empty = 0, present = 0;
};

SlideCounts counts_of(const ReportedSlide& slide) {
  SlideCounts counts;
  for (size_t k = 0; k < slide.cells.size(); ++k) {
    const CellRecord& cell = slide.cells[k];
    if (!cell.estimated) {
      ++counts.detected;
    } else {
      ++counts.estimated;
      // The conditional picks the counter itself, and the increment applies to it. Tissue exactly
      // at the limit counts as faint, as it does in map_caption.
      ++(cell.tissue >= kFaintCoreTissue ? counts.faint : counts.empty);
    }
    // A cell_present shorter than the cells is allowed: the index is tested before the vector is
    // read, and the cells beyond its end count as absent.
    counts.present += k < slide.cell_present.size() && slide.cell_present[k];
  }
  return counts;
}

// The order of the names is the order of the summary table, which sorts by their values: what
// needs attention comes first.
enum class Standing { failed, check, incomplete, cut };

// The first test that holds wins. A slide with checks and missing images stands as check, so the
// missing images do not enter the incomplete total; slide_section still warns of them. A slide
// with no failure, checks or cells passes the count test (0 < 0 is false) and stands as cut.
Standing standing_of(const ReportedSlide& slide) {
  if (!slide.failure.empty()) return Standing::failed;
  if (!slide.checks.empty()) return Standing::check;
  if (counts_of(slide).present < slide.cells.size()) return Standing::incomplete;
  return Standing::cut;
}

// Falls back on the full report where no plain words were given, so a failed slide does not show
// an empty reason.
std::string plain_reason_of(const ReportedSlide& slide) {
  return slide.reason.empty() ? slide.failure : slide.reason;
}

// The index is the slide's place in the caller's vector, not its row in the sorted table. Both the
// link and the heading must be given that same index.
std::string anchor(size_t k) {
  return "slide-" + std::to_string(k);
}

std::string status_cell(const ReportedSlide& slide) {
  // With 120 cells and 117 images the status reads "cells missing: 3 of 120". The subtraction
  // cannot wrap, since a cell adds at most one to present.
  const SlideCounts counts = counts_of(slide);
  switch (standing_of(slide)) {
    case Standing::failed:
      return "<td class=\"status-failed\">not cut: " + xml_escaped(plain_reason_of(slide)) +
             "</td>";
    case Standing::incomplete:
      return "<td class=\"status-incomplete\">cells missing: " +
             std::to_string(slide.cells.size() - counts.present) + " of " +
             std::to_string(slide.cells.size()) + "</td>";
    case Standing::check: {
      // A code that check_reason_words does not know comes back unchanged, so the joined text is
      // escaped before it enters the page.
      std::string words;
      for (const std::string& code : slide.checks)
        words += (words.empty() ? "" : "; ") + check_reason_words(code);
      return "<td class=\"status-check\">check: " + xml_escaped(words) + "</td>";
    }
    case Standing::cut:
      break;
  }
  return "<td class=\"status-cut\">cut</td>";
}

std::string summary_table(const std::vector<ReportedSlide>& slides) {
  // Indices are sorted rather than slides, so that k still names the slide's section after
  // sorting. The stable sort keeps the caller's order among slides of the same standing.
  std::vector<size_t> order(slides.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return standing_of(slides[a]) < standing_of(slides[b]);
  });
  std::string html =
      "<table class=\"summary\">\n<tr><th>slide</th><th>grid</th><th>detected</th>"
      "<th>estimated</th><th>faint</th><th>empty</th><th>cells present</th><th>status</th></tr>\n";
  for (const size_t k : order) {
    const ReportedSlide& slide = slides[k];
    const SlideCounts counts = counts_of(slide);
    // Without rows there is no grid to count on, and the figures stay blank: zeros would read as a
    // grid on which nothing was found.
    const bool has_grid = slide.rows > 0;
    const auto number = [&](size_t value) {
      return "<td class=\"n\">" + (has_grid ? std::to_string(value) : std::string("")) + "</td>";
    };
    html += "<tr><td><a href=\"#" + anchor(k) + "\">" + xml_escaped(slide.path) + "</a></td><td>" +
            (has_grid ? std::to_string(slide.rows) + " x " + std::to_string(slide.columns) : "") +
            "</td>" + number(counts.detected) + number(counts.estimated) + number(counts.faint) +
            number(counts.empty) + "<td class=\"n\">" +
            (has_grid ? std::to_string(counts.present) + " / " + std::to_string(slide.cells.size())
                      : "") +
            "</td>" + status_cell(slide) + "</tr>\n";
  }
  return html + "</table>\n";
}

// The cells laid out as the array: headers, then one link per place over the
// contact sheet.
std::string array_view(const ReportedSlide& slide) {
  // Headers take the first row and column, and CSS numbers grid lines from 1, so a place at row 0,
  // column 0 goes to grid row 2, column 2. The tracks are kSheetTile pixels in both directions,
  // the unit the places and the sheet share.
  const std::string tile = std::to_string(kSheetTile) + "px";
  std::string html = "<div class=\"array\" style=\"grid-template-columns:2em repeat(" +
                     std::to_string(slide.columns) + "," + tile +
                     ");grid-template-rows:1.6em repeat(" + std::to_string(slide.rows) + "," +
                     tile + ")\">\n";
  for (uint32_t c = 0; c < slide.columns; ++c) {
    html += "<div class=\"head\" style=\"grid-row:1;grid-column:" + std::to_string(c + 2) + "\">" +
            std::to_string(c + 1) + "</div>";
  }
  for (uint32_t r = 0; r < slide.rows; ++r) {
    html += "<div class=\"head\" style=\"grid-row:" + std::to_string(r + 2) + ";grid-column:1\">" +
            row_letters(r) + "</div>";
  }
  html += "\n";
  // The sheet spans the same tracks as the places and is written before them, so they lie over it.
  // Without a sheet the places still stand with their borders and labels.
  if (!slide.sheet_file.empty()) {
    html += "<img class=\"sheet\" loading=\"lazy\" alt=\"the cells of " + xml_escaped(slide.stem) +
            "\" src=\"" + relative_url(slide.sheet_file) + "\" style=\"grid-row:2/span " +
            std::to_string(slide.rows) + ";grid-column:2/span " + std::to_string(slide.columns) +
            "\">\n";
  }
  for (size_t k = 0; k < slide.cells.size(); ++k) {
    const CellRecord& cell = slide.cells[k];
    const uint32_t row = cell.row;
    // Naming the row and column outright makes the layout independent of the order of the cells,
    // and a place without a record leaves a gap instead of shifting its neighbours.
    const std::string place =
        "grid-row:" + std::to_string(row + 2) + ";grid-column:" + std::to_string(cell.column + 2);
    // The label holds markup (line breaks, a span), so its parts are escaped as they are added.
    // The title stays plain text until it is written and is escaped once there; escaping it
    // earlier would show the entities to the reader.
    std::string label = xml_escaped(cell.name());
    if (cell.estimated) {
      label += ' ';
      label += estimated_kind(cell);
    }
    if (!cell.case_id.empty()) label += "<br>" + xml_escaped(spreadsheet_safe(cell.case_id));
    std::string title =
        cell.name() + (cell.estimated ? std::string(", estimated: ") + estimated_kind(cell) : "");
    if (cell.block > 0) title += ", block " + std::to_string(cell.block);
    if (!cell.case_id.empty()) title += ", case " + spreadsheet_safe(cell.case_id);
    std::string kind = cell.estimated ? " estimated" : "";
    // A core found, or a faint one, that cannot be analysed says why on its
    // tile.
    if (cell.assessment && (!cell.estimated || cell.tissue >= kFaintCoreTissue) &&
        !cell.assessment->qc.flags.empty()) {
      // A core flagged folded and blurred gets the classes "flagged qc-folded qc-blurred". The
      // first colours its border; the others are what the filter's rules test for.
      const std::string flags = qc_text(cell.assessment->qc);
      kind += " flagged";
      for (const QcFlag flag : cell.assessment->qc.flags)
        kind += " qc-" + std::string(qc_flag_code(flag));
      label += "<br><span class=\"qc\">" + xml_escaped(flags) + "</span>";
      title += ", QC: " + flags;
    }
    // This is the same test as in counts_of, so the places marked missing here add up to the
    // number the summary gives. A missing place is a span rather than a link, since there is no
    // file to open.
    if (k < slide.cell_present.size() && slide.cell_present[k]) {
      html += "<a class=\"place" + kind + "\" style=\"" + place + "\" href=\"" +
              relative_url(slide.cells_folder +
                           cell_file_name(slide.stem, cell.name(), slide.cell_extension)) +
              "\" title=\"" + xml_escaped(title) + "\"><span class=\"label\">" + label +
              "</span></a>\n";
    } else {
      html += "<span class=\"place missing" + kind + "\" style=\"" + place + "\" title=\"" +
              xml_escaped(title + ": no cell image") + "\"><span class=\"label\">" + label +
              " missing</span></span>\n";
    }
  }
  return html + "</div>\n";
}

std::string slide_section(const ReportedSlide& slide, size_t k) {
  std::string html = "<h2 id=\"" + anchor(k) + "\">" + xml_escaped(slide.path) + "</h2>\n";
  if (!slide.failure.empty())
    html += "<p class=\"reason\">Not cut: " + xml_escaped(plain_reason_of(slide)) + ".</p>\n";
  for (const std::string& warning : slide.warnings)
    html += "<p class=\"warning\">warning: " + xml_escaped(warning) + "</p>\n";
  const SlideCounts counts = counts_of(slide);
  // A failed slide gets no such line, as its failure already stands above. A slide with checks
  // does get it, although its status in the table speaks of the checks alone.
  if (slide.failure.empty() && counts.present < slide.cells.size()) {
    html += "<p class=\"warning\">" + std::to_string(slide.cells.size() - counts.present) + " of " +
            std::to_string(slide.cells.size()) +
            " cell images are not in the cells folder: was tmacut stopped before this slide?</p>\n";
  }
  html += "<details><summary>Figures</summary>\n";
  if (!slide.failure.empty()) html += "<p>" + xml_escaped(slide.failure) + "</p>\n";
  for (const std::string& line : slide.figures) html += "<p>" + xml_escaped(line) + "</p>\n";
  html += "</details>\n";
  if (slide.rows > 0 && !slide.cells.empty()) html += array_view(slide);
  // A blank slide gets the note even if a map file is named; any other slide without a map file
  // gets neither note nor link.
  if (slide.no_grid == "blank") {
    html +=
        "<p class=\"note\">Nothing dark enough to be tissue was found on this slide, so there "
        "is no map to show.</p>\n";
  } else if (!slide.map_file.empty()) {
    // A link, not an image: a map weighs a megabyte, and browsers fetch
    // images in closed sections all the same.
    html += "<p><a href=\"" + relative_url(slide.map_file) +
            "\">Open the map of the slide</a> (every cell's square over the slide)</p>\n";
  }
  return html;
}

}  // namespace

std::string batch_report_html(const std::vector<ReportedSlide>& slides) {
  // A slide has one standing, so it enters at most one of these counts and the rest were cut with
  // every cell: of 10 slides with 1 failed, 2 to check and 1 incomplete, 6 remain.
  size_t failed = 0, check = 0, incomplete = 0;
  for (const ReportedSlide& slide : slides) {
    failed += standing_of(slide) == Standing::failed;
    check += standing_of(slide) == Standing::check;
    incomplete += standing_of(slide) == Standing::incomplete;
  }
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>tmacut maps</title>\n<style>\n";
  html += kStyle;
  const bool judged = any_judged(slides);
  if (judged) html += qc_filter_style();
  html += "\n</style>\n</head>\n<body>\n<h1>tmacut maps</h1>\n<p>";
  html +=
      std::to_string(slides.size()) + (slides.size() == 1 ? " slide: " : " slides: ") +
      std::to_string(slides.size() - failed - check - incomplete) + " cut with every cell, " +
      std::to_string(check) + " to check, " + std::to_string(incomplete) + " with cells missing, " +
      std::to_string(failed) +
      " not cut. Solid green: a core was found; dashed orange: its place was estimated, "
      "marked faint core or empty by the tissue it holds. Click a cell for its full image.</p>\n";
  html += summary_table(slides);
  if (judged) html += qc_filter();
  // Sections keep the caller's order, and k is the index the table's links were made from.
  for (size_t k = 0; k < slides.size(); ++k) html += slide_section(slides[k], k);
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace tmacut
