// What the engine tests each frame: landmarks projected into grid units per
// space and mirroring (cached per frame), finger conditions with their
// stability and grace timers, and the five hand gestures.
#include <cmath>

#include "runtime/engine.hpp"
#include "tracking/body_space.hpp"
#include "tracking/thresholds.hpp"

namespace tova {
namespace {

// A reading counts only if its confidence passes and its extension is finite and within 0..1. A
// NaN, infinite or out-of-range extension therefore makes every finger test built on it fail
// instead of being compared.
bool reading_usable(const FingerReading& reading) {
    return confident(reading.confidence) && std::isfinite(reading.extension) && reading.extension >= 0.0f &&
           reading.extension <= 1.0f;
}

// Turns a configured hand into the tracker's side index. For a mirrored matcher the sides swap:
// index 0 becomes 1 and index 1 becomes 0.
std::uint32_t side_for(Hand hand, bool mirrored) {
    const std::uint32_t side = to_index(hand);
    return mirrored ? 1u - side : side;
}

// Mirror partner of every slot, looked up once instead of per slot and frame.
const std::int32_t (&mirror_partners())[landmark_slots] {
    // A function-local static is built once, on the first call, and reused on every later frame.
    static const struct Table {
        std::int32_t partner[landmark_slots];
        Table() {
            for (int slot = 0; slot < landmark_slots; ++slot) {
                partner[slot] = mirror_landmark(slot);
            }
        }
    } table;
    return table.partner;
}

}  // namespace

const LandmarkProjection& project_landmarks(Runtime& runtime, const TrackingState& frame,
                                            const BodyFrame& body, bool space_is_body, bool mirrored) {
    // Each pairing of space and mirroring has its own cache slot. Mirrored adds 1 and body space
    // adds 2, so a mirrored body-space view uses slot 3. This function only sets projection_ready;
    // it never clears it, so a slot marked ready is returned unchanged.
    const int entry = (mirrored ? 1 : 0) + (space_is_body ? 2 : 0);
    LandmarkProjection& projection = runtime.projections[entry];
    if (runtime.projection_ready[entry]) {
        return projection;
    }
    if (mirrored) {
        // Slot i of the mirrored view is slot mirror(i) of the plain view of
        // the same space with the grid flipped: the same landmark through the
        // same arithmetic, so it is copied rather than projected again.
        const LandmarkProjection& plain = project_landmarks(runtime, frame, body, space_is_body, false);
        const std::int32_t(&partner)[landmark_slots] = mirror_partners();
        for (int slot = 0; slot < landmark_slots; ++slot) {
            const std::int32_t source = partner[slot];
            projection.usable[slot] = plain.usable[source];
            projection.image[slot][0] = plain.image[source][0];
            projection.image[slot][1] = plain.image[source][1];
            // Only the grid x is flipped. The grid y and the image position are copied from the
            // partner slot.
            projection.grid[slot][0] = mirror_grid_x(plain.grid[source][0]);
            projection.grid[slot][1] = plain.grid[source][1];
        }
        runtime.projection_ready[entry] = true;
        return projection;
    }
    // At this point entry is 0 or 2, because mirrored views have already returned. XOR with 2
    // picks the plain view of the other space.
    const int other_space = entry ^ 2;
    if (runtime.projection_ready[other_space]) {
        // Usability and image positions do not depend on the body frame:
        // take them from the other space's plain view, project the grid only.
        const LandmarkProjection& other = runtime.projections[other_space];
        for (int slot = 0; slot < landmark_slots; ++slot) {
            projection.usable[slot] = other.usable[slot];
            projection.image[slot][0] = other.image[slot][0];
            projection.image[slot][1] = other.image[slot][1];
            // Only the grid is recomputed, from the copied image position and this space's body
            // frame.
            const GridPoint grid = to_body_space(body, other.image[slot][0], other.image[slot][1]);
            projection.grid[slot][0] = grid.x;
            projection.grid[slot][1] = grid.y;
        }
        runtime.projection_ready[entry] = true;
        return projection;
    }
    // The full projection runs only when neither plain view exists yet for this frame.
    for (int slot = 0; slot < landmark_slots; ++slot) {
        PoseLandmark landmark;
        if (slot == head_landmark) {
            // Only x, y and visibility matter here, exactly as the head query derives them.
            landmark = landmark_at(frame, head_landmark);
        } else {
            landmark = frame.pose[slot];
        }
        projection.usable[slot] = landmark_usable(landmark);
        // Image positions are stored aspect-corrected, and the body-space grid is projected from
        // these same values. That is why the shortcut above can reuse them unchanged.
        const float x = landmark.x * frame.aspect;
        const float y = landmark.y;
        projection.image[slot][0] = x;
        projection.image[slot][1] = y;
        const GridPoint grid = to_body_space(body, x, y);
        projection.grid[slot][0] = grid.x;
        projection.grid[slot][1] = grid.y;
    }
    runtime.projection_ready[entry] = true;
    return projection;
}

// Each timer tracks one hand, finger and pose. A frame that does not match resets since to -1. A
// match starts the count, and once the count reaches stable_ms, last_ok moves to now. For example,
// with stable_ms 100 and a match from 1000 on, last_ok first becomes 1100.
void update_finger_timers(Matcher& matcher, const TrackingState& frame, std::int64_t now, bool cont,
                          bool mirrored) {
    for (FingerTimer& timer : matcher.finger_timers) {
        const FingerReading& reading = frame.fingers[side_for(timer.hand, mirrored)][to_index(timer.finger)];
        bool matches = reading_usable(reading);
        if (matches) {
            // Extended needs at least finger_extended, and bent needs at most finger_bent. An
            // extension between the two matches neither pose.
            matches = timer.pose == FingerPose::extended ? reading.extension >= finger_extended
                                                         : reading.extension <= finger_bent;
        }
        if (!matches) {
            timer.since = -1;
            continue;
        }
        // When cont is false, the count restarts at this frame even if the condition kept
        // matching.
        if (timer.since == -1 || !cont) {
            timer.since = now;
        }
        if (now - timer.since >= timer.stable_ms) {
            timer.last_ok = now;
        }
    }
}

// An empty list always holds. A list that is not in finger_lists fails, and lists are looked up by
// address, so the same object that was compiled must be passed. Every timer of the list must be
// held now or be within its grace.
bool fingers_held(const Matcher& matcher, const FingerList& list, std::int64_t now) {
    if (list.empty()) {
        return true;
    }
    const auto found = matcher.finger_lists.find(&list);
    if (found == matcher.finger_lists.end()) {
        return false;
    }
    const bool attempt_or_hold = matcher.running || matcher.holding;
    for (std::uint64_t index : found->second) {
        const FingerTimer& timer = matcher.finger_timers[index];
        const bool held = timer.since >= 0 && now - timer.since >= timer.stable_ms;
        // Grace applies only during an attempt or a hold, and only to stability reached since this
        // attempt began. For example, with grace_ms 150, started_at 1000 and last_ok 1100, the
        // timer passes at 1240 but not at 1260.
        const bool in_grace = attempt_or_hold && timer.last_ok >= matcher.started_at &&
                              now - timer.last_ok <= timer.grace_ms;
        if (!held && !in_grace) {
            return false;
        }
    }
    return true;
}

// Side indices above 1 are rejected. All five readings must be usable, so a gesture fails if any
// finger is unusable, even a finger the gesture does not test.
bool readings_usable(const TrackingState& frame, std::uint32_t side) {
    if (side > 1) {
        return false;
    }
    for (const FingerReading& reading : frame.fingers[side]) {
        if (!reading_usable(reading)) {
            return false;
        }
    }
    return true;
}

bool gesture_matches(const TrackingState& frame, std::uint32_t side, HandGesture gesture) {
    if (!readings_usable(frame, side)) {
        return false;
    }
    // The readings are ordered thumb, index, middle, ring, pinky.
    const FingerReading* f = frame.fingers[side];
    const float thumb = f[0].extension;
    const float index = f[1].extension;
    const float middle = f[2].extension;
    const float ring = f[3].extension;
    const float pinky = f[4].extension;
    const auto straight = [](float extension) { return extension >= finger_extended; };
    const auto bent = [](float extension) { return extension <= finger_bent; };
    switch (gesture) {
        case HandGesture::thumb:
            return straight(thumb) && bent(index) && bent(middle) && bent(ring) && bent(pinky);
        case HandGesture::v:
            // The v gesture uses its own maxima for the thumb, ring and pinky rather than
            // finger_bent.
            return thumb <= v_thumb_max && straight(index) && straight(middle) && ring <= v_curled_max &&
                   pinky <= v_curled_max;
        // The ok gesture ignores the thumb and index extensions. It needs a usable pinch reading
        // with a ratio from 0 to ok_pinch_max, and the other three fingers straight.
        case HandGesture::ok: {
            const PinchReading& pinch = frame.pinch[side];
            const bool pinch_usable = confident(pinch.confidence) && std::isfinite(pinch.ratio) &&
                                      pinch.ratio >= 0.0f && pinch.ratio <= ok_pinch_max;
            return pinch_usable && straight(middle) && straight(ring) && straight(pinky);
        }
        case HandGesture::open_palm:
            return straight(thumb) && straight(index) && straight(middle) && straight(ring) && straight(pinky);
        case HandGesture::fist:
            return bent(thumb) && bent(index) && bent(middle) && bent(ring) && bent(pinky);
        // The none value and any unlisted value never match.
        case HandGesture::none:
        default:
            return false;
    }
}

}  // namespace tova
