/*
 * Runs awkward file names through xml_escaped and relative_url, compares both results with a
 * table, and checks that the escaped text is valid UTF-8 and the link holds no colon.
 */
#include "pictures/web_text.hpp"

#include <gtest/gtest.h>

#include "common/path_text.hpp"

namespace tmacut {
namespace {

// Names that reach the page, the SVG and the links, and what each becomes.
struct HostileName {
  std::string text, escaped, url;
};

// A byte that is not valid UTF-8 becomes visible text such as \xc2 in markup but %C2 in a link,
// which keeps the byte itself. Control characters are spelled out too, except the tab. Leading
// slashes give way to ./ so that no host is read from the name. The literal is split before "e"
// because a hex escape would swallow that letter.
const HostileName kHostileNames[] = {
    {"slide7.png", "slide7.png", "./slide7.png"},
    {"x&copy.png", "x&amp;copy.png", "./x%26copy.png"},
    {"<img src=x onerror=\"document.title='INJECTED'\">",
     "&lt;img src=x onerror=&quot;document.title=&#39;INJECTED&#39;&quot;&gt;",
     "./%3Cimg%20src%3Dx%20onerror%3D%22document.title%3D%27INJECTED%27%22%3E"},
    {"javascript:document.body.innerHTML='x';x.png",
     "javascript:document.body.innerHTML=&#39;x&#39;;x.png",
     "./javascript%3Adocument.body.innerHTML%3D%27x%27%3Bx.png"},
    {"a?b#c%41.png", "a?b#c%41.png", "./a%3Fb%23c%2541.png"},
    {"ab\xc2.png", "ab\\xc2.png", "./ab%C2.png"},
    {"end\xf0", "end\\xf0", "./end%F0"},
    {"bell\x07 del\x7f tab\t", "bell\\u{7} del\\u{7f} tab\t", "./bell%07%20del%7F%20tab%09"},
    {"Gr\xc3\xbc\xc3\x9f"
     "e \xe6\xa0\xb7",
     "Gr\xc3\xbc\xc3\x9f"
     "e \xe6\xa0\xb7",
     "./Gr%C3%BC%C3%9Fe%20%E6%A0%B7"},
    {"//evil.example/x", "//evil.example/x", "./evil.example/x"},
    {"../cells/a b.png", "../cells/a b.png", "../cells/a%20b.png"},
    {"-lead.png", "-lead.png", "./-lead.png"},
};

TEST(WebText, EscapesEveryHostileNameForMarkupAndLinks) {
  for (const HostileName& name : kHostileNames) {
    EXPECT_EQ(xml_escaped(name.text), name.escaped) << name.text;
    EXPECT_EQ(relative_url(name.text), name.url) << name.text;
    EXPECT_TRUE(is_valid_utf8(xml_escaped(name.text))) << name.text;
    // No scheme: the first colon, if any, comes after a slash.
    const std::string url = relative_url(name.text);
    // Colons in names come out as %3A, so none may remain.
    EXPECT_EQ(url.find(':'), std::string::npos) << url;
  }
}

}  // namespace
}  // namespace tmacut
