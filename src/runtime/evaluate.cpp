// Step and constraint evaluation for one scope of a matcher in one frame:
// zone hits with the swept-path test, order groups and landmark lanes,
// tolerance alternatives, forbidden zones, and trigger timing.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "runtime/engine.hpp"
#include "tracking/body_space.hpp"

namespace tova {
namespace {

// A path shorter than this (grid units) is no motion; longer than the jump
// limit it is a tracking jump, not a movement.
constexpr float min_sweep = 0.025f;
constexpr float max_sweep = 2.8f;

const Constraint& constraint_at(const Matcher& matcher, std::uint64_t index) {
    return *matcher.compiled_constraints[index];
}

// Narrows [enter, leave] to the fractions t where from + t (to - from) lies in
// [low, high) along one axis. False when the path misses.
inline bool clip_axis(float from, float to, float low, float high, float& enter, float& leave) {
    const float delta = to - from;
    if (std::fabs(delta) < 1e-6f) {
        return low <= from && from < high;
    }
    const float at_low = (low - from) / delta;
    const float at_high = (high - from) / delta;
    enter = std::max(std::min(at_low, at_high), enter);
    leave = std::min(std::max(at_low, at_high), leave);
    return !(leave < enter);
}

}  // namespace

bool inside_zone(const Constraint& constraint, float gx, float gy) {
    const Cell& cell = constraint.cell;
    return static_cast<float>(cell.x) <= gx && gx < static_cast<float>(cell.x + cell.width) &&
           static_cast<float>(cell.y) <= gy && gy < static_cast<float>(cell.y + cell.height);
}

float zone_hit(const MatchContext& context, const Constraint& constraint, bool allow_sweep) {
    const int landmark = constraint.landmark;
    const LandmarkProjection& projection = context.projection;
    if (!projection.usable[landmark]) {
        return -1.0f;
    }
    const float now_x = projection.grid[landmark][0];
    const float now_y = projection.grid[landmark][1];
    if (inside_zone(constraint, now_x, now_y)) {
        return 1.0f;
    }
    const Matcher& matcher = context.matcher;
    if (!allow_sweep || !context.swept_paths || !matcher.prev_usable[landmark]) {
        return -1.0f;
    }
    GridPoint before = to_body_space(context.body, matcher.prev_image[landmark][0], matcher.prev_image[landmark][1]);
    if (context.mirrored) {
        before.x = mirror_grid_x(before.x);
    }
    // The path must cross the zone and be a plausible motion. Both tests are
    // pure; the cheap crossing test goes first so that most misses never
    // reach the two distances.
    const Cell& cell = constraint.cell;
    float enter = 0.0f;
    float leave = 1.0f;
    if (!clip_axis(before.x, now_x, static_cast<float>(cell.x), static_cast<float>(cell.x + cell.width), enter,
                   leave) ||
        !clip_axis(before.y, now_y, static_cast<float>(cell.y), static_cast<float>(cell.y + cell.height), enter,
                   leave)) {
        return -1.0f;
    }
    // The path's length in grid units, measured in the grid and in the image.
    const float grid_path = planar_length(now_x - before.x, now_y - before.y);
    const float image_path = planar_length(projection.image[landmark][0] - matcher.prev_image[landmark][0],
                                           projection.image[landmark][1] - matcher.prev_image[landmark][1]) /
                             context.body.unit;
    if (!(image_path >= min_sweep && grid_path <= max_sweep && image_path <= max_sweep)) {
        return -1.0f;
    }
    return enter;
}

bool evaluate_range(MatchContext& context, std::uint64_t first, std::uint64_t end, StepMode mode) {
    Matcher& matcher = context.matcher;
    const LandmarkProjection& projection = context.projection;
    const std::int64_t now = context.now;
    bool ok = true;
    // Landmark lanes matter to ordered steps only; other modes neither read
    // nor keep them, and skip clearing them. Per landmark: a required zone
    // of the lane was missed (blocked), and how far along this frame's path
    // the lane's latest reached zone was entered.
    const bool ordered = mode == StepMode::ordered;
    bool lane_blocked[landmark_slots];
    float lane_entered[landmark_slots];
    if (ordered) {
        std::fill(std::begin(lane_blocked), std::end(lane_blocked), false);
        std::fill(std::begin(lane_entered), std::end(lane_entered), 0.0f);
    }
    bool trigger_seen = false;
    const bool allow_sweep = mode != StepMode::simultaneous;
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

    for (std::uint64_t position = first; position < end; ++position) {
        const std::uint64_t leader = matcher.lane_order[position];
        if (matcher.group_leader[leader] != leader) {
            continue;
        }
        const Constraint& constraint = constraint_at(matcher, leader);
        const int landmark = constraint.landmark;
        const float leader_hit = zone_hit(context, constraint, allow_sweep);
        const bool leader_fingers = fingers_held(matcher, constraint.fingers, now);
        if (!projection.usable[landmark] && constraint.priority == Priority::high) {
            matcher.aborted = true;
            matcher.ended = AttemptEnd::landmark_lost;
            matcher.ended_landmark = landmark;
            ok = false;
            continue;
        }
        if (constraint.type == ConstraintType::forbidden) {
            if (leader_hit >= 0.0f) {
                matcher.aborted = true;
                matcher.ended = AttemptEnd::forbidden_zone;
                matcher.ended_landmark = landmark;
            }
            continue;
        }
        if (constraint.priority == Priority::low) {
            continue;
        }
        if (ordered && trigger_seen) {
            continue;
        }

        // The group member entered earliest along the path, with its fingers
        // held, directly or through a tolerance alternative.
        std::uint64_t best = none;
        float best_hit = std::numeric_limits<float>::max();
        bool previously_reached = false;
        for (std::uint64_t member_index : matcher.group_members[leader]) {
            if (mode != StepMode::simultaneous) {
                previously_reached = previously_reached || matcher.reached[member_index] != 0;
            }
            const Constraint& member = constraint_at(matcher, member_index);
            // The leader is its own first member: reuse what was measured for it.
            float member_hit = member_index == leader ? leader_hit : zone_hit(context, member, allow_sweep);
            const bool member_fingers =
                member_index == leader ? leader_fingers : fingers_held(matcher, member.fingers, now);
            if (member_hit < 0.0f && member_fingers) {
                for (std::uint64_t alternative_index : matcher.tolerance_alternatives[member_index]) {
                    const Constraint& alternative = constraint_at(matcher, alternative_index);
                    if (!projection.usable[alternative.landmark]) {
                        continue;
                    }
                    const float alternative_hit = zone_hit(context, alternative, allow_sweep);
                    if (alternative_hit >= 0.0f && fingers_held(matcher, alternative.fingers, now) &&
                        (member_hit < 0.0f || alternative_hit < member_hit)) {
                        member_hit = alternative_hit;
                    }
                }
            }
            if (member_hit >= 0.0f) {
                if (!member_fingers) {
                    matcher.reached[member_index] = 0;
                } else if (member_hit < best_hit) {
                    best = member_index;
                    best_hit = member_hit;
                }
            }
        }
        const float group_hit = best != none ? best_hit : leader_hit;

        if (ordered) {
            const bool entered_out_of_order = group_hit >= 0.0f && lane_entered[landmark] > group_hit;
            if (lane_blocked[landmark] || entered_out_of_order) {
                best = none;
            }
            if (is_trigger(constraint.type)) {
                trigger_seen = true;
                if (entered_out_of_order) {
                    ok = false;
                }
            }
        }

        bool satisfied = false;
        if (best != none && constraint.type == ConstraintType::required) {
            matcher.reached[best] = 1;
            satisfied = true;
            if (ordered) {
                lane_entered[landmark] = std::max(lane_entered[landmark], group_hit);
            }
        } else if (group_hit >= 0.0f && !leader_fingers) {
            matcher.reached[leader] = 0;
        }
        if (constraint.type == ConstraintType::required && !satisfied && !previously_reached) {
            ok = false;
            if (ordered) {
                lane_blocked[landmark] = true;
            }
        }
    }
    return ok;
}

TriggerResult evaluate_triggers(MatchContext& context, std::uint64_t first, std::uint64_t end, StepMode mode,
                                bool step_done) {
    Matcher& matcher = context.matcher;
    TriggerResult result;
    for (std::uint64_t index = first; index < end; ++index) {
        const Constraint& constraint = constraint_at(matcher, index);
        if (constraint.priority != Priority::high || !is_trigger(constraint.type)) {
            continue;
        }
        result.has_trigger = true;
        const bool is_plain_trigger = constraint.type == ConstraintType::trigger;
        const bool allow_sweep = is_plain_trigger && mode != StepMode::simultaneous;
        bool inside = zone_hit(context, constraint, allow_sweep) >= 0.0f;
        bool gesture_ok = true;
        if (!is_plain_trigger) {
            gesture_ok = constraint.interaction.has_value() &&
                         gesture_matches(context.frame,
                                         context.mirrored ? 1u - to_index(constraint.interaction->hand)
                                                          : to_index(constraint.interaction->hand),
                                         constraint.interaction->gesture);
        }
        for (std::uint64_t alternative_index : matcher.tolerance_alternatives[index]) {
            const Constraint& alternative = constraint_at(matcher, alternative_index);
            if (alternative.priority == Priority::low && zone_hit(context, alternative, allow_sweep) >= 0.0f &&
                fingers_held(matcher, alternative.fingers, context.now)) {
                inside = true;
            }
        }
        if (step_done && inside && gesture_ok && fingers_held(matcher, constraint.fingers, context.now) &&
            !matcher.aborted) {
            if (matcher.trigger_since[index] == -1) {
                matcher.trigger_since[index] = context.now;
            }
            if (is_plain_trigger || context.now - matcher.trigger_since[index] >= constraint.interaction->hold_ms) {
                result.fired = true;
            }
        } else {
            matcher.trigger_since[index] = -1;
        }
    }
    return result;
}

}  // namespace tova
