// Body calibration and body space: the shoulder-spanned grid that
// constraints are written in, and the derived head landmark.
#pragma once

#include <cstdint>

#include "runtime/runtime.hpp"
#include "tracking/frame.hpp"

namespace tova {

struct GridPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Collects a still stance until calibration completes, then keeps the live
// and calibrated body frames up to date. `prev` is the time of the previous
// processed frame, -1 for none. True when the body frames are ready.
bool update_body_frame(Runtime& runtime, const TrackingState& state, std::int64_t prev);

// Grid coordinates of an aspect-corrected image point. Defined here so that
// the per-frame projections and swept-path tests can inline it.
inline GridPoint to_body_space(const BodyFrame& frame, float x, float y) {
    const float dx = x - frame.centre_x;
    const float dy = y - frame.centre_y;
    return {(dx * frame.axis_x + dy * frame.axis_y) / frame.unit + 4.5f,
            (dy * frame.axis_x - dx * frame.axis_y) / frame.unit + 3.5f};
}

// Body landmark 0..32 as stored, 33 the head (ears' midpoint or the nose),
// anything else cleared.
PoseLandmark landmark_at(const TrackingState& state, std::uint32_t landmark);

}  // namespace tova
