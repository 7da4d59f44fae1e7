// The landmark name tables, body and hand, and the body table's lookups by
// name, by index and by mirror.
#include "config/landmarks.hpp"

#include <optional>
#include <string>

#include "config/messages.hpp"
#include "config/place.hpp"

namespace tova {

// Row order matters: lookups by index take the first row, so the wrists are
// written back under their own names and never as the hand aliases.
const std::array<LandmarkName, 36> landmark_names = {{
    {"head", 33, 33},
    {"nose", 0, 0},
    {"left_shoulder", 11, 12},
    {"right_shoulder", 12, 11},
    {"left_elbow", 13, 14},
    {"right_elbow", 14, 13},
    {"left_wrist", 15, 16},
    {"right_wrist", 16, 15},
    {"left_hand", 15, 16},
    {"right_hand", 16, 15},
    {"left_hip", 23, 24},
    {"right_hip", 24, 23},
    {"left_knee", 25, 26},
    {"right_knee", 26, 25},
    {"left_ankle", 27, 28},
    {"right_ankle", 28, 27},
    {"left_eye_inner", 1, 4},
    {"left_eye", 2, 5},
    {"left_eye_outer", 3, 6},
    {"right_eye_inner", 4, 1},
    {"right_eye", 5, 2},
    {"right_eye_outer", 6, 3},
    {"left_ear", 7, 8},
    {"right_ear", 8, 7},
    {"left_mouth", 9, 10},
    {"right_mouth", 10, 9},
    {"left_pinky", 17, 18},
    {"right_pinky", 18, 17},
    {"left_index", 19, 20},
    {"right_index", 20, 19},
    {"left_thumb", 21, 22},
    {"right_thumb", 22, 21},
    {"left_heel", 29, 30},
    {"right_heel", 30, 29},
    {"left_foot", 31, 32},
    {"right_foot", 32, 31},
}};

const std::array<std::string_view, TOVA_HAND_LANDMARKS> hand_landmark_names = {{
    "wrist",
    "thumb_cmc", "thumb_mcp", "thumb_ip", "thumb_tip",
    "index_mcp", "index_pip", "index_dip", "index_tip",
    "middle_mcp", "middle_pip", "middle_dip", "middle_tip",
    "ring_mcp", "ring_pip", "ring_dip", "ring_tip",
    "pinky_mcp", "pinky_pip", "pinky_dip", "pinky_tip",
}};

std::optional<std::int32_t> find_landmark(std::string_view name) {
    for (const LandmarkName& row : landmark_names) {
        if (row.name == name) {
            return row.index;
        }
    }
    return std::nullopt;
}

std::int32_t landmark_index(std::string_view name) {
    const std::optional<std::int32_t> index = find_landmark(name);
    if (!index) {
        // The names a refused one could have been, in the table's order.
        static const auto spellings = [] {
            std::array<std::string_view, landmark_names.size()> names{};
            for (std::size_t row = 0; row < names.size(); ++row) names[row] = landmark_names[row].name;
            return names;
        }();
        raise_fault(messages::unknown_landmark_prefix + std::string(name), {},
                    {spellings.data(), spellings.data() + spellings.size(), name});
    }
    return *index;
}

const LandmarkName& landmark_name(std::int32_t index) {
    for (const LandmarkName& row : landmark_names) {
        if (row.index == index) {
            return row;
        }
    }
    raise_fault(messages::unknown_landmark_index);
}

std::int32_t mirror_landmark(std::int32_t index) {
    for (const LandmarkName& row : landmark_names) {
        if (row.index == index) {
            return row.mirror;
        }
    }
    return index;
}

}  // namespace tova
