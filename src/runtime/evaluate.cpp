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

// Narrows [t_lo, t_hi] to where p0 + t (p1 - p0) lies in [low, high) along one
// axis. False when the path misses.
inline bool clip_axis(float p0, float p1, float low, float high, float& t_lo, float& t_hi) {
    const float d = p1 - p0;
    if (std::fabs(d) < 1e-6f) {
        return low <= p0 && p0 < high;
    }
    const float a = (low - p0) / d;
    const float b = (high - p0) / d;
    t_lo = std::max(std::min(a, b), t_lo);
    t_hi = std::min(std::max(a, b), t_hi);
    return !(t_hi < t_lo);
}

}  // namespace

bool inside_zone(const Constraint& constraint, float gx, float gy) {
    const Cell& cell = constraint.cell;
    return static_cast<float>(cell.x) <= gx && gx < static_cast<float>(cell.x + cell.width) &&
           static_cast<float>(cell.y) <= gy && gy < static_cast<float>(cell.y + cell.height);
}

float zone_hit(const MatchContext& context, const Constraint& constraint, bool allow_sweep) {
    const int l = constraint.landmark;
    const LandmarkProjection& projection = context.projection;
    if (!projection.usable[l]) {
        return -1.0f;
    }
    const float p1x = projection.grid[l][0];
    const float p1y = projection.grid[l][1];
    if (inside_zone(constraint, p1x, p1y)) {
        return 1.0f;
    }
    const Matcher& matcher = context.matcher;
    if (!allow_sweep || !context.swept_paths || !matcher.prev_usable[l]) {
        return -1.0f;
    }
    GridPoint p0 = to_body_space(context.body, matcher.prev_image[l][0], matcher.prev_image[l][1]);
    if (context.mirrored) {
        p0.x = mirror_grid_x(p0.x);
    }
    // The path must cross the zone and be a plausible motion. Both tests are
    // pure; the cheap crossing test goes first so that most misses never
    // reach the two distances.
    const Cell& cell = constraint.cell;
    float t_lo = 0.0f;
    float t_hi = 1.0f;
    if (!clip_axis(p0.x, p1x, static_cast<float>(cell.x), static_cast<float>(cell.x + cell.width), t_lo, t_hi) ||
        !clip_axis(p0.y, p1y, static_cast<float>(cell.y), static_cast<float>(cell.y + cell.height), t_lo, t_hi)) {
        return -1.0f;
    }
    const float d_grid = planar_length(p1x - p0.x, p1y - p0.y);
    const float d_image = planar_length(projection.image[l][0] - matcher.prev_image[l][0],
                                     projection.image[l][1] - matcher.prev_image[l][1]) /
                          context.body.unit;
    if (!(d_image >= min_sweep && d_grid <= max_sweep && d_image <= max_sweep)) {
        return -1.0f;
    }
    return t_lo;
}

bool evaluate_range(MatchContext& context, std::uint64_t lo, std::uint64_t hi, StepMode mode) {
    Matcher& matcher = context.matcher;
    const LandmarkProjection& projection = context.projection;
    const std::int64_t now = context.now;
    bool ok = true;
    // Landmark lanes matter to ordered steps only; other modes neither read
    // nor keep them, and skip clearing them.
    const bool ordered = mode == StepMode::ordered;
    bool lane_blocked[landmark_slots];
    float lane_t[landmark_slots];
    if (ordered) {
        std::fill(std::begin(lane_blocked), std::end(lane_blocked), false);
        std::fill(std::begin(lane_t), std::end(lane_t), 0.0f);
    }
    bool trigger_seen = false;
    const bool allow_sweep = mode != StepMode::simultaneous;
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

    for (std::uint64_t p = lo; p < hi; ++p) {
        const std::uint64_t k = matcher.lane_order[p];
        if (matcher.group_leader[k] != k) {
            continue;
        }
        const Constraint& c = constraint_at(matcher, k);
        const int l = c.landmark;
        const float t_c = zone_hit(context, c, allow_sweep);
        const bool own_fingers = fingers_held(matcher, c.fingers, now);
        if (!projection.usable[l] && c.priority == Priority::high) {
            matcher.aborted = true;
            matcher.ended = AttemptEnd::landmark_lost;
            matcher.ended_landmark = l;
            ok = false;
            continue;
        }
        if (c.type == ConstraintType::forbidden) {
            if (t_c >= 0.0f) {
                matcher.aborted = true;
                matcher.ended = AttemptEnd::forbidden_zone;
                matcher.ended_landmark = l;
            }
            continue;
        }
        if (c.priority == Priority::low) {
            continue;
        }
        if (ordered && trigger_seen) {
            continue;
        }

        std::uint64_t best = none;
        float best_t = std::numeric_limits<float>::max();
        bool previously_reached = false;
        for (std::uint64_t j : matcher.group_members[k]) {
            if (mode != StepMode::simultaneous) {
                previously_reached = previously_reached || matcher.reached[j] != 0;
            }
            const Constraint& member = constraint_at(matcher, j);
            // The leader is its own first member: reuse what was measured for it.
            float t_j = j == k ? t_c : zone_hit(context, member, allow_sweep);
            const bool f_j = j == k ? own_fingers : fingers_held(matcher, member.fingers, now);
            if (t_j < 0.0f && f_j) {
                for (std::uint64_t d : matcher.tolerance_alternatives[j]) {
                    const Constraint& alternative = constraint_at(matcher, d);
                    if (!projection.usable[alternative.landmark]) {
                        continue;
                    }
                    const float t_d = zone_hit(context, alternative, allow_sweep);
                    if (t_d >= 0.0f && fingers_held(matcher, alternative.fingers, now) &&
                        (t_j < 0.0f || t_d < t_j)) {
                        t_j = t_d;
                    }
                }
            }
            if (t_j >= 0.0f) {
                if (!f_j) {
                    matcher.reached[j] = 0;
                } else if (t_j < best_t) {
                    best = j;
                    best_t = t_j;
                }
            }
        }
        const float t_g = best != none ? best_t : t_c;

        if (ordered) {
            const bool entered_out_of_order = t_g >= 0.0f && lane_t[l] > t_g;
            if (lane_blocked[l] || entered_out_of_order) {
                best = none;
            }
            if (is_trigger(c.type)) {
                trigger_seen = true;
                if (entered_out_of_order) {
                    ok = false;
                }
            }
        }

        bool satisfied = false;
        if (best != none && c.type == ConstraintType::required) {
            matcher.reached[best] = 1;
            satisfied = true;
            if (ordered) {
                lane_t[l] = std::max(lane_t[l], t_g);
            }
        } else if (t_g >= 0.0f && !own_fingers) {
            matcher.reached[k] = 0;
        }
        if (c.type == ConstraintType::required && !satisfied && !previously_reached) {
            ok = false;
            if (ordered) {
                lane_blocked[l] = true;
            }
        }
    }
    return ok;
}

TriggerResult evaluate_triggers(MatchContext& context, std::uint64_t lo, std::uint64_t hi, StepMode mode,
                                bool step_done) {
    Matcher& matcher = context.matcher;
    TriggerResult result;
    for (std::uint64_t u = lo; u < hi; ++u) {
        const Constraint& c = constraint_at(matcher, u);
        if (c.priority != Priority::high || !is_trigger(c.type)) {
            continue;
        }
        result.has_trigger = true;
        const bool is_plain_trigger = c.type == ConstraintType::trigger;
        const bool allow_sweep = is_plain_trigger && mode != StepMode::simultaneous;
        bool inside = zone_hit(context, c, allow_sweep) >= 0.0f;
        bool gesture_ok = true;
        if (!is_plain_trigger) {
            gesture_ok = c.interaction.has_value() &&
                         gesture_matches(context.frame,
                                         context.mirrored ? 1u - to_index(c.interaction->hand)
                                                          : to_index(c.interaction->hand),
                                         c.interaction->gesture);
        }
        for (std::uint64_t d : matcher.tolerance_alternatives[u]) {
            const Constraint& alternative = constraint_at(matcher, d);
            if (alternative.priority == Priority::low && zone_hit(context, alternative, allow_sweep) >= 0.0f &&
                fingers_held(matcher, alternative.fingers, context.now)) {
                inside = true;
            }
        }
        if (step_done && inside && gesture_ok && fingers_held(matcher, c.fingers, context.now) &&
            !matcher.aborted) {
            if (matcher.trigger_since[u] == -1) {
                matcher.trigger_since[u] = context.now;
            }
            if (is_plain_trigger || context.now - matcher.trigger_since[u] >= c.interaction->hold_ms) {
                result.fired = true;
            }
        } else {
            matcher.trigger_since[u] = -1;
        }
    }
    return result;
}

}  // namespace tova
