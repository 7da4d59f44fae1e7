// Synthetic frame packets: place a person by the shoulders, put body
// landmarks at grid positions, and add hands of a chosen shape.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "synth/hand.hpp"
#include "tova.h"

namespace tova::synth {

// A person facing the camera: shoulder midpoint in normalised image
// coordinates, shoulder width in image heights, level shoulders.
struct Person {
    float aspect = 1.0f;
    float centre_x = 0.5f;
    float centre_y = 0.5f;
    float shoulder_width = 0.2f;
};

struct ImagePoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Normalised image point of a grid position for this person (grid unit is
// 0.2 shoulder widths, shoulder midpoint at the grid origin).
ImagePoint image_of(const Person& person, float gx, float gy);

struct Frame {
    tova_frame_packet packet{};

    Frame(const Person& person, std::int64_t timestamp_ms, std::uint64_t sequence);

    // Sets body landmark `index` at a grid position with a visibility.
    Frame& landmark(int index, float gx, float gy, float visibility = 1.0f);
    // Sets body landmark `index` at a normalised image position.
    Frame& landmark_image(int index, float x, float y, float visibility = 1.0f);
    Frame& hide(int index);
    // Places a wrist (15 left, 16 right) at a grid position and, unless
    // `fingers` is null, a planar hand of that side at it with those
    // extensions.
    Frame& wrist(int side, float gx, float gy, const Extensions* fingers = nullptr, bool pinch = false);

    const Person person;
};

// A change applied to a frame: where the wrists are, which hands show.
using Pose = std::function<void(Frame&)>;

// A wrist (0 left, 1 right) at a grid position, with a hand when given.
Pose left_at(float gx, float gy, const Extensions* hand = nullptr);
Pose right_at(float gx, float gy, const Extensions* hand = nullptr);
// Both poses, the first applied first.
Pose both(Pose a, Pose b);

// Calibration frames: a person standing still for `duration_ms` at `step_ms`
// cadence from `start_ms`; sequences continue from `first_sequence`.
std::vector<Frame> still_frames(const Person& person, std::int64_t start_ms, std::int64_t duration_ms,
                                std::int64_t step_ms, std::uint64_t first_sequence);

}  // namespace tova::synth
