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
#include "config/place.hpp"

namespace tova {
namespace {

// An id is non-empty and at most max_id_bytes long; uniqueness is checked by the callers through
// their id sets.
bool valid_id(const std::string& id) { return !id.empty() && id.size() <= max_id_bytes; }

bool valid_binding(const GestureBinding& binding) {
    return known(binding.gesture) && known(binding.hand);
}

bool bindings_conflict(const GestureBinding& first, const GestureBinding& second) {
    // A binding to HandGesture::none never conflicts, so several controls may be left unbound
    // together; otherwise the same gesture on the same hand is a clash.
    return first.gesture != HandGesture::none && first.gesture == second.gesture && first.hand == second.hand;
}

void validate_controls(const Controls& controls) {
    // Timings are checked before bindings, so a document that has both kinds of problem reports
    // the timing.
    if (!Controls::post_gesture_delay_range.contains(controls.post_gesture_delay_ms)) {
        raise_fault(messages::control_timing, {at_key("post_gesture_delay_ms")}, Controls::post_gesture_delay_range);
    }
    if (!Controls::validation_range.contains(controls.validation_ms)) {
        raise_fault(messages::control_timing, {at_key("validation_ms")}, Controls::validation_range);
    }
    const std::pair<const char*, const GestureBinding*> bindings[] = {
        {"restart", &controls.restart},
        {"recalibrate", &controls.recalibrate},
        {"record_toggle", &controls.record_toggle},
    };
    for (const auto& [key, binding] : bindings) {
        if (!valid_binding(*binding)) raise_fault(messages::control_binding, {at_key(key)});
    }
    // Placed at the later of the two bindings that conflict.
    for (std::size_t later = 1; later < std::size(bindings); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (bindings_conflict(*bindings[earlier].second, *bindings[later].second)) {
                raise_fault(messages::binding_conflict, {at_key(bindings[later].first)});
            }
        }
    }
}

bool same_interaction(const std::optional<Interaction>& a, const std::optional<Interaction>& b) {
    // Two absent interactions count as the same, one absent and one present as different; present
    // ones compare hand, gesture and hold_ms.
    if (a.has_value() != b.has_value()) return false;
    if (!a.has_value()) return true;
    return a->hand == b->hand && a->gesture == b->gesture && a->hold_ms == b->hold_ms;
}

// Key of an (order group, landmark) pair; both are known to be small and
// non-negative when this is used.
std::uint64_t pair_key(std::int32_t order, std::int32_t landmark) {
    // The order goes in the high 32 bits and the landmark in the low 32: order 2 with landmark 5
    // gives (2 << 32) | 5 = 8589934597, so distinct pairs get distinct keys.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(order)) << 32) |
           static_cast<std::uint32_t>(landmark);
}

// Landmark lanes of one step: a lane is ordered automatically (order 0) or by
// explicit groups, never both, and a group's alternative zones share a type.
void validate_lanes(const Step& step) {
    std::array<bool, landmark_slots> automatic{};
    std::array<std::int32_t, landmark_slots> explicit_order{};
    std::unordered_map<std::uint64_t, ConstraintType> region_types;
    for (std::size_t index = 0; index < step.constraints.size(); ++index) {
        const Constraint& constraint = step.constraints[index];
        // Only high-priority, non-forbidden constraints take part in lanes; other constraints may
        // not carry a nonzero order, which validate_constraint enforces.
        if (constraint.priority != Priority::high || constraint.type == ConstraintType::forbidden) continue;
        // The landmark is used as an array index. validate_step calls this only after
        // validate_constraints has judged each landmark with landmark_name.
        const auto lane = static_cast<std::size_t>(constraint.landmark);
        if (constraint.order == 0) {
            automatic[lane] = true;
            continue;
        }
        if (step.mode != StepMode::ordered) {
            raise_fault(messages::order_needs_ordered, {at_key("constraints"), at_index(index), at_key("order")});
        }
        // The first constraint of an (order, landmark) group fixes the group's type. For example,
        // a second constraint in group 1 on landmark 4 with a different type is refused at its own
        // ".type".
        const auto found = region_types.emplace(pair_key(constraint.order, constraint.landmark), constraint.type);
        if (found.first->second != constraint.type) {
            raise_fault(messages::alternative_type, {at_key("constraints"), at_index(index), at_key("type")});
        }
        // Only whether the lane has some nonzero group is used below, so keeping the last group
        // seen is enough.
        explicit_order[lane] = constraint.order;
    }
    for (std::size_t lane = 0; lane < automatic.size(); ++lane) {
        // A lane that has both an order-0 constraint and a grouped one is refused at the step's
        // constraint list, since no single constraint is at fault.
        if (automatic[lane] && explicit_order[lane] != 0) raise_fault(messages::mixed_lane, {at_key("constraints")});
    }
}

// Counts the step's trigger slots into `trigger_slots` and raises when the
// step has no high-priority constraint other than forbidden ones.
void count_triggers_and_anchor(const Step& step, std::int64_t& trigger_slots) {
    std::unordered_set<std::uint64_t> trigger_keys;
    bool anchored = false;
    for (const Constraint& constraint : step.constraints) {
        // Forbidden high constraints can be triggers but do not anchor a step; at least one high
        // constraint of another type is needed.
        if (constraint.priority != Priority::high) continue;
        if (constraint.type != ConstraintType::forbidden) anchored = true;
        if (!is_trigger(constraint.type)) continue;
        // An order-0 trigger takes a slot of its own, while grouped triggers share one slot per
        // (order, landmark). For example, two triggers in group 1 on landmark 3 make one slot, and
        // an order-0 trigger makes a second.
        if (constraint.order == 0) {
            ++trigger_slots;
        } else if (trigger_keys.insert(pair_key(constraint.order, constraint.landmark)).second) {
            ++trigger_slots;
        }
    }
    if (!anchored) raise_fault(messages::step_anchor, {at_key("constraints")});
}

void validate_step(const Step& step, std::unordered_set<std::string>& step_ids,
                   std::unordered_set<std::string>& constraint_ids, std::int64_t& trigger_slots) {
    // The id is tested against the earlier steps before it is inserted, so a duplicate is placed
    // at the second step's ".id".
    if (!valid_id(step.id) || step_ids.count(step.id) != 0) raise_fault(messages::invalid_step, {at_key("id")});
    if (step.constraints.empty()) raise_fault(messages::invalid_step, {at_key("constraints")});
    if (!known(step.mode)) raise_fault(messages::invalid_step, {at_key("mode")});
    if (!Step::hold_range.contains(step.hold_ms)) {
        raise_fault(messages::invalid_step, {at_key("hold_ms")}, Step::hold_range);
    }
    step_ids.insert(step.id);
    // constraint_ids is shared with the input-level list and the other steps, so constraint ids
    // must be unique across the whole input. Lanes and triggers are checked after the constraints,
    // on constraints that passed these rules.
    within(at_key("constraints"), [&] { validate_constraints(step.constraints, constraint_ids); });
    within(at_key("fingers"), [&] { validate_finger_constraints(step.fingers); });
    validate_lanes(step);
    count_triggers_and_anchor(step, trigger_slots);
}

bool inside_grid(float value) {
    // isfinite refuses NaN and infinities before the range test. The grid is half-open: grid_first
    // is inside and grid_end is outside.
    return std::isfinite(value) && value >= static_cast<float>(grid_first) && value < static_cast<float>(grid_end);
}

void validate_recordings(const std::vector<Recording>& recordings) {
    // Records can be built without a document, so the count and the trace lengths are checked
    // again here even though the readers bound them.
    if (recordings.size() > max_recordings) raise_fault(messages::too_many_recordings);
    for (std::size_t index = 0; index < recordings.size(); ++index) {
        const Recording& recording = recordings[index];
        within(at_index(index), [&] {
            within(at_key("landmark"), [&] { landmark_name(recording.landmark); });
            if (recording.points.size() > max_points) raise_fault(messages::trace_too_long, {at_key("points")});
            for (std::size_t point = 0; point < recording.points.size(); ++point) {
                const TracePoint& at = recording.points[point];
                if (!inside_grid(at.x) || !inside_grid(at.y)) {
                    // The fault is placed at the first point outside, as ".points[point]", under
                    // the recording's index.
                    raise_fault(messages::point_outside, {at_key("points"), at_index(point)});
                }
            }
        });
    }
}

void validate_input(const Input& input, std::unordered_set<std::string>& input_ids) {
    // input_ids spans every input of the configuration, so the second input with a given id is the
    // one refused.
    if (!valid_id(input.id) || input_ids.count(input.id) != 0) raise_fault(messages::input_id, {at_key("id")});
    input_ids.insert(input.id);
    if (input.id.find('\0') != std::string::npos) raise_fault(messages::input_text_nul, {at_key("id")});
    if (input.action.find('\0') != std::string::npos) raise_fault(messages::input_text_nul, {at_key("action")});

    if (input.name.size() > max_id_bytes) raise_fault(messages::input_parameters, {at_key("name")});
    if (input.action.size() > max_id_bytes) raise_fault(messages::input_parameters, {at_key("action")});
    if (!Input::max_duration_range.contains(input.max_duration_ms)) {
        raise_fault(messages::input_parameters, {at_key("max_duration_ms")}, Input::max_duration_range);
    }
    if (!Input::cooldown_range.contains(input.cooldown_ms)) {
        raise_fault(messages::input_parameters, {at_key("cooldown_ms")}, Input::cooldown_range);
    }
    if (!known(input.space)) raise_fault(messages::input_parameters, {at_key("space")});

    // Any fault from the keyboard check is raised again with the input's id in its message.
    // raise_fault starts a fresh place at ".keyboard", replacing whatever place the keyboard check
    // had set.
    try {
        validate_keyboard_actions(input.keyboard);
    } catch (const std::exception& error) {
        raise_fault("Input " + input.id + ": " + error.what(), {at_key("keyboard")});
    }

    if (!known(input.action_mode)) raise_fault(messages::action_mode, {at_key("action_mode")});
    if (!Input::repeat_interval_range.contains(input.repeat_interval_ms)) {
        raise_fault(messages::action_mode, {at_key("repeat_interval_ms")}, Input::repeat_interval_range);
    }
    // In hold mode, a keyboard list that ends in a text action is refused at its last element; an
    // empty list, or one ending in keys, passes.
    if (input.action_mode == ActionMode::hold && !input.keyboard.empty() &&
        input.keyboard.back().kind != KeyboardActionKind::keys) {
        raise_fault(messages::hold_shortcut, {at_key("keyboard"), at_index(input.keyboard.size() - 1)});
    }
    if (input.steps.empty() || input.steps.size() > max_steps) raise_fault(messages::step_count, {at_key("steps")});

    within(at_key("fingers"), [&] { validate_finger_constraints(input.fingers); });
    std::unordered_set<std::string> constraint_ids;
    std::unordered_set<std::string> step_ids;
    within(at_key("constraints"), [&] { validate_constraints(input.constraints, constraint_ids); });
    for (std::size_t index = 0; index < input.constraints.size(); ++index) {
        const Constraint& constraint = input.constraints[index];
        // Input-level constraints apply to every step, so they may only be required or forbidden,
        // and may not join order groups.
        const bool plain = constraint.type == ConstraintType::required || constraint.type == ConstraintType::forbidden;
        if (!plain) raise_fault(messages::input_level_trigger, {at_key("constraints"), at_index(index), at_key("type")});
        if (constraint.order != 0) {
            raise_fault(messages::input_level_trigger, {at_key("constraints"), at_index(index), at_key("order")});
        }
    }

    // Trigger slots are summed over all steps, so the whole input may have at most one slot: one
    // trigger constraint, or one group of them, across its steps.
    std::int64_t trigger_slots = 0;
    for (std::size_t index = 0; index < input.steps.size(); ++index) {
        const Step& step = input.steps[index];
        within(at_key("steps"), [&] {
            within(at_index(index), [&] { validate_step(step, step_ids, constraint_ids, trigger_slots); });
        });
    }
    // constraint_ids now holds the ids of the input-level list and of every step, so this bounds
    // the input's total number of constraints.
    if (trigger_slots > 1 || constraint_ids.size() > max_constraints_per_input) raise_fault(messages::too_many_triggers);

    within(at_key("recordings"), [&] { validate_recordings(input.recordings); });
}

void validate_constraint(const Constraint& constraint, std::unordered_set<std::string>& constraint_ids) {
    // insert() both tests and records the id, so a repeated id is refused at the second
    // constraint.
    if (!valid_id(constraint.id) || !constraint_ids.insert(constraint.id).second) {
        raise_fault(messages::constraint_id, {at_key("id")});
    }

    within(at_key("landmark"), [&] { landmark_name(constraint.landmark); });

    const Cell& cell = constraint.cell;
    // The edges are computed in 64 bits so that x + width cannot overflow 32 bits. For example, x
    // = 10 with width = 4 gives right = 14, which must not pass grid_end.
    const std::int64_t right = std::int64_t{cell.x} + cell.width;
    const std::int64_t bottom = std::int64_t{cell.y} + cell.height;
    if (cell.x < grid_first || cell.y < grid_first || !Cell::size_range.contains(cell.width) ||
        !Cell::size_range.contains(cell.height) || right > grid_end || bottom > grid_end) {
        raise_fault(messages::cell_outside, {at_key("cell")}, Cell::origin_range);
    }

    if (!known(constraint.type)) raise_fault(messages::type_priority, {at_key("type")});
    if (!known(constraint.priority)) raise_fault(messages::type_priority, {at_key("priority")});

    // Order groups belong only to high-priority, non-forbidden constraints, which are also the
    // ones validate_lanes considers.
    const bool groupable = constraint.priority == Priority::high && constraint.type != ConstraintType::forbidden;
    if (!Constraint::order_range.contains(constraint.order) || (constraint.order != 0 && !groupable)) {
        raise_fault(messages::order_group, {at_key("order")});
    }

    within(at_key("fingers"), [&] { validate_finger_constraints(constraint.fingers); });

    // Settings that should not be there are placed at themselves, missing
    // ones at the constraint.
    if (constraint.interaction.has_value() != (constraint.type == ConstraintType::interaction)) {
        if (constraint.interaction.has_value()) raise_fault(messages::interaction_presence, {at_key("interaction")});
        raise_fault(messages::interaction_presence);
    }
    if (constraint.interaction.has_value()) {
        const Interaction& interaction = *constraint.interaction;
        const auto refuse = [](const char* key, std::optional<Range> range = std::nullopt) {
            raise_fault(messages::interaction_values, {at_key("interaction"), at_key(key)}, range);
        };
        if (!known(interaction.hand)) refuse("hand");
        // An interaction needs a real gesture, so HandGesture::none is refused even though it is a
        // known value.
        if (!known(interaction.gesture) || interaction.gesture == HandGesture::none) refuse("gesture");
        if (!Interaction::hold_range.contains(interaction.hold_ms)) refuse("hold_ms", Interaction::hold_range);
    }

    // A high constraint must not name a tolerance target, and a low one other than forbidden must
    // name one; a low forbidden constraint may do either.
    if (constraint.priority == Priority::high) {
        if (!constraint.tolerance_for.empty()) raise_fault(messages::high_tolerance, {at_key("tolerance_for")});
    } else if (constraint.type != ConstraintType::forbidden && constraint.tolerance_for.empty()) {
        raise_fault(messages::low_tolerance);
    }
}

}  // namespace

void validate_finger_constraints(const std::vector<FingerConstraint>& fingers) {
    if (fingers.size() > max_fingers) raise_fault(messages::too_many_fingers);
    // Every known (hand, finger) pair has a flag, at hand_index × finger_count + finger_index, so
    // the known() checks above keep the index in range.
    std::array<bool, Spellings<Hand>::names.size() * Spellings<Finger>::names.size()> seen{};
    for (std::size_t index = 0; index < fingers.size(); ++index) {
        const FingerConstraint& finger = fingers[index];
        const auto refuse = [index](const char* key, std::optional<Range> range = std::nullopt) {
            raise_fault(messages::invalid_finger, {at_index(index), at_key(key)}, range);
        };
        if (!known(finger.hand)) refuse("hand");
        if (!known(finger.finger)) refuse("finger");
        if (!known(finger.pose)) refuse("pose");
        if (!FingerConstraint::stable_range.contains(finger.stable_ms)) {
            refuse("stable_ms", FingerConstraint::stable_range);
        }
        if (!FingerConstraint::grace_range.contains(finger.grace_ms)) refuse("grace_ms", FingerConstraint::grace_range);
        bool& flag = seen[to_index(finger.hand) * Spellings<Finger>::names.size() + to_index(finger.finger)];
        // The second entry for the same hand and finger is refused, placed at its index in the
        // list.
        if (flag) raise_fault(messages::duplicate_finger, {at_index(index)});
        flag = true;
    }
}

void validate_constraints(const std::vector<Constraint>& constraints,
                          std::unordered_set<std::string>& constraint_ids) {
    // Every constraint is judged first, so the target lookup below sees only valid ids, landmarks,
    // types and interactions.
    if (constraints.size() > max_constraints) raise_fault(messages::too_many_constraints);
    for (std::size_t index = 0; index < constraints.size(); ++index) {
        within(at_index(index), [&] { validate_constraint(constraints[index], constraint_ids); });
    }

    // Ids are unique within the input, so each id names at most one
    // constraint of this list.
    std::unordered_map<std::string_view, const Constraint*> by_id;
    // The keys are views into the ids of `constraints`, which stay unchanged while the map is in
    // use.
    by_id.reserve(constraints.size());
    for (const Constraint& constraint : constraints) by_id.emplace(constraint.id, &constraint);
    for (std::size_t index = 0; index < constraints.size(); ++index) {
        const Constraint& constraint = constraints[index];
        if (constraint.tolerance_for.empty()) continue;
        // Only this list is searched: a target that lies in another step or in the input-level
        // list is not found, and the constraint is refused.
        const auto found = by_id.find(constraint.tolerance_for);
        const Constraint* target = found == by_id.end() ? nullptr : found->second;
        // For example, a low constraint "b" with tolerance_for "a" passes only if "a" here is high
        // and has the same landmark, type and interaction as "b".
        if (target == nullptr || target->priority != Priority::high || target->landmark != constraint.landmark ||
            target->type != constraint.type || !same_interaction(target->interaction, constraint.interaction)) {
            raise_fault(messages::tolerance_target, {at_index(index), at_key("tolerance_for")});
        }
    }
}

void validate_configuration(const Configuration& configuration) {
    // The count is placed at ".inputs"; controls are checked before any input.
    if (configuration.inputs.size() > max_inputs) raise_fault(messages::too_many_inputs, {at_key("inputs")});
    within(at_key("controls"), [&] { validate_controls(configuration.controls); });
    std::unordered_set<std::string> input_ids;
    for (std::size_t index = 0; index < configuration.inputs.size(); ++index) {
        // Each fault inside an input gets ".inputs[index]" put in front of its place as it unwinds
        // through both guards.
        within(at_key("inputs"), [&] {
            within(at_index(index), [&] { validate_input(configuration.inputs[index], input_ids); });
        });
    }
}

}  // namespace tova
