/*
 * Runs one decoded frame through the runtime and returns the events it raised. A frame is dropped
 * if it is not newer than the last one processed; a frame that cannot be tracked is marked as
 * processed and breaks continuity. Otherwise it sets two continuity windows, 180 and 500 ms, from
 * the gap since the previous frame, updates the body frame, and runs recognition only when that
 * update succeeds.
 */
#include "tracking/driver.hpp"

#include <cmath>

#include "runtime/engine.hpp"
#include "tracking/body.hpp"

namespace tova {

bool aspect_plausible(float aspect) {
    return std::isfinite(aspect) && aspect >= 0.2f && aspect <= 5.0f;
}

EventView run_frame(Runtime& runtime, const TrackingState& state) {
    runtime.event_list.clear();
    const std::int64_t t = state.timestamp_ms;
    const std::int64_t prev = runtime.last_frame_ms;
    // The timestamp must rise strictly; once a frame has been processed (prev >= 0), the sequence
    // number must rise too. A rejected frame changes nothing but the cleared event list.
    if (t <= prev || (prev >= 0 && state.sequence <= runtime.last_frame_sequence)) {
        return {};
    }
    // From here the frame counts as processed, even if it cannot be tracked.
    runtime.last_frame_ms = t;
    runtime.last_frame_sequence = state.sequence;

    if (!aspect_plausible(state.aspect) || !landmark_usable(state.pose[left_shoulder]) ||
        !landmark_usable(state.pose[right_shoulder])) {
        break_continuity(runtime);
        return {};
    }
    const bool had_body = runtime.body.valid && prev >= 0;
    // Gaps are measured from the previous frame's timestamp: prev 1000, t 1200 gives a gap of 200,
    // so continuous_180 is false and continuous_500 true.
    const bool continuous_180 = had_body && t - prev <= 180;
    const bool continuous_500 = had_body && t - prev <= 500;
    if (update_body_frame(runtime, state, prev)) {
        recognise_frame(runtime, state, continuous_180, continuous_500);
    }
    return {runtime.event_list.data(), runtime.event_list.size()};
}

}  // namespace tova
