// Configuration records: the in-memory form of a configuration document.
// Plain value types with their defaults; the reader starts from a default
// record and overwrites what the document gives. Enumerations hold the
// position of their JSON spelling, so a record built in memory may carry any
// 32-bit value and validation decides whether it is acceptable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tova {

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

struct GestureBinding {
    HandGesture gesture = HandGesture::none;  // none: the control is unbound
    Hand hand = Hand::left;
};

struct Controls {
    GestureBinding restart;
    GestureBinding recalibrate;
    GestureBinding record_toggle;
    std::int32_t validation_ms = 250;          // ms, 100..1000
    std::int32_t post_gesture_delay_ms = 1000; // ms, only 1000 is accepted
};

struct TrackingSettings {
    bool hands = false;  // carried for the host
};

struct KeyboardAction {
    KeyboardActionKind kind = KeyboardActionKind::keys;
    std::vector<std::int32_t> keys;  // virtual-key codes of a shortcut
    std::string text;                // UTF-8 text of a text action
};

struct Cell {
    std::int32_t x = 0;       // first column, -9..17
    std::int32_t y = 0;       // first row, -9..17
    std::int32_t width = 1;   // columns covered, 1..27
    std::int32_t height = 1;  // rows covered, 1..27
};

struct Interaction {
    Hand hand = Hand::left;
    HandGesture gesture = HandGesture::none;
    std::int32_t hold_ms = 0;  // ms, 0..60000
};

struct FingerConstraint {
    Hand hand = Hand::left;
    Finger finger = Finger::index;
    FingerPose pose = FingerPose::extended;
    std::int32_t stable_ms = 100;  // ms, 50..500
    std::int32_t grace_ms = 150;   // ms, 0..300
};

struct Constraint {
    std::string id;
    std::int32_t landmark = 15;  // landmark index 0..33 (15: left_wrist)
    Cell cell;
    ConstraintType type = ConstraintType::required;
    Priority priority = Priority::high;
    std::string tolerance_for;  // id of the high constraint this one stands in for
    std::vector<FingerConstraint> fingers;
    std::int32_t order = 0;  // order group 1..1024; 0: none
    std::optional<Interaction> interaction;
};

struct Step {
    std::string id;
    StepMode mode = StepMode::visited;
    std::vector<Constraint> constraints;
    std::vector<FingerConstraint> fingers;
    std::int32_t hold_ms = 0;  // ms, 0..1000
};

struct TracePoint {
    float x = 0.0f;  // grid units
    float y = 0.0f;
};

struct Recording {
    std::int32_t landmark = 15;
    std::vector<TracePoint> points;
};

struct Input {
    std::string id;
    std::int64_t max_duration_ms = 0;  // ms, 0: no limit
    std::int64_t cooldown_ms = 0;      // ms
    std::vector<KeyboardAction> keyboard;
    ActionMode action_mode = ActionMode::single_press;
    std::int32_t repeat_interval_ms = 200;  // ms, 20..60000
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
inline constexpr std::int32_t max_order = 1024;

}  // namespace tova
