/*
 * Checks how a scan's OME-XML and page count become a list of channels, and how one channel is
 * then chosen and shown to the user. A table of descriptions goes through one parameterised test,
 * which compares names, pages, pixel size and messages. The later tests build channel lists
 * directly, without XML, to check the choice by name or number, the printed list and the cleaning
 * of characters.
 */
#include "slides/scan/scan_channels.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "support/failure_message.hpp"

namespace tmacut {
namespace {

// Wraps the arguments in a minimal one-image document. They are pasted in unescaped, so a case can
// leave out SizeC, use entities or slip in an invalid byte; whatever must be escaped has to arrive
// escaped.
std::string ome(const std::string& pixels_attributes, const std::string& channels) {
  return "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
         "<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"uint16\" "
         "SizeX=\"100\" SizeY=\"80\" " +
         pixels_attributes + ">" + channels + "</Pixels></Image></OME>";
}

// One row of the table. The two messages come last and default to empty, so a row that gives
// neither also demands that neither is said.
struct DescriptionCase {
  const char* what;
  std::string xml;
  int pages;
  // An empty list differs from a list of empty strings: {"", "", ""} means three channels were
  // read but have no names.
  std::vector<std::string> names;  // empty: not read as channels
  // Micrometres per pixel, with 0 when the description gives no size.
  double microns;
  std::string disagreement = "";  // said when the pages are trusted over the description
  std::string refusal = "";
};

// GoogleTest finds this function through the type's namespace and prints the label instead of the
// object's bytes when a case fails.
void PrintTo(const DescriptionCase& c, std::ostream* out) {
  *out << c.what;
}

class OmeDescriptionTable : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(OmeDescriptionTable, ChannelsArePagesOfOneSampleEach) {
  const DescriptionCase& c = GetParam();
  const OmeDescription read = read_ome_description(c.xml, c.pages);
  std::vector<std::string> names;
  // Channel k must sit on page k, so the order of the channels is checked along with their names.
  for (size_t k = 0; k < read.channels.size(); ++k) {
    names.push_back(read.channels[k].name);
    EXPECT_EQ(read.channels[k].page, static_cast<int>(k));
  }
  EXPECT_EQ(names, c.names);
  EXPECT_DOUBLE_EQ(read.microns_per_pixel, c.microns);
  EXPECT_EQ(read.disagreement, c.disagreement);
  EXPECT_EQ(read.refusal, c.refusal);
}

// The second name is written with entities and must come back as CD3 <&". The third channel has no
// Name and must come back as an empty string, not be dropped.
const std::string kThree =
    "<Channel ID=\"Channel:0:0\" Name=\"DNA_1\" SamplesPerPixel=\"1\"/>"
    "<Channel ID=\"Channel:0:1\" Name=\"CD3 &lt;&amp;&quot;\" SamplesPerPixel=\"1\"/>"
    "<Channel ID=\"Channel:0:2\" SamplesPerPixel=\"1\"/>";

// The page count decides between similar descriptions. SizeC 3 with SizeZ 4 matches its 12 pages
// and still gives no channels, since the pages are not one per channel. With SizeC 2 and three
// Channel elements, the first two names are kept and the surplus is reported. In the hostile name,
// the escape character and the byte 0xFF each become U+FFFD; its literal is split because the b
// after \xBD would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Scans, OmeDescriptionTable,
    ::testing::Values(
        DescriptionCase{"three channels",
                        ome("SizeC=\"3\" SizeZ=\"1\" SizeT=\"1\"", kThree),
                        3,
                        {"DNA_1", "CD3 <&\"", ""},
                        0},
        DescriptionCase{"pixel size in nm",
                        ome("SizeC=\"3\" SizeZ=\"1\" SizeT=\"1\" PhysicalSizeX=\"325\" "
                            "PhysicalSizeXUnit=\"nm\"",
                            kThree),
                        3,
                        {"DNA_1", "CD3 <&\"", ""},
                        0.325},
        DescriptionCase{
            "micrometres by default", ome("SizeC=\"1\" PhysicalSizeX=\"0.5\"", ""), 1, {""}, 0.5},
        DescriptionCase{"more channels than pages: one file of several",
                        ome("SizeC=\"8\"", kThree),
                        4,
                        {},
                        0,
                        "",
                        "its OME-XML describes 8 channels but the file holds 4 pages: it may be "
                        "one file of a multi-file OME-TIFF, which is not read"},
        DescriptionCase{"no SizeC, a channel listed per page",
                        ome("", kThree),
                        3,
                        {"DNA_1", "CD3 <&\"", ""},
                        0,
                        "the OME-XML gives no SizeC: its 3 channels are the file's pages"},
        DescriptionCase{"no SizeC, channels listed for other pages",
                        ome("", kThree),
                        4,
                        {"", "", "", ""},
                        0,
                        "the OME-XML gives no SizeC: its 4 pages are read as channels without "
                        "names"},
        DescriptionCase{"no SizeC in one page", ome("", ""), 1, {}, 0},
        DescriptionCase{"more Channel elements than SizeC",
                        ome("SizeC=\"2\"", kThree),
                        2,
                        {"DNA_1", "CD3 <&\""},
                        0,
                        "the OME-XML lists 3 channels for SizeC 2: the first 2 are read"},
        DescriptionCase{"a z-stack", ome("SizeC=\"3\" SizeZ=\"4\"", kThree), 12, {}, 0},
        DescriptionCase{"RGB in one page",
                        ome("SizeC=\"3\"", "<Channel ID=\"Channel:0:0\" SamplesPerPixel=\"3\"/>"),
                        1,
                        {},
                        0},
        DescriptionCase{"no OME-XML", "Aperio Image Library v12 |AppMag = 20", 1, {}, 0},
        DescriptionCase{
            "OME-XML with a syntax error",
            "<OME><Image",
            3,
            {"", "", ""},
            0,
            "the OME-XML cannot be read (Error parsing start element tag at byte 10): its 3 "
            "pages are read as channels without names"},
        DescriptionCase{"not XML at all", "<html><p>x</html>", 3, {}, 0},
        DescriptionCase{"a prefixed namespace",
                        "<ome:OME xmlns:ome=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
                        "<ome:Image><ome:Pixels SizeC=\"2\"><ome:Channel Name=\"DAPI\"/>"
                        "<ome:Channel Name=\"CD8\"/></ome:Pixels></ome:Image></ome:OME>",
                        2,
                        {"DAPI", "CD8"},
                        0},
        DescriptionCase{"a hostile name",
                        ome("SizeC=\"1\"", "<Channel Name=\"a&#x1b;b\xff\"/>"),
                        1,
                        {"a\xEF\xBF\xBD"
                         "b\xEF\xBF\xBD"},
                        0}),
    [](const ::testing::TestParamInfo<DescriptionCase>& param) {
      // GoogleTest accepts only letters, digits and underscores here, so "RGB in one page" becomes
      // RGB_in_one_page. The results must be unique: two labels that differ only in punctuation
      // would clash. The cast is needed because isalnum is undefined for negative char values.
      std::string name;
      for (const char ch : std::string(param.param.what))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// The size is read before the element is added, so pages count up from 0 in the order of the
// names.
std::vector<ScanChannel> channels_named(const std::vector<std::string>& names) {
  std::vector<ScanChannel> channels;
  for (const std::string& name : names)
    channels.push_back({name, static_cast<int>(channels.size())});
  return channels;
}

TEST(ChooseChannel, ByNumberByNameOrTheFirstDnaStain) {
  const std::vector<ScanChannel> cycif = channels_named({"AF488", "CD45", "Hoechst_2", "DNA_3"});
  // Hoechst_2 and DNA_3 both count as DNA stains; the earlier one wins.
  EXPECT_EQ(choose_channel(cycif, std::nullopt), 2u);
  EXPECT_EQ(choose_channel(cycif, std::string("1")), 1u);
  // Names match whatever their case.
  EXPECT_EQ(choose_channel(cycif, std::string("cd45")), 1u);
  // Without a DNA stain the choice falls back to channel 0.
  EXPECT_EQ(choose_channel(channels_named({"CD3", "CD8"}), std::nullopt), 0u);
  EXPECT_EQ(choose_channel(channels_named({"CD3", "dapi"}), std::nullopt), 1u);
  // A name that is a number names its channel before the number does.
  EXPECT_EQ(choose_channel(channels_named({"CD3", "0"}), std::string("0")), 1u);
  // A scan of one image has only channel 0.
  EXPECT_EQ(choose_channel({}, std::nullopt), 0u);
  EXPECT_EQ(choose_channel({}, std::string("0")), 0u);
  // In turn: a number one past the last of four channels, a name no channel has, and a number
  // other than 0 for a scan without a channel list.
  const std::pair<std::vector<ScanChannel>, std::string> refusals[] = {
      {cycif, "4"},
      {cycif, "CD99"},
      {{}, "1"},
  };
  for (const auto& [channels, wanted] : refusals) {
    const std::string message = testing::failure_message([&] { choose_channel(channels, wanted); });
    EXPECT_NE(message.find("the scan has no channel \"" + wanted + "\""), std::string::npos)
        << message;
    // The message must also help the user on: it says that only channel 0 exists, or shows channel
    // 2, the one chosen above when nothing is asked for.
    EXPECT_NE(message.find(channels.empty() ? "channel 0 only" : "channel 2 (\"Hoechst_2\")"),
              std::string::npos)
        << message;
  }
}

TEST(ChannelList, NamesEveryChannelByNumberUpToThirty) {
  // A channel without a name is shown by its number alone, not with empty quotes.
  EXPECT_EQ(channel_list(channels_named({"DNA_1", "", "CD45"})), "0 \"DNA_1\", 1, 2 \"CD45\"");
  // A name is quoted as every name is: no line of its own can be forged.
  const std::string forged = "x\n\"forged.png\"\r\xC2\x85";
  // The bytes C2 85 are U+0085, a control character that some programs treat as a line break, so
  // it is escaped like the newline and carriage return.
  EXPECT_EQ(channel_list(channels_named({forged})), "0 \"x\\n\\\"forged.png\\\"\\r\\u{85}\"");
  EXPECT_EQ(channel_text(channels_named({forged}), 0).find('\n'), std::string::npos);
  // Of 32 channels, numbers 0 to 29 are listed and the remaining 2 are only counted.
  const std::string many = channel_list(channels_named(std::vector<std::string>(32, "x")));
  EXPECT_TRUE(many.ends_with("29 \"x\" and 2 more")) << many;
}

TEST(XmlCharacterText, KeepsWhatXmlAllowsAndReplacesTheRest) {
  EXPECT_EQ(xml_character_text("CD3 <é>\t\n"), "CD3 <é>\t\n");
  // The length is passed because the string would otherwise end at the zero byte and the test
  // would see only "a".
  EXPECT_EQ(xml_character_text(std::string("a\0b", 3)),
            "a\xEF\xBF\xBD"
            "b");
  // Only the escape byte is replaced; the printable rest of the terminal sequence stays as text.
  EXPECT_EQ(xml_character_text("\x1b[31m"), "\xEF\xBF\xBD[31m");
  // Malformed UTF-8 is replaced byte by byte, so two bytes give two replacement characters.
  EXPECT_EQ(xml_character_text("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
  // These three bytes are well-formed UTF-8 for a character XML forbids, so they give one
  // replacement, not three.
  EXPECT_EQ(xml_character_text("\xEF\xBF\xBE"), "\xEF\xBF\xBD");          // U+FFFE
}

}  // namespace
}  // namespace tmacut
