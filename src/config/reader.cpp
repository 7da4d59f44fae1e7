// Reading a configuration document: the entry point parse_configuration with
// its document rules, and the readers of the top level, controls, inputs,
// keyboard actions, constraints, finger conditions, steps and recordings.
#include "config/reader.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "config/config.hpp"
#include "config/landmarks.hpp"
#include "config/messages.hpp"
#include "config/place.hpp"

namespace tova {
namespace {

// The required member `key` of `object` judged by `judge`: a missing key is
// placed at the object, a refused value at the key.
template <class Judge>
auto read_member(const Json& object, const char* key, Judge&& judge) {
    // at() runs outside the guard, so a missing key raises nlohmann's own error with the path of
    // the object only; a value the judge refuses gets ".key" put in front by within.
    const Json& value = object.at(key);
    return within(at_key(key), [&] { return judge(value); });
}

std::string read_string(const Json& object, const char* key) {
    return read_member(object, key, [](const Json& value) { return value.get<std::string>(); });
}

template <class Enum>
Enum read_required_option(const Json& object, const char* key) {
    return read_member(object, key, [](const Json& value) { return option<Enum>(value); });
}

// An absent optional member reads as `fallback`.
template <class Value>
Value read_optional(const Json& object, const char* key, Value fallback) {
    // nlohmann's value() returns `fallback` only when the key is absent; a present member of the
    // wrong type raises, and the guard places that fault at the key.
    return within(at_key(key), [&] { return object.value(key, fallback); });
}

// The elements of a list, each read by `read` and placed at its index.
template <class Read>
auto read_elements(const Json& list, std::size_t max, Read&& read) {
    // decltype does not evaluate its operand, so list[0] is never touched and an empty list is
    // safe; the element type is whatever `read` returns.
    std::vector<decltype(read(list[0]))> elements;
    // The list's shape and size are judged by bounded_array_size against `max` before any element
    // is read, so a list that is too long is refused at the list itself and not at some element.
    elements.reserve(bounded_array_size(list, max));
    for (std::size_t index = 0; index < list.size(); ++index) {
        // The guard for each element puts "[index]" in front of the place of any fault `read`
        // raises, and the outer guards add the keys above it, giving paths like
        // ".inputs[0].steps[1]".
        elements.push_back(within(at_index(index), [&] { return read(list[index]); }));
    }
    return elements;
}

// An optional list read by `read`; an absent one reads like an empty one.
template <class Read>
auto read_list(const Json& object, const char* key, Read&& read) {
    // A static empty array gives the absent case a lifetime beyond this call; both branches of the
    // conditional are const lvalues, so `read` sees the member itself and nothing is copied.
    static const Json empty = Json::array();
    const auto it = object.find(key);
    // The key's step is added even when the key is absent, so a fault `read` raises on the empty
    // list is still placed at the key.
    return within(at_key(key), [&] { return read(it == object.end() ? empty : *it); });
}

// An absent optional integer keeps the record's default; a present one (null
// included) must be a bounded integer.
template <class Number>
void read_integer(const Json& object, const char* key, Range range, Number& field) {
    const auto it = object.find(key);
    // Only presence matters here: a member given as null is still handed to bounded_integer and
    // judged, while an absent one leaves `field` at the record's default.
    if (it != object.end()) {
        // The cast to the field's type comes after bounded_integer has judged the value against
        // `range`.
        field = static_cast<Number>(within(at_key(key), [&] { return bounded_integer(*it, range); }));
    }
}

// An absent optional option keeps the record's default.
template <class Enum>
void read_option(const Json& object, const char* key, Enum& field) {
    const auto it = object.find(key);
    if (it != object.end()) field = within(at_key(key), [&] { return option<Enum>(*it); });
}

// A landmark name; an unknown one is refused with the names the table holds.
std::int32_t read_landmark(const Json& object) {
    // The name is first read as a required string at "landmark"; only then is it looked up, under
    // the same key, so a non-string and an unknown name are both placed at ".landmark".
    const std::string name = read_string(object, "landmark");
    return within(at_key("landmark"), [&] { return landmark_index(name); });
}

Cell read_cell(const Json& value) {
    // A cell is [x, y] or [x, y, width, height]. An array with more than 4 elements is refused by
    // bounded_array_size, and one of 0, 1 or 3 elements by the check below; both faults are placed
    // at the cell itself.
    const std::size_t count = bounded_array_size(value, 4);
    if (count != 2 && count != 4) raise_fault(messages::cell_shape);
    const auto number = [&](std::size_t index, Range range) {
        return static_cast<std::int32_t>(
            within(at_index(index), [&] { return bounded_integer(value[index], range); }));
    };
    // With two numbers, for example [3, 5], x becomes 3 and y becomes 5, while width and height
    // keep the Cell defaults.
    Cell cell;
    cell.x = number(0, Cell::origin_range);
    cell.y = number(1, Cell::origin_range);
    if (count == 4) {
        cell.width = number(2, Cell::size_range);
        cell.height = number(3, Cell::size_range);
    }
    return cell;
}

Interaction read_interaction(const Json& value) {
    // Unknown keys are refused before any member is read, so a typo is reported ahead of any
    // missing or bad value.
    check_known_fields(value, {"hand", "gesture", "hold_ms"});
    Interaction interaction;
    interaction.hand = read_required_option<Hand>(value, "hand");
    interaction.gesture = read_required_option<HandGesture>(value, "gesture");
    read_integer(value, "hold_ms", Interaction::hold_range, interaction.hold_ms);
    return interaction;
}

Constraint read_constraint(const Json& value) {
    check_known_fields(value, {"id", "landmark", "cell", "type", "priority", "tolerance_for",
                               "fingers", "order", "interaction"});
    Constraint constraint;
    constraint.id = read_string(value, "id");
    constraint.landmark = read_landmark(value);
    // The members are read in this order, and reading stops at the first fault, so a document with
    // several errors reports the earliest in this sequence.
    constraint.cell = read_member(value, "cell", read_cell);
    constraint.type = read_required_option<ConstraintType>(value, "type");
    constraint.priority = read_required_option<Priority>(value, "priority");
    read_integer(value, "order", Constraint::order_range, constraint.order);
    constraint.tolerance_for = read_optional(value, "tolerance_for", std::string());
    constraint.fingers = read_list(value, "fingers", read_finger_constraints);
    // Only the shape of the interaction is checked here. Whether it must be present for the
    // constraint's type is a question for validate_constraint.
    const auto interaction = value.find("interaction");
    if (interaction != value.end()) {
        constraint.interaction = within(at_key("interaction"), [&] { return read_interaction(*interaction); });
    }
    return constraint;
}

FingerConstraint read_finger_constraint(const Json& value) {
    check_known_fields(value, {"hand", "finger", "pose", "stable_ms", "grace_ms"});
    FingerConstraint finger;
    finger.hand = read_required_option<Hand>(value, "hand");
    finger.finger = read_required_option<Finger>(value, "finger");
    finger.pose = read_required_option<FingerPose>(value, "pose");
    read_integer(value, "stable_ms", FingerConstraint::stable_range, finger.stable_ms);
    read_integer(value, "grace_ms", FingerConstraint::grace_range, finger.grace_ms);
    return finger;
}

KeyboardAction read_keyboard_action(const Json& value) {
    check_known_fields(value, {"keys", "text"});
    const bool has_keys = value.contains("keys");
    const bool has_text = value.contains("text");
    // Exactly one of the two keys must be present: {} gives false == false and {"keys":[],
    // "text":""} gives true == true, and both are refused at the action.
    if (has_keys == has_text) raise_fault(messages::keyboard_exclusive);
    KeyboardAction action;
    if (has_text) {
        action.kind = KeyboardActionKind::text;
        action.text = read_string(value, "text");
        return action;
    }
    action.kind = KeyboardActionKind::keys;
    // The key codes are judged against KeyboardAction::key_range and stored as 32-bit values. A
    // fault at the second code is placed at ".keys[1]".
    action.keys = read_member(value, "keys", [](const Json& keys) {
        return read_elements(keys, max_shortcut_keys, [](const Json& key) {
            return static_cast<std::int32_t>(bounded_integer(key, KeyboardAction::key_range));
        });
    });
    return action;
}

TracePoint read_point(const Json& value) {
    // This mirrors the array-size rule with a bound of 2: a non-array or [1,2,3] is refused as
    // not_bounded_array, while [1] or ["a",2] reaches the next check and is refused as bad_point.
    if (!value.is_array() || value.size() > 2) raise_fault(messages::not_bounded_array);
    if (value.size() != 2 || !value[0].is_number() || !value[1].is_number()) raise_fault(messages::bad_point);
    // Each coordinate may be an integer or a double and is rounded to the nearest float. Whether
    // it lies on the grid is left to validate_recordings.
    return TracePoint{nearest_float(value[0]), nearest_float(value[1])};
}

Recording read_recording(const Json& value) {
    check_known_fields(value, {"landmark", "points"});
    Recording recording;
    recording.landmark = read_landmark(value);
    recording.points = read_member(value, "points", [](const Json& points) {
        return read_elements(points, max_points, read_point);
    });
    return recording;
}

Input read_input(const Json& value) {
    check_known_fields(value, {"id", "name", "action", "keyboard", "mirror", "space",
                               "max_duration_ms", "cooldown_ms", "constraints", "steps", "fingers",
                               "recordings", "action_mode", "repeat_interval_ms"});
    Input input;
    input.id = read_string(value, "id");
    input.name = read_string(value, "name");
    input.action = read_string(value, "action");
    const auto keyboard = value.find("keyboard");
    if (keyboard != value.end()) {
        input.keyboard = within(at_key("keyboard"), [&] { return read_keyboard_actions(*keyboard); });
    }
    // An absent "steps" reads as an empty list here, and validate_input later refuses an input
    // with no steps.
    input.mirror = read_optional(value, "mirror", false);
    read_option(value, "action_mode", input.action_mode);
    read_integer(value, "repeat_interval_ms", Input::repeat_interval_range, input.repeat_interval_ms);
    read_option(value, "space", input.space);
    read_integer(value, "max_duration_ms", Input::max_duration_range, input.max_duration_ms);
    read_integer(value, "cooldown_ms", Input::cooldown_range, input.cooldown_ms);
    input.constraints = read_list(value, "constraints", read_constraints);
    input.fingers = read_list(value, "fingers", read_finger_constraints);
    input.steps = read_list(value, "steps", [](const Json& steps) {
        return read_elements(steps, max_steps, read_step);
    });
    input.recordings = read_list(value, "recordings", read_recordings);
    return input;
}

// The "controls" object into `target`.
void read_controls(const Json& controls, Controls& target) {
    check_known_fields(controls, {"restart", "recalibrate", "record_toggle", "validation_ms",
                                  "post_gesture_delay_ms"});
    // Each key points at its target binding, so one loop replaces a binding whole when its key is
    // present and leaves the default when it is absent.
    const std::pair<const char*, GestureBinding*> bindings[] = {
        {"restart", &target.restart},
        {"recalibrate", &target.recalibrate},
        {"record_toggle", &target.record_toggle},
    };
    for (const auto& [key, binding] : bindings) {
        const auto found = controls.find(key);
        if (found != controls.end()) {
            *binding = within(at_key(key), [&] { return read_gesture_binding(*found); });
        }
    }
    read_integer(controls, "validation_ms", Controls::validation_range, target.validation_ms);
    read_integer(controls, "post_gesture_delay_ms", Controls::post_gesture_delay_range,
                 target.post_gesture_delay_ms);
}

}  // namespace

float nearest_float(const Json& number) {
    // An unsigned or signed 64-bit integer never exceeds the float range, so converting it
    // directly cannot overflow; it only rounds.
    if (number.is_number_unsigned()) return static_cast<float>(number.get<std::uint64_t>());
    if (number.is_number_integer()) return static_cast<float>(number.get<std::int64_t>());
    const double value = number.get<double>();
    constexpr double largest = std::numeric_limits<float>::max();
    // NaN and in-range values, including denormals, convert directly. Only finite values beyond
    // the largest float, and infinities, go on to the manual rounding below.
    if (std::isnan(value) || std::fabs(value) <= largest) return static_cast<float>(value);
    // Halfway between the largest float and 2^128: from here on (ties to
    // even included) round-to-nearest gives infinity.
    constexpr double overflow_threshold = 0x1.ffffffp+127;
    // For example, 1e39 lies past the threshold and becomes +infinity, while a double just above
    // the largest float but below the threshold rounds down to that largest float. The sign is
    // restored afterwards.
    const float magnitude = std::fabs(value) >= overflow_threshold
                                ? std::numeric_limits<float>::infinity()
                                : std::numeric_limits<float>::max();
    return std::signbit(value) ? -magnitude : magnitude;
}

std::vector<KeyboardAction> read_keyboard_actions(const Json& value) {
    return read_elements(value, max_keyboard_actions, read_keyboard_action);
}

std::vector<Constraint> read_constraints(const Json& value) {
    return read_elements(value, max_constraints, read_constraint);
}

std::vector<FingerConstraint> read_finger_constraints(const Json& value) {
    return read_elements(value, max_fingers, read_finger_constraint);
}

Step read_step(const Json& value) {
    check_known_fields(value, {"id", "mode", "hold_ms", "constraints", "fingers"});
    Step step;
    step.id = read_string(value, "id");
    read_option(value, "mode", step.mode);
    read_integer(value, "hold_ms", Step::hold_range, step.hold_ms);
    // Unlike the optional lists, a step's "constraints" member is required: a missing one raises
    // at the step.
    step.constraints = read_member(value, "constraints", read_constraints);
    step.fingers = read_list(value, "fingers", read_finger_constraints);
    return step;
}

std::vector<Recording> read_recordings(const Json& value) {
    return read_elements(value, max_recordings, read_recording);
}

GestureBinding read_gesture_binding(const Json& value) {
    check_known_fields(value, {"gesture", "hand"});
    GestureBinding binding;
    binding.gesture = read_required_option<HandGesture>(value, "gesture");
    binding.hand = read_required_option<Hand>(value, "hand");
    return binding;
}

void read_configuration(const Json& document, Configuration& configuration) {
    check_known_fields(document, {"schema_version", "tracking", "controls", "inputs"});
    const auto tracking = document.find("tracking");
    if (tracking != document.end()) {
        // `within` passes on the void result of the lambda; a fault in the "tracking" object,
        // including an unknown key, is placed under ".tracking".
        within(at_key("tracking"), [&] {
            check_known_fields(*tracking, {"hands"});
            configuration.tracking.hands = read_optional(*tracking, "hands", false);
        });
    }
    const auto controls = document.find("controls");
    if (controls != document.end()) {
        within(at_key("controls"), [&] { read_controls(*controls, configuration.controls); });
    }
    // "inputs" is the only required top-level member besides "schema_version"; "tracking" and
    // "controls" keep the record defaults when absent.
    configuration.inputs = read_member(document, "inputs", [](const Json& inputs) {
        return read_elements(inputs, max_inputs, read_input);
    });
}

Configuration parse_configuration(std::string_view text) {
    // This clears the thread's place first, so a fault from nlohmann's parser carries no path or
    // options left over from an earlier reading.
    new_fault();  // nothing of an earlier reading's fault on this thread
    // Length is checked on the raw text, so an oversized document is refused before any parsing
    // work is done.
    if (text.size() > max_configuration_bytes) raise_fault(messages::configuration_too_large);
    const Json document = parse_document(text);
    require_integer_field(document, "schema_version", schema_version, schema_version);
    Configuration configuration;
    read_configuration(document, configuration);
    // Validation runs only after every member has been read, on the records alone, so it sees the
    // defaults of absent fields as well.
    validate_configuration(configuration);
    return configuration;
}

}  // namespace tova
