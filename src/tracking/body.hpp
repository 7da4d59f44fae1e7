// How still a stance must be, and for how long, before it anchors the
// calibrated grid. The collection itself runs in runtime/calibration.*.
#pragma once

#include <cstdint>

namespace tova {

// Calibration completes once the shoulders have stayed still for
// `calibration_ms` and at least `calibration_frames` frames: their midpoint
// within `calibration_drift` shoulder widths of where the stance began, their
// width within that fraction of its first width.
inline constexpr std::int64_t calibration_ms = 1000;
inline constexpr std::uint64_t calibration_frames = 10;
inline constexpr float calibration_drift = 0.1f;

}  // namespace tova
