/*
 * Splits and normalizes text in single forward passes, byte by byte and without regard to locale.
 * text_lines and trimmed return copies, while split_fields returns views that are valid only as
 * long as the caller's text.
 */
#include "common/text_lines.hpp"

namespace tmacut {

std::vector<std::string> text_lines(std::string_view text) {
  // A byte-order mark that an editor put first is no part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> lines;
  for (size_t from = 0;;) {
    const size_t at = text.find('\n', from);
    std::string_view line =
        text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    if (line.ends_with('\r')) line.remove_suffix(1);  // a CRLF line end
    lines.emplace_back(line);
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  // Drops one empty last line at most: "a\n\n" gives "a" and "", and an empty text gives no lines.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// "a,,b" gives "a", "" and "b"; an empty line gives one empty field.
std::vector<std::string_view> split_fields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (size_t from = 0;;) {
    const size_t at = line.find(separator, from);
    fields.push_back(
        line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return fields;
    from = at + 1;
  }
}

std::string trimmed(std::string_view text, std::string_view blanks) {
  const size_t first = text.find_first_not_of(blanks);
  // Nothing but blanks, or an empty text: there is no last character to look for.
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

std::string ascii_lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace tmacut
