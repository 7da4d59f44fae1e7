/*
 * Runs a play session: after each tova_update, it turns the tracker's results into an ordered list
 * of happenings for the host. play_frame handles a stall and a refused packet first. It then
 * reports calibration and tracking changes, the frame's events sorted by input position, hold
 * changes, the player's key operations and last the control gestures. The ops scratch vector is
 * shared: each path clears it before filling it, and hand_on moves every op out as a key happening
 * and empties it. release_every_key is the path that lifts every key for stalls, refusals, lost
 * tracking and the restart and recalibrate controls.
 */
#include "play/session.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "inspect/hands.hpp"
#include "inspect/json.hpp"
#include "play/keys.hpp"

namespace tova::play {
namespace {

using inspect::CalibrationStatus;
using inspect::Reason;

Happening happening(HappeningKind kind, std::int64_t t_ms) {
    Happening h;
    h.kind = kind;
    h.t_ms = t_ms;
    return h;
}

void hand_on(Session& session, std::vector<Happening>& out) {
    // The ops are moved out in order, after whatever was pushed before, and the vector is left
    // empty for the next caller.
    for (KeyOp& op : session.ops) {
        Happening h = happening(HappeningKind::key, op.t_ms);
        h.op = std::move(op);
        out.push_back(std::move(h));
    }
    session.ops.clear();
}

void hold(Session& session, std::int64_t t_ms, std::size_t input, bool holding, std::vector<Happening>& out) {
    Happening h = happening(holding ? HappeningKind::holding : HappeningKind::released, t_ms);
    // input must be a position in configuration.inputs; active has the same size because
    // replace_configuration sizes it from the inputs.
    h.id = session.configuration.inputs[input].id;
    out.push_back(std::move(h));
}

// The tracker ended its holds (a reset, a refused packet).
void forget_holds(Session& session, std::int64_t t_ms, std::vector<Happening>& out) {
    for (std::size_t i = 0; i < session.active.size(); ++i) {
        // A released happening goes out only for an input that was holding, and every flag is then
        // cleared, so a second call emits nothing.
        if (session.active[i]) hold(session, t_ms, i, false, out);
        session.active[i] = false;
    }
}

void report_status(Session& session, std::int64_t t_ms, const CalibrationStatus& status, std::vector<Happening>& out) {
    if (!session.calibrated) {
        if (status.calibrated) {
            session.calibrated = true;
            // The tracked flag starts from the calibrating frame's own reason, and later frames
            // report only a change from it.
            session.tracked = status.reason == Reason::tracked;
            out.push_back(happening(HappeningKind::calibrated, t_ms));
            return;
        }
        // The ordinary collection of a still stance is left out: the
        // calibrated happening follows it.
        std::string key = inspect::reason_key(status.reason);
        // Adding the shoulder number makes a change of status.shoulder a new key, so the same
        // reason is reported again for the other shoulder.
        if (status.reason == Reason::shoulder_unusable) key += std::to_string(status.shoulder);
        // collecting and repeated leave status_key unchanged, so a reason that returns after
        // collecting is not reported a second time.
        if (status.reason == Reason::collecting || status.reason == Reason::repeated || key == session.status_key) return;
        session.status_key = key;
        Happening h = happening(HappeningKind::status, t_ms);
        h.status = status;
        out.push_back(std::move(h));
        return;
    }
    // A repeated status leaves the tracked state as it was.
    if (status.reason == Reason::repeated) return;
    const bool tracked = !inspect::untracked(status.reason);
    if (tracked == session.tracked) return;
    session.tracked = tracked;
    Happening h = happening(tracked ? HappeningKind::tracking_back : HappeningKind::tracking_lost, t_ms);
    h.status = status;
    out.push_back(std::move(h));
    // The tracking_lost happening is pushed before the release, so it leads the key-up happenings
    // in the output.
    if (!tracked) release_every_key(session, t_ms, "tracking lost", out);
}

void watch_controls(Session& session, tova_tracker* tracker, std::int64_t t_ms, std::vector<Happening>& out) {
    std::array<bool, control_kinds> shown{};
    for (std::size_t c = 0; c < control_kinds; ++c) {
        const GestureBinding& binding = session.watch.bindings[c];
        // Unbound controls are still queried; watch_frame treats them as not shown whatever comes
        // back.
        shown[c] = inspect::shows_gesture(tracker, binding.hand, binding.gesture);
    }
    const std::optional<Control> fired = watch_frame(session.watch, t_ms, shown);
    if (!fired) return;
    Happening h = happening(HappeningKind::control, t_ms);
    h.control = *fired;
    h.binding = session.watch.bindings[static_cast<std::size_t>(*fired)];
    if (*fired == Control::record_toggle) {
        out.push_back(std::move(h));
        return;
    }
    const bool full = *fired == Control::recalibrate;
    h.text = full ? "calibrating again" : "recognition reset, calibration kept";
    out.push_back(std::move(h));
    // Keys go up before tova_reset, and holds are ended after it; tova_reset gets 1 for a full
    // recalibration and 0 to keep the calibration.
    release_every_key(session, t_ms, control_name(*fired), out);
    tova_reset(tracker, full ? 1 : 0);
    forget_holds(session, t_ms, out);
    if (full) {
        session.calibrated = false;
        // An empty status_key lets the first waiting reason after recalibration be reported even
        // when it matches the earlier one.
        session.status_key.clear();
    }
}

}  // namespace

Session make_session(Configuration configuration) {
    Session session;
    // last_t, frames and events_total keep their defaults only here, because replace_configuration
    // does not touch them.
    replace_configuration(session, std::move(configuration));
    session.ops.reserve(64);
    return session;
}

void replace_configuration(Session& session, Configuration configuration) {
    session.configuration = std::move(configuration);
    const std::vector<Input>& inputs = session.configuration.inputs;
    session.player = make_player(session.configuration);
    session.watch = make_control_watch(session.configuration.controls);
    session.active.assign(inputs.size(), false);
    session.events.reserve(inputs.size());
    session.calibrated = false;
    // Tracking is taken as present until calibration sets it from a real status.
    session.tracked = true;
    session.status_key.clear();
}

void play_frame(Session& session, tova_tracker* tracker, const tova_frame_packet& packet, std::int32_t count,
                std::optional<std::int64_t> stall_ms, std::vector<Happening>& out) {
    const std::int64_t t = packet.timestamp_ms;
    // With stall_ms 500, last_t 1000 and a frame at 1700, the 700 ms gap exceeds 500 and the keys
    // go up stamped 1500; no check runs before the first frame.
    if (stall_ms && session.last_t >= 0 && t - session.last_t > *stall_ms) {
        release_every_key(session, session.last_t + *stall_ms, "stall", out);
    }
    ++session.frames;
    // last_t only moves forward, so an earlier timestamp does not pull it back, and later stall
    // gaps count from the latest time.
    if (t > session.last_t) session.last_t = t;
    // A refused frame still counts in frames but produces no status, events or key operations;
    // keys go up, gesture timers restart and holds end.
    if (count < 0) {
        const std::string fault = inspect::header_fault(packet);
        Happening h = happening(HappeningKind::refused, t);
        h.text = std::string(tova_last_error()) + (fault.empty() ? "" : " (" + fault + ")");
        out.push_back(std::move(h));
        release_every_key(session, t, "refused packet", out);
        clear_shown(session.watch);
        forget_holds(session, t, out);
        return;
    }
    report_status(session, t, inspect::calibration_status(tracker), out);

    session.events.clear();
    // Event indices that name no input are skipped.
    for (std::int32_t e = 0; e < count; ++e) {
        if (const auto input = inspect::event_input(tracker, static_cast<std::uint32_t>(e))) {
            session.events.push_back(*input);
        }
    }
    // Sorting puts the events in configuration order whatever order the tracker lists them in; a
    // repeated position stays repeated.
    std::sort(session.events.begin(), session.events.end());
    for (const std::size_t e : session.events) {
        const Input& input = session.configuration.inputs[e];
        Happening h = happening(HappeningKind::event, t);
        h.id = input.id;
        h.action = input.action.empty() ? input.id : input.action;
        out.push_back(std::move(h));
    }
    session.events_total += session.events.size();
    for (std::size_t i = 0; i < session.active.size(); ++i) {
        // Any return value other than 1 counts as not active.
        const bool now = tova_active(tracker, static_cast<std::uint32_t>(i)) == 1;
        if (now != session.active[i]) hold(session, t, i, now, out);
        session.active[i] = now;
    }
    session.ops.clear();
    play::play_frame(session.player, t, session.events, session.active, session.ops);
    hand_on(session, out);
    // Controls run after this frame's key operations, so a restart's key releases follow the keys
    // pressed in the same frame.
    watch_controls(session, tracker, t, out);
}

void release_every_key(Session& session, std::int64_t t_ms, const std::string& why, std::vector<Happening>& out) {
    session.ops.clear();
    // With no key down, no release happening is pushed and nothing is emitted.
    if (!release_all(session.player, t_ms, session.ops)) return;
    Happening h = happening(HappeningKind::release, t_ms);
    h.text = why;
    out.push_back(std::move(h));
    hand_on(session, out);
}

nlohmann::ordered_json to_json(const Happening& h) {
    using Json = nlohmann::ordered_json;
    // The table is indexed by HappeningKind's value, so its order must match the enum's.
    static constexpr const char* kinds[] = {"calibrated", "status", "tracking_lost", "tracking_back",
                                            "refused",    "event",  "holding",       "released",
                                            "key",        "release", "control"};
    Json line{{"t_ms", h.t_ms}, {"kind", kinds[static_cast<std::size_t>(h.kind)]}};
    switch (h.kind) {
        case HappeningKind::calibrated:
        case HappeningKind::tracking_back:
            break;
        case HappeningKind::status:
            line.update(inspect::to_json(h.status));
            break;
        case HappeningKind::tracking_lost:
            line["reason"] = inspect::reason_key(h.status.reason);
            break;
        case HappeningKind::refused:
            line["message"] = h.text;
            break;
        case HappeningKind::event:
            line["id"] = h.id;
            line["action"] = h.action;
            break;
        case HappeningKind::holding:
        case HappeningKind::released:
            line["id"] = h.id;
            break;
        case HappeningKind::key:
            if (h.op.kind == KeyOpKind::text) {
                // The "key" kind is replaced by "text", "down" or "up" on the JSON line.
                line["kind"] = "text";
                line["text"] = h.op.text;
            } else {
                const VirtualKey* key = virtual_key(h.op.key);
                line["kind"] = h.op.kind == KeyOpKind::down ? "down" : "up";
                line["key"] = h.op.key;
                // "?" marks a code that is not in the key table.
                line["name"] = key != nullptr ? key->name : "?";
            }
            break;
        case HappeningKind::release:
            line["reason"] = h.text;
            break;
        case HappeningKind::control:
            line["control"] = control_name(h.control);
            line["hand"] = std::string(spelling(h.binding.hand));
            line["gesture"] = std::string(spelling(h.binding.gesture));
            if (!h.text.empty()) line["note"] = h.text;
            break;
    }
    return line;
}

nlohmann::ordered_json end_json(const Session& session) {
    // The time is clamped to 0 before any frame, when last_t is still -1.
    return {{"t_ms", std::max<std::int64_t>(session.last_t, 0)},
            {"kind", "end"},
            {"frames", session.frames},
            {"events", session.events_total}};
}

}  // namespace tova::play
