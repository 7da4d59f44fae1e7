// Body calibration: collecting the still stance that anchors the calibrated
// grid (its rules are in tracking/body.hpp), and the live body frame that
// follows the shoulders afterwards.
#pragma once

#include <cstdint>

#include "runtime/runtime.hpp"
#include "tracking/frame.hpp"

namespace tova {

// Collects a still stance until calibration completes, then keeps the live
// and calibrated body frames up to date. `prev` is the time of the previous
// processed frame, -1 for none. True when the body frames are ready.
bool update_body_frame(Runtime& runtime, const TrackingState& state, std::int64_t prev);

}  // namespace tova
