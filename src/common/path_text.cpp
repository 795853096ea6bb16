/*
 * Decodes UTF-8 strictly and builds a validity check and a quoted, escaped form of text on that
 * one decoder. The check steps through the text by the length each decoded character reports,
 * while quoted_notation goes through walk_utf8, which hands it valid characters and stray bytes
 * separately. Finding a file's stem stands apart: it looks only for slashes and dots and decodes
 * nothing.
 */
#include "common/path_text.hpp"

#include <cstdio>

namespace tmacut {

std::optional<Utf8CodePoint> utf8_code_point_at(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) return Utf8CodePoint{lead, 1};
  size_t length;
  uint32_t min_cp;
  // C0 and C1 could only begin overlong two-byte forms, and leads from F5 up would pass U+10FFFF;
  // continuation bytes, 80 to BF, cannot lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min_cp = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min_cp = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min_cp = 0x10000;
  } else {
    return std::nullopt;
  }
  // Tested before any continuation byte is read, so byte() never runs past the end of the text.
  if (length > text.size() - at) return std::nullopt;
  // The mask keeps the lead's payload bits. For E2 82 AC, 0x7F >> 3 is 0x0F, so cp starts at 2,
  // becomes 0x82 and ends as 0x20AC.
  uint32_t cp = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const uint8_t next = byte(at + k);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode's end are not UTF-8.
  if (cp < min_cp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Utf8CodePoint{cp, length};
}

bool is_valid_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const std::optional<Utf8CodePoint> next = utf8_code_point_at(text, at);
    if (!next) return false;
    at += next->length;
  }
  return true;
}

std::string byte_escape(uint8_t byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(byte));
  return escape;
}

std::string code_point_escape(uint32_t cp) {
  // Even eight hex digits take only 13 bytes with the terminator, so nothing is cut off.
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(cp));
  return escape;
}

std::string quoted_notation(std::string_view text) {
  std::string out = "\"";
  walk_utf8(
      text, [&](uint8_t byte) { out += byte_escape(byte); },
      [&](uint32_t cp, std::string_view bytes) {
        switch (cp) {
          case '"':
            out += "\\\"";
            break;
          case '\\':
            out += "\\\\";
            break;
          case '\t':
            out += "\\t";
            break;
          case '\r':
            out += "\\r";
            break;
          case '\n':
            out += "\\n";
            break;
          case 0:
            out += "\\0";
            break;
          default:
            // C0 and C1 control characters and DEL are not printable.
            if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
              out += code_point_escape(cp);
            } else {
              out += bytes;
            }
        }
      });
  out += '"';
  return out;
}

std::optional<std::string> file_stem(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A path ending in a slash leaves an empty name, so "slides/" has no stem.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

}  // namespace tmacut
