// The per-frame recognition engine and the measurements it tests: landmark
// projection, finger timers, hand gestures, zone hits, step evaluation and
// triggers. Nothing here allocates.
#pragma once

#include <cstdint>

#include "runtime/runtime.hpp"
#include "tracking/frame.hpp"
#include "tracking/thresholds.hpp"

namespace tova {

// Everything one matcher's run in one frame reads.
struct MatchContext {
    const TrackingState& frame;
    const Input& input;
    Matcher& matcher;
    const BodyFrame& body;                  // the input's body frame
    const LandmarkProjection& projection;   // for the input's space and the matcher's mirroring
    bool swept_paths;                       // positional continuity: the previous frame is near enough
    bool cont;                              // continuity for this matcher's kind of input
    bool mirrored;
    std::int64_t now;                       // ms, the frame's time
};

// Runs every input's matchers over an accepted frame, in configuration order;
// appends one event per input that fires.
void recognise_frame(Runtime& runtime, const TrackingState& frame, Continuity continuity);

// --- projection, finger conditions, gestures -------------------------------

// The frame's landmarks in grid units for one body frame and mirroring,
// computed once per frame and then served from the runtime's cache.
const LandmarkProjection& project_landmarks(Runtime& runtime, const TrackingState& frame,
                                            const BodyFrame& body, bool space_is_body, bool mirrored);

// Advances the matcher's finger timers with this frame's readings (the
// other hand's when mirrored); without continuity a held condition restarts.
void update_finger_timers(Matcher& matcher, const TrackingState& frame, std::int64_t now, bool cont,
                          bool mirrored);

// True when every condition of `list` has held for its stable time, or is
// within its grace time during an attempt or a hold; an empty list holds.
bool fingers_held(const Matcher& matcher, const FingerList& list, std::int64_t now);

// True when all five finger readings of hand `side` (0 left, 1 right) are
// confident and within 0..1.
bool readings_usable(const TrackingState& frame, std::uint32_t side);

// True when hand `side` shows `gesture` in this frame; `none` never matches.
bool gesture_matches(const TrackingState& frame, std::uint32_t side, HandGesture gesture);

// --- zones, steps, triggers ------------------------------------------------

// Grid position inside the constraint's half-open zone.
bool inside_zone(const Constraint& constraint, float gx, float gy);

// -1 for a miss, 1 when the landmark is inside the zone, t in [0, 1] when its
// path since the previous frame entered the zone at fraction t.
float zone_hit(const MatchContext& context, const Constraint& constraint, bool allow_sweep);

// Judges the matcher's constraints [first, end) (positions in lane_order)
// for this frame: marks what is reached, aborts the attempt on a lost
// landmark or an entered forbidden zone. True when every required one is
// reached now or was earlier in the attempt.
bool evaluate_range(MatchContext& context, std::uint64_t first, std::uint64_t end, StepMode mode);

struct TriggerResult {
    bool has_trigger = false;  // the range holds a high-priority trigger or interaction
    bool fired = false;        // one of them fired in this frame
};

// Runs the trigger timers of constraints [first, end); a trigger fires only
// once `step_done` (the step's other constraints held for its hold time).
TriggerResult evaluate_triggers(MatchContext& context, std::uint64_t first, std::uint64_t end, StepMode mode,
                                bool step_done);

// True when a landmark is in one of the first step's zones (with its
// fingers, for a low-priority one): an attempt may start, and a matcher
// waiting for release keeps waiting.
bool first_step_occupied(const MatchContext& context);

// True while the fired gesture is still held: continuity, the input's and
// the step's fingers, no forbidden zone entered (nor its landmark lost), and
// every goal of the step in its zone.
bool still_holding(const MatchContext& context);

}  // namespace tova
