/*
 * Turns the inspection records into ordered JSON objects: the calibration status, the body frames,
 * the matcher's view and the zones. Each to_json builds its object field by field, and
 * ordered_json keeps keys in the order they are inserted here. Optional values are written as JSON
 * null rather than being left out. Two local helpers shape the points and body frames that the
 * BodyFrames record nests.
 */
#include "inspect/json.hpp"

#include "config/landmarks.hpp"
#include "tracking/body.hpp"
#include "tracking/thresholds.hpp"

namespace tova::inspect {
namespace {

// A point is an object with x before y. The insertion order is what the output shows.
Json point(float x, float y) { return {{"x", x}, {"y", y}}; }

// Used for both the live and the calibrated frame of BodyFrames, so both nest the same five keys
// in the same order.
Json frame_json(const BodyFrame& frame) {
    return {{"valid", frame.valid},
            {"calibrated", frame.calibrated},
            {"centre", point(frame.centre_x, frame.centre_y)},
            {"axis", point(frame.axis_x, frame.axis_y)},
            {"unit", frame.unit}};
}

}  // namespace

Json to_json(const CalibrationStatus& status) {
    // The three common keys come first. The switch then appends only the fields of the reason that
    // applies, so other reasons carry no extra keys.
    Json line{{"calibrated", status.calibrated}, {"reason", reason_key(status.reason)}, {"text", describe(status)}};
    switch (status.reason) {
        case Reason::shoulder_unusable:
            line["shoulder"] = side_name(status.shoulder);
            line["off_image"] = status.off_image;
            // When the shoulder is off the image, visibility is null instead of the stored value.
            // min_visibility still reports the threshold.
            line["visibility"] = status.off_image ? Json() : Json(status.visibility);
            line["min_visibility"] = tova::min_confidence;
            break;
        case Reason::aspect:
            line["aspect"] = status.aspect;
            line["min_aspect"] = tova::min_aspect;
            line["max_aspect"] = tova::max_aspect;
            break;
        case Reason::shoulders_close:
            // For this reason and for moving, the status's generic measured and limit fields are
            // written under names specific to the reason.
            line["width"] = status.measured;
            line["min_width"] = status.limit;
            break;
        case Reason::moving:
            line["resized"] = status.resized;
            line["distance"] = status.measured;
            line["allowed"] = status.limit;
            break;
        case Reason::collecting:
            line["collected_ms"] = status.collected_ms;
            // The needed amounts come from the library's thresholds, not from the status.
            line["needed_ms"] = tova::calibration_ms;
            line["frames"] = status.frames;
            line["frames_needed"] = tova::calibration_frames;
            break;
        default: break;
    }
    return line;
}

Json to_json(const BodyFrames& frames) {
    return {{"live", frame_json(frames.live)}, {"calibrated", frame_json(frames.calibrated)}, {"aspect", frames.aspect}};
}

Json to_json(const MatcherView& view) {
    Json line;
    line["matcher"] = view.mirrored ? "mirrored" : "normal";
    // Running takes precedence over waiting_for_release. The state is armed only when neither
    // holds.
    line["state"] = view.running ? "running" : view.waiting_for_release ? "waiting_for_release" : "armed";
    // The step is zero-based in the view and written one-based, so the first step shows as 1 of
    // steps.
    line["step"] = view.step + 1;
    line["steps"] = view.steps;
    line["step_id"] = view.step_id;
    // Times that apply only while running are null otherwise. A negative step_complete_since is
    // also written as null.
    line["started_at_ms"] = view.running ? Json(view.started_at) : Json();
    line["step_complete_since_ms"] =
        view.running && view.step_complete_since >= 0 ? Json(view.step_complete_since) : Json();
    line["reached"] = view.reached;
    line["triggers"] = view.triggers_timing;
    line["aborted"] = view.aborted;
    line["fingers_ok"] = view.fingers_ok;
    // A negative cooling_until means no cool-down and becomes null.
    line["cooling_down_until_ms"] = view.cooling_until >= 0 ? Json(view.cooling_until) : Json();
    line["holding"] = view.holding;
    Json positions = Json::array();
    // Positions keep the view's order. The landmark name is always written, even when x and y are
    // null.
    for (const LandmarkPosition& position : view.positions) {
        positions.push_back({{"landmark", position.name},
                             {"x", position.usable ? Json(position.x) : Json()},
                             {"y", position.usable ? Json(position.y) : Json()}});
    }
    line["positions"] = positions;
    // AttemptEnd::none and an empty ended_by both become null, so a reader tests for null instead
    // of a sentinel value.
    line["ended"] = view.ended == AttemptEnd::none ? Json() : Json(end_key(view.ended));
    line["ended_by"] = view.ended_by.empty() ? Json() : Json(view.ended_by);
    return line;
}

Json to_json(const Zone& zone) {
    Json corners;
    // Without corners the key holds a default Json, which is null. With corners it holds a list of
    // [x, y] pairs in stored order.
    if (zone.corners) {
        corners = Json::array();
        for (const ImagePoint& corner : *zone.corners) corners.push_back({corner.x, corner.y});
    }
    return {{"id", zone.id},
            {"step", zone.step ? Json(*zone.step) : Json()},
            {"step_id", zone.step_id},
            {"type", spelling(zone.type)},
            {"mirrored", zone.mirrored},
            {"landmark", landmark_name(zone.landmark).name},
            {"cell", {zone.cell.x, zone.cell.y, zone.cell.width, zone.cell.height}},
            {"x_edges", zone.x_closed_high ? "(]" : "[)"},
            {"frame", zone.calibrated ? "calibrated" : "live"},
            {"corners", corners}};
}

}  // namespace tova::inspect
