/*
 * Turns the OME-XML text of a scan's first page into a list of channels, one per page, and picks
 * and words channels from that list. read_ome_description parses the text, finds the Pixels of the
 * first Image and holds its counts against the file's number of pages. It gives channels, a note
 * of disagreement, a refusal, or no channels when the image is not laid out one channel per page.
 * choose_channel then turns a name or number into an index into the list, and its failure message
 * is built with channel_text. No state is kept between calls.
 */
#include "slides/scan/scan_channels.hpp"

#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "common/failure.hpp"
#include "common/path_text.hpp"
#include "common/text_lines.hpp"

namespace tmacut {

namespace {

// An element's name less any namespace prefix ("ome:Pixels" is "Pixels").
bool is_element(const pugi::xml_node& node, const char* local) {
  const char* name = node.name();
  const char* colon = std::strrchr(name, ':');
  return std::strcmp(colon == nullptr ? name : colon + 1, local) == 0;
}

// The first match, or a null node. pugixml gives a null node no children, so calls can be nested
// without a check between them: a missing Image simply ends as a missing Pixels.
pugi::xml_node child_element(const pugi::xml_node& parent, const char* local) {
  for (const pugi::xml_node& child : parent.children())
    if (child.type() == pugi::node_element && is_element(child, local)) return child;
  return {};
}

// A whole positive count attribute, or 0.
long count_attribute(const pugi::xml_node& node, const char* name, long absent) {
  // Absent and malformed are told apart: a missing SizeZ counts as the caller's 1, but SizeZ="x"
  // or "0" gives 0, which the caller does not take for a single plane. The upper limit also
  // rejects what strtol clamps on overflow, and lets the counts be cast to int.
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return absent;
  char* end = nullptr;
  const long value = std::strtol(attribute.value(), &end, 10);
  return end != attribute.value() && *end == '\0' && value > 0 && value < 100000 ? value : 0;
}

// Micrometres per unit of OME's length units.
double micrometres_per(std::string_view unit) {
  // An attribute that is not there arrives as empty text, and OME's default unit for it is the
  // micrometre.
  if (unit.empty() || unit == "\xC2\xB5m" || unit == "um") return 1;
  if (unit == "nm") return 1e-3;
  if (unit == "mm") return 1e3;
  if (unit == "cm") return 1e4;
  if (unit == "m") return 1e6;
  // An unknown unit makes the product in microns_of 0, which its range check turns into "not
  // given" rather than a wrong scale.
  return 0;
}

double microns_of(const pugi::xml_node& pixels) {
  const pugi::xml_attribute size = pixels.attribute("PhysicalSizeX");
  if (!size) return 0;
  char* end = nullptr;
  const double value = std::strtod(size.value(), &end);
  const double microns = value * micrometres_per(pixels.attribute("PhysicalSizeXUnit").value());
  // The whole text must be a number, so "0.5um" gives 0. A size of 325 with unit "nm" gives 325 x
  // 0.001 = 0.325. The limits also drop infinity and NaN.
  return end != size.value() && *end == '\0' && microns > 0 && microns < 1e6 ? microns : 0;
}

}  // namespace

std::string xml_character_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* const replacement = "\xEF\xBF\xBD";
  walk_utf8(
      text, [&](uint8_t) { out += replacement; },
      [&](uint32_t cp, std::string_view bytes) {
        const bool allowed =
            cp == 0x09 || cp == 0x0A || cp == 0x0D || (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF);
        if (allowed) {
          // The character's own bytes are copied, not encoded again, so text that is already
          // allowed comes out byte for byte the same.
          out += bytes;
        } else {
          out += replacement;
        }
      });
  return out;
}

OmeDescription read_ome_description(std::string_view xml, int pages) {
  OmeDescription description;
  // Pages of one size beside a description that cannot say what they are
  // are the channels: their names are lost, their pixels are not.
  const auto pages_as_channels = [&](const std::string& why) {
    // With a single page there is nothing to tell apart, so the list stays empty and the scan is
    // read as one image.
    if (pages < 2) return;
    for (int page = 0; page < pages; ++page) description.channels.push_back({"", page});
    description.disagreement =
        why + ": its " + std::to_string(pages) + " pages are read as channels without names";
  };
  pugi::xml_document document;
  // pugixml expands no entities beyond XML's own and reads no DTD: a hostile
  // description cannot reach outside the text.
  const pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    // Many TIFF descriptions are plain text and fail to parse as well. Text without an OME tag is
    // therefore no disagreement and gives an empty description.
    if (xml.find("<OME") != std::string_view::npos || xml.find(":OME") != std::string_view::npos)
      pages_as_channels("the OME-XML cannot be read (" + std::string(parsed.description()) +
                        " at byte " + std::to_string(parsed.offset) + ")");
    return description;
  }
  const pugi::xml_node ome = document.document_element();
  if (!is_element(ome, "OME")) return description;
  const pugi::xml_node pixels = child_element(child_element(ome, "Image"), "Pixels");
  if (!pixels) return description;
  // Set before the layout is judged, so an RGB image, a z-stack or a refused file still reports
  // its pixel size.
  description.microns_per_pixel = microns_of(pixels);
  const long size_c = count_attribute(pixels, "SizeC", 0);
  const long size_z = count_attribute(pixels, "SizeZ", 1);
  const long size_t_ = count_attribute(pixels, "SizeT", 1);
  // A z-stack or a time series is not cut here.
  if (size_z != 1 || size_t_ != 1) return description;
  std::vector<ScanChannel> channels;
  for (const pugi::xml_node& channel : pixels.children()) {
    // Pixels holds other elements beside its channels, so these are skipped. The page given to a
    // channel below counts Channel elements, not children.
    if (channel.type() != pugi::node_element || !is_element(channel, "Channel")) continue;
    // Samples of several channels in one page: an RGB image.
    if (count_attribute(channel, "SamplesPerPixel", 1) != 1) return description;
    channels.push_back(
        {xml_character_text(channel.attribute("Name").value()), static_cast<int>(channels.size())});
  }
  if (size_c < 1) {
    // The listed names are kept when there is exactly one for each page: 4 Channel elements in 4
    // pages keep theirs. With 3 elements in 4 pages it is unclear which page lacks a name, so all
    // 4 become nameless channels.
    if (static_cast<int>(channels.size()) == pages && pages > 1) {
      description.channels = std::move(channels);
      description.disagreement = "the OME-XML gives no SizeC: its " + std::to_string(pages) +
                                 " channels are the file's pages";
    } else {
      pages_as_channels("the OME-XML gives no SizeC");
    }
    return description;
  }
  // Planes of one channel each, in pages 0 .. SizeC - 1: what a stitched
  // multiplexed scan is.
  if (size_c > pages) {
    description.refusal = "its OME-XML describes " + std::to_string(size_c) +
                          " channels but the file holds " + std::to_string(pages) +
                          (pages == 1 ? " page" : " pages") +
                          ": it may be one file of a multi-file OME-TIFF, which is not read";
    return description;
  }
  if (static_cast<long>(channels.size()) > size_c) {
    description.disagreement = "the OME-XML lists " + std::to_string(channels.size()) +
                               " channels for SizeC " + std::to_string(size_c) + ": the first " +
                               std::to_string(size_c) + " are read";
    channels.resize(static_cast<size_t>(size_c));
  }
  // Channels the XML does not list are still pages of the scan.
  while (static_cast<long>(channels.size()) < size_c)
    channels.push_back({"", static_cast<int>(channels.size())});
  // By now the list holds exactly SizeC entries, and the entry at index k names page k.
  description.channels = std::move(channels);
  return description;
}

std::string channel_text(const std::vector<ScanChannel>& channels, size_t index) {
  std::string text = "channel " + std::to_string(index);
  // An index past the list is allowed and gives the bare number, so a scan without a channel list
  // can still be reported on.
  if (index < channels.size() && !channels[index].name.empty())
    text.append(" (").append(quoted_notation(channels[index].name)).append(")");
  return text;
}

std::vector<std::string> channel_names(const std::vector<ScanChannel>& channels) {
  std::vector<std::string> names;
  for (const ScanChannel& channel : channels) names.push_back(channel.name);
  return names;
}

std::string channel_list(const std::vector<ScanChannel>& channels) {
  constexpr size_t kListed = 30;
  std::string text;
  for (size_t k = 0; k < channels.size() && k < kListed; ++k) {
    text += (k == 0 ? "" : ", ") + std::to_string(k);
    if (!channels[k].name.empty()) text.append(" ").append(quoted_notation(channels[k].name));
  }
  if (channels.size() > kListed)
    text += " and " + std::to_string(channels.size() - kListed) + " more";
  return text;
}

bool names_a_dna_stain(std::string_view name) {
  const std::string lower = ascii_lowercase(std::string(name));
  for (const char* stain : {"dna", "dapi", "hoechst"})
    if (lower.find(stain) != std::string::npos) return true;
  return false;
}

size_t choose_channel(const std::vector<ScanChannel>& channels,
                      const std::optional<std::string>& wanted) {
  if (!wanted) {
    // The first match wins, so of "DNA_1", "CD45", "DNA_2" index 0 is taken. An empty list also
    // ends in 0, the scan's one image.
    for (size_t k = 0; k < channels.size(); ++k)
      if (names_a_dna_stain(channels[k].name)) return k;
    return 0;
  }
  const std::string lower = ascii_lowercase(*wanted);
  // Names are tried before numbers: a channel named "3" is found by "3" even when it is not at
  // index 3.
  for (size_t k = 0; k < channels.size(); ++k)
    if (ascii_lowercase(channels[k].name) == lower) return k;
  // Fewer than six digits keeps the value at 99999 or less, so std::stoul cannot throw. A sign, a
  // space or a decimal point makes the text no number.
  const bool number = !wanted->empty() && wanted->size() < 6 &&
                      wanted->find_first_not_of("0123456789") == std::string::npos;
  // The bound is at least 1, so "0" is accepted for a scan with no channel list.
  if (number && std::stoul(*wanted) < std::max<size_t>(channels.size(), 1))
    return std::stoul(*wanted);
  std::string listed;
  for (size_t k = 0; k < channels.size() && k < 60; ++k)
    listed += (k == 0 ? "" : ", ") + channel_text(channels, k);
  if (channels.empty()) listed = "channel 0 only (it is not a multi-channel scan)";
  failure_stop(FailureKind::bad_input, "the scan has no channel " + quoted_notation(*wanted) +
                                           "; its channels are " + listed);
}

}  // namespace tmacut
