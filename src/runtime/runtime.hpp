// The executable form of a configuration: the Runtime with its body frames,
// calibration and frame-gating state, one pair of compiled matchers per
// input, the per-frame projection caches and the event list; plus its resets
// (reset.cpp) and compilation (compile.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "config/configuration.hpp"
#include "config/landmarks.hpp"
#include "tracking/body_space.hpp"

namespace tova {

struct Event {
    std::uint64_t input_index = 0;  // position in the configuration's inputs
    std::int64_t timestamp_ms = 0;  // time of the frame that fired it
};

struct LandmarkProjection {
    float grid[landmark_slots][2] = {};   // grid units
    float image[landmark_slots][2] = {};  // x multiplied by the aspect, y as is
    bool usable[landmark_slots] = {};
};

struct FingerTimer {
    Hand hand = Hand::left;
    Finger finger = Finger::index;
    FingerPose pose = FingerPose::extended;
    std::int32_t stable_ms = 100;
    std::int32_t grace_ms = 150;
    std::int64_t since = -1;    // ms since which the condition matched without break; -1: not matching
    std::int64_t last_ok = -1;  // ms of the last frame it had matched for stable_ms; -1: never
};

using FingerList = std::vector<FingerConstraint>;
using IndexList = std::vector<std::uint64_t>;

// What the latest frame that reached the driver did for calibration and
// tracking, kept for the inspection library only; recognition never reads
// it. `measured` and `limit` are the failed test's values: the aspect
// (aspect), the shoulder's visibility and the least one (shoulder_unusable),
// and in aspect-corrected image units the shoulder width and its minimum
// (shoulders_close), the shoulders' drift and the drift allowed (moved,
// resized).
enum class FrameOutcome : std::uint8_t {
    tracked,            // the body frames were updated
    repeated,           // time or sequence not growing: nothing changed
    aspect,             // implausible aspect ratio
    shoulder_unusable,  // a shoulder missing, hidden or off the image
    shoulders_close,
    shoulders_swapped,  // the left shoulder not on the image's right
    moved,              // the collection restarted: the shoulders' midpoint moved
    resized,            // the collection restarted: the shoulder width changed
    collecting,         // still collecting the calibration stance
};

struct FrameNote {
    FrameOutcome outcome = FrameOutcome::tracked;
    float measured = 0.0f;
    float limit = 0.0f;
    std::int32_t landmark = -1;  // shoulder_unusable: the first unusable shoulder
    bool off_image = false;      // shoulder_unusable: x, y or visibility was outside 0..1
    bool nobody = false;         // shoulder_unusable: no body landmark visible or off the image
                                 // (the detector found nobody)
};

// Why a matcher's latest attempt ended without firing; kept for the
// inspection library only. `landmark` names the forbidden zone's or the lost
// landmark.
enum class AttemptEnd : std::uint8_t {
    none,             // no attempt ended since the current one started
    time_limit,       // max_duration_ms passed
    forbidden_zone,   // a forbidden zone was entered
    landmark_lost,    // a high-priority constraint's landmark was not usable
    fingers,          // the input's or the step's finger conditions broke
    continuity,       // frames too far apart or a frame that could not be tracked
    reset,            // the host reset the tracker, or a packet was refused
};

// One way of matching an input: as written, or its left-right mirror image.
// Constraint indices are positions in compiled_constraints.
struct Matcher {
    std::vector<unsigned char> reached;  // per constraint: matched earlier in this attempt
    std::uint64_t step = 0;
    bool running = false;  // an attempt is under way
    bool aborted = false;
    bool is_mirrored = false;
    bool fingers_ok = true;
    bool holding = false;  // the fired gesture is still being held
    std::vector<const Constraint*> compiled_constraints;  // input-level, then step 0, 1, ...
    IndexList step_bounds;  // steps + 1 entries; step s is [step_bounds[s], step_bounds[s+1])
    float prev_image[landmark_slots][2] = {};
    bool prev_usable[landmark_slots] = {};
    std::vector<FingerTimer> finger_timers;
    std::unordered_map<const FingerList*, IndexList> finger_lists;  // list -> timer indices
    std::vector<IndexList> tolerance_alternatives;  // per constraint, ascending
    std::vector<IndexList> group_members;           // per leader, leader first; empty otherwise
    IndexList group_leader;                         // per constraint
    IndexList lane_order;                           // per position, the constraint visited there
    std::vector<IndexList> step_goals;              // per step, leaders the hold check tests
    std::vector<std::int64_t> trigger_since;        // per constraint; -1: not holding
    std::int64_t started_at = -1;       // ms; -1: no attempt
    std::int64_t step_hold_since = -1;  // ms; -1: step not complete
    std::int64_t cooldown_until = 0;    // ms; skipped while the frame time is below
    // Fired or broken off: no new attempt until the first step's zones are left.
    bool waiting_for_release = false;
    bool no_positional = false;  // every constraint is forbidden or interaction
    AttemptEnd ended = AttemptEnd::none;
    std::int32_t ended_landmark = -1;
};

struct CompiledInput {
    Matcher normal;
    Matcher mirrored;
};

// Built once on the heap by compile_runtime and never copied or moved:
// matchers point into `configuration`.
struct Runtime {
    Configuration configuration;
    LandmarkProjection projections[4];  // (mirrored ? 1 : 0) + (space body ? 2 : 0)
    bool projection_ready[4] = {};
    std::vector<Event> event_list;
    BodyFrame body;
    BodyFrame calibrated_body;
    std::vector<CompiledInput> compiled;
    std::int64_t collect_start_ms = -1;  // -1: no collection running
    std::uint64_t sample_count = 0;      // capped at max_calibration_samples
    float collect_width = 0.0f;
    float collect_centre_x = 0.0f;
    float collect_centre_y = 0.0f;
    std::int64_t last_frame_ms = -1;  // -1: no frame passed the gate yet
    std::uint64_t last_frame_sequence = 0;
    FrameNote note;  // meaningful once last_frame_ms >= 0

    Runtime() = default;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    Runtime(Runtime&&) = delete;
    Runtime& operator=(Runtime&&) = delete;
};

// Ends the matcher's attempt and forgets what it reached in it, so that it can
// start again; its hold, finger timers and cooldown survive.
void rearm(Matcher& matcher);

// Drops the still stance collected so far; calibration starts over with the
// next trackable frame.
void abandon_calibration(Runtime& runtime);

// A frame that cannot be tracked: holds and trigger timers end, both body
// frames lose validity and the calibration collection is abandoned.
void break_continuity(Runtime& runtime);

// Re-arms every matcher and empties the event list; calibration and frame
// gating survive.
void reset_matching(Runtime& runtime);

// Also forgets calibration and frame gating.
void reset_runtime(Runtime& runtime);

// Takes the configuration over, validates it and builds the matchers.
std::unique_ptr<Runtime> compile_runtime(Configuration configuration);

}  // namespace tova
