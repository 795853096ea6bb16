/*
 * Checks how paths are quoted for display, how a file's stem is taken from its path, and which
 * byte strings count as UTF-8. The quoting and UTF-8 tests share one concern: malformed bytes must
 * be recognised without disturbing the valid text around them.
 */
#include "common/path_text.hpp"

#include <gtest/gtest.h>

namespace tmacut {
namespace {

TEST(Quoted, EscapesQuotesBackslashesAndControlCharacters) {
  // In the sample holding valid non-ASCII text the letter e is spelled \x65, because a plain e
  // after \x9f would be read as another digit of that hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"input/slide7.png", "\"input/slide7.png\""},
      {"input/a\"b.png", "\"input/a\\\"b.png\""},
      {"input/a\\b.png", "\"input/a\\\\b.png\""},
      {"input/a\tb\rc\nd.png", "\"input/a\\tb\\rc\\nd.png\""},
      {"input/\x01\x7f.png", "\"input/\\u{1}\\u{7f}.png\""},
      {"input/\xc2\x85.png", "\"input/\\u{85}.png\""},  // C1 control
      {"input/Gr\xc3\xbc\xc3\x9f\x65 \xe6\xa0\xb7.png",
       "\"input/Gr\xc3\xbc\xc3\x9f\x65 \xe6\xa0\xb7.png\""},
      // Bytes that are not UTF-8 stand for themselves only: a truncated
      // sequence at the end reads nothing past it, and one before a quote or
      // a line break cannot swallow it.
      {"input/x\xf0", "\"input/x\\xf0\""},
      {"ab\xc2.png", "\"ab\\xc2.png\""},
      {"a\xc2\"\xe0\n.png", "\"a\\xc2\\\"\\xe0\\n.png\""},
      {"\xff\xc0\xaf\xed\xa0\x80", "\"\\xff\\xc0\\xaf\\xed\\xa0\\x80\""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(quoted_notation(text), expected) << text;
  // The path has 16 characters and the two quotes make 18.
  EXPECT_EQ(quoted_notation("input/slide7.png").size(), 18u);
}

TEST(FileStem, DropsTheFinalExtensionOnly) {
  // A leading dot does not start an extension, so ".png" stays whole, while "..png" loses its last
  // four characters and leaves ".".
  const std::pair<std::string, std::string> cases[] = {
      {"input/slide7.png", "slide7"},   {"input/a.b.png", "a.b"}, {"input/.png", ".png"},
      {"input/.hidden.png", ".hidden"}, {"input/..png", "."},     {"input/a.png.png", "a.png"},
      {"input/noext", "noext"},
  };
  for (const auto& [path, stem] : cases) EXPECT_EQ(file_stem(path), stem) << path;
  EXPECT_EQ(file_stem("input/"), std::nullopt);
  EXPECT_EQ(file_stem("input/.."), std::nullopt);
}

TEST(Utf8, RejectsMalformedSequences) {
  EXPECT_TRUE(is_valid_utf8("plain.png"));
  EXPECT_TRUE(is_valid_utf8("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"));
  // In order: a byte that never occurs in UTF-8, a cut-off sequence, two overlong forms, a
  // surrogate, a value above U+10FFFF and a stray continuation byte.
  for (const std::string bad :
       {"\xff", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace tmacut
