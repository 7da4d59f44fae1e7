// One play session over a tracker: what a host of a configuration does after
// each tova_update, as `tova play` and the web player both do it. The frame's
// events in configuration order, the holds that start and end, the keys the
// player presses, calibration and tracking changes, and the control
// gestures, as a list of happenings in the order they happen; the host sends
// the key operations on and prints the rest in its own way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/configuration.hpp"
#include "inspect/inspect.hpp"
#include "play/player.hpp"
#include "tova.h"

namespace tova::play {

enum class HappeningKind {
    calibrated,
    status,         // why calibration waits, when that changes
    tracking_lost,  // after calibration: a frame the tracker could not use
    tracking_back,
    refused,        // tova_update refused the packet: `text` is its message
    event,          // `id`, `action` (the id when the input names none)
    holding,        // `id`
    released,       // `id`
    key,            // `op`: hand it to the system
    release,        // every key goes up next: `text` says why
    control,        // `control`, `binding`; `text` what follows (empty: the host's to say)
};

struct Happening {
    HappeningKind kind = HappeningKind::calibrated;
    std::int64_t t_ms = 0;
    inspect::CalibrationStatus status;  // status, tracking_lost
    std::string id;
    std::string action;
    std::string text;
    KeyOp op;
    Control control = Control::restart;
    GestureBinding binding;
};

struct Session {
    Configuration configuration;
    Player player;
    ControlWatch watch;
    std::vector<bool> active;          // each input's hold, as last reported
    std::vector<std::size_t> events;   // scratch: the frame's inputs that fired
    std::vector<KeyOp> ops;            // scratch
    std::int64_t last_t = -1;          // latest frame time; -1: no frame yet
    std::size_t frames = 0;
    std::size_t events_total = 0;
    bool calibrated = false;
    bool tracked = true;
    std::string status_key;            // the latest waiting reason reported
};

Session make_session(Configuration configuration);

// A new configuration for the same run: the player, the holds and the
// calibration start again; the frame counts and the latest time go on.
void replace_configuration(Session& session, Configuration configuration);

// After tova_update(tracker, &packet) returned `count` (below 0: refused);
// `tracker` was made from the session's configuration.
// With `stall_ms`, a gap in frame time longer than that first releases every
// key at the earlier frame's time plus `stall_ms`. restart and recalibrate
// reset `tracker` here; record_toggle is reported with an empty `text` for
// the host to carry out.
void play_frame(Session& session, tova_tracker* tracker, const tova_frame_packet& packet, std::int32_t count,
                std::optional<std::int64_t> stall_ms, std::vector<Happening>& out);

// Every key up, the latest pressed first, stamped `t_ms`; a release
// happening naming `why` leads when any key was down.
void release_every_key(Session& session, std::int64_t t_ms, const std::string& why, std::vector<Happening>& out);

// A happening as the JSON line `tova play --json` prints: {"t_ms", "kind", ...}.
nlohmann::ordered_json to_json(const Happening& happening);

// The closing line: {"t_ms" (the latest frame time, 0 before any), "kind":
// "end", "frames", "events"}.
nlohmann::ordered_json end_json(const Session& session);

}  // namespace tova::play
