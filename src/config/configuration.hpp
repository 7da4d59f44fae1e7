// Configuration records: the in-memory form of a configuration document.
// Plain value types with their defaults and, beside each bounded number, its
// accepted Range; the reader starts from a default record and overwrites what
// the document gives. Enumerations hold the position of their JSON spelling in
// their Spellings table, so a record built in memory may carry any 32-bit
// value and validation decides whether it is acceptable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tova.h"

namespace tova {

// Inclusive bounds of a configuration number.
struct Range {
    std::int32_t min;
    std::int32_t max;

    constexpr bool contains(std::int64_t value) const { return value >= min && value <= max; }
};

enum class Hand : std::uint32_t { left, right };
enum class HandGesture : std::uint32_t { none, thumb, v, ok, open_palm, fist };
enum class Finger : std::uint32_t { thumb, index, middle, ring, pinky };
enum class FingerPose : std::uint32_t { extended, closed };
enum class ConstraintType : std::uint32_t { required, forbidden, trigger, interaction };
enum class Priority : std::uint32_t { high, low };
enum class StepMode : std::uint32_t { visited, simultaneous, ordered };
enum class ActionMode : std::uint32_t { single_press, hold, repeat };
enum class Space : std::uint32_t { body, calibrated };
enum class KeyboardActionKind : std::uint32_t { keys, text };

template <class E>
constexpr std::uint32_t to_index(E value) {
    return static_cast<std::uint32_t>(value);
}

// The JSON spelling of every value of an enumeration, in value order: the
// reader's options, the export's names and the range validation accepts.
template <class E>
struct Spellings;
template <>
struct Spellings<Hand> {
    static constexpr std::array<std::string_view, 2> names{"left", "right"};
};
template <>
struct Spellings<HandGesture> {
    static constexpr std::array<std::string_view, 6> names{"none", "thumb", "v", "ok", "open_palm", "fist"};
};
template <>
struct Spellings<Finger> {
    static constexpr std::array<std::string_view, 5> names{"thumb", "index", "middle", "ring", "pinky"};
};
template <>
struct Spellings<FingerPose> {
    static constexpr std::array<std::string_view, 2> names{"extended", "closed"};
};
template <>
struct Spellings<ConstraintType> {
    static constexpr std::array<std::string_view, 4> names{"required", "forbidden", "trigger", "interaction"};
};
template <>
struct Spellings<Priority> {
    static constexpr std::array<std::string_view, 2> names{"high", "low"};
};
template <>
struct Spellings<StepMode> {
    static constexpr std::array<std::string_view, 3> names{"visited", "simultaneous", "ordered"};
};
template <>
struct Spellings<ActionMode> {
    static constexpr std::array<std::string_view, 3> names{"single_press", "hold", "repeat"};
};
template <>
struct Spellings<Space> {
    static constexpr std::array<std::string_view, 2> names{"body", "calibrated"};
};

// True when `value` has a spelling.
template <class E>
constexpr bool known(E value) {
    return to_index(value) < Spellings<E>::names.size();
}

// Spelling of a value known() to have one.
template <class E>
constexpr std::string_view spelling(E value) {
    return Spellings<E>::names[to_index(value)];
}

// Trigger and Interaction cells fire an input; the others gate it.
constexpr bool is_trigger(ConstraintType type) {
    return type == ConstraintType::trigger || type == ConstraintType::interaction;
}

// The grid of cells spans columns and rows grid_first..grid_end - 1.
inline constexpr std::int32_t grid_first = -9;
inline constexpr std::int32_t grid_end = 18;

inline constexpr std::int32_t schema_version = 2;

struct GestureBinding {
    HandGesture gesture = HandGesture::none;  // none: the control is unbound
    Hand hand = Hand::left;
};

struct Controls {
    GestureBinding restart;
    GestureBinding recalibrate;
    GestureBinding record_toggle;
    static constexpr Range validation_range{100, 1000};
    static constexpr Range post_gesture_delay_range{1000, 1000};  // only 1000 is accepted
    std::int32_t validation_ms = 250;           // ms
    std::int32_t post_gesture_delay_ms = 1000;  // ms
};

struct TrackingSettings {
    bool hands = false;  // carried for the host
};

struct KeyboardAction {
    static constexpr Range key_range{1, 255};
    KeyboardActionKind kind = KeyboardActionKind::keys;
    std::vector<std::int32_t> keys;  // virtual-key codes of a shortcut
    std::string text;                // UTF-8 text of a text action
};

struct Cell {
    static constexpr Range origin_range{grid_first, grid_end - 1};
    static constexpr Range size_range{1, grid_end - grid_first};
    std::int32_t x = 0;       // first column
    std::int32_t y = 0;       // first row
    std::int32_t width = 1;   // columns covered
    std::int32_t height = 1;  // rows covered
};

struct Interaction {
    Hand hand = Hand::left;
    HandGesture gesture = HandGesture::none;
    static constexpr Range hold_range{0, 60000};
    std::int32_t hold_ms = 0;  // ms
};

struct FingerConstraint {
    Hand hand = Hand::left;
    Finger finger = Finger::index;
    FingerPose pose = FingerPose::extended;
    static constexpr Range stable_range{50, 500};
    static constexpr Range grace_range{0, 300};
    std::int32_t stable_ms = 100;  // ms
    std::int32_t grace_ms = 150;   // ms
};

struct Constraint {
    std::string id;
    std::int32_t landmark = TOVA_LANDMARK_LEFT_WRIST;  // landmark index 0..33
    Cell cell;
    ConstraintType type = ConstraintType::required;
    Priority priority = Priority::high;
    std::string tolerance_for;  // id of the high constraint this one stands in for
    std::vector<FingerConstraint> fingers;
    static constexpr Range order_range{0, 1024};
    std::int32_t order = 0;  // order group; 0: none
    std::optional<Interaction> interaction;
};

struct Step {
    std::string id;
    StepMode mode = StepMode::visited;
    std::vector<Constraint> constraints;
    std::vector<FingerConstraint> fingers;
    static constexpr Range hold_range{0, 1000};
    std::int32_t hold_ms = 0;  // ms
};

struct TracePoint {
    float x = 0.0f;  // grid units
    float y = 0.0f;
};

struct Recording {
    std::int32_t landmark = TOVA_LANDMARK_LEFT_WRIST;  // landmark index 0..33
    std::vector<TracePoint> points;
};

struct Input {
    std::string id;
    static constexpr Range max_duration_range{0, 10000};
    static constexpr Range cooldown_range{0, 10000};
    static constexpr Range repeat_interval_range{20, 60000};
    std::int64_t max_duration_ms = 0;  // ms, 0: no limit
    std::int64_t cooldown_ms = 0;      // ms
    std::vector<KeyboardAction> keyboard;
    ActionMode action_mode = ActionMode::single_press;
    std::int32_t repeat_interval_ms = 200;  // ms
    std::string name;
    std::string action;
    bool mirror = false;
    Space space = Space::calibrated;
    std::vector<Constraint> constraints;
    std::vector<Step> steps;
    std::vector<FingerConstraint> fingers;
    std::vector<Recording> recordings;
};

struct Configuration {
    std::vector<Input> inputs;
    TrackingSettings tracking;
    Controls controls;
};

// Limits shared by the reader, validation and export.
inline constexpr std::size_t max_configuration_bytes = 1048576;
inline constexpr int max_configuration_depth = 32;
inline constexpr std::size_t max_inputs = 64;
inline constexpr std::size_t max_keyboard_actions = 256;   // per input
inline constexpr std::size_t max_shortcut_keys = 255;      // per shortcut
inline constexpr std::size_t max_steps = 64;               // per input
inline constexpr std::size_t max_constraints = 1024;       // per list
inline constexpr std::size_t max_fingers = 10;             // per list
inline constexpr std::size_t max_recordings = 34;          // per input
inline constexpr std::size_t max_points = 2048;            // per recording
inline constexpr std::size_t max_id_bytes = 80;            // ids, names and actions
inline constexpr std::size_t max_constraints_per_input = 4096;
inline constexpr std::size_t max_text_bytes = 16384;       // keyboard text per input
inline constexpr std::size_t max_total_keys = 1024;        // shortcut keys per input

}  // namespace tova
