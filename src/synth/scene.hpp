// Scene descriptions: a person in front of a camera, their landmarks moving
// between keyframes in grid units, their hands changing shape over time,
// plus optional jitter, dropped frames and low-visibility windows. A scene is
// read strictly: unknown keys, wrong types and out-of-range values are errors
// that name the offending place.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "synth/hand.hpp"
#include "synth/keyframes.hpp"
#include "tracking/body_space.hpp"

namespace tova::synth {

// A scene that cannot be read; the message names the key at fault.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Index of the face pseudo-track: a keyframed "head" moves the whole face.
inline constexpr int head_track = 33;
inline constexpr int scene_tracks = 34;

using tova::GridPoint;
// A body landmark's key: scene time in ms, grid position.
using LandmarkKey = Keyframe<std::int64_t>;

struct HandKey {
    std::int64_t t = 0;
    HandShape shape;
};

struct TimeWindow {
    std::int64_t from = 0;  // scene time, inclusive
    std::int64_t to = 0;    // exclusive
};

struct VisibilityWindow {
    TimeWindow window;
    std::vector<int> landmarks;  // body landmark numbers; empty: all of them
    float visibility = 0.3f;
};

struct Scene {
    std::string description;
    int fps = 30;
    std::int64_t duration_ms = 0;      // scene time after calibration
    std::int64_t calibration_ms = 0;   // still frames recorded before scene time 0
    float aspect = 16.0f / 9.0f;
    float person_x = 0.5f;             // shoulder midpoint, normalised image
    float person_y = 0.45f;
    float shoulder_width = 0.25f;      // image heights
    std::uint32_t seed = 1;
    float jitter = 0.0f;               // grid units, uniform in [-jitter, jitter]
    std::array<std::vector<LandmarkKey>, scene_tracks> tracks;  // body landmarks 0..32, head
    std::array<std::vector<HandKey>, 2> hands;                  // 0 left, 1 right
    std::vector<TimeWindow> drops;
    std::vector<VisibilityWindow> low_visibility;
};

// Reads a scene document. Raises SceneError on the first problem.
Scene read_scene(const std::string& text);

}  // namespace tova::synth
