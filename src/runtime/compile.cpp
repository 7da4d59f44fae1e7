// Compilation of a configuration into a Runtime.
// Compilation does all indexing once (flattened constraints, tolerance
// alternatives, order groups, landmark lanes, hold goals, shared finger
// timers) so that a frame only walks flat index arrays.
#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include "config/config.hpp"
#include "config/messages.hpp"
#include "config/place.hpp"
#include "runtime/runtime.hpp"

namespace tova {
namespace {

// Flattens the input-level constraints first and then each step's constraints into one pointer
// array. step_bounds[s] is where step s starts, and its last entry is the total, so step s spans
// [step_bounds[s], step_bounds[s+1]) and the input scope spans [0, step_bounds[0]). For example, 2
// input constraints and steps of 3 and 1 give step_bounds {2, 5, 6}. The pointers refer into
// `input`, so they stay valid only while its vectors are left unmodified.
void build_constraint_list(Matcher& matcher, const Input& input) {
    for (const Constraint& constraint : input.constraints) {
        matcher.compiled_constraints.push_back(&constraint);
    }
    for (const Step& step : input.steps) {
        matcher.step_bounds.push_back(matcher.compiled_constraints.size());
        for (const Constraint& constraint : step.constraints) {
            matcher.compiled_constraints.push_back(&constraint);
        }
    }
    const std::size_t count = matcher.compiled_constraints.size();
    matcher.step_bounds.push_back(count);
    // Both arrays are indexed by flat position. A trigger_since of -1 means no trigger timer is
    // running.
    matcher.reached.assign(count, 0);
    matcher.trigger_since.assign(count, -1);

    // When every constraint is forbidden or interaction (or there are none), run_matcher judges
    // continuity by the wider non-positional window.
    matcher.no_positional = std::all_of(
        matcher.compiled_constraints.begin(), matcher.compiled_constraints.end(), [](const Constraint* c) {
            return c->type == ConstraintType::forbidden || c->type == ConstraintType::interaction;
        });

    matcher.tolerance_alternatives.assign(count, {});
    // emplace keeps the first index for a repeated id. A tolerance_for that names a duplicated id
    // therefore attaches to the earliest such constraint, whether it sits in the input or a step
    // scope.
    std::unordered_map<std::string, std::uint64_t> first_with_id;
    for (std::size_t j = 0; j < count; ++j) {
        first_with_id.emplace(matcher.compiled_constraints[j]->id, j);
    }
    for (std::size_t j = 0; j < count; ++j) {
        const std::string& target = matcher.compiled_constraints[j]->tolerance_for;
        if (target.empty()) {
            continue;
        }
        const auto found = first_with_id.find(target);
        if (found == first_with_id.end()) {
            raise_fault(messages::tolerance_target_missing);
        }
        // The alternative j is listed under its target. The evaluators try these alternatives when
        // the target itself misses its zone.
        matcher.tolerance_alternatives[found->second].push_back(j);
    }
}

// Order groups and landmark lanes of one scope [lo, hi).
void build_scope_groups(Matcher& matcher, std::uint64_t lo, std::uint64_t hi) {
    // The first constraint in this scope with a given positive order and landmark becomes the
    // leader, and later ones with the same pair join its group. A constraint with order 0 or less
    // forms a group of its own. The map is local, so groups never span scopes.
    std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> leaders;  // (order, landmark)
    std::vector<std::uint64_t> declared[landmark_slots];
    std::vector<std::uint64_t> sorted[landmark_slots];
    for (std::uint64_t u = lo; u < hi; ++u) {
        const Constraint& constraint = *matcher.compiled_constraints[u];
        std::uint64_t leader = u;
        if (constraint.order > 0) {
            leader = leaders.emplace(std::make_pair(constraint.order, constraint.landmark), u).first->second;
            if (leader == u) {
                declared[constraint.landmark].push_back(u);
                sorted[constraint.landmark].push_back(u);
            }
        }
        matcher.group_leader[u] = leader;
        matcher.group_members[leader].push_back(u);
        // Positions default to themselves. Only lane leaders are permuted below.
        matcher.lane_order[u] = u;
    }
    // Within each landmark, the k-th leader in declaration order takes the position of the k-th
    // leader by order. Walking lane_order then visits lane leaders by ascending order, and
    // everything else stays in place. For example, leaders at 4 (order 2) and 6 (order 1) give
    // lane_order[4] = 6 and lane_order[6] = 4. Leaders of one landmark never share an order,
    // because an equal (order, landmark) pair merges them, so sort's instability cannot matter.
    for (int slot = 0; slot < landmark_slots; ++slot) {
        std::sort(sorted[slot].begin(), sorted[slot].end(), [&](std::uint64_t a, std::uint64_t b) {
            return matcher.compiled_constraints[a]->order < matcher.compiled_constraints[b]->order;
        });
        for (std::size_t k = 0; k < declared[slot].size(); ++k) {
            matcher.lane_order[declared[slot][k]] = sorted[slot][k];
        }
    }
}

// The input scope and each step are grouped separately, so the leader indices of one scope are
// never reused in another.
void build_groups(Matcher& matcher, const Input& input) {
    const std::size_t count = matcher.compiled_constraints.size();
    matcher.group_members.assign(count, {});
    matcher.group_leader.assign(count, 0);
    matcher.lane_order.assign(count, 0);
    build_scope_groups(matcher, 0, matcher.step_bounds[0]);
    for (std::size_t s = 0; s < input.steps.size(); ++s) {
        build_scope_groups(matcher, matcher.step_bounds[s], matcher.step_bounds[s + 1]);
    }
}

// The leaders the hold check tests while each step is current: the trigger
// groups of a step with triggers; else the last group of each landmark lane
// of an ordered step; else every high required group.
void build_step_goals(Matcher& matcher, const Input& input) {
    matcher.step_goals.assign(input.steps.size(), {});
    for (std::size_t s = 0; s < input.steps.size(); ++s) {
        const bool ordered = input.steps[s].mode == StepMode::ordered;
        IndexList& goals = matcher.step_goals[s];
        bool trigger_seen = false;
        std::int64_t last_lane_leader[landmark_slots];
        std::fill(std::begin(last_lane_leader), std::end(last_lane_leader), -1);
        for (std::uint64_t p = matcher.step_bounds[s]; p < matcher.step_bounds[s + 1]; ++p) {
            const std::uint64_t k = matcher.lane_order[p];
            const Constraint& constraint = *matcher.compiled_constraints[k];
            // Low-priority, forbidden and non-leader constraints are never goals.
            if (constraint.priority != Priority::high || constraint.type == ConstraintType::forbidden ||
                matcher.group_leader[k] != k) {
                continue;
            }
            // The first trigger discards the goals gathered so far. From then on only further
            // triggers are added.
            if (is_trigger(constraint.type)) {
                if (!trigger_seen) {
                    goals.clear();
                }
                goals.push_back(k);
                trigger_seen = true;
            } else if (!trigger_seen) {
                // Positions are walked through lane_order, so the leader stored last for a
                // landmark is the last one in its lane.
                last_lane_leader[constraint.landmark] = static_cast<std::int64_t>(k);
                if (!ordered) {
                    goals.push_back(k);
                }
            }
        }
        // An ordered step without triggers gets one goal per landmark, listed in landmark slot
        // order.
        if (!trigger_seen && ordered) {
            for (std::int64_t leader : last_lane_leader) {
                if (leader >= 0) {
                    goals.push_back(static_cast<std::uint64_t>(leader));
                }
            }
        }
    }
}

// finger_lists maps a list's address to indices into finger_timers. Conditions that match on hand,
// finger, pose, stable and grace time share one timer, so each timer advances once per frame. An
// empty list gets no entry.
void register_finger_list(Matcher& matcher, const FingerList& list) {
    if (list.empty()) {
        return;
    }
    IndexList& indices = matcher.finger_lists[&list];
    for (const FingerConstraint& condition : list) {
        const auto same = std::find_if(matcher.finger_timers.begin(), matcher.finger_timers.end(),
                                       [&](const FingerTimer& timer) {
                                           return timer.hand == condition.hand && timer.finger == condition.finger &&
                                                  timer.pose == condition.pose &&
                                                  timer.stable_ms == condition.stable_ms &&
                                                  timer.grace_ms == condition.grace_ms;
                                       });
        // The index is taken before any push. On a miss, `same` is end, so the index equals the
        // old size, which is exactly where the new timer lands.
        const auto index = static_cast<std::uint64_t>(same - matcher.finger_timers.begin());
        if (same == matcher.finger_timers.end()) {
            matcher.finger_timers.push_back(FingerTimer{condition.hand, condition.finger, condition.pose,
                                                        condition.stable_ms, condition.grace_ms});
        }
        indices.push_back(index);
    }
}

// Lists are keyed by address, so lists with equal contents but different owners still get separate
// entries.
void build_finger_timers(Matcher& matcher, const Input& input) {
    register_finger_list(matcher, input.fingers);
    for (const Step& step : input.steps) {
        register_finger_list(matcher, step.fingers);
    }
    for (const Constraint* constraint : matcher.compiled_constraints) {
        register_finger_list(matcher, constraint->fingers);
    }
}

// The order is required. Groups need step_bounds, goals need lane_order and group_leader, and the
// finger timers walk the finished constraint list.
void build_matcher(Matcher& matcher, const Input& input, bool mirrored) {
    matcher.is_mirrored = mirrored;
    build_constraint_list(matcher, input);
    build_groups(matcher, input);
    build_step_goals(matcher, input);
    build_finger_timers(matcher, input);
}

}  // namespace

std::unique_ptr<Runtime> compile_runtime(Configuration configuration) {
    auto runtime = std::make_unique<Runtime>();
    // The configuration is moved into the runtime before anything is indexed. Every pointer and
    // finger_lists address therefore refers into the runtime's own copy.
    runtime->configuration = std::move(configuration);
    const Configuration& owned = runtime->configuration;
    validate_configuration(owned);
    // Each input adds at most one event per frame, so this reserve keeps run_frame's push_back
    // from allocating.
    runtime->event_list.reserve(owned.inputs.size());
    runtime->compiled.resize(owned.inputs.size());
    for (std::size_t i = 0; i < owned.inputs.size(); ++i) {
        // A mirrored matcher is built for every input. recognise_frame runs it only for inputs
        // with `mirror` set.
        build_matcher(runtime->compiled[i].normal, owned.inputs[i], false);
        build_matcher(runtime->compiled[i].mirrored, owned.inputs[i], true);
    }
    reset_matching(*runtime);
    return runtime;
}

}  // namespace tova
