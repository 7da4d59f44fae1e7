// Export of a Configuration as canonical JSON text: every field written,
// members in ascending key order, four-space indentation, one final line feed.
#include "config/export.hpp"

#include <stdexcept>
#include <string>

#include "config/config.hpp"
#include "config/landmarks.hpp"

namespace tova {
namespace {

constexpr const char* too_large_message = "Saved configuration exceeds 1 MiB";

// Spellings by enumeration value; the configuration has been validated, so
// every value indexes inside its table.
constexpr const char* hand_names[] = {"left", "right"};
constexpr const char* gesture_names[] = {"none", "thumb", "v", "ok", "open_palm", "fist"};
constexpr const char* action_mode_names[] = {"single_press", "hold", "repeat"};
constexpr const char* space_names[] = {"body", "calibrated"};
constexpr const char* step_mode_names[] = {"visited", "simultaneous", "ordered"};
constexpr const char* type_names[] = {"required", "forbidden", "trigger", "interaction"};
constexpr const char* priority_names[] = {"high", "low"};
constexpr const char* finger_names[] = {"thumb", "index", "middle", "ring", "pinky"};
constexpr const char* pose_names[] = {"extended", "closed"};

template <std::size_t N, class Enum>
const char* name_of(const char* const (&names)[N], Enum value) {
    return names[to_index(value)];
}

Json landmark_json(std::int32_t landmark) { return std::string(landmark_name(landmark).name); }

Json write_keyboard(const std::vector<KeyboardAction>& actions) {
    Json list = Json::array();
    for (const KeyboardAction& action : actions) {
        Json object = Json::object();
        if (action.kind == KeyboardActionKind::text) {
            object["text"] = action.text;
        } else {
            object["keys"] = action.keys;
        }
        list.push_back(std::move(object));
    }
    return list;
}

Json write_steps(const std::vector<Step>& steps) {
    Json list = Json::array();
    for (const Step& step : steps) {
        list.push_back({
            {"constraints", write_constraints(step.constraints)},
            {"fingers", write_finger_constraints(step.fingers)},
            {"hold_ms", step.hold_ms},
            {"id", step.id},
            {"mode", name_of(step_mode_names, step.mode)},
        });
    }
    return list;
}

Json write_recordings(const std::vector<Recording>& recordings) {
    Json list = Json::array();
    for (const Recording& recording : recordings) {
        Json points = Json::array();
        for (const TracePoint& point : recording.points) {
            // Widened to double, so the text reads back to the same float.
            points.push_back(Json::array({static_cast<double>(point.x), static_cast<double>(point.y)}));
        }
        list.push_back({{"landmark", landmark_json(recording.landmark)}, {"points", std::move(points)}});
    }
    return list;
}

Json write_input(const Input& input) {
    return {
        {"action", input.action.empty() ? input.id : input.action},
        {"action_mode", name_of(action_mode_names, input.action_mode)},
        {"constraints", write_constraints(input.constraints)},
        {"cooldown_ms", input.cooldown_ms},
        {"fingers", write_finger_constraints(input.fingers)},
        {"id", input.id},
        {"keyboard", write_keyboard(input.keyboard)},
        {"max_duration_ms", input.max_duration_ms},
        {"mirror", input.mirror},
        {"name", input.name.empty() ? input.id : input.name},
        {"recordings", write_recordings(input.recordings)},
        {"repeat_interval_ms", input.repeat_interval_ms},
        {"space", name_of(space_names, input.space)},
        {"steps", write_steps(input.steps)},
    };
}

}  // namespace

Json write_gesture_binding(const GestureBinding& binding) {
    return {{"gesture", name_of(gesture_names, binding.gesture)}, {"hand", name_of(hand_names, binding.hand)}};
}

Json write_finger_constraints(const std::vector<FingerConstraint>& fingers) {
    Json list = Json::array();
    for (const FingerConstraint& finger : fingers) {
        list.push_back({
            {"finger", name_of(finger_names, finger.finger)},
            {"grace_ms", finger.grace_ms},
            {"hand", name_of(hand_names, finger.hand)},
            {"pose", name_of(pose_names, finger.pose)},
            {"stable_ms", finger.stable_ms},
        });
    }
    return list;
}

Json write_constraints(const std::vector<Constraint>& constraints) {
    Json list = Json::array();
    for (const Constraint& constraint : constraints) {
        const Cell& cell = constraint.cell;
        Json object = {
            {"cell", Json::array({cell.x, cell.y, cell.width, cell.height})},
            {"fingers", write_finger_constraints(constraint.fingers)},
            {"id", constraint.id},
            {"landmark", landmark_json(constraint.landmark)},
            {"order", constraint.order},
            {"priority", name_of(priority_names, constraint.priority)},
            {"tolerance_for", constraint.tolerance_for},
            {"type", name_of(type_names, constraint.type)},
        };
        if (constraint.interaction.has_value()) {
            // An interaction is written like a gesture binding plus its hold.
            const Interaction& interaction = *constraint.interaction;
            Json settings = write_gesture_binding(GestureBinding{interaction.gesture, interaction.hand});
            settings["hold_ms"] = interaction.hold_ms;
            object["interaction"] = std::move(settings);
        }
        list.push_back(std::move(object));
    }
    return list;
}

Json write_configuration(const Configuration& configuration) {
    const Controls& controls = configuration.controls;
    Json inputs = Json::array();
    for (const Input& input : configuration.inputs) inputs.push_back(write_input(input));
    return {
        {"controls",
         {
             // The only accepted value; written as such rather than copied.
             {"post_gesture_delay_ms", 1000},
             {"recalibrate", write_gesture_binding(controls.recalibrate)},
             {"record_toggle", write_gesture_binding(controls.record_toggle)},
             {"restart", write_gesture_binding(controls.restart)},
             {"validation_ms", controls.validation_ms},
         }},
        {"inputs", std::move(inputs)},
        {"schema_version", 2},
        {"tracking", {{"hands", configuration.tracking.hands}}},
    };
}

std::string export_configuration(const Configuration& configuration) {
    validate_configuration(configuration);
    std::string text = write_configuration(configuration).dump(4, ' ', /*ensure_ascii=*/false,
                                                               Json::error_handler_t::strict);
    text.push_back('\n');
    if (text.size() > max_configuration_bytes) throw std::runtime_error(too_large_message);
    return text;
}

}  // namespace tova
