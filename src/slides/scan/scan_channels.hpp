#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tmacut {

// One channel of a multiplexed scan: its name as the scan's OME-XML gives it
// (may be empty) and the page of the file that holds it.
struct ScanChannel {
  std::string name;
  int page = 0;
};

// What a scan's OME-XML says of its first image.
struct OmeDescription {
  // Channels of one sample each, one page per channel (a fluorescence or
  // multiplexed scan); empty when the image is not laid out so (an RGB scan,
  // a z-stack or time series, a file without OME-XML).
  std::vector<ScanChannel> channels;
  double microns_per_pixel = 0;  // PhysicalSizeX in micrometres; 0 when not given
  // Where the description and the file's pages disagree and the pages were
  // trusted ("the OME-XML gives no SizeC: its 4 pages are read as 4
  // channels"), or "".
  std::string disagreement;
  // Why the file cannot be read as the description says: it names planes
  // the file does not hold (the first file of a multi-file OME-TIFF), or "".
  std::string refusal;
};

// Reads the OME-XML of a scan's first page (`xml`, the page's description)
// for a file of `pages` pages at level 0. Text that is not OME-XML gives an
// empty description: such a scan is read as one image, as before.
OmeDescription read_ome_description(std::string_view xml, int pages);

// `text` as XML 1.0 allows it in a document: every byte that is not valid
// UTF-8, and every character XML forbids (control characters other than
// tab, line feed and carriage return; U+FFFE, U+FFFF), becomes U+FFFD.
std::string xml_character_text(std::string_view text);

// "channel 3 (\"CD45\")" or "channel 3" when it has no name: how reports
// name a channel.
std::string channel_text(const std::vector<ScanChannel>& channels, size_t index);

// Each channel's name (may be empty), in order: what a slide's description
// names the channels by.
std::vector<std::string> channel_names(const std::vector<ScanChannel>& channels);

// The channels by number and name, for the map and the record: "0 \"DNA_1\",
// 1 \"CD45\", 2, ..." (the first 30, then how many more).
std::string channel_list(const std::vector<ScanChannel>& channels);

// Whether a channel's name is a DNA stain's: DNA, DAPI or Hoechst, in any
// case, anywhere in the name ("DNA_1", "DAPI (cycle 2)", "hoechst33342").
bool names_a_dna_stain(std::string_view name);

// The channel detection reads: `wanted` as a number (from 0) or as a name
// (the first channel of that name, in any case); by default the first
// channel whose name is a DNA stain's, else channel 0. Reports a failure
// naming the channels when `wanted` names none.
size_t choose_channel(const std::vector<ScanChannel>& channels,
                      const std::optional<std::string>& wanted);

}  // namespace tmacut
