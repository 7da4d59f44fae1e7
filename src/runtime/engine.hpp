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
    std::int64_t now;
};

// Runs every input's matchers over an accepted frame; appends events.
void recognise_frame(Runtime& runtime, const TrackingState& frame, Continuity continuity);

// --- projection, finger conditions, gestures -------------------------------

const LandmarkProjection& project_landmarks(Runtime& runtime, const TrackingState& frame,
                                            const BodyFrame& body, bool space_is_body, bool mirrored);
void update_finger_timers(Matcher& matcher, const TrackingState& frame, std::int64_t now, bool cont,
                          bool mirrored);
bool fingers_held(const Matcher& matcher, const FingerList& list, std::int64_t now);
bool readings_usable(const TrackingState& frame, std::uint32_t side);
bool gesture_matches(const TrackingState& frame, std::uint32_t side, HandGesture gesture);

// --- zones, steps, triggers ------------------------------------------------

// Grid position inside the constraint's half-open zone.
bool inside_zone(const Constraint& constraint, float gx, float gy);

// -1 for a miss, 1 when the landmark is inside the zone, t in [0, 1] when its
// path since the previous frame entered the zone at fraction t.
float zone_hit(const MatchContext& context, const Constraint& constraint, bool allow_sweep);

bool evaluate_range(MatchContext& context, std::uint64_t lo, std::uint64_t hi, StepMode mode);

struct TriggerResult {
    bool has_trigger = false;
    bool fired = false;
};
TriggerResult evaluate_triggers(MatchContext& context, std::uint64_t lo, std::uint64_t hi, StepMode mode,
                                bool step_done);

bool first_step_occupied(const MatchContext& context);
bool still_holding(const MatchContext& context);

}  // namespace tova
