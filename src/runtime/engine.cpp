// The recognition engine: once per accepted frame, every input's matchers
// start, advance, abort or fire their attempts, keep the hold state, the
// cooldowns and the rule that a gesture must be released before it can
// start again. Events are appended in configuration order.
#include "runtime/engine.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace tova {
namespace {

// Tests only the current position, with no swept path. An unusable landmark is never in a zone.
bool in_zone_now(const MatchContext& context, const Constraint& constraint) {
    const int l = constraint.landmark;
    return context.projection.usable[l] &&
           inside_zone(constraint, context.projection.grid[l][0], context.projection.grid[l][1]);
}

// One goal group of the hold check: some member is in its zone (or stands in
// through a tolerance alternative) with its fingers and gesture held.
bool goal_holds(const MatchContext& context, std::uint64_t leader) {
    // A member counts only with its own fingers held. If it misses its zone, an alternative stands
    // in only when its own fingers hold too. Interaction members must also show their gesture,
    // read from the other hand (1 - hand) in a mirrored matcher.
    const Matcher& matcher = context.matcher;
    for (std::uint64_t j : matcher.group_members[leader]) {
        const Constraint& member = *matcher.compiled_constraints[j];
        if (!fingers_held(matcher, member.fingers, context.now)) {
            continue;
        }
        bool placed = in_zone_now(context, member);
        for (std::uint64_t d : matcher.tolerance_alternatives[j]) {
            if (placed) {
                break;
            }
            const Constraint& alternative = *matcher.compiled_constraints[d];
            placed = in_zone_now(context, alternative) && fingers_held(matcher, alternative.fingers, context.now);
        }
        if (!placed) {
            continue;
        }
        if (member.interaction.has_value()) {
            const std::uint32_t hand = to_index(member.interaction->hand);
            if (!gesture_matches(context.frame, context.mirrored ? 1u - hand : hand, member.interaction->gesture)) {
                continue;
            }
        }
        return true;
    }
    return false;
}

// The matcher remembers this frame's projection for the next frame's swept
// paths. This runs once per matcher and frame; copied in 16-byte pieces
// because a single fixed-size copy of the array is compiled into a string
// instruction that costs more than the copy itself.
template <std::size_t Bytes>
void copy_in_pieces(void* target, const void* source) {
    static_assert(Bytes % 16 == 0, "whole pieces");
    auto* to = static_cast<unsigned char*>(target);
    const auto* from = static_cast<const unsigned char*>(source);
    for (std::size_t offset = 0; offset < Bytes; offset += 16) {
        std::memcpy(to + offset, from + offset, 16);
    }
}

void keep_previous(Matcher& matcher, const LandmarkProjection& projection) {
    static_assert(sizeof matcher.prev_image == sizeof projection.image, "prev_image mirrors image");
    static_assert(sizeof matcher.prev_usable == sizeof projection.usable, "prev_usable mirrors usable");
    copy_in_pieces<sizeof matcher.prev_image>(matcher.prev_image, projection.image);
    std::memcpy(matcher.prev_usable, projection.usable, sizeof matcher.prev_usable);
}

// One InputRun is shared by both matchers of an input in a frame. `fired` keeps a second matcher
// from adding a second event or restarting the cooldown.
struct InputRun {
    Runtime& runtime;
    std::size_t index;
    bool fired = false;  // this input already produced its event in this frame
};

void fire(InputRun& run, MatchContext& context, Matcher& other) {
    Matcher& matcher = context.matcher;
    // The hold state is taken while the current step is still set, so the hold check tests the
    // goals of the step that fired.
    matcher.holding = still_holding(context);
    matcher.running = false;
    matcher.waiting_for_release = true;
    if (!run.fired) {
        run.runtime.event_list.push_back(Event{run.index, context.now});
        run.fired = true;
        // A cooldown that would end past the largest frame time lasts until it,
        // rather than overflowing into the past.
        constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
        const std::int64_t cooldown = context.input.cooldown_ms;
        // For example, a now of max - 10 with a 100 ms cooldown gives max instead of a wrapped
        // negative time.
        const std::int64_t until = context.now > latest - cooldown ? latest : context.now + cooldown;
        matcher.cooldown_until = until;
        other.cooldown_until = until;
    }
    // Both matchers wait for release, so neither can start again until the pose is let go.
    other.waiting_for_release = true;
}

void run_matcher(InputRun& run, const TrackingState& frame, Matcher& matcher, Matcher& other, bool mirrored,
                 Continuity continuity) {
    Runtime& runtime = run.runtime;
    const Input& input = runtime.configuration.inputs[run.index];
    const std::int64_t now = frame.timestamp_ms;

    const bool cont = matcher.no_positional ? continuity.other : continuity.positional;
    if (!cont) {
        // Without continuity, every trigger timer of this matcher restarts from scratch.
        std::fill(matcher.trigger_since.begin(), matcher.trigger_since.end(), -1);
    }
    const bool space_is_body = input.space == Space::body;
    // Body-space inputs follow the live body frame. All others use the calibrated one.
    const BodyFrame& body = space_is_body ? runtime.body : runtime.calibrated_body;
    const LandmarkProjection& projection = project_landmarks(runtime, frame, body, space_is_body, mirrored);
    MatchContext context{frame, input, matcher, body, projection, continuity.positional, cont, mirrored, now};

    update_finger_timers(matcher, frame, now, cont, mirrored);
    // The hold is re-checked even during cooldown, so release can be seen as soon as the cooldown
    // ends.
    if (matcher.holding) {
        matcher.holding = still_holding(context);
    }
    if (now < matcher.cooldown_until) {
        // Clearing prev_usable keeps the first frame after the cooldown from sweeping a path from
        // a stale position. The early return also skips keep_previous.
        std::fill(std::begin(matcher.prev_usable), std::end(matcher.prev_usable), false);
        return;
    }
    if (!cont && matcher.running) {
        matcher.running = false;
        matcher.aborted = true;
        matcher.waiting_for_release = true;
        matcher.ended = AttemptEnd::continuity;
    }
    // Re-arming requires both the end of the hold and the first step's zones being empty. A
    // gesture held in place therefore cannot fire again.
    if (matcher.waiting_for_release && !matcher.holding && !first_step_occupied(context)) {
        rearm(matcher);
    }
    if (!matcher.running && !matcher.waiting_for_release && first_step_occupied(context) &&
        fingers_held(matcher, input.fingers, now)) {
        matcher.running = true;
        matcher.started_at = now;
        matcher.ended = AttemptEnd::none;
    }

    if (matcher.running) {
        matcher.fingers_ok = fingers_held(matcher, input.fingers, now);
        // Lost fingers abort only positional inputs. For the others, a false fingers_ok just keeps
        // the step from completing.
        if (!matcher.fingers_ok && !matcher.no_positional) {
            matcher.aborted = true;
            matcher.ended = AttemptEnd::fingers;
        }
        // A max_duration_ms of 0 or less means no time limit.
        if (input.max_duration_ms > 0 && now - matcher.started_at > input.max_duration_ms) {
            matcher.aborted = true;
            matcher.ended = AttemptEnd::time_limit;
        }
        // The input-scope constraints are evaluated every frame together with the current step, in
        // visited mode.
        const bool r_input = evaluate_range(context, 0, matcher.step_bounds[0], StepMode::visited);
        const std::uint64_t s = matcher.step;
        const Step& step = input.steps[s];
        const bool step_fingers = fingers_held(matcher, step.fingers, now);
        matcher.fingers_ok = matcher.fingers_ok && step_fingers;
        const bool r_step = evaluate_range(context, matcher.step_bounds[s], matcher.step_bounds[s + 1], step.mode);

        bool step_done = false;
        if (r_step && r_input && step_fingers && matcher.fingers_ok) {
            // The hold time starts at the first frame where everything holds, and any failing
            // frame resets it. For example, hold_ms 200 starting at 1000 is done from 1200 onward.
            if (matcher.step_hold_since == -1) {
                matcher.step_hold_since = now;
            }
            step_done = now - matcher.step_hold_since >= step.hold_ms;
        } else {
            matcher.step_hold_since = -1;
        }

        const TriggerResult triggers =
            evaluate_triggers(context, matcher.step_bounds[s], matcher.step_bounds[s + 1], step.mode, step_done);

        // An abort wins over firing. A step with triggers waits for one of them even when its hold
        // is done. Otherwise the attempt advances, or fires on the last step.
        if (matcher.aborted) {
            matcher.waiting_for_release = true;
            matcher.running = false;
        } else if (triggers.fired) {
            fire(run, context, other);
        } else if (!step_done || triggers.has_trigger) {
            // keep waiting
        } else if (s + 1 < input.steps.size()) {
            matcher.step = s + 1;
            // The next step's hold time starts fresh.
            matcher.step_hold_since = -1;
        } else {
            fire(run, context, other);
        }
    }

    keep_previous(matcher, projection);
}

}  // namespace

// Only the first step's range is scanned, and input-scope constraints are not. Forbidden
// constraints never count as occupied.
bool first_step_occupied(const MatchContext& context) {
    const Matcher& matcher = context.matcher;
    for (std::uint64_t p = matcher.step_bounds[0]; p < matcher.step_bounds[1]; ++p) {
        const Constraint& c = *matcher.compiled_constraints[p];
        if (c.type == ConstraintType::forbidden || !in_zone_now(context, c)) {
            continue;
        }
        if (c.priority == Priority::high || fingers_held(matcher, c.fingers, context.now)) {
            return true;
        }
    }
    return false;
}

bool still_holding(const MatchContext& context) {
    const Matcher& matcher = context.matcher;
    const std::uint64_t s = matcher.step;
    // Losing continuity or fingers ends the hold at once. The loops below can only clear `held`,
    // never set it.
    bool held = context.cont && fingers_held(matcher, context.input.fingers, context.now) &&
                fingers_held(matcher, context.input.steps[s].fingers, context.now);
    const auto check_forbidden = [&](std::uint64_t lo, std::uint64_t hi) {
        for (std::uint64_t u = lo; u < hi; ++u) {
            const Constraint& c = *matcher.compiled_constraints[u];
            if (c.type == ConstraintType::forbidden &&
                (!context.projection.usable[c.landmark] || zone_hit(context, c, true) >= 0.0f)) {
                held = false;
            }
        }
    };
    check_forbidden(0, matcher.step_bounds[0]);
    check_forbidden(matcher.step_bounds[s], matcher.step_bounds[s + 1]);
    // With no goals, the hold rests only on continuity, fingers and forbidden zones.
    for (std::uint64_t leader : matcher.step_goals[s]) {
        held = held && goal_holds(context, leader);
    }
    return held;
}

void recognise_frame(Runtime& runtime, const TrackingState& frame, Continuity continuity) {
    // The projection cache is invalidated once per frame before any matcher runs.
    std::fill(std::begin(runtime.projection_ready), std::end(runtime.projection_ready), false);
    for (std::size_t i = 0; i < runtime.compiled.size(); ++i) {
        InputRun run{runtime, i};
        CompiledInput& compiled = runtime.compiled[i];
        run_matcher(run, frame, compiled.normal, compiled.mirrored, false, continuity);
        // The mirrored matcher shares `run` with the normal one, so the input still produces at
        // most one event per frame.
        if (runtime.configuration.inputs[i].mirror) {
            run_matcher(run, frame, compiled.mirrored, compiled.normal, true, continuity);
        }
    }
}

}  // namespace tova
