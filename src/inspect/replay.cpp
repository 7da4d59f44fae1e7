/*
 * Turns a replayed recording into report lines, as text or JSON, one packet at a time. feed
 * updates the tracker, then words refusals, gaps between frames, calibration, events, holds and,
 * for an explained input, its matcher states. Most kinds are worded only when they change, using
 * state kept across feed calls: the last status key, the last note, the last state per mirroring
 * and the holding flags. lines_ holds only the current packet's lines, because feed clears it
 * first. end sums up the counts that feed gathered.
 */
#include "inspect/replay.hpp"

#include <cstdio>
#include <iomanip>
#include <sstream>

#include "tracking/thresholds.hpp"

namespace tova::inspect {
namespace {

// plural(1, "frame") gives "1 frame", and plural(2, "frame") gives "2 frames"; zero takes the
// plural.
std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// What makes two status lines the same: the reason and, for a shoulder,
// which one and why; the numbers may vary.
std::string status_change_key(const CalibrationStatus& status) {
    // For example, the reason key, then the shoulder number, then " off" when off the image; two
    // statuses that differ only elsewhere give the same key.
    return std::string(reason_key(status.reason)) + " " + std::to_string(status.shoulder) +
           (status.off_image ? " off" : "");
}

}  // namespace

std::string time_column(std::int64_t t_ms) {
    std::ostringstream text;
    // The time is right-aligned in eight characters, so the text of every line starts in one
    // column.
    text << std::setw(8) << t_ms << " ms  ";
    return text.str();
}

std::string describe_state(const MatcherView& view) {
    std::vector<std::string> parts;
    // A negative cooling_until means there is no cooldown.
    if (view.cooling_until >= 0) {
        parts.push_back("cooling down until " + std::to_string(view.cooling_until) + " ms");
    }
    if (view.running) {
        // Steps are shown one-based: step 0 of 3 reads "running step 1/3".
        parts.push_back("running step " + std::to_string(view.step + 1) + "/" + std::to_string(view.steps) +
                        " \"" + view.step_id + "\" since " + std::to_string(view.started_at) + " ms");
    } else if (view.waiting_for_release) {
        parts.push_back("waiting for release");
    } else {
        parts.push_back("armed");
    }
    if (view.aborted) parts.push_back("aborted");
    if (view.ended != AttemptEnd::none) parts.push_back("last attempt ended: " + describe(view.ended, view.ended_by));
    if (view.running && !view.fingers_ok) parts.push_back("finger conditions not held");
    if (!view.reached.empty()) {
        std::string reached = "reached";
        for (const std::string& id : view.reached) reached += " " + id;
        parts.push_back(reached);
    }
    if (view.running && view.step_complete_since >= 0) {
        parts.push_back("step complete since " + std::to_string(view.step_complete_since) + " ms");
    }
    for (const std::string& trigger : view.triggers_timing) parts.push_back("trigger " + trigger);
    if (view.holding) parts.push_back("holding");
    std::string text;
    // The parts are joined by commas; exactly one of running, waiting for release or armed is
    // always among them.
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::string describe_positions(const MatcherView& view) {
    std::string text;
    for (const LandmarkPosition& position : view.positions) {
        // The default text is kept when the landmark is unusable; otherwise snprintf writes two
        // decimals per coordinate, truncated to the 64 bytes.
        char place[64] = "not usable";
        if (position.usable) {
            std::snprintf(place, sizeof place, "%.2f, %.2f", static_cast<double>(position.x),
                          static_cast<double>(position.y));
        }
        text += (text.empty() ? "" : ", ") + position.name + " (" + place + ")";
    }
    return text;
}

std::string describe_matcher(const MatcherView& view) {
    const std::string positions = describe_positions(view);
    // The positions follow after a semicolon only when there are any.
    return describe_state(view) + (positions.empty() ? "" : "; " + positions);
}

Replay::Replay(tova_tracker* tracker, bool json, std::optional<std::size_t> explain)
    : tracker_(tracker), json_(json), explain_(explain), ids_(input_ids(tracker)), holding_(ids_.size(), false) {
    // explain is an index into the input ids, so at() throws std::out_of_range when it is past the
    // last one.
    if (explain_) explain_id_ = ids_.at(*explain_);
}

// ASCII only: every control character and everything beyond ASCII is
// escaped, so a JSON line is as safe on a terminal as a text one.
void Replay::emit(const Json& line) { lines_.push_back(line.dump(-1, ' ', true, Json::error_handler_t::replace)); }

// Why calibration has not completed yet, when that changes. The text replay
// leaves out the ordinary collection of a still stance (the calibrated line
// follows it), so a person who keeps moving is named once, not at every
// restart of the collection.
void Replay::status(std::int64_t t, const CalibrationStatus& status) {
    const std::string key = status_change_key(status);
    if (json_) {
        // The JSON replay words every change of key, collecting included.
        if (key == last_status_) return;
        last_status_ = key;
        Json line{{"t_ms", t}, {"kind", "status"}};
        line.update(to_json(status));
        return emit(line);
    }
    // Collecting returns before last_status_ is updated, so the same problem returning after a
    // collection is not worded again.
    if (status.reason == Reason::collecting || key == last_status_) return;
    last_status_ = key;
    lines_.push_back(time_column(t) + "waiting for calibration: " + describe(status));
}

// A frame the explained input could not see: once per change.
void Replay::frame_note(std::int64_t t, const CalibrationStatus& status) {
    // A note equal to the last one is dropped; matcher clears last_note_, so the note is worded
    // again after a state change.
    const std::string note = untracked_line(status);
    if (note == last_note_) return;
    last_note_ = note;
    if (json_) return emit({{"t_ms", t}, {"kind", "explain"}, {"id", explain_id_}, {"frame", note}});
    lines_.push_back(time_column(t) + "explain   " + explain_id_ + ": " + note);
}

// A matcher's state, when it differs from the one worded last for it.
void Replay::matcher(std::int64_t t, const MatcherView& view) {
    // Each mirroring keeps its own last wording, so the mirrored and plain matchers do not silence
    // each other.
    std::string& last = last_state_[view.mirrored ? 1 : 0];
    const std::string state = describe_state(view);
    if (state == last) return;
    last = state;
    // The next untracked frame is worded even if its note matches one given before this state.
    last_note_.clear();
    if (json_) {
        Json line{{"t_ms", t}, {"kind", "explain"}, {"id", explain_id_}};
        line.update(to_json(view));
        return emit(line);
    }
    lines_.push_back(time_column(t) + "explain   " + explain_id_ + (view.mirrored ? " (mirrored)" : "") + ": " +
                     describe_matcher(view));
}

std::int32_t Replay::feed(const tova_frame_packet& packet) {
    lines_.clear();
    ++frames_;
    const std::int64_t t = packet.timestamp_ms;
    count_ = tova_update(tracker_, &packet);
    const std::int32_t count = count_;
    // The status is read after the update, so it reflects this packet.
    const CalibrationStatus status = calibration_status(tracker_);
    if (count < 0) {
        // A packet tova_update refused; the cause names the header field at fault.
        ++rejected_;
        const std::string message = tova_last_error();
        const std::string cause = header_fault(packet);
        if (json_) {
            emit({{"t_ms", t}, {"kind", "rejected"}, {"frame", frames_}, {"message", message}, {"cause", cause}});
        } else {
            lines_.push_back(time_column(t) + "rejected  frame " + std::to_string(frames_) + ": " + message +
                             (cause.empty() ? "" : " (" + cause + ")"));
        }
    } else {
        // Repeated frames neither start nor end a run of gaps, and they do not move processed_at_.
        if (status.reason != Reason::repeated) {
            // Frames further apart than the continuity limit: no gesture
            // spans such a gap. Said when a run of such gaps starts.
            const bool too_far = processed_at_ >= 0 && t - processed_at_ > positional_window_ms;
            // Only the first gap of a run is worded; apart_ stays true until a close frame resets
            // it.
            if (too_far && !apart_) {
                const std::int64_t apart_ms = t - processed_at_;
                if (json_) {
                    emit({{"t_ms", t}, {"kind", "gap"}, {"apart_ms", apart_ms}, {"limit_ms", positional_window_ms}});
                } else {
                    lines_.push_back(time_column(t) + "frames " + std::to_string(apart_ms) +
                                     " ms apart: gestures need a frame at least every " +
                                     std::to_string(positional_window_ms) + " ms");
                }
            }
            apart_ = too_far;
            processed_at_ = t;
        }
        // Counted per reason and indexed by the reason's value; end reads these counts.
        if (untracked(status.reason)) ++untracked_frames_[static_cast<std::size_t>(status.reason)];
        // The calibrated line comes once, at the first calibrated frame; after it, no status is
        // worded.
        if (!calibrated_at_ && status.calibrated) {
            calibrated_at_ = t;
            if (json_) {
                emit({{"t_ms", t}, {"kind", "calibrated"}});
            } else {
                lines_.push_back(time_column(t) + "calibrated");
            }
        } else if (!calibrated_at_) {
            this->status(t, status);
            // waiting_ is the latest status other than a repeat, and problem_ the latest one other
            // than collecting, for the summary in end.
            if (status.reason != Reason::repeated) waiting_ = status;
            if (status.reason != Reason::collecting) problem_ = status;
        }
    }
    // A refused packet has a negative count, so this loop is skipped for it.
    for (std::int32_t e = 0; e < count; ++e) {
        const std::string id = tova_event_id(tracker_, static_cast<std::uint32_t>(e));
        const std::string action = tova_event_action(tracker_, static_cast<std::uint32_t>(e));
        if (json_) {
            emit({{"t_ms", t}, {"kind", "event"}, {"id", id}, {"action", action}});
        } else {
            lines_.push_back(time_column(t) + "event     " + id + "  \"" + action + "\"");
        }
        ++events_;
    }
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        // Compared with the flag from the previous packet, so holding and released are worded only
        // when the state changes.
        const bool now = tova_active(tracker_, static_cast<std::uint32_t>(i)) == 1;
        if (now != holding_[i]) {
            if (json_) {
                emit({{"t_ms", t}, {"kind", "hold"}, {"id", ids_[i]}, {"held", now}});
            } else {
                lines_.push_back(time_column(t) + (now ? "holding   " : "released  ") + ids_[i]);
            }
        }
        holding_[i] = now;
    }
    // Explaining starts once calibrated and skips refused packets: an untracked frame gets a note,
    // and a tracked one gets each matcher view.
    if (explain_ && calibrated_at_ && count >= 0) {
        if (status.reason != Reason::tracked) {
            frame_note(t, status);
        } else {
            for (const MatcherView& view : explain_input(tracker_, *explain_, t)) matcher(t, view);
        }
    }
    return count;
}

// Frames the library refused or did not track are counted by cause, so a
// recording that went wrong does not pass for a quiet one, and a recording
// that never calibrated says why.
std::string Replay::end() const {
    if (json_) {
        Json counts = Json::object();
        // Only the untracked reasons appear, each with its count, zeros included.
        for (std::size_t kind = 0; kind < reason_kinds; ++kind) {
            if (untracked(static_cast<Reason>(kind))) counts[reason_key(static_cast<Reason>(kind))] = untracked_frames_[kind];
        }
        // calibrated_at_ms is null when the recording never calibrated.
        Json line{{"kind", "end"}, {"frames", frames_}, {"events", events_}, {"rejected", rejected_},
                  {"ignored", counts}, {"calibrated_at_ms", calibrated_at_ ? Json(*calibrated_at_) : Json()}};
        if (!calibrated_at_) {
            line["waiting"] = to_json(waiting_);
            line["problem"] = problem_ ? to_json(*problem_) : Json();
        }
        return line.dump(-1, ' ', true, Json::error_handler_t::replace);
    }
    std::string text = plural(frames_, "frame") + ", " + plural(events_, "event");
    if (rejected_ > 0) text += ", " + std::to_string(rejected_) + " rejected (invalid header)";
    std::string reasons;
    std::size_t total = 0;
    for (std::size_t kind = 0; kind < reason_kinds; ++kind) {
        if (untracked_frames_[kind] == 0) continue;
        total += untracked_frames_[kind];
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(untracked_frames_[kind]) + " " +
                   reason_label(static_cast<Reason>(kind));
    }
    if (total > 0) text += ", " + std::to_string(total) + " ignored (" + reasons + ")";
    // Said only when some packet was accepted, since a recording of refused packets alone tells
    // nothing about calibration.
    if (!calibrated_at_ && frames_ > rejected_) {
        text += ", not calibrated: " + describe(waiting_);
        // The last problem is added only when its reason differs from the one it waited on, for
        // example waiting on collecting after a problem.
        if (problem_ && problem_->reason != waiting_.reason) text += " (last problem: " + describe(*problem_) + ")";
    }
    return text;
}

}  // namespace tova::inspect
