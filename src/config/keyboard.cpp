// Keyboard-action validation, the accepted virtual-key table and the UTF-8
// decoder used to check text actions.
#include "config/keyboard.hpp"

#include <array>

#include "config/messages.hpp"
#include "config/place.hpp"

namespace tova {
namespace {

// Inclusive ranges of accepted virtual-key codes; everything else (mouse
// buttons, reserved, unassigned and most OEM-specific codes) is refused.
struct KeyRange {
    // Both ends are inclusive, so a single accepted code is written with first equal to last, as
    // in {0x03, 0x03}.
    int first;
    int last;
};
// Every code here must lie in 0..255, because build_key_table writes each one into a 256-entry
// table indexed by the code.
constexpr KeyRange accepted_key_ranges[] = {
    {0x03, 0x03}, {0x08, 0x09}, {0x0C, 0x0D}, {0x10, 0x39}, {0x41, 0x5D}, {0x5F, 0x87}, {0x90, 0x96},
    {0xA0, 0xB7}, {0xBA, 0xC0}, {0xDB, 0xDF}, {0xE1, 0xE2}, {0xE5, 0xE5}, {0xF6, 0xFE},
};

// Runs at compile time, so accepted_shortcut_key costs one range test and one table read.
constexpr std::array<bool, 256> build_key_table() {
    std::array<bool, 256> table{};
    for (const KeyRange& range : accepted_key_ranges) {
        for (int code = range.first; code <= range.last; ++code) table[static_cast<std::size_t>(code)] = true;
    }
    return table;
}

constexpr std::array<bool, 256> key_table = build_key_table();

// text_total runs across every action of one input, so max_text_bytes limits the input's combined
// text, counted in UTF-8 bytes before decoding. The total is checked before decoding, so an
// oversized text reports the total even if its bytes are malformed. The decoded string is thrown
// away; only its validity matters here.
void validate_text_action(const KeyboardAction& action, std::uint64_t& text_total) {
    if (!action.keys.empty()) raise_fault(messages::text_with_keys);
    text_total += action.text.size();
    if (text_total > max_text_bytes) raise_fault(messages::text_total);
    decode_keyboard_text(action.text);
}

// A shortcut holds keys only: no text, between 1 and max_shortcut_keys keys, and key_total adds
// these to the counts of the input's earlier shortcuts.
void validate_shortcut(const KeyboardAction& action, std::uint64_t& key_total) {
    if (!action.text.empty()) raise_fault(messages::shortcut_shape);
    if (action.keys.empty() || action.keys.size() > max_shortcut_keys) raise_fault(messages::shortcut_shape);
    key_total += action.keys.size();
    if (key_total > max_total_keys) raise_fault(messages::key_total);
    // Indexed by key code. A key is looked up here only after accepted_shortcut_key has limited it
    // to 0..255. A key repeated within one shortcut raises the same bad_key message as a refused
    // code.
    std::array<bool, 256> seen{};
    for (const std::int32_t key : action.keys) {
        if (!accepted_shortcut_key(key)) raise_fault(messages::bad_key);
        bool& flag = seen[static_cast<std::size_t>(key)];
        if (flag) raise_fault(messages::bad_key);
        flag = true;
    }
}

}  // namespace

bool accepted_shortcut_key(std::int32_t code) {
    // The range test comes first, so the table is never read at an index outside 0..255.
    return code >= 0 && code < 256 && key_table[static_cast<std::size_t>(code)];
}

void validate_keyboard_actions(const std::vector<KeyboardAction>& actions) {
    // The action count is checked before any single action is examined.
    if (actions.size() > max_keyboard_actions) raise_fault(messages::too_many_keyboard_actions);
    // Both totals start at zero on each call, which makes the limits apply per action list.
    std::uint64_t text_total = 0;
    std::uint64_t key_total = 0;
    for (const KeyboardAction& action : actions) {
        switch (action.kind) {
            case KeyboardActionKind::text:
                validate_text_action(action, text_total);
                break;
            case KeyboardActionKind::keys:
                validate_shortcut(action, key_total);
                break;
            // Reached for a kind value matching neither enumerator, such as one cast from an
            // out-of-range integer.
            default:
                raise_fault(messages::unknown_keyboard_kind);
        }
    }
}

// Each input byte yields at most one UTF-16 unit, and a four-byte sequence yields two, so
// reserving text.size() units is always enough.
std::u16string decode_keyboard_text(std::string_view text) {
    std::u16string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const auto lead = static_cast<unsigned char>(text[position++]);
        std::uint32_t value = 0;
        std::uint32_t minimum = 0;
        int continuation = 0;
        if (lead <= 0x7F) {
            value = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            value = lead & 0x1Fu;
            minimum = 0x80;
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            value = lead & 0x0Fu;
            minimum = 0x800;
            continuation = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            value = lead & 0x07u;
            minimum = 0x10000;
            continuation = 3;
        } else {
            raise_fault(messages::bad_utf8);
        }
        // Each continuation byte must match 10xxxxxx and adds 6 bits to the value. A sequence cut
        // off at the end of the text raises bad_utf8.
        for (int i = 0; i < continuation; ++i) {
            if (position >= text.size()) raise_fault(messages::bad_utf8);
            const auto byte = static_cast<unsigned char>(text[position++]);
            if ((byte & 0xC0u) != 0x80u) raise_fault(messages::bad_utf8);
            value = (value << 6) | (byte & 0x3Fu);
        }
        // These cases raise bad_character rather than bad_utf8. For example, E0 82 80 decodes to
        // 0x80, which is below the 0x800 minimum and so overlong. ED A0 80 decodes to 0xD800, a
        // surrogate.
        if (value == 0 || value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
            raise_fault(messages::bad_character);
        }
        if (value < 0x10000) {
            result.push_back(static_cast<char16_t>(value));
        } else {
            // U+1F600 gives an offset of 0xF600. 0xF600 >> 10 is 0x3D, producing 0xD83D, and
            // 0xF600 & 0x3FF is 0x200, producing 0xDE00.
            const std::uint32_t offset = value - 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return result;
}

}  // namespace tova
