// The per-frame driver: frame gating, the trackability rule, continuity,
// calibration, then recognition.
#include "runtime/driver.hpp"

#include <algorithm>
#include <iterator>

#include "runtime/calibration.hpp"
#include "runtime/engine.hpp"
#include "tracking/thresholds.hpp"

namespace tova {

EventView run_frame(Runtime& runtime, const TrackingState& state) {
    // The list is cleared first, so every return below, including the early ones, leaves only this
    // frame's events behind.
    runtime.event_list.clear();
    const std::int64_t t = state.timestamp_ms;
    const std::int64_t prev = runtime.last_frame_ms;
    // A frame must be strictly newer in time. Its sequence is compared only once some frame has
    // been processed, so the first frame's sequence is never rejected.
    if (t <= prev || (prev >= 0 && state.sequence <= runtime.last_frame_sequence)) {
        runtime.note = {FrameOutcome::repeated};
        return {};
    }
    // From here the frame counts as processed, even if it cannot be tracked.
    runtime.last_frame_ms = t;
    runtime.last_frame_sequence = state.sequence;

    if (!aspect_plausible(state.aspect)) {
        break_continuity(runtime);
        runtime.note = {FrameOutcome::aspect, state.aspect};
        return {};
    }
    for (const int shoulder : {left_shoulder, right_shoulder}) {
        const PoseLandmark& landmark = state.pose[shoulder];
        if (!landmark_usable(landmark)) {
            break_continuity(runtime);
            // Bit `shoulder` of off_range tells whether that shoulder lay outside the image.
            const bool off_image = ((state.off_range >> shoulder) & 1u) != 0;
            // An empty detection is all zeros.
            const bool nobody = state.off_range == 0 &&
                                std::none_of(std::begin(state.pose), std::end(state.pose),
                                             [](const PoseLandmark& l) { return l.visibility > 0.0f; });
            runtime.note = {FrameOutcome::shoulder_unusable, landmark.visibility, min_confidence, shoulder, off_image,
                            nobody};
            return {};
        }
    }
    // Continuity needs a valid body frame from before this frame and a processed previous frame.
    // Each kind then also needs the gap to fit its own window.
    const bool had_body = runtime.body.valid && prev >= 0;
    Continuity continuity;
    continuity.positional = had_body && t - prev <= positional_window_ms;
    continuity.other = had_body && t - prev <= other_window_ms;
    // While calibration is still collecting, no recognition runs and no events come out, yet the
    // frame still counts as processed.
    if (update_body_frame(runtime, state, prev)) {
        recognise_frame(runtime, state, continuity);
    }
    return {runtime.event_list.data(), runtime.event_list.size()};
}

}  // namespace tova
