#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tmacut {

// Text in double quotes; quotes and backslashes are escaped, control characters
// are written as escape sequences (\n, \u{1b}), bytes that are not part of valid
// UTF-8 as \xNN, and every other character (non-ASCII included) as it is. The
// result is valid UTF-8 on one line, whatever bytes `text` holds.
std::string quoted_notation(std::string_view text);

// The file name of `path` without its final extension. A name whose only dot is
// its first character is its own stem (".png" -> ".png", "a.b.png" -> "a.b").
// No stem for a path without a file name.
std::optional<std::string> file_stem(std::string_view path);

bool is_valid_utf8(std::string_view text);

// One character of UTF-8: its code point and how many bytes it takes.
struct Utf8CodePoint {
  uint32_t value = 0;
  size_t length = 0;
};

// The character starting at text[at] (at < text.size()), or none where the
// bytes there are not valid UTF-8 (overlong, surrogate, truncated, ...).
std::optional<Utf8CodePoint> utf8_code_point_at(std::string_view text, size_t at);

// Walks `text` character by character: on_invalid(byte) for each byte that
// starts no valid UTF-8 sequence (it stands for itself alone, so it never
// swallows what follows), on_character(code point, its bytes) for the rest.
template <typename OnInvalid, typename OnCharacter>
void walk_utf8(std::string_view text, OnInvalid&& on_invalid, OnCharacter&& on_character) {
  for (size_t at = 0; at < text.size();) {
    const std::optional<Utf8CodePoint> next = utf8_code_point_at(text, at);
    if (!next) {
      on_invalid(static_cast<uint8_t>(text[at]));
      at += 1;
      continue;
    }
    on_character(next->value, text.substr(at, next->length));
    at += next->length;
  }
}

// "\xNN" for a byte that is not valid UTF-8; "\u{N}" for a control character.
std::string byte_escape(uint8_t byte);
std::string code_point_escape(uint32_t cp);

}  // namespace tmacut
