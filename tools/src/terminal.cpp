#include "terminal.hpp"

#include <cstdio>

namespace tova::tool {
namespace {

// The code point of the bidirectional formatting character (U+061C,
// U+200E, U+200F, U+202A..U+202E, U+2066..U+2069) whose UTF-8 starts at
// `at`, with its length; 0 for anything else.
char32_t bidi_control(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    if (byte(0) == 0xd8 && byte(1) == 0x9c) {
        length = 2;
        return 0x061c;
    }
    if (byte(0) != 0xe2) return 0;
    const char32_t code = 0x2000 | ((byte(1) & 0x3fu) << 6) | (byte(2) & 0x3fu);
    const bool control = (byte(1) == 0x80 && (code == 0x200e || code == 0x200f || (code >= 0x202a && code <= 0x202e))) ||
                         (byte(1) == 0x81 && code >= 0x2066 && code <= 0x2069);
    if (!control) return 0;
    length = 3;
    return code;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char escape[12];
        std::size_t length = 0;
        if (byte == '\n') {
            result += "\\n";
        } else if (byte == '\r') {
            result += "\\r";
        } else if (byte == '\t') {
            result += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            result += escape;
        } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // UTF-8 for U+0080..U+009F: some terminals act on these too.
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[++i]));
            result += escape;
        } else if (const char32_t code = bidi_control(text, i, length)) {
            // Reordering controls would make the line read other than it is.
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            result += escape;
            i += length - 1;
        } else {
            result += static_cast<char>(byte);
        }
    }
    return result;
}

}  // namespace tova::tool
