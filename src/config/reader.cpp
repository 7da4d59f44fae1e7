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

namespace tova {
namespace {

// An absent optional list reads like an empty one.
const Json& list_or_empty(const Json& object, const char* key) {
    static const Json empty = Json::array();
    const auto it = object.find(key);
    return it == object.end() ? empty : *it;
}

// An absent optional integer keeps the record's default; a present one (null
// included) must be a bounded integer.
template <class Number>
void read_integer(const Json& object, const char* key, Range range, Number& field) {
    const auto it = object.find(key);
    if (it != object.end()) field = static_cast<Number>(bounded_integer(*it, range));
}

// An absent optional option keeps the record's default.
template <class Enum>
void read_option(const Json& object, const char* key, Enum& field) {
    const auto it = object.find(key);
    if (it != object.end()) field = option<Enum>(*it);
}

std::int32_t read_landmark(const Json& object) {
    return landmark_index(object.at("landmark").get<std::string>());
}

Cell read_cell(const Json& value) {
    const std::size_t count = bounded_array_size(value, 4);
    if (count != 2 && count != 4) fail(messages::cell_shape);
    Cell cell;
    cell.x = static_cast<std::int32_t>(bounded_integer(value[0], Cell::origin_range));
    cell.y = static_cast<std::int32_t>(bounded_integer(value[1], Cell::origin_range));
    if (count == 4) {
        cell.width = static_cast<std::int32_t>(bounded_integer(value[2], Cell::size_range));
        cell.height = static_cast<std::int32_t>(bounded_integer(value[3], Cell::size_range));
    }
    return cell;
}

Interaction read_interaction(const Json& value) {
    check_known_fields(value, {"hand", "gesture", "hold_ms"});
    Interaction interaction;
    interaction.hand = option<Hand>(value.at("hand"));
    interaction.gesture = option<HandGesture>(value.at("gesture"));
    read_integer(value, "hold_ms", Interaction::hold_range, interaction.hold_ms);
    return interaction;
}

Constraint read_constraint(const Json& value) {
    check_known_fields(value, {"id", "landmark", "cell", "type", "priority", "tolerance_for",
                               "fingers", "order", "interaction"});
    Constraint constraint;
    constraint.id = value.at("id").get<std::string>();
    constraint.landmark = read_landmark(value);
    constraint.cell = read_cell(value.at("cell"));
    constraint.type = option<ConstraintType>(value.at("type"));
    constraint.priority = option<Priority>(value.at("priority"));
    read_integer(value, "order", Constraint::order_range, constraint.order);
    constraint.tolerance_for = value.value("tolerance_for", std::string());
    constraint.fingers = read_finger_constraints(list_or_empty(value, "fingers"));
    const auto interaction = value.find("interaction");
    if (interaction != value.end()) constraint.interaction = read_interaction(*interaction);
    return constraint;
}

FingerConstraint read_finger_constraint(const Json& value) {
    check_known_fields(value, {"hand", "finger", "pose", "stable_ms", "grace_ms"});
    FingerConstraint finger;
    finger.hand = option<Hand>(value.at("hand"));
    finger.finger = option<Finger>(value.at("finger"));
    finger.pose = option<FingerPose>(value.at("pose"));
    read_integer(value, "stable_ms", FingerConstraint::stable_range, finger.stable_ms);
    read_integer(value, "grace_ms", FingerConstraint::grace_range, finger.grace_ms);
    return finger;
}

KeyboardAction read_keyboard_action(const Json& value) {
    check_known_fields(value, {"keys", "text"});
    const bool has_keys = value.contains("keys");
    const bool has_text = value.contains("text");
    if (has_keys == has_text) fail(messages::keyboard_exclusive);
    KeyboardAction action;
    if (has_text) {
        action.kind = KeyboardActionKind::text;
        action.text = value.at("text").get<std::string>();
        return action;
    }
    action.kind = KeyboardActionKind::keys;
    const Json& keys = value.at("keys");
    const std::size_t count = bounded_array_size(keys, max_shortcut_keys);
    action.keys.reserve(count);
    for (const Json& key : keys) {
        action.keys.push_back(static_cast<std::int32_t>(bounded_integer(key, KeyboardAction::key_range)));
    }
    return action;
}

TracePoint read_point(const Json& value) {
    if (!value.is_array() || value.size() > 2) fail(messages::not_bounded_array);
    if (value.size() != 2 || !value[0].is_number() || !value[1].is_number()) fail(messages::bad_point);
    return TracePoint{nearest_float(value[0]), nearest_float(value[1])};
}

Recording read_recording(const Json& value) {
    check_known_fields(value, {"landmark", "points"});
    Recording recording;
    recording.landmark = read_landmark(value);
    const Json& points = value.at("points");
    recording.points.reserve(bounded_array_size(points, max_points));
    for (const Json& point : points) recording.points.push_back(read_point(point));
    return recording;
}

Input read_input(const Json& value) {
    check_known_fields(value, {"id", "name", "action", "keyboard", "mirror", "space",
                               "max_duration_ms", "cooldown_ms", "constraints", "steps", "fingers",
                               "recordings", "action_mode", "repeat_interval_ms"});
    Input input;
    input.id = value.at("id").get<std::string>();
    input.name = value.at("name").get<std::string>();
    input.action = value.at("action").get<std::string>();
    const auto keyboard = value.find("keyboard");
    if (keyboard != value.end()) input.keyboard = read_keyboard_actions(*keyboard);
    input.mirror = value.value("mirror", false);
    read_option(value, "action_mode", input.action_mode);
    read_integer(value, "repeat_interval_ms", Input::repeat_interval_range, input.repeat_interval_ms);
    read_option(value, "space", input.space);
    read_integer(value, "max_duration_ms", Input::max_duration_range, input.max_duration_ms);
    read_integer(value, "cooldown_ms", Input::cooldown_range, input.cooldown_ms);
    input.constraints = read_constraints(list_or_empty(value, "constraints"));
    input.fingers = read_finger_constraints(list_or_empty(value, "fingers"));
    const Json& steps = list_or_empty(value, "steps");
    input.steps.reserve(bounded_array_size(steps, max_steps));
    for (const Json& step : steps) input.steps.push_back(read_step(step));
    input.recordings = read_recordings(list_or_empty(value, "recordings"));
    return input;
}

}  // namespace

float nearest_float(const Json& number) {
    if (number.is_number_unsigned()) return static_cast<float>(number.get<std::uint64_t>());
    if (number.is_number_integer()) return static_cast<float>(number.get<std::int64_t>());
    const double value = number.get<double>();
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isnan(value) || std::fabs(value) <= largest) return static_cast<float>(value);
    // Halfway between the largest float and 2^128: from here on (ties to
    // even included) round-to-nearest gives infinity.
    constexpr double overflow_threshold = 0x1.ffffffp+127;
    const float magnitude = std::fabs(value) >= overflow_threshold
                                ? std::numeric_limits<float>::infinity()
                                : std::numeric_limits<float>::max();
    return std::signbit(value) ? -magnitude : magnitude;
}

std::vector<KeyboardAction> read_keyboard_actions(const Json& value) {
    std::vector<KeyboardAction> actions;
    actions.reserve(bounded_array_size(value, max_keyboard_actions));
    for (const Json& element : value) actions.push_back(read_keyboard_action(element));
    return actions;
}

std::vector<Constraint> read_constraints(const Json& value) {
    std::vector<Constraint> constraints;
    constraints.reserve(bounded_array_size(value, max_constraints));
    for (const Json& element : value) constraints.push_back(read_constraint(element));
    return constraints;
}

std::vector<FingerConstraint> read_finger_constraints(const Json& value) {
    std::vector<FingerConstraint> fingers;
    fingers.reserve(bounded_array_size(value, max_fingers));
    for (const Json& element : value) fingers.push_back(read_finger_constraint(element));
    return fingers;
}

Step read_step(const Json& value) {
    check_known_fields(value, {"id", "mode", "hold_ms", "constraints", "fingers"});
    Step step;
    step.id = value.at("id").get<std::string>();
    read_option(value, "mode", step.mode);
    read_integer(value, "hold_ms", Step::hold_range, step.hold_ms);
    step.constraints = read_constraints(value.at("constraints"));
    step.fingers = read_finger_constraints(list_or_empty(value, "fingers"));
    return step;
}

std::vector<Recording> read_recordings(const Json& value) {
    std::vector<Recording> recordings;
    recordings.reserve(bounded_array_size(value, max_recordings));
    for (const Json& element : value) recordings.push_back(read_recording(element));
    return recordings;
}

GestureBinding read_gesture_binding(const Json& value) {
    check_known_fields(value, {"gesture", "hand"});
    GestureBinding binding;
    binding.gesture = option<HandGesture>(value.at("gesture"));
    binding.hand = option<Hand>(value.at("hand"));
    return binding;
}

void read_configuration(const Json& document, Configuration& configuration) {
    check_known_fields(document, {"schema_version", "tracking", "controls", "inputs"});
    const auto tracking = document.find("tracking");
    if (tracking != document.end()) {
        check_known_fields(*tracking, {"hands"});
        configuration.tracking.hands = tracking->value("hands", false);
    }
    const auto controls = document.find("controls");
    if (controls != document.end()) {
        check_known_fields(*controls, {"restart", "recalibrate", "record_toggle", "validation_ms",
                                       "post_gesture_delay_ms"});
        Controls& target = configuration.controls;
        const std::pair<const char*, GestureBinding*> bindings[] = {
            {"restart", &target.restart},
            {"recalibrate", &target.recalibrate},
            {"record_toggle", &target.record_toggle},
        };
        for (const auto& [key, binding] : bindings) {
            const auto found = controls->find(key);
            if (found != controls->end()) *binding = read_gesture_binding(*found);
        }
        read_integer(*controls, "validation_ms", Controls::validation_range, target.validation_ms);
        read_integer(*controls, "post_gesture_delay_ms", Controls::post_gesture_delay_range,
                     target.post_gesture_delay_ms);
    }
    const Json& inputs = document.at("inputs");
    configuration.inputs.reserve(bounded_array_size(inputs, max_inputs));
    for (const Json& input : inputs) configuration.inputs.push_back(read_input(input));
}

Configuration parse_configuration(std::string_view text) {
    if (text.size() > max_configuration_bytes) fail(messages::configuration_too_large);
    const Json document = parse_document(text);
    require_integer_field(document, "schema_version", schema_version, schema_version);
    Configuration configuration;
    read_configuration(document, configuration);
    validate_configuration(configuration);
    return configuration;
}

}  // namespace tova
