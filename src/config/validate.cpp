// Validation of a whole Configuration: controls, inputs, steps, landmark
// lanes, trigger slots and recordings, plus the constraint and finger rules.
// Works on records, so it also refuses values no document could produce
// (enumeration values out of range, negative times and orders).
#include "config/validate.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "config/config.hpp"
#include "config/keyboard.hpp"
#include "config/landmarks.hpp"
#include "config/messages.hpp"

namespace tova {
namespace {

constexpr std::size_t max_id_bytes = 80;
constexpr std::size_t max_constraints_per_input = 4096;

bool valid_id(const std::string& id) { return !id.empty() && id.size() <= max_id_bytes; }

bool valid_binding(const GestureBinding& binding) {
    return known(binding.gesture) && known(binding.hand);
}

bool bindings_conflict(const GestureBinding& first, const GestureBinding& second) {
    return first.gesture != HandGesture::none && first.gesture == second.gesture && first.hand == second.hand;
}

void validate_controls(const Controls& controls) {
    if (!Controls::post_gesture_delay_range.contains(controls.post_gesture_delay_ms) ||
        !Controls::validation_range.contains(controls.validation_ms)) {
        fail(messages::control_timing);
    }
    for (const GestureBinding* binding : {&controls.restart, &controls.recalibrate, &controls.record_toggle}) {
        if (!valid_binding(*binding)) fail(messages::control_binding);
    }
    if (bindings_conflict(controls.restart, controls.recalibrate) ||
        bindings_conflict(controls.restart, controls.record_toggle) ||
        bindings_conflict(controls.recalibrate, controls.record_toggle)) {
        fail(messages::binding_conflict);
    }
}

bool same_interaction(const std::optional<Interaction>& a, const std::optional<Interaction>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a.has_value()) return true;
    return a->hand == b->hand && a->gesture == b->gesture && a->hold_ms == b->hold_ms;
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
        if (step.mode != StepMode::ordered) fail(messages::order_needs_ordered);
        const auto found = region_types.emplace(pair_key(constraint.order, constraint.landmark), constraint.type);
        if (found.first->second != constraint.type) fail(messages::alternative_type);
        explicit_order[lane] = constraint.order;
    }
    for (std::size_t lane = 0; lane < automatic.size(); ++lane) {
        if (automatic[lane] && explicit_order[lane] != 0) fail(messages::mixed_lane);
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
    if (!anchored) fail(messages::step_anchor);
}

void validate_step(const Step& step, std::unordered_set<std::string>& step_ids,
                   std::unordered_set<std::string>& constraint_ids, std::int64_t& trigger_slots) {
    if (!valid_id(step.id) || step_ids.count(step.id) != 0 || step.constraints.empty() ||
        !known(step.mode) || !Step::hold_range.contains(step.hold_ms)) {
        fail(messages::invalid_step);
    }
    step_ids.insert(step.id);
    validate_constraints(step.constraints, constraint_ids);
    validate_finger_constraints(step.fingers);
    validate_lanes(step);
    count_triggers_and_anchor(step, trigger_slots);
}

bool inside_grid(float value) {
    return std::isfinite(value) && value >= static_cast<float>(grid_first) && value < static_cast<float>(grid_end);
}

void validate_recordings(const std::vector<Recording>& recordings) {
    if (recordings.size() > max_recordings) fail(messages::too_many_recordings);
    for (const Recording& recording : recordings) {
        landmark_name(recording.landmark);
        if (recording.points.size() > max_points) fail(messages::trace_too_long);
        for (const TracePoint& point : recording.points) {
            if (!inside_grid(point.x) || !inside_grid(point.y)) fail(messages::point_outside);
        }
    }
}

void validate_input(const Input& input, std::unordered_set<std::string>& input_ids) {
    if (!valid_id(input.id) || input_ids.count(input.id) != 0) fail(messages::input_id);
    input_ids.insert(input.id);
    if (input.id.find('\0') != std::string::npos || input.action.find('\0') != std::string::npos) {
        fail(messages::input_text_nul);
    }

    if (input.name.size() > max_id_bytes || input.action.size() > max_id_bytes ||
        !Input::max_duration_range.contains(input.max_duration_ms) ||
        !Input::cooldown_range.contains(input.cooldown_ms) || !known(input.space)) {
        fail(messages::input_parameters);
    }

    try {
        validate_keyboard_actions(input.keyboard);
    } catch (const std::exception& error) {
        fail("Input " + input.id + ": " + error.what());
    }

    if (!known(input.action_mode) || !Input::repeat_interval_range.contains(input.repeat_interval_ms)) {
        fail(messages::action_mode);
    }
    if (input.action_mode == ActionMode::hold && !input.keyboard.empty() &&
        input.keyboard.back().kind != KeyboardActionKind::keys) {
        fail(messages::hold_shortcut);
    }
    if (input.steps.empty() || input.steps.size() > max_steps) fail(messages::step_count);

    validate_finger_constraints(input.fingers);
    std::unordered_set<std::string> constraint_ids;
    std::unordered_set<std::string> step_ids;
    validate_constraints(input.constraints, constraint_ids);
    for (const Constraint& constraint : input.constraints) {
        const bool plain = constraint.type == ConstraintType::required || constraint.type == ConstraintType::forbidden;
        if (!plain || constraint.order != 0) fail(messages::input_level_trigger);
    }

    std::int64_t trigger_slots = 0;
    for (const Step& step : input.steps) validate_step(step, step_ids, constraint_ids, trigger_slots);
    if (trigger_slots > 1 || constraint_ids.size() > max_constraints_per_input) fail(messages::too_many_triggers);

    validate_recordings(input.recordings);
}

void validate_constraint(const Constraint& constraint, std::unordered_set<std::string>& constraint_ids) {
    if (!valid_id(constraint.id) || !constraint_ids.insert(constraint.id).second) fail(messages::constraint_id);

    landmark_name(constraint.landmark);

    const Cell& cell = constraint.cell;
    const std::int64_t right = std::int64_t{cell.x} + cell.width;
    const std::int64_t bottom = std::int64_t{cell.y} + cell.height;
    if (cell.x < grid_first || cell.y < grid_first || !Cell::size_range.contains(cell.width) ||
        !Cell::size_range.contains(cell.height) || right > grid_end || bottom > grid_end) {
        fail(messages::cell_outside);
    }

    if (!known(constraint.type) || !known(constraint.priority)) {
        fail(messages::type_priority);
    }

    const bool groupable = constraint.priority == Priority::high && constraint.type != ConstraintType::forbidden;
    if (!Constraint::order_range.contains(constraint.order) || (constraint.order != 0 && !groupable)) {
        fail(messages::order_group);
    }

    validate_finger_constraints(constraint.fingers);

    if (constraint.interaction.has_value() != (constraint.type == ConstraintType::interaction)) {
        fail(messages::interaction_presence);
    }
    if (constraint.interaction.has_value()) {
        const Interaction& interaction = *constraint.interaction;
        if (!known(interaction.hand) || !known(interaction.gesture) || interaction.gesture == HandGesture::none ||
            !Interaction::hold_range.contains(interaction.hold_ms)) {
            fail(messages::interaction_values);
        }
    }

    if (constraint.priority == Priority::high) {
        if (!constraint.tolerance_for.empty()) fail(messages::high_tolerance);
    } else if (constraint.type != ConstraintType::forbidden && constraint.tolerance_for.empty()) {
        fail(messages::low_tolerance);
    }
}

}  // namespace

void validate_finger_constraints(const std::vector<FingerConstraint>& fingers) {
    if (fingers.size() > max_fingers) fail(messages::too_many_fingers);
    std::array<bool, Spellings<Hand>::names.size() * Spellings<Finger>::names.size()> seen{};
    for (const FingerConstraint& finger : fingers) {
        if (!known(finger.hand) || !known(finger.finger) || !known(finger.pose) ||
            !FingerConstraint::stable_range.contains(finger.stable_ms) ||
            !FingerConstraint::grace_range.contains(finger.grace_ms)) {
            fail(messages::invalid_finger);
        }
        bool& flag = seen[to_index(finger.hand) * Spellings<Finger>::names.size() + to_index(finger.finger)];
        if (flag) fail(messages::duplicate_finger);
        flag = true;
    }
}

void validate_constraints(const std::vector<Constraint>& constraints,
                          std::unordered_set<std::string>& constraint_ids) {
    if (constraints.size() > max_constraints) fail(messages::too_many_constraints);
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
            fail(messages::tolerance_target);
        }
    }
}

void validate_configuration(const Configuration& configuration) {
    if (configuration.inputs.size() > max_inputs) fail(messages::too_many_inputs);
    validate_controls(configuration.controls);
    std::unordered_set<std::string> input_ids;
    for (const Input& input : configuration.inputs) validate_input(input, input_ids);
}

}  // namespace tova
