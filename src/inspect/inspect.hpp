// A read-only look inside a tracker, for what the C interface does not show:
// the configured inputs, why calibration has not completed or a frame was not
// tracked, why a packet was refused, the body frames, and the state of an
// input's matchers (for `tova replay --explain` and the JavaScript studio).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.hpp"
#include "tova.h"
#include "tracking/body_space.hpp"

namespace tova::inspect {

std::vector<std::string> input_ids(const tova_tracker* tracker);

// Position of the input with this id, if any.
std::optional<std::size_t> input_index(const tova_tracker* tracker, const std::string& id);

// Position of the input that fired event `event` of the latest tova_update
// (0 .. its count - 1); none out of range.
std::optional<std::size_t> event_input(const tova_tracker* tracker, std::uint32_t event);

// What the latest frame the tracker processed did, in the order the library
// decides it: none yet, a time or sequence that does not grow, an aspect
// ratio no camera has, a shoulder missing, hidden or off the image, shoulders
// too close together, shoulders swapped (a mirrored image), a person moving
// while calibration collects a still stance, the stance still collecting,
// or a tracked frame.
enum class Reason {
    tracked,
    no_frame,
    repeated,
    aspect,
    shoulder_unusable,
    shoulders_close,
    shoulders_swapped,
    moving,
    collecting,
};
inline constexpr std::size_t reason_kinds = 9;

// Frames of these kinds leave the body frames invalid: the replay counts them.
inline bool untracked(Reason reason) {
    return reason == Reason::repeated || reason == Reason::aspect || reason == Reason::shoulder_unusable ||
           reason == Reason::shoulders_close || reason == Reason::shoulders_swapped;
}

// Lengths are aspect-corrected image units; only the fields of `reason` are set.
struct CalibrationStatus {
    bool calibrated = false;
    Reason reason = Reason::no_frame;
    int shoulder = -1;        // shoulder_unusable: TOVA_SIDE_LEFT or TOVA_SIDE_RIGHT (left checked first)
    bool off_image = false;   // shoulder_unusable: x, y or visibility outside 0..1, rather than low visibility
    bool nobody = false;      // shoulder_unusable: no body landmark of the frame visible or off the image
    float visibility = 0.0f;  // shoulder_unusable, !off_image
    float aspect = 0.0f;      // aspect
    float measured = 0.0f;    // shoulders_close: the width; moving: how far
    float limit = 0.0f;       // shoulders_close: the least width; moving: how far is allowed
    bool resized = false;     // moving: the shoulder width changed, rather than their midpoint moved
    std::int64_t collected_ms = 0;  // collecting: the still stance so far
    std::uint64_t frames = 0;       // collecting: its frames so far
};

// The status after the latest tova_update. A refused packet changes nothing
// here: it describes the latest frame the tracker processed.
CalibrationStatus calibration_status(const tova_tracker* tracker);

// "left" or "right": the configuration's spelling of TOVA_SIDE_LEFT or
// TOVA_SIDE_RIGHT.
std::string_view side_name(int side);

// "shoulders_swapped", ...: the reason's key in JSON and JavaScript.
const char* reason_key(Reason reason);

// Short text for counts: "repeated or out of order", "shoulders swapped", ...
const char* reason_label(Reason reason);

// The reason with its numbers: "shoulders swapped (is the image mirrored?)",
// "person moving: shoulders moved 0.041, 0.026 allowed", "calibrated", ...
std::string describe(const CalibrationStatus& status);

// How far a still stance is collected, counting what calibration still
// waits for: by still frames when they lag behind the time (a slow camera),
// else by time.
struct CollectProgress {
    float fraction = 0.0f;  // 0..1
    std::string text;       // "4 of 10 still frames", "400 of 1000 ms"
};

// Set only while the status is collecting.
std::optional<CollectProgress> collect_progress(const CalibrationStatus& status);

// What the person in front of the camera can do: "stand still", "the image
// looks mirrored", "left shoulder outside the image: step back into view",
// "no person in view", ...; the status text when nothing is asked of anyone.
std::string advice(const CalibrationStatus& status);

// What explaining an input says of a frame its matchers could not see:
// "frame not tracked: shoulders swapped (is the image mirrored?)".
std::string untracked_line(const CalibrationStatus& status);

// Which header field makes the library refuse this packet with "Invalid
// frame metadata", with its value: "aspect nan: not a finite number above 0".
// Empty when the header is valid.
std::string header_fault(const tova_frame_packet& packet);

// The grid the tracker placed after its latest frame: `live` follows the
// shoulders frame by frame, `calibrated` is anchored when calibration
// completes. Map a point with tova::to_body_space (image x times the
// aspect, image y) exactly as the library does.
struct BodyFrames {
    BodyFrame live;
    BodyFrame calibrated;
    float aspect = 0.0f;  // of the latest frame: image x is multiplied by it
};

BodyFrames body_frames(const tova_tracker* tracker);

// A landmark a constraint of the step in progress names, in the matcher's
// grid (mirrored for the mirrored matcher).
struct LandmarkPosition {
    std::string name;
    bool usable = false;
    float x = 0.0f;  // grid units
    float y = 0.0f;
};

// The state of one matcher of an input after a frame.
struct MatcherView {
    bool mirrored = false;
    bool running = false;
    bool aborted = false;
    bool waiting_for_release = false;
    bool holding = false;
    bool fingers_ok = true;
    std::int64_t cooling_until = -1;  // -1: not cooling down at this frame
    std::size_t step = 0;             // 0-based
    std::size_t steps = 0;
    std::string step_id;
    std::int64_t started_at = -1;
    std::int64_t step_complete_since = -1;
    std::vector<std::string> reached;          // constraint ids, in compiled order
    std::vector<std::string> triggers_timing;  // "id since t" for running trigger timers
    // The landmarks of the current step's and the input's constraints, in
    // the order they are named; empty when the latest frame was not tracked.
    std::vector<LandmarkPosition> positions;
    tova::AttemptEnd ended = tova::AttemptEnd::none;  // set while no attempt runs
    std::string ended_by;  // forbidden_zone, landmark_lost: the landmark
};

// "time_limit", ...: the end's key in JSON.
const char* end_key(AttemptEnd end);

// "time limit passed", "forbidden zone entered by left_wrist", ...
std::string describe(AttemptEnd end, const std::string& landmark);

// The normal matcher, then the mirrored one when the input is mirrored.
std::vector<MatcherView> explain_input(const tova_tracker* tracker, std::size_t input, std::int64_t now);

}  // namespace tova::inspect
