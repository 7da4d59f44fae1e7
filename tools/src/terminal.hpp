// Text from files and the library made safe to print: a line of output stays
// one line and no escape sequence reaches the terminal.
#pragma once

#include <string>
#include <string_view>

namespace tova::tool {

// `text` with every control character written as an escape: \n, \r, \t,
// \xHH for the other C0 controls and DEL, \u00HH for the C1 controls
// (U+0080..U+009F), and \uHHHH for the bidirectional formatting characters
// (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069), which reorder
// what follows them. Everything else is kept byte for byte.
std::string printable(std::string_view text);

}  // namespace tova::tool
