// Turns a scene into a recording: one frame packet per video frame, as a
// host would send them, with calibration frames first.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "synth/scene.hpp"
#include "tova.h"

namespace tova::synth {

// Where the scene puts body landmarks 0..32 at scene time `t`, in grid units,
// before jitter. Times before 0 (calibration) give the pose at 0.
std::array<GridPoint, TOVA_POSE_LANDMARKS> scene_pose(const Scene& scene, std::int64_t t);

// The hand shape of one side (0 left, 1 right) at scene time `t`.
HandShape scene_hand(const Scene& scene, int side, std::int64_t t);

// Normalised image position of a grid point for the scene's person.
GridPoint image_point(const Scene& scene, GridPoint grid);

// Timestamp of video frame `k`: frames are evenly spaced at the scene's rate.
std::int64_t frame_timestamp(const Scene& scene, std::uint64_t k);

// Hands every packet of the recording to `emit`, in order. Dropped frames are
// missing (their sequence numbers are skipped, as a camera's counter would
// be). Stops early when `emit` returns false.
void synthesise(const Scene& scene, const std::function<bool(const tova_frame_packet&)>& emit);

// All packets at once.
std::vector<tova_frame_packet> synthesise(const Scene& scene);

}  // namespace tova::synth
