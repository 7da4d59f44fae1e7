// Hand model of synthetic frames: finger extensions, the named hand shapes,
// and the 21 landmarks of a hand with a chosen shape. Two layouts exist
// because recordings already made with each must stay byte-identical: the
// planar hand of test and benchmark frames bends its fingers in the image
// plane; the camera hand of the tool's recordings curls them towards the
// camera, with per-finger lengths, mirrored for the right side.
#pragma once

#include <array>
#include <string>

#include "tova.h"

namespace tova::synth {

// Finger extensions thumb, index, middle, ring, pinky (0 bent .. 1 straight).
using Extensions = std::array<float, 5>;
inline constexpr Extensions open_hand{1, 1, 1, 1, 1};
inline constexpr Extensions fist_hand{0, 0, 0, 0, 0};
inline constexpr Extensions thumb_up_hand{1, 0, 0, 0, 0};
inline constexpr Extensions v_hand{0, 1, 1, 0, 0};
inline constexpr Extensions ok_hand{0.5f, 0.5f, 1, 1, 1};  // with a pinch

struct HandShape {
    bool present = false;  // false: no hand detected on this side
    Extensions extension{};
    bool pinch = false;  // thumb tip touching the index tip
};

// The shape of a scene's hand name (thumb, v, ok, open_palm, fist, none), or
// false for an unknown name.
bool named_shape(const std::string& name, HandShape& shape);

// The 21 landmarks of a planar hand whose wrist is at an aspect-corrected
// image point: fingers up the image, segments of 0.025 image heights; world
// coordinates are the offsets from the wrist with y up.
void build_hand(tova_hand_landmark (&hand)[21], float wrist_ax, float wrist_y, float aspect,
                const Extensions& fingers, bool pinch);

struct Point3 {
    float x, y, z;
};

// The 21 landmarks of a camera hand of one side (0 left, 1 right) around its
// wrist, in aspect-corrected image units scaled by `palm` (the palm's length):
// palm towards the camera, fingers up, curling towards the camera.
std::array<Point3, TOVA_HAND_LANDMARKS> camera_hand(const HandShape& shape, int side, float palm);

}  // namespace tova::synth
