// Every fixed error text the library reports, grouped by the subsystem that
// raises it (config/place.hpp's raise_fault raises them). Callers and the
// last-error text see these bytes exactly, so a text changes here or
// nowhere; a number in a text is written from the limit it states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/configuration.hpp"

namespace tova {
namespace messages {

// A text composed at compile time from fixed pieces and whole numbers.
class Composed {
public:
    // Copies bytes up to the piece's NUL but not the NUL itself, so length_ counts only text
    // bytes. Returning *this lets pieces chain in one initializer.
    constexpr Composed& operator<<(const char* piece) {
        while (*piece != '\0') text_[length_++] = *piece++;
        return *this;
    }
    // Collects digits least significant first, then copies them back in reverse. For 32, digits
    // holds '2','3' and the text receives "32". The do-while writes "0" for zero, and 20 slots fit
    // the longest 64-bit value.
    constexpr Composed& operator<<(std::uint64_t number) {
        char digits[20] = {};
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number != 0);
        while (count > 0) text_[length_++] = digits[--count];
        return *this;
    }
    // The view spans length_ bytes of text_, so it lives as long as the Composed object. For the
    // inline constexpr constants below, that is the whole program.
    constexpr operator std::string_view() const { return {text_, length_}; }

private:
    char text_[96] = {};  // a longer text does not compile
    // Serves both as the text's length and as the next write position.
    std::size_t length_ = 0;
};

// 2^20 bytes.
inline constexpr std::size_t mebibyte = 1048576;
// Keeps the division in the size messages exact; a limit that is not a whole number of MiB would
// otherwise print a rounded-down figure.
static_assert(max_configuration_bytes % mebibyte == 0, "the size limit is stated in whole MiB");

// Reading a document: size, nesting and the strict field helpers.
inline constexpr Composed configuration_too_large =
    Composed{} << "Configuration exceeds " << max_configuration_bytes / mebibyte << " MiB";
// The brace conversion to std::uint64_t makes a negative depth constant fail to compile.
// parse_document raises this text.
inline constexpr Composed nesting_too_deep =
    Composed{} << "Configuration nesting exceeds " << std::uint64_t{max_configuration_depth} << " levels";
// refuse_field appends this and out_of_range_suffix to the field's key, so a key k gives "k must
// be an integer" or "k is out of range".
inline constexpr const char* not_integer_suffix = " must be an integer";
inline constexpr const char* out_of_range_suffix = " is out of range";
inline constexpr const char* not_object = "Expected a JSON object";
// check_known_fields appends the first refused key.
inline constexpr const char* unknown_field_prefix = "Unknown configuration field: ";
inline constexpr const char* not_bounded_array = "Expected a bounded array";
inline constexpr const char* not_bounded_integer = "Expected a bounded integer";
inline constexpr const char* integer_out_of_range = "Integer out of range";
// option_index appends the refused string.
inline constexpr const char* unknown_option_prefix = "Unknown option: ";
inline constexpr const char* keyboard_exclusive = "Keyboard action requires keys or text, exclusively";
inline constexpr const char* cell_shape = "cell must be [x,y] or [x,y,width,height]";
inline constexpr const char* bad_point = "Invalid recorded point";

// Landmark names.
inline constexpr const char* unknown_landmark_prefix = "Unknown landmark: ";
// Raised by landmark_name for an index that no row holds.
inline constexpr const char* unknown_landmark_index = "Unknown landmark index";

// Validation of a configuration.
inline constexpr Composed too_many_inputs = Composed{} << "Maximum " << max_inputs << " inputs";
inline constexpr const char* control_timing = "Invalid control timing";
inline constexpr const char* control_binding = "Invalid control binding";
inline constexpr const char* binding_conflict =
    "Each hand gesture can control only one action; choose a different binding";
inline constexpr const char* input_id = "Input IDs must be nonempty and unique";
// Ids and actions are handed back as NUL-terminated C strings.
inline constexpr const char* input_text_nul = "Input IDs and actions must not contain NUL characters";
inline constexpr const char* input_parameters = "Invalid input parameters";
// The numbers come from Input::repeat_interval_range, so the stated range follows any change to
// it.
inline constexpr Composed action_mode = Composed{} << "Invalid action mode or repeat interval ("
                                                   << std::uint64_t{Input::repeat_interval_range.min} << ".."
                                                   << std::uint64_t{Input::repeat_interval_range.max} << " ms)";
inline constexpr const char* hold_shortcut = "Hold requires a final shortcut; preceding text/actions run once";
inline constexpr Composed step_count = Composed{} << "Generic inputs need 1.." << max_steps << " steps";
inline constexpr const char* input_level_trigger = "Triggers and order groups belong to steps";
inline constexpr const char* too_many_triggers = "Too many triggers/constraints";
inline constexpr const char* too_many_recordings = "Too many recordings";
inline constexpr const char* trace_too_long = "Recorded trace too long";
inline constexpr const char* point_outside = "Recorded point outside grid";
inline constexpr const char* invalid_step = "Invalid step";
inline constexpr const char* order_needs_ordered = "Order groups require an ordered step";
inline constexpr const char* alternative_type = "Alternative regions must have the same constraint type";
inline constexpr const char* mixed_lane = "A landmark lane cannot mix automatic and explicit orders";
inline constexpr const char* step_anchor = "Each step needs a High Required or Trigger";
inline constexpr const char* too_many_constraints = "Too many constraints";
inline constexpr const char* constraint_id = "Constraint IDs must be unique within an input";
inline constexpr const char* cell_outside = "Constraint cell/zone outside the grid";
inline constexpr const char* type_priority = "Invalid type/priority";
inline constexpr const char* order_group = "Order groups require High Required/Trigger constraints";
inline constexpr const char* interaction_presence = "Only Interaction cells require interaction settings";
inline constexpr const char* interaction_values = "Invalid Interaction hand, gesture or hold time";
inline constexpr const char* high_tolerance = "High priority cannot reference a tolerance target";
inline constexpr const char* low_tolerance = "Low Required/Trigger needs tolerance_for";
inline constexpr const char* tolerance_target = "Tolerance target must match a High constraint in the same scope";
inline constexpr const char* too_many_fingers = "Too many finger constraints";
inline constexpr const char* invalid_finger = "Invalid finger constraint";
inline constexpr const char* duplicate_finger = "Duplicate finger binding in one scope";

// Keyboard actions (reported after an "Input <id>: " prefix).
inline constexpr Composed too_many_keyboard_actions =
    Composed{} << "Maximum " << max_keyboard_actions << " keyboard actions";
inline constexpr const char* text_with_keys = "Text actions cannot contain shortcut keys";
inline constexpr Composed text_total =
    Composed{} << "Maximum " << max_text_bytes << " bytes of keyboard text per input";
inline constexpr const char* shortcut_shape = "A shortcut needs keys only";
inline constexpr Composed key_total =
    Composed{} << "Maximum " << max_total_keys << " serialized shortcut keys per input";
// One text covers both a code outside the accepted table and a code repeated within one shortcut.
inline constexpr const char* bad_key = "Duplicate/invalid shortcut key; use _ to repeat a key in sequence";
inline constexpr const char* unknown_keyboard_kind = "Unknown keyboard action type";
// For broken byte structure: a bad lead, a missing or wrong continuation byte.
inline constexpr const char* bad_utf8 = "Keyboard text must be valid UTF-8";
// For a well-formed sequence whose decoded value is refused: U+0000, overlong, surrogate or above
// U+10FFFF.
inline constexpr const char* bad_character = "Invalid Unicode character in keyboard text";

// Export.
inline constexpr Composed saved_too_large =
    Composed{} << "Saved configuration exceeds " << max_configuration_bytes / mebibyte << " MiB";

// Compilation into a runtime: a broken invariant, never a user's error.
inline constexpr const char* tolerance_target_missing = "Tolerance target missing after validation";

// The exported functions.
inline constexpr const char* json_null = "JSON is null";
inline constexpr const char* tracker_or_json_null = "Tracker or JSON is null";
inline constexpr const char* tracker_null = "Tracker is null";
inline constexpr const char* invalid_frame = "Invalid frame metadata";
inline constexpr const char* tracker_or_runtime_null = "Tracker or runtime is null";
inline constexpr const char* tracker_or_packet_null = "Tracker or packet is null";
inline constexpr const char* no_native_capture = "Native capture was not enabled in this build";
inline constexpr const char* unknown_failure = "Unknown native failure";

}  // namespace messages
}  // namespace tova
