// The virtual-key table: every code accepted_shortcut_key accepts, once, in
// code order. Keysyms are X11's (keysymdef.h, XF86keysym.h), evdev codes are
// linux/input-event-codes.h's KEY_*, DOM values are a US layout's. The
// generic modifiers (shift, ctrl, alt) press the left-hand key.
#include "play/keys.hpp"

#include <array>

#include "config/keyboard.hpp"

namespace tova::play {
namespace {

constexpr VirtualKey table[] = {
    {0x03, "cancel", 0xff69, 223, "Cancel", ""},  // Cancel KEY_CANCEL
    {0x08, "backspace", 0xff08, 14, "Backspace", "Backspace"},  // BackSpace KEY_BACKSPACE
    {0x09, "tab", 0xff09, 15, "Tab", "Tab"},  // Tab KEY_TAB
    {0x0C, "clear", 0xff0b, 355, "Clear", "NumpadClear"},  // Clear KEY_CLEAR
    {0x0D, "enter", 0xff0d, 28, "Enter", "Enter"},  // Return KEY_ENTER
    {0x10, "shift", 0xffe1, 42, "Shift", "ShiftLeft"},  // Shift_L KEY_LEFTSHIFT
    {0x11, "ctrl", 0xffe3, 29, "Control", "ControlLeft"},  // Control_L KEY_LEFTCTRL
    {0x12, "alt", 0xffe9, 56, "Alt", "AltLeft"},  // Alt_L KEY_LEFTALT
    {0x13, "pause", 0xff13, 119, "Pause", "Pause"},  // Pause KEY_PAUSE
    {0x14, "caps_lock", 0xffe5, 58, "CapsLock", "CapsLock"},  // Caps_Lock KEY_CAPSLOCK
    {0x15, "kana", 0xff27, 93, "KanaMode", "KanaMode"},  // Hiragana_Katakana KEY_KATAKANAHIRAGANA
    {0x16, "ime_on", 0x0, 0, "", ""},
    {0x17, "junja", 0xff38, 0, "JunjaMode", ""},  // Hangul_Jeonja
    {0x18, "final", 0x0, 0, "FinalMode", ""},
    {0x19, "hanja", 0xff34, 123, "HanjaMode", "Lang2"},  // Hangul_Hanja KEY_HANJA
    {0x1A, "ime_off", 0x0, 0, "", ""},
    {0x1B, "escape", 0xff1b, 1, "Escape", "Escape"},  // Escape KEY_ESC
    {0x1C, "convert", 0xff23, 92, "Convert", "Convert"},  // Henkan KEY_HENKAN
    {0x1D, "nonconvert", 0xff22, 94, "NonConvert", "NonConvert"},  // Muhenkan KEY_MUHENKAN
    {0x1E, "accept", 0x0, 0, "Accept", ""},
    {0x1F, "mode_change", 0xff7e, 0, "ModeChange", ""},  // Mode_switch
    {0x20, "space", 0x20, 57, " ", "Space"},  // space KEY_SPACE
    {0x21, "page_up", 0xff55, 104, "PageUp", "PageUp"},  // Prior KEY_PAGEUP
    {0x22, "page_down", 0xff56, 109, "PageDown", "PageDown"},  // Next KEY_PAGEDOWN
    {0x23, "end", 0xff57, 107, "End", "End"},  // End KEY_END
    {0x24, "home", 0xff50, 102, "Home", "Home"},  // Home KEY_HOME
    {0x25, "left", 0xff51, 105, "ArrowLeft", "ArrowLeft"},  // Left KEY_LEFT
    {0x26, "up", 0xff52, 103, "ArrowUp", "ArrowUp"},  // Up KEY_UP
    {0x27, "right", 0xff53, 106, "ArrowRight", "ArrowRight"},  // Right KEY_RIGHT
    {0x28, "down", 0xff54, 108, "ArrowDown", "ArrowDown"},  // Down KEY_DOWN
    {0x29, "select", 0xff60, 353, "Select", "Select"},  // Select KEY_SELECT
    {0x2A, "print", 0x0, 210, "Print", ""},  // KEY_PRINT; X has one Print keysym; print_screen holds it
    {0x2B, "execute", 0xff62, 0, "Execute", ""},  // Execute
    {0x2C, "print_screen", 0xff61, 99, "PrintScreen", "PrintScreen"},  // Print KEY_SYSRQ
    {0x2D, "insert", 0xff63, 110, "Insert", "Insert"},  // Insert KEY_INSERT
    {0x2E, "delete", 0xffff, 111, "Delete", "Delete"},  // Delete KEY_DELETE
    {0x2F, "help", 0xff6a, 138, "Help", "Help"},  // Help KEY_HELP
    {0x30, "0", 0x30, 11, "0", "Digit0"},  // 0 KEY_0
    {0x31, "1", 0x31, 2, "1", "Digit1"},  // 1 KEY_1
    {0x32, "2", 0x32, 3, "2", "Digit2"},  // 2 KEY_2
    {0x33, "3", 0x33, 4, "3", "Digit3"},  // 3 KEY_3
    {0x34, "4", 0x34, 5, "4", "Digit4"},  // 4 KEY_4
    {0x35, "5", 0x35, 6, "5", "Digit5"},  // 5 KEY_5
    {0x36, "6", 0x36, 7, "6", "Digit6"},  // 6 KEY_6
    {0x37, "7", 0x37, 8, "7", "Digit7"},  // 7 KEY_7
    {0x38, "8", 0x38, 9, "8", "Digit8"},  // 8 KEY_8
    {0x39, "9", 0x39, 10, "9", "Digit9"},  // 9 KEY_9
    {0x41, "a", 0x61, 30, "a", "KeyA"},  // a KEY_A
    {0x42, "b", 0x62, 48, "b", "KeyB"},  // b KEY_B
    {0x43, "c", 0x63, 46, "c", "KeyC"},  // c KEY_C
    {0x44, "d", 0x64, 32, "d", "KeyD"},  // d KEY_D
    {0x45, "e", 0x65, 18, "e", "KeyE"},  // e KEY_E
    {0x46, "f", 0x66, 33, "f", "KeyF"},  // f KEY_F
    {0x47, "g", 0x67, 34, "g", "KeyG"},  // g KEY_G
    {0x48, "h", 0x68, 35, "h", "KeyH"},  // h KEY_H
    {0x49, "i", 0x69, 23, "i", "KeyI"},  // i KEY_I
    {0x4A, "j", 0x6a, 36, "j", "KeyJ"},  // j KEY_J
    {0x4B, "k", 0x6b, 37, "k", "KeyK"},  // k KEY_K
    {0x4C, "l", 0x6c, 38, "l", "KeyL"},  // l KEY_L
    {0x4D, "m", 0x6d, 50, "m", "KeyM"},  // m KEY_M
    {0x4E, "n", 0x6e, 49, "n", "KeyN"},  // n KEY_N
    {0x4F, "o", 0x6f, 24, "o", "KeyO"},  // o KEY_O
    {0x50, "p", 0x70, 25, "p", "KeyP"},  // p KEY_P
    {0x51, "q", 0x71, 16, "q", "KeyQ"},  // q KEY_Q
    {0x52, "r", 0x72, 19, "r", "KeyR"},  // r KEY_R
    {0x53, "s", 0x73, 31, "s", "KeyS"},  // s KEY_S
    {0x54, "t", 0x74, 20, "t", "KeyT"},  // t KEY_T
    {0x55, "u", 0x75, 22, "u", "KeyU"},  // u KEY_U
    {0x56, "v", 0x76, 47, "v", "KeyV"},  // v KEY_V
    {0x57, "w", 0x77, 17, "w", "KeyW"},  // w KEY_W
    {0x58, "x", 0x78, 45, "x", "KeyX"},  // x KEY_X
    {0x59, "y", 0x79, 21, "y", "KeyY"},  // y KEY_Y
    {0x5A, "z", 0x7a, 44, "z", "KeyZ"},  // z KEY_Z
    {0x5B, "left_win", 0xffeb, 125, "Meta", "MetaLeft"},  // Super_L KEY_LEFTMETA
    {0x5C, "right_win", 0xffec, 126, "Meta", "MetaRight"},  // Super_R KEY_RIGHTMETA
    {0x5D, "menu", 0xff67, 127, "ContextMenu", "ContextMenu"},  // Menu KEY_COMPOSE
    {0x5F, "sleep", 0x1008ff2f, 142, "Standby", "Sleep"},  // XF86Sleep KEY_SLEEP
    {0x60, "numpad_0", 0xffb0, 82, "0", "Numpad0"},  // KP_0 KEY_KP0
    {0x61, "numpad_1", 0xffb1, 79, "1", "Numpad1"},  // KP_1 KEY_KP1
    {0x62, "numpad_2", 0xffb2, 80, "2", "Numpad2"},  // KP_2 KEY_KP2
    {0x63, "numpad_3", 0xffb3, 81, "3", "Numpad3"},  // KP_3 KEY_KP3
    {0x64, "numpad_4", 0xffb4, 75, "4", "Numpad4"},  // KP_4 KEY_KP4
    {0x65, "numpad_5", 0xffb5, 76, "5", "Numpad5"},  // KP_5 KEY_KP5
    {0x66, "numpad_6", 0xffb6, 77, "6", "Numpad6"},  // KP_6 KEY_KP6
    {0x67, "numpad_7", 0xffb7, 71, "7", "Numpad7"},  // KP_7 KEY_KP7
    {0x68, "numpad_8", 0xffb8, 72, "8", "Numpad8"},  // KP_8 KEY_KP8
    {0x69, "numpad_9", 0xffb9, 73, "9", "Numpad9"},  // KP_9 KEY_KP9
    {0x6A, "numpad_multiply", 0xffaa, 55, "*", "NumpadMultiply"},  // KP_Multiply KEY_KPASTERISK
    {0x6B, "numpad_add", 0xffab, 78, "+", "NumpadAdd"},  // KP_Add KEY_KPPLUS
    {0x6C, "numpad_separator", 0xffac, 121, ",", "NumpadComma"},  // KP_Separator KEY_KPCOMMA
    {0x6D, "numpad_subtract", 0xffad, 74, "-", "NumpadSubtract"},  // KP_Subtract KEY_KPMINUS
    {0x6E, "numpad_decimal", 0xffae, 83, ".", "NumpadDecimal"},  // KP_Decimal KEY_KPDOT
    {0x6F, "numpad_divide", 0xffaf, 98, "/", "NumpadDivide"},  // KP_Divide KEY_KPSLASH
    {0x70, "f1", 0xffbe, 59, "F1", "F1"},  // F1 KEY_F1
    {0x71, "f2", 0xffbf, 60, "F2", "F2"},  // F2 KEY_F2
    {0x72, "f3", 0xffc0, 61, "F3", "F3"},  // F3 KEY_F3
    {0x73, "f4", 0xffc1, 62, "F4", "F4"},  // F4 KEY_F4
    {0x74, "f5", 0xffc2, 63, "F5", "F5"},  // F5 KEY_F5
    {0x75, "f6", 0xffc3, 64, "F6", "F6"},  // F6 KEY_F6
    {0x76, "f7", 0xffc4, 65, "F7", "F7"},  // F7 KEY_F7
    {0x77, "f8", 0xffc5, 66, "F8", "F8"},  // F8 KEY_F8
    {0x78, "f9", 0xffc6, 67, "F9", "F9"},  // F9 KEY_F9
    {0x79, "f10", 0xffc7, 68, "F10", "F10"},  // F10 KEY_F10
    {0x7A, "f11", 0xffc8, 87, "F11", "F11"},  // F11 KEY_F11
    {0x7B, "f12", 0xffc9, 88, "F12", "F12"},  // F12 KEY_F12
    {0x7C, "f13", 0xffca, 183, "F13", "F13"},  // F13 KEY_F13
    {0x7D, "f14", 0xffcb, 184, "F14", "F14"},  // F14 KEY_F14
    {0x7E, "f15", 0xffcc, 185, "F15", "F15"},  // F15 KEY_F15
    {0x7F, "f16", 0xffcd, 186, "F16", "F16"},  // F16 KEY_F16
    {0x80, "f17", 0xffce, 187, "F17", "F17"},  // F17 KEY_F17
    {0x81, "f18", 0xffcf, 188, "F18", "F18"},  // F18 KEY_F18
    {0x82, "f19", 0xffd0, 189, "F19", "F19"},  // F19 KEY_F19
    {0x83, "f20", 0xffd1, 190, "F20", "F20"},  // F20 KEY_F20
    {0x84, "f21", 0xffd2, 191, "F21", "F21"},  // F21 KEY_F21
    {0x85, "f22", 0xffd3, 192, "F22", "F22"},  // F22 KEY_F22
    {0x86, "f23", 0xffd4, 193, "F23", "F23"},  // F23 KEY_F23
    {0x87, "f24", 0xffd5, 194, "F24", "F24"},  // F24 KEY_F24
    {0x90, "num_lock", 0xff7f, 69, "NumLock", "NumLock"},  // Num_Lock KEY_NUMLOCK
    {0x91, "scroll_lock", 0xff14, 70, "ScrollLock", "ScrollLock"},  // Scroll_Lock KEY_SCROLLLOCK
    {0x92, "numpad_equal", 0xffbd, 117, "=", "NumpadEqual"},  // KP_Equal KEY_KPEQUAL; the NEC keyboard's numpad "="
    {0x93, "oem_fj_masshou", 0x0, 0, "", ""},
    {0x94, "oem_fj_touroku", 0x0, 0, "", ""},
    {0x95, "oem_fj_loya", 0x0, 0, "", ""},
    {0x96, "oem_fj_roya", 0x0, 0, "", ""},
    {0xA0, "left_shift", 0xffe1, 42, "Shift", "ShiftLeft"},  // Shift_L KEY_LEFTSHIFT
    {0xA1, "right_shift", 0xffe2, 54, "Shift", "ShiftRight"},  // Shift_R KEY_RIGHTSHIFT
    {0xA2, "left_ctrl", 0xffe3, 29, "Control", "ControlLeft"},  // Control_L KEY_LEFTCTRL
    {0xA3, "right_ctrl", 0xffe4, 97, "Control", "ControlRight"},  // Control_R KEY_RIGHTCTRL
    {0xA4, "left_alt", 0xffe9, 56, "Alt", "AltLeft"},  // Alt_L KEY_LEFTALT
    {0xA5, "right_alt", 0xffea, 100, "Alt", "AltRight"},  // Alt_R KEY_RIGHTALT
    {0xA6, "browser_back", 0x1008ff26, 158, "BrowserBack", "BrowserBack"},  // XF86Back KEY_BACK
    {0xA7, "browser_forward", 0x1008ff27, 159, "BrowserForward", "BrowserForward"},  // XF86Forward KEY_FORWARD
    {0xA8, "browser_refresh", 0x1008ff29, 173, "BrowserRefresh", "BrowserRefresh"},  // XF86Refresh KEY_REFRESH
    {0xA9, "browser_stop", 0x1008ff28, 128, "BrowserStop", "BrowserStop"},  // XF86Stop KEY_STOP
    {0xAA, "browser_search", 0x1008ff1b, 217, "BrowserSearch", "BrowserSearch"},  // XF86Search KEY_SEARCH
    {0xAB, "browser_favorites", 0x1008ff30, 156, "BrowserFavorites", "BrowserFavorites"},  // XF86Favorites KEY_BOOKMARKS
    {0xAC, "browser_home", 0x1008ff18, 172, "BrowserHome", "BrowserHome"},  // XF86HomePage KEY_HOMEPAGE
    {0xAD, "volume_mute", 0x1008ff12, 113, "AudioVolumeMute", "AudioVolumeMute"},  // XF86AudioMute KEY_MUTE
    {0xAE, "volume_down", 0x1008ff11, 114, "AudioVolumeDown", "AudioVolumeDown"},  // XF86AudioLowerVolume KEY_VOLUMEDOWN
    {0xAF, "volume_up", 0x1008ff13, 115, "AudioVolumeUp", "AudioVolumeUp"},  // XF86AudioRaiseVolume KEY_VOLUMEUP
    {0xB0, "media_next", 0x1008ff17, 163, "MediaTrackNext", "MediaTrackNext"},  // XF86AudioNext KEY_NEXTSONG
    {0xB1, "media_previous", 0x1008ff16, 165, "MediaTrackPrevious", "MediaTrackPrevious"},  // XF86AudioPrev KEY_PREVIOUSSONG
    {0xB2, "media_stop", 0x1008ff15, 166, "MediaStop", "MediaStop"},  // XF86AudioStop KEY_STOPCD
    {0xB3, "media_play_pause", 0x1008ff14, 164, "MediaPlayPause", "MediaPlayPause"},  // XF86AudioPlay KEY_PLAYPAUSE
    {0xB4, "launch_mail", 0x1008ff19, 155, "LaunchMail", "LaunchMail"},  // XF86Mail KEY_MAIL
    {0xB5, "launch_media", 0x1008ff32, 226, "LaunchMediaPlayer", "MediaSelect"},  // XF86AudioMedia KEY_MEDIA
    {0xB6, "launch_app1", 0x1008ff33, 157, "LaunchApplication1", "LaunchApp1"},  // XF86MyComputer KEY_COMPUTER
    {0xB7, "launch_app2", 0x1008ff1d, 140, "LaunchApplication2", "LaunchApp2"},  // XF86Calculator KEY_CALC
    {0xBA, "semicolon", 0x3b, 39, ";", "Semicolon"},  // semicolon KEY_SEMICOLON
    {0xBB, "equal", 0x3d, 13, "=", "Equal"},  // equal KEY_EQUAL
    {0xBC, "comma", 0x2c, 51, ",", "Comma"},  // comma KEY_COMMA
    {0xBD, "minus", 0x2d, 12, "-", "Minus"},  // minus KEY_MINUS
    {0xBE, "period", 0x2e, 52, ".", "Period"},  // period KEY_DOT
    {0xBF, "slash", 0x2f, 53, "/", "Slash"},  // slash KEY_SLASH
    {0xC0, "grave", 0x60, 41, "`", "Backquote"},  // grave KEY_GRAVE
    {0xDB, "left_bracket", 0x5b, 26, "[", "BracketLeft"},  // bracketleft KEY_LEFTBRACE
    {0xDC, "backslash", 0x5c, 43, "\\", "Backslash"},  // backslash KEY_BACKSLASH
    {0xDD, "right_bracket", 0x5d, 27, "]", "BracketRight"},  // bracketright KEY_RIGHTBRACE
    {0xDE, "apostrophe", 0x27, 40, "'", "Quote"},  // apostrophe KEY_APOSTROPHE
    {0xDF, "oem_8", 0x0, 0, "", ""},
    {0xE1, "oem_ax", 0x0, 0, "", ""},
    {0xE2, "oem_102", 0x3c, 86, "\\", "IntlBackslash"},  // less KEY_102ND; the key beside left shift on ISO keyboards
    {0xE5, "process", 0x0, 0, "Process", ""},
    {0xF6, "attn", 0xfd0e, 0, "Attn", ""},  // 3270_Attn
    {0xF7, "crsel", 0xfd1c, 0, "CrSel", ""},  // 3270_CursorSelect
    {0xF8, "exsel", 0xfd1b, 0, "ExSel", ""},  // 3270_ExSelect
    {0xF9, "erase_eof", 0xfd06, 0, "EraseEof", ""},  // 3270_EraseEOF
    {0xFA, "play", 0xfd16, 207, "Play", ""},  // 3270_Play KEY_PLAY
    {0xFB, "zoom", 0x0, 372, "ZoomToggle", ""},  // KEY_FULL_SCREEN
    {0xFC, "noname", 0x0, 0, "", ""},
    {0xFD, "pa1", 0x0, 0, "", ""},
    {0xFE, "oem_clear", 0x0, 0, "Clear", ""},
};

constexpr std::size_t table_size = sizeof(table) / sizeof(table[0]);

// Row of each code, -1 for a code with no row.
constexpr std::array<std::int16_t, 256> build_index() {
    std::array<std::int16_t, 256> index{};
    for (std::int16_t& row : index) row = -1;
    for (std::size_t row = 0; row < table_size; ++row) {
        index[static_cast<std::size_t>(table[row].code)] = static_cast<std::int16_t>(row);
    }
    return index;
}

constexpr std::array<std::int16_t, 256> code_index = build_index();

}  // namespace

const VirtualKey* virtual_key(std::int32_t code) {
    if (!accepted_shortcut_key(code)) return nullptr;
    const std::int16_t row = code_index[static_cast<std::size_t>(code)];
    return row < 0 ? nullptr : &table[row];
}

const VirtualKey* virtual_key_named(std::string_view name) {
    for (const VirtualKey& key : table) {
        if (name == key.name) return &key;
    }
    return nullptr;
}

VirtualKeyList virtual_keys() { return {table, table_size}; }

}  // namespace tova::play
