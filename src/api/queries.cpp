// The read-only queries a host calls after each update: the frame's events,
// hold state, and body and hand landmark coordinates. They never fail and
// never touch the last error; bad arguments give 0 or NULL.
#include <cmath>

#include "api/tracker.hpp"
#include "tova.h"
#include "tracking/body_space.hpp"
#include "tracking/thresholds.hpp"

namespace {

// Returns the configured Input behind event `index` of the current frame, or nullptr when the
// handle is null or index >= count. input_index indexes configuration.inputs.
const tova::Input* event_input(const tova_tracker* tracker, uint32_t index) {
    if (tracker == nullptr || index >= tracker->tracker.events.count) {
        return nullptr;
    }
    const tova::Tracker& t = tracker->tracker;
    // The pointer points into the runtime's configuration, so the strings taken from it stay valid
    // only until tova_load swaps the runtime or tova_destroy frees it.
    return &t.runtime->configuration.inputs[t.events.first[index].input_index];
}

// All or nothing: the four floats are written only when x, y and z are all finite; `fourth` is not
// checked. `out` must hold four floats.
int32_t write_coordinates(float x, float y, float z, float fourth, float* out) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        return 0;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = fourth;
    return 1;
}

}  // namespace

extern "C" {

TOVA_API uint32_t tova_event_count(const tova_tracker* tracker) {
    return tracker == nullptr ? 0u : static_cast<uint32_t>(tracker->tracker.events.count);
}

TOVA_API const char* tova_event_id(const tova_tracker* tracker, uint32_t index) {
    const tova::Input* input = event_input(tracker, index);
    return input == nullptr ? nullptr : input->id.c_str();
}

TOVA_API const char* tova_event_action(const tova_tracker* tracker, uint32_t index) {
    const tova::Input* input = event_input(tracker, index);
    // Returns the stored action, which may be empty; the export, by contrast, writes the id in
    // place of an empty action.
    return input == nullptr ? nullptr : input->action.c_str();
}

TOVA_API int32_t tova_active(const tova_tracker* tracker, uint32_t input) {
    if (tracker == nullptr) {
        return 0;
    }
    const auto& compiled = tracker->tracker.runtime->compiled;
    if (input >= compiled.size()) {
        return 0;
    }
    // An input counts as active when either its normal or its mirrored matcher is holding.
    return compiled[input].normal.holding || compiled[input].mirrored.holding ? 1 : 0;
}

// Returns 1 and writes x, y, z and visibility, or returns 0 for out-of-range arguments, a landmark
// whose visibility is not confident, or a coordinate that is missing or not finite.
TOVA_API int32_t tova_coordinate(const tova_tracker* tracker, uint32_t landmark, uint32_t space, float* out) {
    if (tracker == nullptr || out == nullptr || space > TOVA_SPACE_WORLD_Y_UP || landmark > TOVA_LANDMARK_HEAD) {
        return 0;
    }
    const tova::PoseLandmark point = tova::landmark_at(tracker->tracker.state, landmark);
    const float v = point.visibility;
    if (!tova::confident(v)) {
        return 0;
    }
    if (space == TOVA_SPACE_IMAGE) {
        // Image space also needs z and both x and y inside [0, 1]. A landmark just off the frame,
        // for example x = 1.02, gives 0.
        if (!point.has_z || point.x < 0.0f || point.x > 1.0f || point.y < 0.0f || point.y > 1.0f) {
            return 0;
        }
        return write_coordinates(point.x, point.y, point.z, v, out);
    }
    if (!point.has_world) {
        return 0;
    }
    // TOVA_SPACE_WORLD_Y_UP negates y, so a stored world_y of 0.3 is reported as -0.3; the other
    // world space returns it as stored.
    const float world_y = space == TOVA_SPACE_WORLD_Y_UP ? -point.world_y : point.world_y;
    return write_coordinates(point.world_x, world_y, point.world_z, v, out);
}

TOVA_API int32_t tova_hand_coordinate(const tova_tracker* tracker, uint32_t hand, uint32_t landmark,
                                      uint32_t space, float* out) {
    if (tracker == nullptr || out == nullptr || hand > TOVA_SIDE_RIGHT || landmark >= TOVA_HAND_LANDMARKS ||
        space > TOVA_SPACE_WORLD_Y_UP) {
        return 0;
    }
    const tova::HandFrame& hands = tracker->tracker.hand_frame;
    // Each side maps to a record slot; a slot outside 0..TOVA_MAX_HANDS-1 means that hand is not
    // in this frame.
    const int32_t slot = hands.slot[hand];
    if (slot < 0 || slot >= TOVA_MAX_HANDS) {
        return 0;
    }
    const tova::HandRecord& record = hands.records[slot];
    if (space == TOVA_SPACE_IMAGE) {
        const float* point = record.image[landmark];
        // Hand points have no visibility, so the fourth value is 1. Unlike body image points, they
        // are not range-checked against [0, 1].
        return write_coordinates(point[0], point[1], point[2], 1.0f, out);
    }
    if (!record.has_world) {
        return 0;
    }
    const float* point = record.world[landmark];
    return write_coordinates(point[0], space == TOVA_SPACE_WORLD_Y_UP ? -point[1] : point[1], point[2], 1.0f, out);
}

}  // extern "C"
