// Keyboard actions: the accepted virtual-key codes, the rules of an input's
// action list (counts, totals, shortcut shape, repeated keys) and the strict
// UTF-8 decoding of text actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/keyboard.hpp"
#include "support/config_equal.hpp"

namespace {

using namespace tova;
using tova_test::mismatch;
using tova_test::outcome_of;

// Builds a shortcut action with an empty text field, because a shortcut that carries text is
// refused with "A shortcut needs keys only".
KeyboardAction keys(std::vector<std::int32_t> codes) { return {KeyboardActionKind::keys, std::move(codes), ""}; }
// Builds a text action with no key codes, because a text action that carries keys is refused with
// "Text actions cannot contain shortcut keys".
KeyboardAction text(const std::string& value) { return {KeyboardActionKind::text, {}, value}; }

// The count runs over a range much wider than a byte, so it fails if a negative or large code is
// accepted, and also if an accepted code is added or dropped anywhere, even where the edge rows
// below stay the same.
TEST(Keyboard, AcceptedKeyCodes) {
    int accepted = 0;
    for (int code = -300; code < 600; ++code) accepted += accepted_shortcut_key(code) ? 1 : 0;
    EXPECT_EQ(accepted, 172);

    // Both edges of every accepted range and of every refused gap.
    const std::vector<std::pair<int, bool>> cases = {
        {-1, false},  {0x00, false}, {0x01, false}, {0x02, false}, {0x03, true},  {0x04, false}, {0x06, false},
        {0x07, false}, {0x08, true}, {0x09, true},  {0x0A, false}, {0x0B, false}, {0x0C, true},  {0x0D, true},
        {0x0E, false}, {0x0F, false}, {0x10, true}, {0x1B, true},  {0x39, true},  {0x3A, false}, {0x40, false},
        {0x41, true},  {0x5D, true},  {0x5E, false}, {0x5F, true}, {0x87, true},  {0x88, false}, {0x8F, false},
        {0x90, true},  {0x96, true},  {0x97, false}, {0x9F, false}, {0xA0, true}, {0xB7, true},  {0xB8, false},
        {0xB9, false}, {0xBA, true},  {0xC0, true},  {0xC1, false}, {0xDA, false}, {0xDB, true}, {0xDF, true},
        {0xE0, false}, {0xE1, true},  {0xE2, true},  {0xE3, false}, {0xE4, false}, {0xE5, true}, {0xE6, false},
        {0xE7, false}, {0xE8, false}, {0xF5, false}, {0xF6, true},  {0xFE, true},  {0xFF, false}, {0x100, false},
        {0x141, false},
    };
    // std::hex applies to the streamed code, so a failing row is printed in hexadecimal like the
    // table itself.
    for (const auto& [code, expected] : cases) EXPECT_EQ(accepted_shortcut_key(code), expected) << std::hex << code;
}

// One validation case: a name printed on failure, the action list, and the expected error message,
// where "" means the list must be accepted.
struct ListRow {
    const char* name;
    std::vector<KeyboardAction> actions;
    std::string expected;
};

std::vector<KeyboardAction> repeated(std::size_t count, const KeyboardAction& action) {
    return std::vector<KeyboardAction>(count, action);
}

// `count` different accepted codes, from the lowest up.
std::vector<std::int32_t> distinct_keys(std::size_t count) {
    std::vector<std::int32_t> codes;
    // The loop stops at 256, so asking for more codes than are accepted returns only the accepted
    // ones. The codes come back in rising order, which is why appending 0x03 to all 172 makes a
    // repeated key.
    for (std::int32_t code = 0; code < 256 && codes.size() < count; ++code) {
        if (accepted_shortcut_key(code)) codes.push_back(code);
    }
    return codes;
}

std::vector<std::int32_t> concat_codes(std::vector<std::int32_t> a, const std::vector<std::int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<KeyboardAction> concat(std::vector<KeyboardAction> a, const std::vector<KeyboardAction>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Keyboard, ActionListRules) {
    // KeyboardActionKind(2) is outside the kinds the helpers build. The rows show it is reported
    // only when its own turn comes, and never when an earlier check fails.
    const KeyboardAction unknown_kind{KeyboardActionKind(2), {}, ""};
    // Eight copies of one 128-key shortcut add up to exactly 1024 keys. Keys may repeat across
    // shortcuts, and each shortcut holds distinct keys, so this list reaches the total limit
    // without tripping any per-shortcut check.
    const std::vector<KeyboardAction> eight_full_shortcuts = repeated(8, keys(distinct_keys(128)));
    // The rows fix the order of checks: first the action count, then the text-byte and key totals
    // over the whole list, then each action in list order. For example, 257 unknown kinds give the
    // count message, and a trailing invalid byte after 16384 bytes of text gives the total
    // message, not a decoding error.
    const std::vector<ListRow> rows = {
        {"empty list", {}, ""},
        {"256 actions", repeated(256, keys({0x11})), ""},
        {"257 actions, refused before any is looked at", repeated(257, unknown_kind), "Maximum 256 keyboard actions"},
        {"Ctrl+C", {keys({0x11, 0x43})}, ""},
        {"C twice in one shortcut", {keys({0x43, 0x43})},
         "Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {"C in two shortcuts", {keys({0x43}), keys({0x43})}, ""},
        {"unassigned 3A", {keys({0x3A})}, "Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {"left mouse button", {keys({0x01})}, "Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {"packet code E7", {keys({0xE7})}, "Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {"zero", {keys({0})}, "Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {"negative", {keys({-65})}, "Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {"beyond a byte", {keys({0x141})}, "Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {"left Shift and OEM Clear", {keys({0xA0, 0xFE})}, ""},
        {"all 172 keys in one shortcut", {keys(distinct_keys(172))}, ""},
        {"173 keys in one shortcut", {keys(concat_codes(distinct_keys(172), {0x03}))},
         "Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {"shortcut without keys", {keys({})}, "A shortcut needs keys only"},
        {"shortcut of 256 keys", {keys(std::vector<std::int32_t>(256, 0x41))}, "A shortcut needs keys only"},
        {"shortcut with text", {KeyboardAction{KeyboardActionKind::keys, {0x41}, "a"}}, "A shortcut needs keys only"},
        {"text with keys", {KeyboardAction{KeyboardActionKind::text, {0x41}, "a"}},
         "Text actions cannot contain shortcut keys"},
        {"empty text", {text("")}, ""},
        {"16000 and 384 bytes of text", {text(std::string(16000, 'a')), text(std::string(384, 'b'))}, ""},
        {"one byte more, checked before decoding",
         {text(std::string(16000, 'a')), text(std::string(384, 'b')), text("\xFF")},
         "Maximum 16384 bytes of keyboard text per input"},
        {"one text over the total", {text(std::string(16385, 'a'))}, "Maximum 16384 bytes of keyboard text per input"},
        {"1024 shortcut keys", eight_full_shortcuts, ""},
        {"one more key, checked before the keys", concat(eight_full_shortcuts, {keys({0})}),
         "Maximum 1024 serialized shortcut keys per input"},
        {"text decoding errors pass through", {keys({0x41}), text("\xC3")}, "Keyboard text must be valid UTF-8"},
        {"kind 2 after valid actions", {keys({0x41}), text("a"), unknown_kind}, "Unknown keyboard action type"},
        {"the first failing action decides", {text(std::string("\0x", 2)), unknown_kind},
         "Invalid Unicode character in keyboard text"},
    };
    // The test treats an empty mismatch as agreement between the call's outcome and the expected
    // message, so the row name is printed only when they differ.
    for (const ListRow& row : rows) {
        EXPECT_EQ(mismatch(outcome_of([&] { validate_keyboard_actions(row.actions); }), row.expected), "")
            << row.name;
    }
}

// One decoding case: the bytes, the UTF-16 result expected when the bytes are accepted, and the
// expected error message.
struct DecodeRow {
    std::string bytes;
    std::u16string expected;    // when accepted
    std::string message = "";  // "" = accepted
};

TEST(Keyboard, DecodesStrictUtf8) {
    const std::string bad_utf8 = "Keyboard text must be valid UTF-8";
    const std::string bad_character = "Invalid Unicode character in keyboard text";
    // Accepted rows cover the lowest and highest value of each sequence length, and four-byte
    // sequences that become surrogate pairs. Refused rows fall into two groups. Malformed byte
    // sequences give bad_utf8. Well-formed sequences whose value is refused, including a NUL byte,
    // give bad_character.
    const std::vector<DecodeRow> rows = {
        {"", u""},
        {"a\t\n\x7F", u"a\t\n\x7F"},
        {"\xC2\x80", u"\u0080"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBE", u"\uFFFE"},
        {"\xF0\x90\x80\x80", std::u16string{0xD800, 0xDC00}},
        {"\xF0\x9F\x91\x8B", std::u16string{0xD83D, 0xDC4B}},
        {"\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},
        {"x\xC3\xA9y", u"x\u00E9y"},
        {"\xC3", u"", bad_utf8},
        {"\xC3\x41", u"", bad_utf8},
        {"\xC0\x80", u"", bad_utf8},
        {"\xC1\xBF", u"", bad_utf8},
        {"\x80", u"", bad_utf8},
        {"a\xBF", u"", bad_utf8},
        {"\xF5\x80\x80\x80", u"", bad_utf8},
        {"\xFF", u"", bad_utf8},
        {"\xE2\x82", u"", bad_utf8},
        {"\xF0\x9F\x91", u"", bad_utf8},
        {"\xE2\x28\xA1", u"", bad_utf8},
        {"\xF0\x9F\xC3\xA9", u"", bad_utf8},
        {"\xED\xA0\x80", u"", bad_character},
        {"\xED\xBF\xBF", u"", bad_character},
        {"\xF4\x90\x80\x80", u"", bad_character},
        {"\xE0\x80\x80", u"", bad_character},
        {"\xE0\x9F\xBF", u"", bad_character},
        {"\xF0\x8F\xBF\xBF", u"", bad_character},
        {std::string(1, '\0'), u"", bad_character},
        {std::string("a\0b", 3), u"", bad_character},
        // The first fault in byte order decides.
        {std::string("\xE0\x80\x80\xFF"), u"", bad_character},
        {std::string("\xFF\xE0\x80\x80"), u"", bad_utf8},
    };
    for (const DecodeRow& row : rows) {
        // decoded is declared in each pass so that it stays empty when the call throws. Its
        // content is checked only on accepted rows.
        std::u16string decoded;
        // PrintToString escapes the raw bytes, so a failure shows which row it came from, even for
        // invisible or invalid bytes.
        EXPECT_EQ(mismatch(outcome_of([&] { decoded = decode_keyboard_text(row.bytes); }), row.message), "")
            << testing::PrintToString(row.bytes);
        if (row.message.empty()) {
            EXPECT_TRUE(decoded == row.expected) << testing::PrintToString(row.bytes);
        }
    }
}

}  // namespace
