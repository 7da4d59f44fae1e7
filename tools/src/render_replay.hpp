// What `tova render` draws from: a recording run packet by packet through a
// tracker, with each tracked frame's landmarks placed through the tracker's
// own body frame (inspect::body_frames, to_body_space, landmark_at), so a
// point drawn inside a zone is a point the library tested inside it; the
// events, the holds, and when calibration completed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/landmarks.hpp"
#include "tova.h"
#include "tracking/body_space.hpp"

namespace tova::tool {

// Drawing slots: the library's landmarks 0..33, then the shoulders' midpoint
// (where the neck starts).
inline constexpr int neck_slot = landmark_slots;
inline constexpr int drawing_slots = landmark_slots + 1;

// Grid units, in the body frame the replay was asked for.
struct Pose {
    std::array<GridPoint, drawing_slots> at{};
    std::array<bool, drawing_slots> usable{};
};

struct Frame {
    std::int64_t t = 0;
    bool follows = false;  // the packet before was tracked too: a trail goes on
    Pose pose;
};

struct Happening {
    std::int64_t t = 0;
    std::size_t input = 0;
};

struct Hold {
    std::size_t input = 0;
    std::int64_t from = 0;
    std::int64_t to = -1;  // -1: still held when the recording ends
};

// Everything the replay produced that the picture shows. Times are the
// packets' own, in ms.
struct Replay {
    std::vector<Frame> frames;  // tracked frames only
    std::vector<Happening> events;
    std::vector<Hold> holds;
    std::int64_t calibrated_at = -1;  // -1: calibration never completed
    std::int64_t first_t = 0;
    std::int64_t last_t = 0;
};

// Runs every packet of `packets` (whole frame packets, back to back) through
// the tracker. `body_space` picks the live body frame instead of the
// calibrated one.
Replay replay_packets(tova_tracker* tracker, const std::string& packets, bool body_space);

// A person standing at rest, synthesised and replayed like any recording.
Pose pose_at_rest();

}  // namespace tova::tool
