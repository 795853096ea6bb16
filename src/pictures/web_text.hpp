#pragma once
#include <string>
#include <string_view>

namespace tmacut {

// Text made safe as XML or HTML text and as a quoted attribute value: the five
// markup characters become entities, and what XML 1.0 cannot hold is written
// visibly instead: control characters as \u{N}, bytes that are not valid
// UTF-8 as \xNN. The result is always valid UTF-8.
std::string xml_escaped(std::string_view text);

// A link to `path` relative to the page: it starts with "./" (or "../"), every
// byte but letters, digits, "-._~" and "/" is percent-encoded, so no scheme
// ("javascript:") and no markup character can appear in it; it can stand in an
// attribute as it is.
std::string relative_url(std::string_view path);

}  // namespace tmacut
