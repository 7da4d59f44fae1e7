// The tracking thresholds shared by packet decoding, hand analysis,
// calibration, the engine and the queries: one named value for each.
// Lengths are in aspect-corrected image units unless they say otherwise.
#pragma once

#include <cmath>
#include <cstdint>

namespace tova {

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

}  // namespace tova
