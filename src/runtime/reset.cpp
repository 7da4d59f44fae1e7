// The runtime's resets, from re-arming one matcher to forgetting calibration
// and frame gating. None of them allocates.
#include <algorithm>
#include <iterator>

#include "runtime/runtime.hpp"

namespace tova {
namespace {

// Visits both matchers of every compiled input, normal then mirrored.
template <class Visit>
void for_each_matcher(Runtime& runtime, Visit visit) {
    for (CompiledInput& input : runtime.compiled) {
        visit(input.normal);
        visit(input.mirrored);
    }
}

}  // namespace

// Clears the reached flags, the step and the trigger timers. Holding, finger timers, started_at
// and cooldown are left as they are.
void rearm(Matcher& matcher) {
    std::fill(matcher.reached.begin(), matcher.reached.end(), 0);
    matcher.step = 0;
    matcher.running = false;
    matcher.aborted = false;
    matcher.waiting_for_release = false;
    matcher.step_hold_since = -1;
    std::fill(matcher.trigger_since.begin(), matcher.trigger_since.end(), -1);
}

void abandon_calibration(Runtime& runtime) {
    runtime.sample_count = 0;
    runtime.collect_start_ms = -1;
}

void break_continuity(Runtime& runtime) {
    // A running attempt is not ended here. Only holds and trigger timers stop.
    for_each_matcher(runtime, [](Matcher& matcher) {
        matcher.holding = false;
        std::fill(matcher.trigger_since.begin(), matcher.trigger_since.end(), -1);
    });
    runtime.body.valid = false;
    runtime.calibrated_body.valid = false;
    abandon_calibration(runtime);
}

void reset_matching(Runtime& runtime) {
    runtime.event_list.clear();
    for_each_matcher(runtime, [](Matcher& matcher) {
        // The reset reason is recorded before rearm, because rearm clears running, and only
        // matchers that were mid-attempt get it.
        if (matcher.running) {
            matcher.ended = AttemptEnd::reset;
        }
        rearm(matcher);
        matcher.fingers_ok = true;
        matcher.holding = false;
        std::fill(std::begin(matcher.prev_usable), std::end(matcher.prev_usable), false);
        for (FingerTimer& timer : matcher.finger_timers) {
            timer.since = -1;
            timer.last_ok = -1;
        }
        matcher.started_at = -1;
        // A cooldown of 0 lets the next frame at any non-negative time through.
        matcher.cooldown_until = 0;
    });
}

void reset_runtime(Runtime& runtime) {
    runtime.body = BodyFrame{};
    runtime.calibrated_body = BodyFrame{};
    abandon_calibration(runtime);
    // With last_frame_ms -1 and sequence 0, the next frame passes the gate as if it were the
    // first.
    runtime.last_frame_ms = -1;
    runtime.last_frame_sequence = 0;
    reset_matching(runtime);
}

}  // namespace tova
