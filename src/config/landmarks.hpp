// Landmark names: the fixed table tying the document's landmark names to
// indices 0..33 (0..32 in packet order, 33 the derived head) and giving each
// landmark its left-right mirror partner; and the names of a hand's 21
// landmarks in the packet's order (TOVA_HAND_*).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tova.h"

namespace tova {

struct LandmarkName {
    std::string_view name;
    std::int32_t index;
    std::int32_t mirror;
};

inline constexpr int landmark_slots = 34;  // indices 0..33
inline constexpr int head_landmark = 33;

extern const std::array<LandmarkName, 36> landmark_names;

// Index of the first row named `name`, if any.
std::optional<std::int32_t> find_landmark(std::string_view name);

// Index of the first row named `name`; raises "Unknown landmark: <name>".
std::int32_t landmark_index(std::string_view name);

// First row holding `index`; raises "Unknown landmark index".
const LandmarkName& landmark_name(std::int32_t index);

// Mirror partner of `index`; an index without a row is returned unchanged.
std::int32_t mirror_landmark(std::int32_t index);

// A hand's landmarks by index (TOVA_HAND_WRIST .. TOVA_HAND_PINKY_TIP): the
// wrist, then each finger's four points from its base joint to its tip.
extern const std::array<std::string_view, TOVA_HAND_LANDMARKS> hand_landmark_names;

}  // namespace tova
