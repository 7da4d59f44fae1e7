// The virtual-key table against known values, in both directions, and
// against the configuration's rule for which codes a shortcut may hold.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/keyboard.hpp"
#include "play/keys.hpp"

namespace tova::play {
namespace {

// Walks the table once: codes must rise strictly, so a repeated code fails; each code must pass
// the configuration's shortcut rule; names must be distinct; and both lookups must return a
// pointer to this very row. previous starts at 0, so a row with code 0 or below would fail the
// first comparison.
TEST(VirtualKeys, HoldExactlyTheAcceptedCodesOnceInOrder) {
    std::set<std::string> names;
    std::int32_t previous = 0;
    std::size_t rows = 0;
    for (const VirtualKey& key : virtual_keys()) {
        EXPECT_GT(key.code, previous);
        previous = key.code;
        EXPECT_TRUE(accepted_shortcut_key(key.code)) << key.code;
        EXPECT_TRUE(names.insert(key.name).second) << key.name;
        EXPECT_EQ(virtual_key(key.code), &key);
        EXPECT_EQ(virtual_key_named(key.name), &key);
        ++rows;
    }
    // The count and the sweep below together pin the table: every code from -1 to 256 has a row
    // exactly when the shortcut rule accepts it, including one past each end of the byte range.
    EXPECT_EQ(rows, 172u);
    for (std::int32_t code = -1; code <= 256; ++code) {
        EXPECT_EQ(virtual_key(code) != nullptr, accepted_shortcut_key(code)) << code;
    }
    // Name lookup is exact: the row is named "space", so "Space" finds nothing, and neither does
    // an empty name.
    EXPECT_EQ(virtual_key_named("Space"), nullptr);
    EXPECT_EQ(virtual_key_named(""), nullptr);
}

// Linux keysyms and evdev codes are unique but for the generic modifiers,
// which press their left-hand key.
TEST(VirtualKeys, LinuxColumnsNameOneKeyEach) {
    std::set<std::uint32_t> keysyms;
    std::set<std::uint16_t> evdev;
    for (const VirtualKey& key : virtual_keys()) {
        // Codes 0x10, 0x11 and 0x12 are the generic modifiers of the comment above. They are left
        // out of the uniqueness sets and checked against their left-hand rows at the end.
        if (key.code == 0x10 || key.code == 0x11 || key.code == 0x12) continue;
        // A zero column means the key has nothing there, as the ime_on row below shows, so zeros
        // may repeat.
        if (key.keysym != 0) {
            EXPECT_TRUE(keysyms.insert(key.keysym).second) << key.name;
        }
        if (key.evdev != 0) {
            EXPECT_TRUE(evdev.insert(key.evdev).second) << key.name;
        }
    }
    // Each generic code carries the same value as its left-hand row: the keysym for 0x10 against
    // 0xA0, and the evdev code for 0x11 and 0x12 against 0xA2 and 0xA4.
    EXPECT_EQ(virtual_key(0x10)->keysym, virtual_key(0xA0)->keysym);
    EXPECT_EQ(virtual_key(0x11)->evdev, virtual_key(0xA2)->evdev);
    EXPECT_EQ(virtual_key(0x12)->evdev, virtual_key(0xA4)->evdev);
}

struct Known {
    std::int32_t code;
    const char* name;
    std::uint32_t keysym;
    std::uint16_t evdev;
    const char* dom_key;
    const char* dom_code;
};

TEST(VirtualKeys, KnownRows) {
    const Known known[] = {
        {0x08, "backspace", 0xff08, 14, "Backspace", "Backspace"},
        {0x0D, "enter", 0xff0d, 28, "Enter", "Enter"},
        {0x10, "shift", 0xffe1, 42, "Shift", "ShiftLeft"},
        {0x1B, "escape", 0xff1b, 1, "Escape", "Escape"},
        {0x20, "space", 0x20, 57, " ", "Space"},
        {0x25, "left", 0xff51, 105, "ArrowLeft", "ArrowLeft"},
        {0x28, "down", 0xff54, 108, "ArrowDown", "ArrowDown"},
        {0x2C, "print_screen", 0xff61, 99, "PrintScreen", "PrintScreen"},
        {0x2E, "delete", 0xffff, 111, "Delete", "Delete"},
        {0x30, "0", 0x30, 11, "0", "Digit0"},
        {0x31, "1", 0x31, 2, "1", "Digit1"},
        {0x41, "a", 0x61, 30, "a", "KeyA"},
        {0x51, "q", 0x71, 16, "q", "KeyQ"},
        {0x5A, "z", 0x7a, 44, "z", "KeyZ"},
        {0x5B, "left_win", 0xffeb, 125, "Meta", "MetaLeft"},
        {0x60, "numpad_0", 0xffb0, 82, "0", "Numpad0"},
        {0x69, "numpad_9", 0xffb9, 73, "9", "Numpad9"},
        {0x70, "f1", 0xffbe, 59, "F1", "F1"},
        {0x7B, "f12", 0xffc9, 88, "F12", "F12"},
        {0x87, "f24", 0xffd5, 194, "F24", "F24"},
        {0xA1, "right_shift", 0xffe2, 54, "Shift", "ShiftRight"},
        {0xA5, "right_alt", 0xffea, 100, "Alt", "AltRight"},
        {0xAF, "volume_up", 0x1008ff13, 115, "AudioVolumeUp", "AudioVolumeUp"},
        {0xB3, "media_play_pause", 0x1008ff14, 164, "MediaPlayPause", "MediaPlayPause"},
        {0xBA, "semicolon", 0x3b, 39, ";", "Semicolon"},
        {0xC0, "grave", 0x60, 41, "`", "Backquote"},
        {0xDE, "apostrophe", 0x27, 40, "'", "Quote"},
        {0x16, "ime_on", 0, 0, "", ""},
        {0xFE, "oem_clear", 0, 0, "Clear", ""},
    };
    for (const Known& row : known) {
        const VirtualKey* key = virtual_key(row.code);
        // ASSERT ends this row's checks when the code has no row, since the lines below
        // dereference key.
        ASSERT_NE(key, nullptr) << row.code;
        EXPECT_STREQ(key->name, row.name);
        EXPECT_EQ(key->keysym, row.keysym) << row.name;
        EXPECT_EQ(key->evdev, row.evdev) << row.name;
        EXPECT_STREQ(key->dom_key, row.dom_key);
        EXPECT_STREQ(key->dom_code, row.dom_code);
        // Name lookup must lead back to the same code, closing the round trip in both directions.
        EXPECT_EQ(virtual_key_named(row.name)->code, row.code);
    }
}

}  // namespace
}  // namespace tova::play
