// Body space: the shoulder-spanned frame that zones are written in, the grid
// coordinates of image points in it, and the derived head landmark. A leaf
// beside the frame records: calibration and the runtime build on it.
#pragma once

#include <cstdint>

#include "tracking/frame.hpp"

namespace tova {

// The shoulders' midpoint maps to grid point (4.5, 3.5); grid x grows from
// the right shoulder towards the left one, grid y downwards when the
// shoulders are level; one grid unit is 0.2 shoulder widths.
inline constexpr float grid_origin_x = 4.5f;
inline constexpr float grid_origin_y = 3.5f;

// Grid x of the left-right mirror image: reflected about the shoulders' midpoint.
inline float mirror_grid_x(float gx) { return 2.0f * grid_origin_x - gx; }

struct BodyFrame {
    bool valid = false;       // updated by the last processed frame; may be smoothed further
    bool calibrated = false;  // calibration has completed (meaningful in `body`)
    float centre_x = 0.0f;    // shoulder midpoint, aspect-corrected image units
    float centre_y = 0.0f;
    float axis_x = 1.0f;      // unit vector from the right to the left shoulder
    float axis_y = 0.0f;
    float unit = 0.0f;        // one grid unit: 0.2 shoulder widths, smoothed
};

struct GridPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Grid coordinates of an aspect-corrected image point. Defined here so that
// the per-frame projections and swept-path tests can inline it.
inline GridPoint to_body_space(const BodyFrame& frame, float x, float y) {
    const float dx = x - frame.centre_x;
    const float dy = y - frame.centre_y;
    return {(dx * frame.axis_x + dy * frame.axis_y) / frame.unit + grid_origin_x,
            (dy * frame.axis_x - dx * frame.axis_y) / frame.unit + grid_origin_y};
}

// Body landmark 0..32 as stored, 33 the head (ears' midpoint or the nose),
// anything else cleared.
PoseLandmark landmark_at(const TrackingState& state, std::uint32_t landmark);

}  // namespace tova
