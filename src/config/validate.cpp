// Validation of a whole Configuration: controls, inputs, steps, landmark
// lanes, trigger slots and recordings, plus the constraint and finger rules.
// Works on records, so it also refuses values no document could produce
// (enumeration values out of range, negative times and orders).
#include "config/validate.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

#include "config/config.hpp"
#include "config/keyboard.hpp"
#include "config/landmarks.hpp"

namespace tova {
namespace {

constexpr const char* too_many_inputs_message = "Maximum 64 inputs";
constexpr const char* control_timing_message = "Invalid control timing";
constexpr const char* control_binding_message = "Invalid control binding";
constexpr const char* binding_conflict_message =
    "Each hand gesture can control only one action; choose a different binding";
constexpr const char* input_id_message = "Input IDs must be nonempty and unique";
constexpr const char* input_parameters_message = "Invalid input parameters";
constexpr const char* action_mode_message = "Invalid action mode or repeat interval (20..60000 ms)";
constexpr const char* hold_shortcut_message = "Hold requires a final shortcut; preceding text/actions run once";
constexpr const char* step_count_message = "Generic inputs need 1..64 steps";
constexpr const char* input_level_trigger_message = "Triggers and order groups belong to steps";
constexpr const char* too_many_triggers_message = "Too many triggers/constraints";
constexpr const char* too_many_recordings_message = "Too many recordings";
constexpr const char* trace_too_long_message = "Recorded trace too long";
constexpr const char* point_outside_message = "Recorded point outside grid";
constexpr const char* invalid_step_message = "Invalid step";
constexpr const char* order_needs_ordered_message = "Order groups require an ordered step";
constexpr const char* alternative_type_message = "Alternative regions must have the same constraint type";
constexpr const char* mixed_lane_message = "A landmark lane cannot mix automatic and explicit orders";
constexpr const char* step_anchor_message = "Each step needs a High Required or Trigger";
constexpr const char* too_many_constraints_message = "Too many constraints";
constexpr const char* constraint_id_message = "Constraint IDs must be unique within an input";
constexpr const char* cell_outside_message = "Constraint cell/zone outside the grid";
constexpr const char* type_priority_message = "Invalid type/priority";
constexpr const char* order_group_message = "Order groups require High Required/Trigger constraints";
constexpr const char* interaction_presence_message = "Only Interaction cells require interaction settings";
constexpr const char* interaction_values_message = "Invalid Interaction hand, gesture or hold time";
constexpr const char* high_tolerance_message = "High priority cannot reference a tolerance target";
constexpr const char* low_tolerance_message = "Low Required/Trigger needs tolerance_for";
constexpr const char* tolerance_target_message = "Tolerance target must match a High constraint in the same scope";
constexpr const char* too_many_fingers_message = "Too many finger constraints";
constexpr const char* invalid_finger_message = "Invalid finger constraint";
constexpr const char* duplicate_finger_message = "Duplicate finger binding in one scope";

constexpr std::size_t max_id_bytes = 80;
constexpr std::size_t max_constraints_per_input = 4096;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Times documented as 0..max: a negative value is refused like an oversized one.
bool within(std::int64_t value, std::int64_t min, std::int64_t max) { return value >= min && value <= max; }

bool valid_id(const std::string& id) { return !id.empty() && id.size() <= max_id_bytes; }

bool valid_binding(const GestureBinding& binding) {
    return to_index(binding.gesture) <= to_index(HandGesture::fist) && to_index(binding.hand) <= to_index(Hand::right);
}

bool bindings_conflict(const GestureBinding& first, const GestureBinding& second) {
    return first.gesture != HandGesture::none && first.gesture == second.gesture && first.hand == second.hand;
}

void validate_controls(const Controls& controls) {
    if (controls.post_gesture_delay_ms != 1000 || !within(controls.validation_ms, 100, 1000)) {
        fail(control_timing_message);
    }
    for (const GestureBinding* binding : {&controls.restart, &controls.recalibrate, &controls.record_toggle}) {
        if (!valid_binding(*binding)) fail(control_binding_message);
    }
    if (bindings_conflict(controls.restart, controls.recalibrate) ||
        bindings_conflict(controls.restart, controls.record_toggle) ||
        bindings_conflict(controls.recalibrate, controls.record_toggle)) {
        fail(binding_conflict_message);
    }
}

bool same_interaction(const std::optional<Interaction>& a, const std::optional<Interaction>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a.has_value()) return true;
    return a->hand == b->hand && a->gesture == b->gesture && a->hold_ms == b->hold_ms;
}

bool is_trigger(ConstraintType type) {
    return type == ConstraintType::trigger || type == ConstraintType::interaction;
}

// Key of an (order group, landmark) pair; both are known to be small and
// non-negative when this is used.
std::uint64_t pair_key(std::int32_t order, std::int32_t landmark) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(order)) << 32) |
           static_cast<std::uint32_t>(landmark);
}

// Landmark lanes of one step: a lane is ordered automatically (order 0) or by
// explicit groups, never both, and a group's alternative zones share a type.
void validate_lanes(const Step& step) {
    std::array<bool, landmark_slots> automatic{};
    std::array<std::int32_t, landmark_slots> explicit_order{};
    std::unordered_map<std::uint64_t, ConstraintType> region_types;
    for (const Constraint& constraint : step.constraints) {
        if (constraint.priority != Priority::high || constraint.type == ConstraintType::forbidden) continue;
        const auto lane = static_cast<std::size_t>(constraint.landmark);
        if (constraint.order == 0) {
            automatic[lane] = true;
            continue;
        }
        if (step.mode != StepMode::ordered) fail(order_needs_ordered_message);
        const auto found = region_types.emplace(pair_key(constraint.order, constraint.landmark), constraint.type);
        if (found.first->second != constraint.type) fail(alternative_type_message);
        explicit_order[lane] = constraint.order;
    }
    for (std::size_t lane = 0; lane < automatic.size(); ++lane) {
        if (automatic[lane] && explicit_order[lane] != 0) fail(mixed_lane_message);
    }
}

// Counts the step's trigger slots into `trigger_slots` and raises when the
// step has no high-priority constraint other than forbidden ones.
void count_triggers_and_anchor(const Step& step, std::int64_t& trigger_slots) {
    std::unordered_set<std::uint64_t> trigger_keys;
    bool anchored = false;
    for (const Constraint& constraint : step.constraints) {
        if (constraint.priority != Priority::high) continue;
        if (constraint.type != ConstraintType::forbidden) anchored = true;
        if (!is_trigger(constraint.type)) continue;
        if (constraint.order == 0) {
            ++trigger_slots;
        } else if (trigger_keys.insert(pair_key(constraint.order, constraint.landmark)).second) {
            ++trigger_slots;
        }
    }
    if (!anchored) fail(step_anchor_message);
}

void validate_step(const Step& step, std::unordered_set<std::string>& step_ids,
                   std::unordered_set<std::string>& constraint_ids, std::int64_t& trigger_slots) {
    if (!valid_id(step.id) || step_ids.count(step.id) != 0 || step.constraints.empty() ||
        to_index(step.mode) > to_index(StepMode::ordered) || !within(step.hold_ms, 0, 1000)) {
        fail(invalid_step_message);
    }
    step_ids.insert(step.id);
    validate_constraints(step.constraints, constraint_ids);
    validate_finger_constraints(step.fingers);
    validate_lanes(step);
    count_triggers_and_anchor(step, trigger_slots);
}

bool inside_grid(float value) { return std::isfinite(value) && value >= -9.0f && value < 18.0f; }

void validate_recordings(const std::vector<Recording>& recordings) {
    if (recordings.size() > max_recordings) fail(too_many_recordings_message);
    for (const Recording& recording : recordings) {
        landmark_name(recording.landmark);
        if (recording.points.size() > max_points) fail(trace_too_long_message);
        for (const TracePoint& point : recording.points) {
            if (!inside_grid(point.x) || !inside_grid(point.y)) fail(point_outside_message);
        }
    }
}

void validate_input(const Input& input, std::unordered_set<std::string>& input_ids) {
    if (!valid_id(input.id) || input_ids.count(input.id) != 0) fail(input_id_message);
    input_ids.insert(input.id);

    if (input.name.size() > max_id_bytes || input.action.size() > max_id_bytes ||
        !within(input.max_duration_ms, 0, 10000) || !within(input.cooldown_ms, 0, 10000) ||
        to_index(input.space) > to_index(Space::calibrated)) {
        fail(input_parameters_message);
    }

    try {
        validate_keyboard_actions(input.keyboard);
    } catch (const std::exception& error) {
        throw std::runtime_error("Input " + input.id + ": " + error.what());
    }

    if (to_index(input.action_mode) > to_index(ActionMode::repeat) || !within(input.repeat_interval_ms, 20, 60000)) {
        fail(action_mode_message);
    }
    if (input.action_mode == ActionMode::hold && !input.keyboard.empty() &&
        input.keyboard.back().kind != KeyboardActionKind::keys) {
        fail(hold_shortcut_message);
    }
    if (input.steps.empty() || input.steps.size() > max_steps) fail(step_count_message);

    validate_finger_constraints(input.fingers);
    std::unordered_set<std::string> constraint_ids;
    std::unordered_set<std::string> step_ids;
    validate_constraints(input.constraints, constraint_ids);
    for (const Constraint& constraint : input.constraints) {
        const bool plain = constraint.type == ConstraintType::required || constraint.type == ConstraintType::forbidden;
        if (!plain || constraint.order != 0) fail(input_level_trigger_message);
    }

    std::int64_t trigger_slots = 0;
    for (const Step& step : input.steps) validate_step(step, step_ids, constraint_ids, trigger_slots);
    if (trigger_slots > 1 || constraint_ids.size() > max_constraints_per_input) fail(too_many_triggers_message);

    validate_recordings(input.recordings);
}

void validate_constraint(const Constraint& constraint, std::unordered_set<std::string>& constraint_ids) {
    if (!valid_id(constraint.id) || !constraint_ids.insert(constraint.id).second) fail(constraint_id_message);

    landmark_name(constraint.landmark);

    const Cell& cell = constraint.cell;
    const std::int64_t right = std::int64_t{cell.x} + cell.width;
    const std::int64_t bottom = std::int64_t{cell.y} + cell.height;
    if (cell.x < -9 || cell.y < -9 || !within(cell.width, 1, 27) || !within(cell.height, 1, 27) || right > 18 ||
        bottom > 18) {
        fail(cell_outside_message);
    }

    if (to_index(constraint.type) > to_index(ConstraintType::interaction) ||
        to_index(constraint.priority) > to_index(Priority::low)) {
        fail(type_priority_message);
    }

    const bool groupable = constraint.priority == Priority::high && constraint.type != ConstraintType::forbidden;
    if (static_cast<std::uint32_t>(constraint.order) > static_cast<std::uint32_t>(max_order) ||
        (constraint.order != 0 && !groupable)) {
        fail(order_group_message);
    }

    validate_finger_constraints(constraint.fingers);

    if (constraint.interaction.has_value() != (constraint.type == ConstraintType::interaction)) {
        fail(interaction_presence_message);
    }
    if (constraint.interaction.has_value()) {
        const Interaction& interaction = *constraint.interaction;
        const auto gesture = to_index(interaction.gesture);
        if (to_index(interaction.hand) > to_index(Hand::right) || gesture < to_index(HandGesture::thumb) ||
            gesture > to_index(HandGesture::fist) || !within(interaction.hold_ms, 0, 60000)) {
            fail(interaction_values_message);
        }
    }

    if (constraint.priority == Priority::high) {
        if (!constraint.tolerance_for.empty()) fail(high_tolerance_message);
    } else if (constraint.type != ConstraintType::forbidden && constraint.tolerance_for.empty()) {
        fail(low_tolerance_message);
    }
}

}  // namespace

void validate_finger_constraints(const std::vector<FingerConstraint>& fingers) {
    if (fingers.size() > max_fingers) fail(too_many_fingers_message);
    std::array<bool, 10> seen{};
    for (const FingerConstraint& finger : fingers) {
        if (to_index(finger.hand) > to_index(Hand::right) || to_index(finger.finger) > to_index(Finger::pinky) ||
            to_index(finger.pose) > to_index(FingerPose::closed) || !within(finger.stable_ms, 50, 500) ||
            !within(finger.grace_ms, 0, 300)) {
            fail(invalid_finger_message);
        }
        bool& flag = seen[to_index(finger.hand) * 5 + to_index(finger.finger)];
        if (flag) fail(duplicate_finger_message);
        flag = true;
    }
}

void validate_constraints(const std::vector<Constraint>& constraints,
                          std::unordered_set<std::string>& constraint_ids) {
    if (constraints.size() > max_constraints) fail(too_many_constraints_message);
    for (const Constraint& constraint : constraints) validate_constraint(constraint, constraint_ids);

    // Ids are unique within the input, so each id names at most one
    // constraint of this list.
    std::unordered_map<std::string_view, const Constraint*> by_id;
    by_id.reserve(constraints.size());
    for (const Constraint& constraint : constraints) by_id.emplace(constraint.id, &constraint);
    for (const Constraint& constraint : constraints) {
        if (constraint.tolerance_for.empty()) continue;
        const auto found = by_id.find(constraint.tolerance_for);
        const Constraint* target = found == by_id.end() ? nullptr : found->second;
        if (target == nullptr || target->priority != Priority::high || target->landmark != constraint.landmark ||
            target->type != constraint.type || !same_interaction(target->interaction, constraint.interaction)) {
            fail(tolerance_target_message);
        }
    }
}

void validate_configuration(const Configuration& configuration) {
    if (configuration.inputs.size() > max_inputs) fail(too_many_inputs_message);
    validate_controls(configuration.controls);
    std::unordered_set<std::string> input_ids;
    for (const Input& input : configuration.inputs) validate_input(input, input_ids);
}

}  // namespace tova
