// The derived head landmark and plain body landmark lookups.
#include "tracking/body_space.hpp"

#include "config/landmarks.hpp"

namespace tova {

PoseLandmark landmark_at(const TrackingState& state, std::uint32_t landmark) {
    // Indices 0..32 return the stored landmark as decoded, even when it was cleared as off range.
    if (landmark < static_cast<std::uint32_t>(pose_landmarks)) {
        return state.pose[landmark];
    }
    if (landmark != static_cast<std::uint32_t>(head_landmark)) {
        return PoseLandmark{};
    }
    const PoseLandmark& left = state.pose[left_ear];
    const PoseLandmark& right = state.pose[right_ear];
    // When either ear is unusable the head is the nose, which is returned as stored and may itself
    // be unusable.
    if (!landmark_usable(left) || !landmark_usable(right)) {
        return state.pose[nose];
    }
    PoseLandmark head;
    head.x = (left.x + right.x) / 2.0f;
    head.y = (left.y + right.y) / 2.0f;
    // The smaller ear visibility, so the head is never more confident than its weaker ear.
    head.visibility = right.visibility < left.visibility ? right.visibility : left.visibility;
    // z and world coordinates are averaged only when both ears have them; otherwise their flags
    // stay false.
    if (left.has_z && right.has_z) {
        head.z = (left.z + right.z) / 2.0f;
        head.has_z = true;
    }
    if (left.has_world && right.has_world) {
        head.world_x = (left.world_x + right.world_x) / 2.0f;
        head.world_y = (left.world_y + right.world_y) / 2.0f;
        head.world_z = (left.world_z + right.world_z) / 2.0f;
        head.has_world = true;
    }
    return head;
}

}  // namespace tova
