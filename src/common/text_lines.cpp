#include "common/text_lines.hpp"

namespace tmacut {

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t from = 0;;) {
    const size_t at = text.find('\n', from);
    lines.emplace_back(
        text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace tmacut
