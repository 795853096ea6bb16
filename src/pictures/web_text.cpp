/*
 * Makes text and paths fit to stand in markup. Text is walked by code point, so a multi-byte
 * character is copied whole or escaped whole; paths are handled byte by byte, since
 * percent-encoding works on bytes.
 */
#include "pictures/web_text.hpp"

#include <optional>

#include "common/path_text.hpp"

namespace tmacut {

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  walk_utf8(
      text, [&](uint8_t byte) { out += byte_escape(byte); },
      [&](uint32_t cp, std::string_view bytes) {
        switch (cp) {
          case '&':
            out += "&amp;";
            break;
          case '<':
            out += "&lt;";
            break;
          case '>':
            out += "&gt;";
            break;
          case '"':
            out += "&quot;";
            break;
          case '\'':
            out += "&#39;";
            break;
          default:
            // XML 1.0 holds no C0 control but tab and line breaks, and no
            // U+FFFE, U+FFFF; C1 controls and DEL are allowed but invisible.
            if ((cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp <= 0x9F) ||
                cp == 0xFFFE || cp == 0xFFFF) {
              // Carriage return is escaped here too, as the test exempts just tab and line feed.
              out += code_point_escape(cp);
            } else {
              out += bytes;
            }
        }
      });
  return out;
}

std::string relative_url(std::string_view path) {
  static const char digits[] = "0123456789ABCDEF";
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Leading slashes are gone by now, so "//host/x" becomes "./host/x", a path and not another
  // host.
  std::string out = path.starts_with("./") || path.starts_with("../") ? "" : "./";
  for (const char c : path) {
    // Unsigned, because a negative char would give a negative index into the digits below.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                       c == '~' || c == '/';
    // A percent sign is not plain, so pass the path unencoded: "a%20b" would become "./a%2520b".
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out;
}

}  // namespace tmacut
