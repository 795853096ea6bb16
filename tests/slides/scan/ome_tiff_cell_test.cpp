#include "slides/scan/ome_tiff_cell.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace tmacut {
namespace {

TEST(PyramidTileSide, EdgeTilesWasteLittleOfAnyCell) {
  // The pixels TIFF stores for the cell and its pyramid, in tiles of `tile`.
  const auto stored = [](uint32_t side, uint32_t tile) {
    uint64_t pixels = 0;
    for (uint32_t level = side;; level /= 2) {
      const uint64_t across = (uint64_t{level} + tile - 1) / tile * tile;
      pixels += across * across;
      if (level <= tile) break;
    }
    return pixels;
  };
  for (uint32_t side = kOmeTiffPyramidSide + 1; side < 8000; side += 7) {
    const uint32_t tile = pyramid_tile_side(side);
    ASSERT_EQ(tile % 16, 0u) << side;
    ASSERT_GE(tile, 256u);
    ASSERT_LE(tile, 512u);
    EXPECT_LE(stored(side, tile), stored(side, 512)) << side;
    // The pyramid alone adds a third.
    EXPECT_LT(static_cast<double>(stored(side, tile)), 1.6 * side * side) << side << " " << tile;
  }
  // Tiles of 512 would store 1536 x 1536 for 1170 pixels, and its pyramid
  // three times its own size.
  EXPECT_LT(static_cast<double>(stored(1170, pyramid_tile_side(1170))),
            0.65 * static_cast<double>(stored(1170, 512)));
}

TEST(CellOmeXml, NamesPlaceAndPixelSizeReadBack) {
  OmeCellLayout layout;
  layout.planes = 3;
  layout.format = VIPS_FORMAT_USHORT;
  layout.bands = 1;
  layout.names = {"DNA_1", "CD3 <&\"'>", ""};
  layout.downsample = 2;
  for (const double microns : {0.0, 1.3}) {
    layout.microns_per_pixel = microns;
    const std::string xml = cell_ome_xml(layout, CellJob{"s_\"A-1\".ome.tif", {-40, 25, 300}});
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml.c_str())) << xml;
    const pugi::xml_node pixels = document.child("OME").child("Image").child("Pixels");
    EXPECT_STREQ(document.child("OME").child("Image").attribute("Name").value(),
                 "s_\"A-1\".ome.tif");
    EXPECT_STREQ(pixels.attribute("Type").value(), "uint16");
    EXPECT_STREQ(pixels.attribute("SizeC").value(), "3");
    EXPECT_STREQ(pixels.attribute("SizeX").value(), "300");
    std::vector<std::string> names;
    for (const pugi::xml_node& channel : pixels.children("Channel"))
      names.push_back(channel.attribute("Name").value());
    EXPECT_EQ(names, layout.names);
    EXPECT_EQ(std::distance(pixels.children("TiffData").begin(), pixels.children("TiffData").end()),
              3);
    // The place: in micrometres on the planes when the size is known, and in
    // level-0 pixels always.
    EXPECT_EQ(pixels.attribute("PhysicalSizeX").as_double(), microns);
    EXPECT_EQ(pixels.child("Plane").attribute("PositionX").as_double(), -40 * microns);
    std::vector<std::string> entries;
    for (const pugi::xml_node& entry : document.child("OME")
                                           .child("StructuredAnnotations")
                                           .child("MapAnnotation")
                                           .child("Value")
                                           .children("M"))
      entries.push_back(std::string(entry.attribute("K").value()) + "=" + entry.text().get());
    EXPECT_EQ(entries,
              (std::vector<std::string>{"left=-80", "top=50", "side=600", "downsample=2"}));
  }
}

}  // namespace
}  // namespace tmacut

namespace tmacut {
namespace {

// A cell that cannot be written says why in one line: libtiff piles up a
// line per strip it could not write (ten of them on a full disk).
TEST(OmeTiffCell, AWriteThatFailsIsSaidInOneLine) {
  start_vips();
  std::vector<uint8_t> samples(64 * 64, 100);
  OmeCellLayout layout;
  layout.open_planes = [&] {
    std::vector<VipsImagePointer> planes;
    planes.emplace_back(
        vips_image_new_from_memory(samples.data(), samples.size(), 64, 64, 1, VIPS_FORMAT_UCHAR));
    return planes;
  };
  layout.names = {""};
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  std::vector<uint8_t> scratch;
  const Expected<void> written =
      ome_tiff_cell(layout, CellJob{"c.ome.tif", {0, 0, 48}}, full, scratch);
  close(full);
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.error().empty());
  EXPECT_EQ(written.error().find('\n'), std::string::npos) << written.error();
}

}  // namespace
}  // namespace tmacut
