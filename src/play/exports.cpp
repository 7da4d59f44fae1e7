#include "play/exports.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/config.hpp"
#include "inspect/hands.hpp"
#include "inspect/inspect.hpp"
#include "inspect/json.hpp"
#include "play/keys.hpp"
#include "play/player.hpp"
#include "tracking/thresholds.hpp"

using tova::inspect::Json;

struct tova_play_session {
    tova::Configuration configuration;
    std::unordered_map<std::string, std::size_t> index;  // input id -> position
    tova::play::Player player;
    tova::play::ControlWatch watch;
    std::vector<bool> active;
    std::vector<std::size_t> events;
    std::vector<tova::play::KeyOp> ops;
    std::int64_t last_t = -1;  // ms; -1: no frame yet
    std::size_t frames = 0;
    std::size_t events_total = 0;
    bool calibrated = false;
    bool tracked = true;
    std::string status_key;  // the latest waiting reason shown
    Json timeline;           // the answer being built
};

namespace {

using tova::inspect::CalibrationStatus;
using tova::inspect::Reason;

// The text the latest call returned.
thread_local std::string answer;

template <class Build>
const char* answered(Build build) {
    try {
        answer = build().dump(-1, ' ', false, Json::error_handler_t::replace);
        return answer.c_str();
    } catch (...) {
        return nullptr;
    }
}

void entry(tova_play_session& s, std::int64_t t, const char* kind, Json fields = Json::object()) {
    Json line{{"t_ms", t}, {"kind", kind}};
    line.update(fields);
    s.timeline.push_back(std::move(line));
}

void send(tova_play_session& s) {
    for (const tova::play::KeyOp& op : s.ops) {
        if (op.kind == tova::play::KeyOpKind::text) {
            entry(s, op.t_ms, "text", {{"text", op.text}});
            continue;
        }
        const tova::play::VirtualKey* key = tova::play::virtual_key(op.key);
        entry(s, op.t_ms, op.kind == tova::play::KeyOpKind::down ? "down" : "up",
              {{"key", op.key}, {"name", key != nullptr ? key->name : "?"}});
    }
    s.ops.clear();
}

void release_every_key(tova_play_session& s, std::int64_t t, const std::string& why) {
    s.ops.clear();
    const bool any = tova::play::any_key_down(s.player);
    tova::play::release_all(s.player, t, s.ops);
    if (!any) return;
    entry(s, t, "release", {{"reason", why}});
    send(s);
}

void forget_holds(tova_play_session& s, std::int64_t t) {
    for (std::size_t i = 0; i < s.active.size(); ++i) {
        if (s.active[i]) entry(s, t, "released", {{"id", s.configuration.inputs[i].id}});
        s.active[i] = false;
    }
}

void report_status(tova_play_session& s, std::int64_t t, const CalibrationStatus& status) {
    if (!s.calibrated) {
        if (status.calibrated) {
            s.calibrated = true;
            s.tracked = status.reason == Reason::tracked;
            return entry(s, t, "calibrated");
        }
        // The ordinary collection of a still stance is left out: the
        // calibrated entry follows it.
        std::string key = tova::inspect::reason_key(status.reason);
        if (status.reason == Reason::shoulder_unusable) key += std::to_string(status.shoulder);
        if (status.reason == Reason::collecting || status.reason == Reason::repeated || key == s.status_key) return;
        s.status_key = key;
        return entry(s, t, "status", tova::inspect::to_json(status));
    }
    if (status.reason == Reason::repeated) return;
    const bool tracked = !tova::inspect::untracked(status.reason);
    if (tracked == s.tracked) return;
    s.tracked = tracked;
    if (tracked) return entry(s, t, "tracking_back");
    entry(s, t, "tracking_lost", {{"reason", tova::inspect::reason_key(status.reason)}});
    release_every_key(s, t, "tracking lost");
}

void watch_controls(tova_play_session& s, tova_tracker* tracker, std::int64_t t) {
    using tova::play::Control;
    std::array<bool, tova::play::control_kinds> shown{};
    for (std::size_t c = 0; c < tova::play::control_kinds; ++c) {
        const tova::GestureBinding& binding = s.watch.bindings[c];
        shown[c] = tova::inspect::shows_gesture(tracker, binding.hand, binding.gesture);
    }
    const std::optional<Control> fired = tova::play::watch_frame(s.watch, t, shown);
    if (!fired) return;
    const tova::GestureBinding& binding = s.watch.bindings[static_cast<std::size_t>(*fired)];
    const bool full = *fired == Control::recalibrate;
    const char* note = *fired == Control::record_toggle ? "ignored: this player does not record"
                       : full                            ? "calibrating again"
                                                         : "recognition reset, calibration kept";
        entry(s, t, "control",
          {{"control", tova::play::control_name(*fired)}, {"hand", std::string(tova::spelling(binding.hand))},
           {"gesture", std::string(tova::spelling(binding.gesture))}, {"note", note}});
    if (*fired == Control::record_toggle) return;
    release_every_key(s, t, tova::play::control_name(*fired));
    tova_reset(tracker, full ? 1 : 0);
    forget_holds(s, t);
    if (full) {
        s.calibrated = false;
        s.status_key.clear();
    }
}

void frame(tova_play_session& s, tova_tracker* tracker, const tova_frame_packet& packet, std::int32_t count,
           std::int64_t stall_ms) {
    const std::int64_t t = packet.timestamp_ms;
    if (s.last_t >= 0 && t - s.last_t > stall_ms) release_every_key(s, s.last_t + stall_ms, "stall");
    ++s.frames;
    if (t > s.last_t) s.last_t = t;
    if (count < 0) {
        const std::string fault = tova::inspect::header_fault(packet);
        entry(s, t, "refused", {{"message", std::string(tova_last_error()) + (fault.empty() ? "" : " (" + fault + ")")}});
        release_every_key(s, t, "refused packet");
        tova::play::clear_shown(s.watch);
        forget_holds(s, t);
        return;
    }
    report_status(s, t, tova::inspect::calibration_status(tracker));
    s.events.clear();
    for (std::int32_t e = 0; e < count; ++e) {
        const auto found = s.index.find(tova_event_id(tracker, static_cast<std::uint32_t>(e)));
        if (found != s.index.end()) s.events.push_back(found->second);
    }
    std::sort(s.events.begin(), s.events.end());
    for (const std::size_t e : s.events) {
        const tova::Input& input = s.configuration.inputs[e];
        entry(s, t, "event", {{"id", input.id}, {"action", input.action.empty() ? input.id : input.action}});
    }
    s.events_total += s.events.size();
    for (std::size_t i = 0; i < s.active.size(); ++i) {
        const bool now = tova_active(tracker, static_cast<std::uint32_t>(i)) == 1;
        if (now != s.active[i]) entry(s, t, now ? "holding" : "released", {{"id", s.configuration.inputs[i].id}});
        s.active[i] = now;
    }
    s.ops.clear();
    tova::play::play_frame(s.player, t, s.events, s.active, s.ops);
    send(s);
    watch_controls(s, tracker, t);
}

}  // namespace

extern "C" {

tova_play_session* tova_play_create(tova_tracker* tracker) {
    if (tracker == nullptr) return nullptr;
    try {
        const std::uint64_t size = tova_export(tracker, nullptr, 0);
        if (size == 0) return nullptr;
        std::string text(static_cast<std::size_t>(size), '\0');
        if (tova_export(tracker, text.data(), size) != size) return nullptr;
        text.resize(text.size() - 1);  // the terminating NUL
        auto session = std::make_unique<tova_play_session>();
        session->configuration = tova::parse_configuration(text);
        const auto& inputs = session->configuration.inputs;
        for (std::size_t i = 0; i < inputs.size(); ++i) session->index.emplace(inputs[i].id, i);
        session->player = tova::play::make_player(session->configuration);
        session->watch = tova::play::make_control_watch(session->configuration.controls);
        session->active.assign(inputs.size(), false);
        return session.release();
    } catch (...) {
        return nullptr;
    }
}

void tova_play_destroy(tova_play_session* session) { delete session; }

const char* tova_play_frame(tova_play_session* session, tova_tracker* tracker, const tova_frame_packet* packet,
                            int32_t count, int64_t stall_ms) {
    if (session == nullptr || tracker == nullptr || packet == nullptr) return nullptr;
    return answered([&] {
        session->timeline = Json::array();
        frame(*session, tracker, *packet, count, stall_ms);
        return std::move(session->timeline);
    });
}

const char* tova_play_release(tova_play_session* session, const char* why, int64_t after_ms) {
    if (session == nullptr || why == nullptr) return nullptr;
    return answered([&] {
        session->timeline = Json::array();
        release_every_key(*session, std::max<std::int64_t>(session->last_t, 0) + after_ms, why);
        return std::move(session->timeline);
    });
}

const char* tova_play_end(const tova_play_session* session) {
    if (session == nullptr) return nullptr;
    return answered([&] {
        return Json{{"t_ms", std::max<std::int64_t>(session->last_t, 0)}, {"kind", "end"},
                    {"frames", session->frames}, {"events", session->events_total}};
    });
}

const char* tova_play_keys(void) {
    return answered([] {
        Json list = Json::array();
        for (const tova::play::VirtualKey& key : tova::play::virtual_keys()) {
            list.push_back({{"code", key.code}, {"name", key.name}, {"key", key.dom_key}, {"dom_code", key.dom_code}});
        }
        return list;
    });
}

const char* tova_play_limits(void) {
    return answered([] { return Json{{"continuity_ms", tova::positional_window_ms}}; });
}
}
