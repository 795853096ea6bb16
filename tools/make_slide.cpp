// make_slide: writes a synthetic tissue microarray slide as an 8-bit RGB PNG.
//   make_slide [--width W] [--height H] [--rows R] [--cols C] [--missing M]
//              [--seed S] [--rotation DEG] [--jitter F] [--margin F] [--level Z]
//              [--tint R,G,B] [--fluorescence] [--multicolour] [--pale F] [--fragmented F]
//              [--touching] [--blocks N] [--block-shift F] [--pen N] [--slide-edge]
//              [--shear F] [--bend F] [--empty-column C]...
//              [--printed-mark] [--label N] [--edge-patches] [--uneven-light F]
//              [--fault ROW,COLUMN,KIND]...
//              [--section N [--turn DEG] [--shift X,Y] [--mirror] [--lost K] [--folded K]]
//              [--truth FILE] OUT.png
// --tint multiplies every channel (a grey or tinted background, as scanners
// with another white point give); --fluorescence inverts the finished slide;
// --multicolour paints a multiplexed scan shown as one RGB picture on black.
// Prints the grid and the missing cells (as row letter and column number).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "export/cell_file_name.hpp"
#include "slide_painter.hpp"
#include "write_png.hpp"

namespace {

// Collects the options in a SlidePlan, has paint_slide paint the whole slide in memory, then
// writes it as a PNG and, if asked, writes the truth table. The painter's result carries the
// pixels, the places and the missing cells together, so the picture, the table and the printed
// summary describe the same slide. Bad usage exits with 2 before anything is painted; a file that
// cannot be written exits with 1.
constexpr const char* kUsage =
    "usage: make_slide [--width W] [--height H] [--rows R] [--cols C] [--missing M] [--seed S]\n"
    "                  [--rotation DEG] [--jitter F] [--margin F] [--level Z] [--tint R,G,B]\n"
    "                  [--fluorescence] [--multicolour] [--pale F] [--fragmented F] [--touching]\n"
    "                  [--blocks N] [--block-shift F] [--pen N] [--slide-edge]\n"
    "                  [--shear F] [--bend F] [--empty-column C]...\n"
    "                  [--printed-mark] [--label N] [--edge-patches] [--uneven-light F]\n"
    "                  [--fault ROW,COLUMN,KIND]...\n"
    "                  [--section N [--turn DEG] [--shift X,Y] [--mirror] [--lost K]\n"
    "                  [--folded K]] [--truth FILE] OUT.png\n"
    "--pale and --fragmented take the share of cores stained with haematoxylin alone (pale)\n"
    "or with DAB in fragments; --touching makes neighbouring cores touch; --blocks lays the\n"
    "columns out in N blocks, each shifted down by --block-shift pitches (default 0.5);\n"
    "--pen draws N pen strokes; --slide-edge darkens the glass's edge on the left.\n"
    "--printed-mark prints a \"+\" at the top left; --label writes N handwritten letters in\n"
    "the right margin; --edge-patches shows the glass's right edge as patches with a shadow;\n"
    "--uneven-light F dims the light by F towards the bottom right, with a grey cast.\n"
    "--fault R,C,KIND spoils the core at row R, column C (from 1): fold, blur, ink, pieces, "
    "bubble.\n"
    "--shear shifts each row F pitches right of the row above; --bend bows rows and columns\n"
    "F pitches in the middle; --empty-column leaves column C (from 1) of the block empty.\n"
    "--section N makes serial section N of the block that --seed lays out (the same empty\n"
    "places): turned by DEG about the middle, shifted by X,Y pitches, mirrored top to bottom,\n"
    "K cores lost and K folded (moved and shrunk). --truth writes where each place lies:\n"
    "name, x, y and painted, lost or empty.\n";

}  // namespace

// Options are read from left to right into the plan, and those not given keep its defaults. A
// repeated option replaces the earlier value, except --fault and --empty-column, which add to
// their lists. The output name may stand anywhere among the options; the last one given counts.
int main(int argc, char** argv) {
  tmacut::tools::SlidePlan plan;
  int level = 1;  // fast compression: the slides are large and thrown away
  std::string out, truth_file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Fetches the value of the option at hand, or ends the program with status 2 when the command
    // line stops there. It is called only in the branch that matched, so flags such as --touching
    // take nothing from the line.
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "make_slide: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      // Moves i, which the loop shares, onto the value, so the next turn starts after it. The
      // value is taken as it stands, so a leading dash is no option here: --turn -5 and --shift
      // -0.4,0.3 both work.
      return argv[++i];
    };
    if (arg == "--width")
      plan.width = std::strtoul(value(), nullptr, 10);
    else if (arg == "--height")
      plan.height = std::strtoul(value(), nullptr, 10);
    else if (arg == "--rows")
      plan.rows = std::strtoul(value(), nullptr, 10);
    else if (arg == "--cols")
      plan.cols = std::strtoul(value(), nullptr, 10);
    else if (arg == "--missing")
      plan.missing = std::strtoul(value(), nullptr, 10);
    else if (arg == "--seed")
      plan.seed = std::strtoull(value(), nullptr, 10);
    else if (arg == "--rotation")
      plan.rotation_degrees = std::strtod(value(), nullptr);
    else if (arg == "--jitter")
      plan.jitter = std::strtod(value(), nullptr);
    else if (arg == "--margin")
      plan.margin = std::strtod(value(), nullptr);
    else if (arg == "--level")
      level = std::atoi(value());
    else if (arg == "--tint") {
      const char* text = value();
      // The factors go straight into the plan. A partly filled tint does no harm, because fewer
      // than three numbers end the program.
      if (std::sscanf(text, "%lf,%lf,%lf", &plan.tint[0], &plan.tint[1], &plan.tint[2]) != 3) {
        std::fprintf(stderr, "make_slide: --tint takes three factors, such as 0.82,0.83,0.84\n");
        return 2;
      }
    } else if (arg == "--fluorescence")
      plan.fluorescence = true;
    else if (arg == "--multicolour")
      plan.multicolour = true;
    else if (arg == "--pale")
      plan.pale = std::strtod(value(), nullptr);
    else if (arg == "--fragmented")
      plan.fragmented = std::strtod(value(), nullptr);
    else if (arg == "--touching")
      plan.touching = true;
    else if (arg == "--blocks")
      plan.blocks = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
    else if (arg == "--block-shift")
      plan.block_shift = std::strtod(value(), nullptr);
    else if (arg == "--pen")
      plan.pen_strokes = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
    else if (arg == "--slide-edge")
      plan.slide_edge = true;
    else if (arg == "--printed-mark")
      plan.printed_mark = true;
    else if (arg == "--label")
      plan.label_letters = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
    else if (arg == "--edge-patches")
      plan.edge_patches = true;
    else if (arg == "--fault") {
      // ROW,COLUMN,KIND with the place from 1: 2,3,fold
      unsigned row = 0, column = 0;
      // Room for the 15 characters that %15s reads at most, and the closing zero. A longer word is
      // cut short and then matches no kind, the longest of which has six letters.
      char kind[16] = {};
      using Fault = tmacut::tools::SlidePlan::CoreFault;
      // The words the option accepts; a new kind needs a line here as well as in the usage and the
      // message below.
      const std::pair<const char*, Fault> kinds[] = {{"fold", Fault::fold},
                                                     {"blur", Fault::blur},
                                                     {"ink", Fault::ink},
                                                     {"pieces", Fault::pieces},
                                                     {"bubble", Fault::bubble}};
      // Looks the word up exactly, case included, and gives an empty optional when it is unknown.
      const auto named = [&] {
        for (const auto& [name, fault] : kinds)
          if (std::strcmp(kind, name) == 0) return std::optional<Fault>(fault);
        return std::optional<Fault>();
      };
      // The order matters: kind is looked up only once all three parts have been read. Row and
      // column 0 are refused because the subtraction below would wrap them round to the largest
      // unsigned number.
      if (std::sscanf(value(), "%u,%u,%15s", &row, &column, kind) != 3 || row == 0 || column == 0 ||
          !named()) {
        std::fprintf(stderr,
                     "make_slide: --fault takes ROW,COLUMN,KIND from 1, KIND fold, blur, ink, "
                     "pieces or bubble, such as 2,3,fold\n");
        return 2;
      }
      // The plan counts places from 0, so 2,3,fold becomes row 1, column 2. The check above has
      // made sure that named() holds a value.
      plan.core_faults.push_back({row - 1, column - 1, *named()});
    } else if (arg == "--uneven-light")
      plan.uneven_light = std::strtod(value(), nullptr);
    else if (arg == "--shear")
      plan.shear = std::strtod(value(), nullptr);
    else if (arg == "--bend")
      plan.bend = std::strtod(value(), nullptr);
    else if (arg == "--empty-column")
      plan.empty_columns.push_back(static_cast<uint32_t>(std::strtoul(value(), nullptr, 10) - 1));
    else if (arg == "--section")
      plan.section = std::strtoull(value(), nullptr, 10);
    else if (arg == "--turn")
      plan.section_turn = std::strtod(value(), nullptr);
    else if (arg == "--shift") {
      // Both numbers are required; a single one is refused rather than taken as a shift along x.
      if (std::sscanf(value(), "%lf,%lf", &plan.section_shift_x, &plan.section_shift_y) != 2) {
        std::fprintf(stderr, "make_slide: --shift takes two pitches, such as 0.4,-0.3\n");
        return 2;
      }
    } else if (arg == "--mirror")
      plan.section_mirrored = true;
    else if (arg == "--lost")
      plan.lost = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
    else if (arg == "--folded")
      plan.folded = static_cast<uint32_t>(std::strtoul(value(), nullptr, 10));
    else if (arg == "--truth")
      truth_file = value();
    else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      // Comes after all known options, so that only an argument with a leading dash that matched
      // none of them ends here. Anything else is taken as the output name.
      std::fprintf(stderr, "make_slide: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    } else
      out = arg;
  }
  // strtoul gives 0 for text that is not a number, so a mistyped size or count is caught here too,
  // before any painting.
  if (out.empty() || plan.rows == 0 || plan.cols == 0 || plan.width == 0 || plan.height == 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Painting comes before the output is opened, so an existing file of that name is not emptied
  // until the new picture is ready.
  const tmacut::tools::PaintedSlide slide = tmacut::tools::paint_slide(plan);
  // The pointer closes the file on every way out of main. It does not call fclose when fopen has
  // failed and left it null.
  const std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(out.c_str(), "wb"),
                                                           std::fclose);
  if (!file) {
    std::perror(out.c_str());
    return 1;
  }
  // Returns an empty string on success and otherwise the reason, which is printed after the file's
  // name.
  const std::string error = tmacut::write_rgb_png(file.get(), slide.image.pixels.data(),
                                                  slide.image.width, slide.image.height, level);
  if (!error.empty()) {
    std::fprintf(stderr, "make_slide: %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  if (!truth_file.empty()) {
    // Where each place of the block lies on this slide.
    const std::unique_ptr<FILE, decltype(&std::fclose)> truth(std::fopen(truth_file.c_str(), "w"),
                                                              std::fclose);
    // The PNG has been written by now, so a truth file that cannot be opened gives status 1 but
    // leaves the picture in place.
    if (!truth) {
      std::perror(truth_file.c_str());
      return 1;
    }
    // Tab-separated with one heading line, the same columns as make_multiplexed_slide writes, so
    // one reader can serve both.
    std::fprintf(truth.get(), "name\tx\ty\tstate\n");
    for (const tmacut::tools::PlaceTruth& place : slide.places) {
      using State = tmacut::tools::PlaceTruth::State;
      // Every place gets a line, whatever its state, with its position to a tenth of a pixel.
      std::fprintf(truth.get(), "%s\t%.1f\t%.1f\t%s\n",
                   tmacut::cell_name(place.row, place.column).c_str(), place.x, place.y,
                   place.state == State::painted ? "painted"
                   : place.state == State::lost  ? "lost"
                                                 : "empty");
    }
  }
  std::printf("grid %u x %u, missing:", plan.rows, plan.cols);
  for (const auto& [r, c] : slide.missing_cells) {
    // Cells are held from 0 and the column is printed from 1, so row 0, column 2 shows as A-3.
    std::printf(" %s-%u", tmacut::row_letters(r).c_str(), c + 1);
  }
  std::printf("\n");
  return 0;
}
