// The tracking thresholds shared by packet decoding, hand analysis,
// calibration, the engine and the queries: one named value for each.
// Lengths are in aspect-corrected image units unless they say otherwise.
#pragma once

#include <cmath>
#include <cstdint>

namespace tova {

// Image aspects (width / height) outside these bounds come from a broken
// camera description, not a camera.
inline constexpr float min_aspect = 0.2f;
inline constexpr float max_aspect = 5.0f;

// True for an image aspect ratio (width / height) a camera can have; frames
// with any other are ignored.
inline bool aspect_plausible(float aspect) {
    return std::isfinite(aspect) && aspect >= min_aspect && aspect <= max_aspect;
}

// A landmark's visibility, or a reading's confidence, from which it counts.
inline constexpr float min_confidence = 0.6f;

// A visibility or confidence in [min_confidence, 1]; NaN never is.
inline bool confident(float value) {
    return std::isfinite(value) && value >= min_confidence && value <= 1.0f;
}

// Shoulders closer than this give no body frame and no hand sides: the person
// is turned sideways or too far away.
inline constexpr float min_shoulder_width = 0.08f;

// The longest gap between two processed frames that still counts as one
// movement: for inputs with positional constraints (it also bounds the swept
// path and the body frame's smoothing), and for the others.
inline constexpr std::int64_t positional_window_ms = 180;
inline constexpr std::int64_t other_window_ms = 500;

// Whether the current frame continues the previous one, per kind of input.
struct Continuity {
    bool positional = false;  // within positional_window_ms
    bool other = false;       // within other_window_ms
};

// A finger reading at or above `finger_extended` is straight, at or below
// `finger_bent` bent; in between it is neither.
inline constexpr float finger_extended = 0.7f;
inline constexpr float finger_bent = 0.3f;

// A joint's extension reading from the straightness of its two bones (the
// cosine of the bend: 1 straight, -1 folded back): 0 at `joint_cosine_bent`
// and below, 1 at `joint_cosine_bent` + `joint_cosine_span` and above.
inline constexpr float joint_cosine_bent = 0.2f;
inline constexpr float joint_cosine_span = 0.7f;

// A palm (index to pinky knuckle) narrower than this gives no pinch reading.
inline constexpr float min_palm_width = 0.005f;

// The V gesture tolerates a thumb extended up to `v_thumb_max` and a ring
// and pinky finger up to `v_curled_max`, looser than finger_bent.
inline constexpr float v_thumb_max = 0.55f;
inline constexpr float v_curled_max = 0.4f;

// The OK gesture: thumb and index tips at most this many palm widths apart.
inline constexpr float ok_pinch_max = 0.25f;

// Calibration counts the frames of its still stance up to this many.
inline constexpr std::uint64_t max_calibration_samples = 90;

// Time constant of the live body frame's smoothing, in ms.
inline constexpr float body_smoothing_ms = 35.0f;

// One grid unit, in shoulder widths.
inline constexpr float grid_unit_shoulders = 0.2f;

}  // namespace tova
