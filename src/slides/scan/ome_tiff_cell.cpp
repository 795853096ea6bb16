/*
 * Builds one cell as an OME-TIFF file: its pixels, its XML description and the save through
 * libvips. write() scales the square to the cut level, then ome_tiff_cell() reads every plane into
 * one buffer, stacked top to bottom, and wraps that buffer as a single tall image. cell_ome_xml()
 * describes the same planes in the same order, so plane k is page k of the file. The buffer
 * belongs to the caller and must stay untouched until the save has ended, as the image only points
 * into it.
 */
#include "slides/scan/ome_tiff_cell.hpp"

#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

#include "common/failure.hpp"
#include "slides/scan/cut_from_level.hpp"

namespace tmacut {

namespace {

// Null for formats without a name here, the complex ones among them; cell_ome_xml() turns that
// into a failure.
const char* ome_type(VipsBandFormat format) {
  switch (format) {
    case VIPS_FORMAT_UCHAR:
      return "uint8";
    case VIPS_FORMAT_CHAR:
      return "int8";
    case VIPS_FORMAT_USHORT:
      return "uint16";
    case VIPS_FORMAT_SHORT:
      return "int16";
    case VIPS_FORMAT_UINT:
      return "uint32";
    case VIPS_FORMAT_INT:
      return "int32";
    case VIPS_FORMAT_FLOAT:
      return "float";
    case VIPS_FORMAT_DOUBLE:
      return "double";
    default:
      return nullptr;
  }
}

// A number as OME-XML writes it: shortest round trip.
std::string shortest_number_text(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  // Tries ever more digits until the text reads back as the same double. 1234567 fails at 6 digits
  // (1.23457e+06) and passes at 7; 17 digits are enough for any finite double, so the text made
  // first is the fallback.
  for (int digits = 6; digits < 17; ++digits) {
    char shorter[40];
    std::snprintf(shorter, sizeof shorter, "%.*g", digits, value);
    if (std::strtod(shorter, nullptr) == value) return shorter;
  }
  return text;
}

void set_attribute(pugi::xml_node& node, const char* name, const std::string& value) {
  node.append_attribute(name).set_value(value.c_str());
}

void add_entry(pugi::xml_node& map, const char* key, const std::string& value) {
  pugi::xml_node entry = map.append_child("M");
  entry.append_attribute("K").set_value(key);
  entry.text().set(value.c_str());
}

}  // namespace

// Adds up the pixels stored for every pyramid level, rounded up to whole tiles, for each tile
// size. For side 1170 the levels are 1170, 585 and 292: tiles of 512 store 1536² + 1024² + 512² =
// 3,670,016 pixels, tiles of 304 store 1216² + 608² + 304² = 1,940,736, and 304 wins.
uint32_t pyramid_tile_side(uint32_t side) {
  uint32_t best = 512;
  uint64_t least = UINT64_MAX;
  for (uint32_t tile = 512; tile >= 256; tile -= 16) {
    uint64_t stored = 0;
    for (uint32_t level = side;; level /= 2) {
      const uint64_t across = (uint64_t{level} + tile - 1) / tile * tile;
      stored += across * across;
      if (level <= tile) break;
    }
    // Strictly less, so on a tie the larger tile, tried earlier, is kept.
    if (stored < least) least = stored, best = tile;
  }
  return best;
}

std::string cell_ome_xml(const OmeCellLayout& layout, const CellJob& place) {
  const int samples = layout.bands;
  const char* type = ome_type(layout.format);
  if (type == nullptr) failure_stop(FailureKind::bad_input, "the scan's samples are complex");
  const std::string side = std::to_string(place.square.side);
  const size_t planes = layout.planes;

  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node ome = document.append_child("OME");
  ome.append_attribute("xmlns").set_value("http://www.openmicroscopy.org/Schemas/OME/2016-06");
  ome.append_attribute("xmlns:xsi").set_value("http://www.w3.org/2001/XMLSchema-instance");
  ome.append_attribute("xsi:schemaLocation")
      .set_value(
          "http://www.openmicroscopy.org/Schemas/OME/2016-06 "
          "http://www.openmicroscopy.org/Schemas/OME/2016-06/ome.xsd");
  ome.append_attribute("Creator").set_value("tmacut-map");
  pugi::xml_node image = ome.append_child("Image");
  image.append_attribute("ID").set_value("Image:0");
  set_attribute(image, "Name", place.name);
  pugi::xml_node pixels = image.append_child("Pixels");
  pixels.append_attribute("ID").set_value("Pixels:0");
  pixels.append_attribute("DimensionOrder").set_value("XYCZT");
  pixels.append_attribute("Type").set_value(type);
  set_attribute(pixels, "SizeX", side);
  set_attribute(pixels, "SizeY", side);
  // OME counts samples here, not planes: one RGB plane gives 1 x 3 = 3, four single-band planes
  // give 4. The SamplesPerPixel values of the Channel elements below must add up to this.
  set_attribute(pixels, "SizeC", std::to_string(planes * samples));
  pixels.append_attribute("SizeZ").set_value("1");
  pixels.append_attribute("SizeT").set_value("1");
  pixels.append_attribute("BigEndian").set_value("false");
  pixels.append_attribute("Interleaved").set_value(samples > 1 ? "true" : "false");
  // With an unknown pixel size the attributes are left out, as a size of 0 would be a false
  // statement.
  if (layout.microns_per_pixel > 0) {
    const std::string size = shortest_number_text(layout.microns_per_pixel);
    set_attribute(pixels, "PhysicalSizeX", size);
    // The two escaped bytes are the micro sign in UTF-8, the encoding declared above.
    pixels.append_attribute("PhysicalSizeXUnit").set_value("\xC2\xB5m");
    set_attribute(pixels, "PhysicalSizeY", size);
    pixels.append_attribute("PhysicalSizeYUnit").set_value("\xC2\xB5m");
  }
  for (size_t k = 0; k < planes; ++k) {
    pugi::xml_node channel = pixels.append_child("Channel");
    set_attribute(channel, "ID", "Channel:0:" + std::to_string(k));
    if (k < layout.names.size() && !layout.names[k].empty())
      set_attribute(channel, "Name", layout.names[k]);
    set_attribute(channel, "SamplesPerPixel", std::to_string(samples));
  }
  for (size_t k = 0; k < planes; ++k) {
    pugi::xml_node data = pixels.append_child("TiffData");
    // The plane's number serves as its first channel because a layout holds either single-sample
    // planes or just one RGB plane. Several RGB planes would have to advance by `samples` instead.
    set_attribute(data, "FirstC", std::to_string(k));
    data.append_attribute("FirstT").set_value("0");
    data.append_attribute("FirstZ").set_value("0");
    set_attribute(data, "IFD", std::to_string(k));
    data.append_attribute("PlaneCount").set_value("1");
  }
  // The planes' place in the slide: the square's top left in micrometres.
  if (layout.microns_per_pixel > 0) {
    for (size_t k = 0; k < planes; ++k) {
      pugi::xml_node plane = pixels.append_child("Plane");
      set_attribute(plane, "TheC", std::to_string(k));
      plane.append_attribute("TheT").set_value("0");
      plane.append_attribute("TheZ").set_value("0");
      // The square is in pixels of the cut level, as is the pixel size, so no downsample enters:
      // left 2000 at 0.5 micrometres is 1000. A square that starts before the slide's edge gets a
      // negative position.
      set_attribute(
          plane, "PositionX",
          shortest_number_text(static_cast<double>(place.square.left) * layout.microns_per_pixel));
      plane.append_attribute("PositionXUnit").set_value("\xC2\xB5m");
      set_attribute(
          plane, "PositionY",
          shortest_number_text(static_cast<double>(place.square.top) * layout.microns_per_pixel));
      plane.append_attribute("PositionYUnit").set_value("\xC2\xB5m");
    }
  }
  // The reference and the annotation below are tied by this ID alone, so the two strings must stay
  // equal.
  image.append_child("AnnotationRef").append_attribute("ID").set_value("Annotation:0");
  pugi::xml_node map = ome.append_child("StructuredAnnotations").append_child("MapAnnotation");
  map.append_attribute("ID").set_value("Annotation:0");
  map.append_attribute("Namespace").set_value("tmacut.cell");
  pugi::xml_node values = map.append_child("Value");
  // In level-0 pixels of the slide, whatever level the cell is cut from.
  add_entry(values, "left",
            shortest_number_text(static_cast<double>(place.square.left) * layout.downsample));
  // With a downsample of 4, a top of 300 is written as 1200.
  add_entry(values, "top",
            shortest_number_text(static_cast<double>(place.square.top) * layout.downsample));
  add_entry(values, "side", shortest_number_text(place.square.side * layout.downsample));
  add_entry(values, "downsample", shortest_number_text(layout.downsample));

  std::ostringstream text;
  document.save(text, "", pugi::format_raw);
  return text.str();
}

Expected<void> ome_tiff_cell(const OmeCellLayout& layout, const CellJob& place, int descriptor,
                             std::vector<uint8_t>& pixels) {
  const VipsBandFormat format = layout.format;
  const int bands = layout.bands;
  const uint32_t side = place.square.side;
  // One plane of 16-bit samples at side 1000 takes 2,000,000 bytes, so plane 2 starts at byte
  // 4,000,000 of the buffer. Bytes left from an earlier cell do not show through, since
  // read_level_square() writes the whole square, by fill or by copy.
  const size_t plane_bytes = vips_format_sizeof(format) * static_cast<size_t>(bands) * side * side;
  // The planes one above the other: the pages of the file.
  pixels.resize(plane_bytes * layout.planes);
  const std::vector<VipsImagePointer> planes = layout.open_planes();
  for (size_t k = 0; k < layout.planes; ++k)
    read_level_square(planes[k].get(), place.square, layout.fill, pixels.data() + k * plane_bytes);

  VipsImage* wrapped =
      vips_image_new_from_memory(pixels.data(), plane_bytes * layout.planes, static_cast<int>(side),
                                 static_cast<int>(side * layout.planes), bands, format);
  if (wrapped == nullptr) vips_failure("the cell cannot be made");
  const VipsImagePointer memory(wrapped);
  // 8-bit and deeper samples need different interpretations, so that libvips does not take 16-bit
  // values for 8-bit ones or the reverse.
  const bool deep = format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_CHAR;
  const VipsInterpretation interpretation =
      bands >= 3
          ? (deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB)
          : (format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W);
  // Pixels per millimetre, as libvips keeps resolution.
  const double per_mm = layout.microns_per_pixel > 0 ? 1000 / layout.microns_per_pixel : 1;
  // The copy carries the metadata and still reads the same buffer. At 0.5 micrometres per pixel
  // the resolution is 2000 pixels per millimetre; with an unknown size it is 1.
  VipsImage* copied = nullptr;
  if (vips_copy(memory.get(), &copied, "interpretation", interpretation, "xres", per_mm, "yres",
                per_mm, nullptr) != 0)
    vips_failure("the cell cannot be made");
  const VipsImagePointer image(copied);
  // Makes the TIFF saver cut the tall image into pages: four planes of side 1000 are 4000 rows and
  // become 4 pages.
  vips_image_set_int(image.get(), "page-height", static_cast<int>(side));
  const std::string xml = cell_ome_xml(layout, place);
  vips_image_set_string(image.get(), "image-description", xml.c_str());

  // A side of exactly 1024 is still written without tiles or a pyramid.
  const bool pyramid = side > kOmeTiffPyramidSide;
  const int tile = static_cast<int>(pyramid_tile_side(side));
  // Classic TIFF addresses 4 GB; a larger cell (and its pyramid) needs BigTIFF.
  const bool big = static_cast<double>(plane_bytes * layout.planes) * 1.4 > 3.9e9;
  // The target writes to its own copy of the descriptor, closed with it.
  VipsTarget* target = vips_target_new_to_descriptor(descriptor);
  if (target == nullptr) vips_failure("the cell cannot be written");
  const std::unique_ptr<VipsTarget, DropVipsReference> target_owner(target);
  // The pyramid goes into SubIFDs so that the main pages remain one per plane, as the IFD numbers
  // in the XML state. The 1.4 in the BigTIFF test covers the pyramid, whose halved levels add
  // about a third; the switch comes near 2.79 GB of samples.
  const int failed =
      pyramid ? vips_tiffsave_target(image.get(), target, "tile", TRUE, "tile_width", tile,
                                     "tile_height", tile, "pyramid", TRUE, "subifd", TRUE,
                                     "compression", VIPS_FOREIGN_TIFF_COMPRESSION_NONE, "bigtiff",
                                     big, "resunit", VIPS_FOREIGN_TIFF_RESUNIT_CM, nullptr)
              : vips_tiffsave_target(image.get(), target, "compression",
                                     VIPS_FOREIGN_TIFF_COMPRESSION_NONE, "bigtiff", big, "resunit",
                                     VIPS_FOREIGN_TIFF_RESUNIT_CM, nullptr);
  if (failed == 0) return {};
  // A failed save is returned to the caller, unlike the failures above, which go through
  // vips_failure(). The fallback text keeps the error from being empty.
  const std::string reason = vips_last_error();
  return unexpected(reason.empty() ? "libvips could not write it" : reason);
}

uint32_t OmeTiffCellWriter::side_of(const CellSquare& square) const {
  return scaled_side(square, factor_);
}

// The scratch bytes are passed on as the plane buffer, so their storage is reused from cell to
// cell. Calls that run at the same time therefore need a scratch each.
Expected<void> OmeTiffCellWriter::write(const CellSquare& square, const std::string& name,
                                        TemporaryFile& file, CellScratch& scratch) const {
  // The writer makes the file itself, as it goes.
  return ome_tiff_cell(layout_, CellJob{name, scaled_square(square, factor_)}, file.descriptor(),
                       scratch.bytes);
}

}  // namespace tmacut
