/*
 * Builds the batch page as one string, top to bottom. The failures are counted first, since the
 * summary line and the list of failed slides both depend on the count. That list and the slides'
 * entries are written by separate loops, tied by the slide's index: one links to the anchor the
 * other sets. The slides' own texts go through xml_escaped and their file paths through
 * relative_url before they enter the markup. No file is looked up here: whether an image is there
 * is taken from `cell_present`.
 */
#include "map/batch_report.hpp"

#include "export/cell_file_name.hpp"
#include "map/web_text.hpp"

namespace tmacut {

std::string batch_report_html(const std::vector<ReportedSlide>& slides) {
  size_t failed = 0;
  // The comparison adds 1 for a slide with a reason and 0 for one without, so an empty `failure`
  // is what marks a slide as cut.
  for (const ReportedSlide& slide : slides) failed += !slide.failure.empty();
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>tmacut maps</title>\n<style>\n"
      "body{font-family:sans-serif;margin:1.5em;color:#222}h2{margin-top:2em;border-top:1px solid "
      "#ccc;"
      "padding-top:1em}.map{max-width:100%;max-height:85vh;border:1px solid "
      "#ccc}.figures{color:#444}"
      ".failure{color:#b00020;font-weight:bold}.gallery{display:flex;flex-wrap:wrap;gap:6px}"
      ".cell{width:110px;text-align:center;font-size:12px}.cell img{width:100px;height:100px;"
      "object-fit:contain;border:2px solid #00a651}.cell.estimated img{border:2px dashed #ff7f00}"
      ".cell.missing span.box{display:inline-block;width:100px;height:100px;line-height:100px;"
      "background:#eee;color:#b00020;border:2px dotted #b00020}\n</style>\n</head>\n<body>\n";
  html +=
      "<h1>tmacut maps</h1>\n<p>" + std::to_string(slides.size()) +
      (slides.size() == 1 ? " slide, " : " slides, ") + std::to_string(slides.size() - failed) +
      " cut, " + std::to_string(failed) +
      " not cut. Squares: solid green where a core was found, dashed orange where its place was "
      "estimated.</p>\n";
  if (failed > 0) {
    html += "<h2 id=\"failed\">Slides that could not be cut</h2>\n<ul>\n";
    for (size_t k = 0; k < slides.size(); ++k) {
      const ReportedSlide& slide = slides[k];
      if (slide.failure.empty()) continue;
      // The index in the link must be the one the entry's heading uses below. An index keeps the
      // anchors distinct even where two slides share a path.
      html += "<li><a href=\"#slide-" + std::to_string(k) + "\">" + xml_escaped(slide.path) +
              "</a>: <span class=\"failure\">" + xml_escaped(slide.failure) + "</span></li>\n";
    }
    html += "</ul>\n";
  }
  for (size_t n = 0; n < slides.size(); ++n) {
    const ReportedSlide& slide = slides[n];
    html += "<h2 id=\"slide-" + std::to_string(n) + "\">" + xml_escaped(slide.path) + "</h2>\n";
    // A failure does not end the entry: figures, map and gallery still follow where the slide has
    // them.
    if (!slide.failure.empty())
      html += "<p class=\"failure\">" + xml_escaped(slide.failure) + "</p>\n";
    if (!slide.figures.empty())
      html += "<p class=\"figures\">" + xml_escaped(slide.figures) + "</p>\n";
    if (!slide.map_file.empty()) {
      html += "<a href=\"" + relative_url(slide.map_file) + "\"><img class=\"map\" src=\"" +
              relative_url(slide.map_file) + "\" alt=\"map of " + xml_escaped(slide.stem) +
              "\"></a>\n";
    }
    // Skips only the gallery; anything added to an entry below this line would be lost for slides
    // without cells.
    if (slide.cells.empty()) continue;
    html += "<div class=\"gallery\">\n";
    for (size_t k = 0; k < slide.cells.size(); ++k) {
      const CellRecord& cell = slide.cells[k];
      const std::string file = cell_file_name(slide.stem, cell.name);
      // Escaped before the small tags are added: escaping the finished label would show the tags
      // as text.
      std::string name = xml_escaped(cell.name);
      if (cell.estimated) name += " <small>" + std::string(estimated_kind(cell)) + "</small>";
      if (!cell.case_id.empty()) name += "<br><small>" + xml_escaped(cell.case_id) + "</small>";
      const std::string kind = cell.estimated ? " estimated" : "";
      // A `cell_present` shorter than the cells, or empty, counts the rest as missing instead of
      // being read past its end.
      if (k < slide.cell_present.size() && slide.cell_present[k]) {
        // Folder and file name are joined as they are, so `cells_folder` must bring its own
        // closing slash.
        const std::string href = relative_url(slide.cells_folder + file);
        html += "<div class=\"cell" + kind + "\"><a href=\"" + href +
                "\"><img loading=\"lazy\" src=\"" + href + "\" alt=\"" + xml_escaped(cell.name) +
                "\"></a><br>" + name + "</div>\n";
      } else {
        html += "<div class=\"cell missing" + kind + "\"><span class=\"box\">missing</span><br>" +
                name + "</div>\n";
      }
    }
    html += "</div>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace tmacut
