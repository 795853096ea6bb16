#include "common/text_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tmacut {
namespace {

// Every file tmacut-map reads is split here, so one table of line ends
// covers the grids, tables, array maps and lists alike.
TEST(TextLines, LineEndsAndAByteOrderMark) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\tb\nc\n", {"a\tb", "c"}},
      {"a\tb\r\nc\r\n", {"a\tb", "c"}},
      {"a\r\nc", {"a", "c"}},
      {"a\n\r\nc\n", {"a", "", "c"}},
      {"\xEF\xBB\xBFTMA grid width: 2\r\n", {"TMA grid width: 2"}},
      {"a\rb\n", {"a\rb"}},  // a lone carriage return is part of the line
      {"", {}},
      {"\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(text_lines(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace tmacut
