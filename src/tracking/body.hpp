// Body calibration: the still stance that anchors the calibrated grid, and
// the live body frame that follows the shoulders afterwards.
#pragma once

#include <cstdint>

#include "runtime/runtime.hpp"
#include "tracking/body_space.hpp"
#include "tracking/frame.hpp"

namespace tova {

// Calibration completes once the shoulders have stayed still for
// `calibration_ms` and at least `calibration_frames` frames: their midpoint
// within `calibration_drift` shoulder widths of where the stance began, their
// width within that fraction of its first width.
inline constexpr std::int64_t calibration_ms = 1000;
inline constexpr std::uint64_t calibration_frames = 10;
inline constexpr float calibration_drift = 0.1f;

// Collects a still stance until calibration completes, then keeps the live
// and calibrated body frames up to date. `prev` is the time of the previous
// processed frame, -1 for none. True when the body frames are ready.
bool update_body_frame(Runtime& runtime, const TrackingState& state, std::int64_t prev);

}  // namespace tova
