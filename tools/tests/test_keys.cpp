// The virtual-key table's Linux columns against the system's own headers
// (X11's keysyms, Linux's input-event codes) for whole families of keys:
// letters in keyboard order, digits, F1 to F24, arrows, shifts, controls and
// a US layout's punctuation, with the browser's names for them.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>
#include <vector>

#include "play/keys.hpp"

namespace tova::play {
namespace {

struct Known {
    std::int32_t code;
    std::uint32_t keysym;
    std::uint16_t evdev;
    std::string dom_key;
    std::string dom_code;
};

std::vector<Known> known_rows() {
    std::vector<Known> rows = {
        {0x08, XK_BackSpace, KEY_BACKSPACE, "Backspace", "Backspace"},
        {0x09, XK_Tab, KEY_TAB, "Tab", "Tab"},
        {0x0D, XK_Return, KEY_ENTER, "Enter", "Enter"},
        {0x1B, XK_Escape, KEY_ESC, "Escape", "Escape"},
        {0x20, XK_space, KEY_SPACE, " ", "Space"},
        {0x25, XK_Left, KEY_LEFT, "ArrowLeft", "ArrowLeft"},
        {0x26, XK_Up, KEY_UP, "ArrowUp", "ArrowUp"},
        {0x27, XK_Right, KEY_RIGHT, "ArrowRight", "ArrowRight"},
        {0x28, XK_Down, KEY_DOWN, "ArrowDown", "ArrowDown"},
        {0xA0, XK_Shift_L, KEY_LEFTSHIFT, "Shift", "ShiftLeft"},
        {0xA1, XK_Shift_R, KEY_RIGHTSHIFT, "Shift", "ShiftRight"},
        {0xA2, XK_Control_L, KEY_LEFTCTRL, "Control", "ControlLeft"},
        {0xA3, XK_Control_R, KEY_RIGHTCTRL, "Control", "ControlRight"},
        {0xBA, XK_semicolon, KEY_SEMICOLON, ";", "Semicolon"},
        {0xBB, XK_equal, KEY_EQUAL, "=", "Equal"},
        {0xBC, XK_comma, KEY_COMMA, ",", "Comma"},
        {0xBD, XK_minus, KEY_MINUS, "-", "Minus"},
        {0xBE, XK_period, KEY_DOT, ".", "Period"},
        {0xBF, XK_slash, KEY_SLASH, "/", "Slash"},
        {0xC0, XK_grave, KEY_GRAVE, "`", "Backquote"},
        {0xDB, XK_bracketleft, KEY_LEFTBRACE, "[", "BracketLeft"},
        {0xDC, XK_backslash, KEY_BACKSLASH, "\\", "Backslash"},
        {0xDD, XK_bracketright, KEY_RIGHTBRACE, "]", "BracketRight"},
        {0xDE, XK_apostrophe, KEY_APOSTROPHE, "'", "Quote"},
    };
    // Letters: the key, not the character Shift would make of it.
    const std::uint16_t letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                       KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                       KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    for (int i = 0; i < 26; ++i) {
        const char lower = static_cast<char>('a' + i);
        rows.push_back({'A' + i, static_cast<std::uint32_t>(XK_a + i), letters[i], std::string(1, lower),
                        std::string("Key") + static_cast<char>('A' + i)});
    }
    const std::uint16_t digits[10] = {KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9};
    for (int i = 0; i < 10; ++i) {
        const std::string digit(1, static_cast<char>('0' + i));
        rows.push_back({'0' + i, static_cast<std::uint32_t>(XK_0 + i), digits[i], digit, "Digit" + digit});
    }
    const std::uint16_t functions[24] = {KEY_F1,  KEY_F2,  KEY_F3,  KEY_F4,  KEY_F5,  KEY_F6,  KEY_F7,  KEY_F8,
                                         KEY_F9,  KEY_F10, KEY_F11, KEY_F12, KEY_F13, KEY_F14, KEY_F15, KEY_F16,
                                         KEY_F17, KEY_F18, KEY_F19, KEY_F20, KEY_F21, KEY_F22, KEY_F23, KEY_F24};
    for (int i = 0; i < 24; ++i) {
        const std::string name = "F" + std::to_string(i + 1);
        rows.push_back({0x70 + i, static_cast<std::uint32_t>(XK_F1 + i), functions[i], name, name});
    }
    return rows;
}

TEST(VirtualKeys, FamiliesMatchTheSystemHeaders) {
    for (const Known& row : known_rows()) {
        const VirtualKey* key = virtual_key(row.code);
        ASSERT_NE(key, nullptr) << std::hex << row.code;
        EXPECT_EQ(key->code, row.code);
        EXPECT_EQ(key->keysym, row.keysym) << std::hex << row.code;
        EXPECT_EQ(key->evdev, row.evdev) << std::hex << row.code;
        EXPECT_EQ(key->dom_key, row.dom_key) << std::hex << row.code;
        EXPECT_EQ(key->dom_code, row.dom_code) << std::hex << row.code;
    }
}

}  // namespace
}  // namespace tova::play
