// Keyboard actions: the rules that make an input's keyboard-action list
// acceptable, the table of accepted virtual-key codes and the strict UTF-8
// decoder for text actions. The library only checks and stores these actions;
// the host carries them out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.hpp"

namespace tova {

// True for the 172 Windows virtual-key codes a shortcut may hold.
bool accepted_shortcut_key(std::int32_t code);

// Raises std::runtime_error with the message of the first failed rule; the
// caller adds the input-id prefix.
void validate_keyboard_actions(const std::vector<KeyboardAction>& actions);

// Strict UTF-8 to UTF-16 (characters above U+FFFF as surrogate pairs).
// Raises "Keyboard text must be valid UTF-8" for malformed byte sequences and
// "Invalid Unicode character in keyboard text" for U+0000, overlong forms,
// surrogates and values above U+10FFFF.
std::u16string decode_keyboard_text(std::string_view text);

}  // namespace tova
