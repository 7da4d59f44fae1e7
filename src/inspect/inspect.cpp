/*
 * Reads a tracker's runtime without changing it and turns what it holds into plain structs and
 * text: calibration status from the latest frame note, body frames, input ids and positions,
 * packet header faults, and per-matcher views of one input. None of the tracker queries here
 * checks for a null tracker, unlike the C exports. The describing, key and advice functions work
 * on values alone. In matcher views, a mirrored matcher's landmark names and x coordinates are
 * switched to the side it reads, so its positions agree with its zones.
 */
#include "inspect/inspect.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "api/tracker.hpp"
#include "config/landmarks.hpp"
#include "tracking/body.hpp"
#include "tracking/thresholds.hpp"

namespace tova::inspect {
namespace {

// Every tracker query here goes through this, dereferencing the runtime pointer without a check.
const tova::Runtime& runtime_of(const tova_tracker* tracker) {
    return *tova::tracker_of(tracker).runtime;
}

// Gives exactly `decimals` digits after the point, e.g. fixed(0.0412f, 3) is "0.041"; snprintf
// truncates anything longer than the buffer rather than overrunning it.
std::string fixed(float value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return text;
}

// The landmarks of compiled constraints [lo, hi), each once, where the
// matcher's projection of this frame puts them.
// The landmark a matcher reads for constraint landmark `l`: a mirrored
// matcher reads the partner.
std::int32_t read_landmark(const tova::Matcher& matcher, std::int32_t l) {
    return matcher.is_mirrored ? tova::mirror_landmark(l) : l;
}

// Positions are named by the landmark read and given in its own grid, as
// the zones are, so a mirrored matcher's line and its lit zone agree.
void add_positions(const tova::Matcher& matcher, const tova::LandmarkProjection& projection, std::uint64_t lo,
                   std::uint64_t hi, std::vector<LandmarkPosition>& positions) {
    // Stops at the end of compiled_constraints even when hi lies past it. A name already listed is
    // skipped, so a landmark named by both the step and the input appears once, where it was first
    // added.
    for (std::uint64_t k = lo; k < hi && k < matcher.compiled_constraints.size(); ++k) {
        const int l = matcher.compiled_constraints[k]->landmark;
        const std::string name(tova::landmark_name(read_landmark(matcher, l)).name);
        if (std::any_of(positions.begin(), positions.end(), [&](const LandmarkPosition& p) { return p.name == name; })) {
            continue;
        }
        LandmarkPosition position;
        position.name = name;
        // Usability and the grid point are looked up under the constraint's own landmark l; only
        // the name and x are switched to the side read.
        position.usable = projection.usable[l];
        if (position.usable) {
            // A mirrored matcher's x is flipped so the point lies in the same grid as its zones; y
            // is left as it is.
            position.x = matcher.is_mirrored ? tova::mirror_grid_x(projection.grid[l][0]) : projection.grid[l][0];
            position.y = projection.grid[l][1];
        }
        positions.push_back(position);
    }
}

// Copies a matcher's flags and timings into a view, lists reached constraints and running trigger
// timers by id, adds landmark positions only when the projection belongs to the frame at `now`,
// and names how the last attempt ended while none runs.
MatcherView view_of(const tova::Runtime& runtime, const tova::Matcher& matcher, const tova::Input& input,
                    std::int64_t now) {
    MatcherView view;
    view.mirrored = matcher.is_mirrored;
    view.running = matcher.running;
    view.aborted = matcher.aborted;
    view.waiting_for_release = matcher.waiting_for_release;
    view.holding = matcher.holding;
    view.fingers_ok = matcher.fingers_ok;
    // Cooldown is shown only while it is still ahead: with cooldown_until 1500, now 1400 gives
    // 1500, and now 1500 or later gives -1.
    view.cooling_until = now < matcher.cooldown_until ? matcher.cooldown_until : -1;
    view.step = static_cast<std::size_t>(matcher.step);
    view.steps = input.steps.size();
    // step may reach steps, in which case step_id stays empty instead of reading past the list.
    if (view.step < input.steps.size()) view.step_id = input.steps[view.step].id;
    view.started_at = matcher.started_at;
    view.step_complete_since = matcher.step_hold_since;
    for (std::size_t i = 0; i < matcher.compiled_constraints.size(); ++i) {
        const std::string& id = matcher.compiled_constraints[i]->id;
        // reached and trigger_since are read only within their own sizes. A negative trigger_since
        // means no timer runs; a running one reads as, for example, "raise since 1200 ms".
        if (i < matcher.reached.size() && matcher.reached[i] != 0) view.reached.push_back(id);
        if (i < matcher.trigger_since.size() && matcher.trigger_since[i] >= 0) {
            view.triggers_timing.push_back(id + " since " + std::to_string(matcher.trigger_since[i]) + " ms");
        }
    }
    // The projections are those of the latest recognised frame: shown only
    // when that frame is the latest one.
    const int space = (matcher.is_mirrored ? 1 : 0) + (input.space == tova::Space::body ? 2 : 0);
    // The projection slot holds two bits: 1 for mirrored, 2 for body space, so a mirrored
    // body-space matcher reads slot 3. Positions need a tracked frame whose time equals `now`, a
    // ready projection and a step in range; otherwise they stay empty.
    if (runtime.note.outcome == tova::FrameOutcome::tracked && runtime.last_frame_ms == now &&
        runtime.projection_ready[space] && view.step < input.steps.size()) {
        const tova::LandmarkProjection& projection = runtime.projections[space];
        // First come the current step's constraints, [step_bounds[step], step_bounds[step + 1]),
        // then the input's own, those before step_bounds[0].
        add_positions(matcher, projection, matcher.step_bounds[view.step], matcher.step_bounds[view.step + 1],
                      view.positions);
        add_positions(matcher, projection, 0, matcher.step_bounds[0], view.positions);
    }
    // The end is reported only while no attempt runs, and a landmark only for the two ends caused
    // by one. It is named from the side the matcher reads, like the positions.
    if (!view.running) {
        view.ended = matcher.ended;
        if (view.ended == AttemptEnd::forbidden_zone || view.ended == AttemptEnd::landmark_lost) {
            view.ended_by = std::string(tova::landmark_name(read_landmark(matcher, matcher.ended_landmark)).name);
        }
    }
    return view;
}

}  // namespace

// In configuration order, so position i is the index input_index returns and explain_input takes.
std::vector<std::string> input_ids(const tova_tracker* tracker) {
    std::vector<std::string> ids;
    for (const tova::Input& input : runtime_of(tracker).configuration.inputs) ids.push_back(input.id);
    return ids;
}

// Each event carries the index of its input. Numbers at or past the latest update's count give
// nothing.
std::optional<std::size_t> event_input(const tova_tracker* tracker, std::uint32_t event) {
    const tova::EventView& events = tova::tracker_of(tracker).events;
    if (event >= events.count) return std::nullopt;
    return static_cast<std::size_t>(events.first[event].input_index);
}

// Linear search; with duplicate ids, the first wins.
std::optional<std::size_t> input_index(const tova_tracker* tracker, const std::string& id) {
    const auto& inputs = runtime_of(tracker).configuration.inputs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].id == id) return i;
    }
    return std::nullopt;
}

// calibrated is read even before any frame. A negative last_frame_ms means no frame was processed,
// which leaves reason no_frame and every other field at its default.
CalibrationStatus calibration_status(const tova_tracker* tracker) {
    const tova::Runtime& runtime = runtime_of(tracker);
    CalibrationStatus status;
    status.calibrated = runtime.body.calibrated;
    if (runtime.last_frame_ms < 0) return status;
    const tova::FrameNote& note = runtime.note;
    // Each outcome maps to a reason, and only the fields that reason uses are copied. moved and
    // resized both become moving, told apart by resized.
    switch (note.outcome) {
        case tova::FrameOutcome::tracked: status.reason = Reason::tracked; break;
        case tova::FrameOutcome::repeated: status.reason = Reason::repeated; break;
        case tova::FrameOutcome::aspect:
            status.reason = Reason::aspect;
            status.aspect = note.measured;
            break;
        case tova::FrameOutcome::shoulder_unusable:
            status.reason = Reason::shoulder_unusable;
            // Any landmark other than left_shoulder is reported as the right side.
            status.shoulder = note.landmark == tova::left_shoulder ? TOVA_SIDE_LEFT : TOVA_SIDE_RIGHT;
            status.off_image = note.off_image;
            // Visibility is copied only for a shoulder on the image; off the image it stays 0.
            if (!status.off_image) status.visibility = note.measured;
            status.nobody = note.nobody;
            break;
        case tova::FrameOutcome::shoulders_close:
            status.reason = Reason::shoulders_close;
            status.measured = note.measured;
            status.limit = note.limit;
            break;
        case tova::FrameOutcome::shoulders_swapped: status.reason = Reason::shoulders_swapped; break;
        case tova::FrameOutcome::moved:
        case tova::FrameOutcome::resized:
            status.reason = Reason::moving;
            status.resized = note.outcome == tova::FrameOutcome::resized;
            status.measured = note.measured;
            status.limit = note.limit;
            break;
        case tova::FrameOutcome::collecting:
            status.reason = Reason::collecting;
            // Time from the collection's start to the latest frame: a start at 2000 and a last
            // frame at 2600 give 600 ms.
            status.collected_ms = runtime.last_frame_ms - runtime.collect_start_ms;
            status.frames = runtime.sample_count;
            break;
    }
    return status;
}

// Any value other than TOVA_SIDE_LEFT is spelled as the right side.
std::string_view side_name(int side) {
    return tova::spelling(side == TOVA_SIDE_LEFT ? tova::Hand::left : tova::Hand::right);
}

// Keys match the enum names. The empty string after the switch is reached only for a value outside
// the enum.
const char* reason_key(Reason reason) {
    switch (reason) {
        case Reason::tracked: return "tracked";
        case Reason::no_frame: return "no_frame";
        case Reason::repeated: return "repeated";
        case Reason::aspect: return "aspect";
        case Reason::shoulder_unusable: return "shoulder_unusable";
        case Reason::shoulders_close: return "shoulders_close";
        case Reason::shoulders_swapped: return "shoulders_swapped";
        case Reason::moving: return "moving";
        case Reason::collecting: return "collecting";
    }
    return "";
}

const char* reason_label(Reason reason) {
    switch (reason) {
        case Reason::tracked: return "tracked";
        case Reason::no_frame: return "no frame yet";
        case Reason::repeated: return "repeated or out of order";
        case Reason::aspect: return "implausible aspect ratio";
        case Reason::shoulder_unusable: return "shoulder not usable";
        case Reason::shoulders_close: return "shoulders too close";
        case Reason::shoulders_swapped: return "shoulders swapped";
        case Reason::moving: return "person moving";
        case Reason::collecting: return "collecting a still stance";
    }
    return "";
}

// Reasons without numbers return at once; the others write into the stream and return its text.
// For example, moving with measured 0.0412 and limit 0.026 gives "person moving: shoulders moved
// 0.041, 0.026 allowed".
std::string describe(const CalibrationStatus& status) {
    std::ostringstream text;
    switch (status.reason) {
        case Reason::tracked: return status.calibrated ? "calibrated" : "tracked";
        case Reason::no_frame: return "no frame yet";
        case Reason::repeated: return "frame repeated or out of order (time or sequence not growing)";
        case Reason::aspect:
            text << "aspect ratio " << status.aspect << " refused (a camera's is " << tova::min_aspect << " to "
                 << tova::max_aspect << ")";
            break;
        case Reason::shoulder_unusable:
            text << side_name(status.shoulder) << " shoulder not usable: ";
            if (status.off_image) {
                text << "off the image (x, y or visibility outside 0..1)";
            } else {
                text << "visibility " << fixed(status.visibility, 2) << " under " << tova::min_confidence;
            }
            break;
        case Reason::shoulders_close:
            text << "shoulders too close: " << fixed(status.measured, 3) << " apart, at least "
                 << fixed(status.limit, 3) << " needed (turned sideways or too far away?)";
            break;
        case Reason::shoulders_swapped: return "shoulders swapped (is the image mirrored?)";
        case Reason::moving:
            text << "person moving: " << (status.resized ? "shoulder width changed " : "shoulders moved ")
                 << fixed(status.measured, 3) << ", " << fixed(status.limit, 3) << " allowed";
            break;
        case Reason::collecting:
            text << "collecting a still stance: " << status.collected_ms << " of " << tova::calibration_ms << " ms";
            // Frames are mentioned only while fewer than calibration_frames have been collected.
            if (status.frames < tova::calibration_frames) {
                text << ", " << status.frames << " of " << tova::calibration_frames << " frames";
            }
            break;
    }
    return text.str();
}

std::optional<CollectProgress> collect_progress(const CalibrationStatus& status) {
    if (status.reason != Reason::collecting) return std::nullopt;
    // Time and frames each become a fraction capped at 1, and the one further behind is shown.
    // With 600 of 1000 ms and 4 of 10 frames, frames 0.4 < time 0.6, so the result is 0.4 and "4
    // of 10 still frames". A tie shows time.
    const double time = std::min(static_cast<double>(status.collected_ms) / tova::calibration_ms, 1.0);
    const double frames = std::min(static_cast<double>(status.frames) / tova::calibration_frames, 1.0);
    CollectProgress progress;
    if (frames < time) {
        progress.fraction = static_cast<float>(frames);
        progress.text = std::to_string(status.frames) + " of " + std::to_string(tova::calibration_frames) +
                        " still frames";
    } else {
        progress.fraction = static_cast<float>(time);
        // The milliseconds are capped at the goal, so the text never reads past it, e.g. 1300 ms
        // reads as 1000 of 1000.
        progress.text = std::to_string(std::min<std::int64_t>(status.collected_ms, tova::calibration_ms)) + " of " +
                        std::to_string(tova::calibration_ms) + " ms";
    }
    return progress;
}

std::string advice(const CalibrationStatus& status) {
    switch (status.reason) {
        case Reason::no_frame: return "no frame yet";
        case Reason::repeated: return "frame times or numbers are not growing";
        case Reason::aspect: return "the image's aspect ratio is not a camera's";
        case Reason::shoulder_unusable:
            // When no landmark of the frame was seen, the side is not named at all.
            if (status.nobody) return "no person in view";
            return std::string(side_name(status.shoulder)) +
                   (status.off_image ? " shoulder outside the image: step back into view" : " shoulder not visible");
        case Reason::shoulders_close: return "shoulders too close together: face the camera, or come closer";
        case Reason::shoulders_swapped: return "the image looks mirrored";
        case Reason::moving: return "stand still";
        // collect_progress always has a value for a collecting status, so it can be dereferenced
        // here.
        case Reason::collecting: return "stand still: " + collect_progress(status)->text;
        case Reason::tracked: break;
    }
    // Only tracked reaches this, giving "calibrated" or "tracked".
    return describe(status);
}

std::string untracked_line(const CalibrationStatus& status) { return "frame not tracked: " + describe(status); }

// Reads the header from the packet's raw bytes and names the field the library's header check
// faults, with its value; a valid header gives empty text.
std::string header_fault(const tova_frame_packet& packet) {
    const tova::PacketHeader header = tova::read_header(reinterpret_cast<const unsigned char*>(&packet));
    std::ostringstream fault;
    switch (tova::header_fault(header)) {
        case tova::HeaderFault::negative_time: fault << "timestamp_ms " << header.timestamp_ms << ": negative time"; break;
        case tova::HeaderFault::aspect: fault << "aspect " << header.aspect << ": not a finite number above 0"; break;
        case tova::HeaderFault::hand_count:
            fault << "hand_count " << header.hand_count << ": more than " << TOVA_MAX_HANDS << " hands";
            break;
        case tova::HeaderFault::world_hands:
            // One bit per hand, so the largest mask is 2^TOVA_MAX_HANDS - 1: for a maximum of 2
            // hands it would be 3.
            fault << "world_hands " << header.world_hands << ": above " << ((1u << TOVA_MAX_HANDS) - 1);
            break;
        case tova::HeaderFault::none: break;
    }
    return fault.str();
}

BodyFrames body_frames(const tova_tracker* tracker) {
    const tova::Runtime& runtime = runtime_of(tracker);
    // Both frames come from the runtime, but the aspect comes from the tracker's state of the
    // latest frame.
    return {runtime.body, runtime.calibrated_body, tova::tracker_of(tracker).state.aspect};
}

const char* end_key(AttemptEnd end) {
    switch (end) {
        case AttemptEnd::none: return "none";
        case AttemptEnd::time_limit: return "time_limit";
        case AttemptEnd::forbidden_zone: return "forbidden_zone";
        case AttemptEnd::landmark_lost: return "landmark_lost";
        case AttemptEnd::fingers: return "fingers";
        case AttemptEnd::continuity: return "continuity";
        case AttemptEnd::reset: return "reset";
    }
    return "";
}

// landmark is used only by forbidden_zone and landmark_lost; none gives empty text.
std::string describe(AttemptEnd end, const std::string& landmark) {
    switch (end) {
        case AttemptEnd::none: break;
        case AttemptEnd::time_limit: return "time limit passed";
        case AttemptEnd::forbidden_zone: return "forbidden zone entered by " + landmark;
        case AttemptEnd::landmark_lost: return landmark + " lost";
        case AttemptEnd::fingers: return "finger conditions broken";
        case AttemptEnd::continuity: return "continuity broken";
        case AttemptEnd::reset: return "reset";
    }
    return "";
}

// Returns nothing for an index past the compiled inputs. The mirrored view is added only when the
// input mirrors. `now` decides whether each cooldown is shown and whether positions appear.
std::vector<MatcherView> explain_input(const tova_tracker* tracker, std::size_t input, std::int64_t now) {
    const tova::Runtime& runtime = runtime_of(tracker);
    std::vector<MatcherView> views;
    if (input >= runtime.compiled.size()) return views;
    const tova::Input& config = runtime.configuration.inputs[input];
    views.push_back(view_of(runtime, runtime.compiled[input].normal, config, now));
    if (config.mirror) views.push_back(view_of(runtime, runtime.compiled[input].mirrored, config, now));
    return views;
}

}  // namespace tova::inspect
