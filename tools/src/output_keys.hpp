// What the system outputs (x11, uinput, windows) share when they check a
// configuration before the first packet: a text's characters and the
// message that names an input whose key or character an output cannot send.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/keyboard.hpp"

namespace tova::tool {

// The Unicode code points of a text the configuration already validated.
inline std::vector<std::uint32_t> code_points(const std::string& text) {
    const std::u16string units = decode_keyboard_text(text);
    std::vector<std::uint32_t> points;
    points.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00u);
        }
        points.push_back(unit);
    }
    return points;
}

// "input 'lift': key 0x0C has no key on Linux, so the x11 output cannot press it"
inline std::string refused_key(const std::string& input_id, std::int32_t code, const std::string& output) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(code));
    return "input '" + input_id + "': key " + hex + " has no key on Linux, so the " + output +
           " output cannot press it";
}

// "input 'greet': text character U+00E9 ('é') REASON"
inline std::string refused_character(const std::string& input_id, std::uint32_t point, const std::string& reason) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
    std::string shown;
    if (point >= 0x20 && point != 0x7F && (point < 0x80 || point >= 0xA0)) {
        // The character itself, in UTF-8, beside its code point.
        if (point < 0x80) {
            shown.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            shown.push_back(static_cast<char>(0xC0 | (point >> 6)));
            shown.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            shown.push_back(static_cast<char>(0xE0 | (point >> 12)));
            shown.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            shown.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            shown.push_back(static_cast<char>(0xF0 | (point >> 18)));
            shown.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            shown.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            shown.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
        shown = " ('" + shown + "')";
    }
    return "input '" + input_id + "': text character " + name + shown + " " + reason;
}

}  // namespace tova::tool
