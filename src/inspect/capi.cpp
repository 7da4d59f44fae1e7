// The functions of tova_inspect.h: each a short body that reads the tracker
// through the C++ inspection functions. Exceptions stop here, turned into
// the function's failure value.
#include "tova_inspect.h"

#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "api/tracker.hpp"
#include "config/config.hpp"
#include "config/landmarks.hpp"
#include "config/messages.hpp"
#include "inspect/check.hpp"
#include "inspect/hands.hpp"
#include "inspect/inspect.hpp"
#include "inspect/json.hpp"
#include "inspect/propose.hpp"
#include "inspect/replay.hpp"
#include "inspect/zones.hpp"

// Owns a replay together with the texts handed back for it. The pointers from
// tova_inspect_replay_lines and tova_inspect_replay_end point into these members rather than the
// thread-local text, so they stay valid until the next feed or end call on the same handle, or
// until it is destroyed.
struct tova_inspect_replay {
    tova::inspect::Replay replay;
    std::string lines;  // lines of the latest feed, each ending in "\n"
    // Text of the latest tova_inspect_replay_end call, with a trailing newline; each call
    // overwrites it.
    std::string end;
};

namespace {

using tova::inspect::Json;

// Returns the body's result, or `failure` if the body throws anything, including std::bad_alloc,
// so no exception crosses into the C caller.
template <class R, class F>
R guarded(R failure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// The texts the calling thread was given last.
thread_local std::string answer;

// Keeps the text in the calling thread's slot and returns a pointer into it. The pointer stays
// valid until that same thread calls keep again, which is the next text-returning call; other
// threads have their own slot.
const char* keep(std::string text) {
    answer = std::move(text);
    return answer.c_str();
}

// Compact dump (indent -1) with non-ASCII escaped; invalid UTF-8 is replaced rather than making
// dump throw.
const char* keep(const Json& json) { return keep(json.dump(-1, ' ', true, Json::error_handler_t::replace)); }

// The tracker layout this library reads is the one of the tova-c it was
// built with; a tova-c of another interface is not read at all.
bool same_core() {
    // Computed once, on the first call; both the ABI version and the packet size must match the
    // header this file was compiled against.
    static const bool same = tova_abi_version() == TOVA_ABI_VERSION && tova_packet_size() == TOVA_PACKET_SIZE;
    return same;
}

// Every function that reads a tracker checks this first, so tracker_of is never reached with NULL
// or with a tracker from a mismatched core.
bool readable(const tova_tracker* tracker) { return tracker != nullptr && same_core(); }

// Precondition: readable(tracker) holds.
std::size_t input_count(const tova_tracker* tracker) {
    return tova::tracker_of(tracker).runtime->configuration.inputs.size();
}

// A text for a tracker, or NULL for one that cannot be read.
template <class Build>
const char* text_of(const tova_tracker* tracker, Build build) {
    // An unreadable tracker and a thrown exception both give NULL. `build` may return a string or
    // a Json, and that picks the keep overload.
    if (!readable(tracker)) return nullptr;
    return guarded<const char*>(nullptr, [&] { return keep(build()); });
}

// Exact, case-sensitive comparison against each spelling; the position in the list is taken as the
// enumerator's value. The caller must not pass NULL.
std::optional<tova::HandGesture> gesture_named(const char* name) {
    const auto& names = tova::Spellings<tova::HandGesture>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<tova::HandGesture>(i);
    }
    return std::nullopt;
}

}  // namespace

extern "C" {

// Needs no tracker, so a caller can check the interface before anything else.
TOVA_INSPECT_API int32_t tova_inspect_abi_version(void) { return TOVA_INSPECT_ABI_VERSION; }

TOVA_INSPECT_API uint32_t tova_inspect_input_count(const tova_tracker* tracker) {
    // An unreadable tracker reports 0, the same as a configuration with no inputs.
    return readable(tracker) ? static_cast<uint32_t>(input_count(tracker)) : 0u;
}

TOVA_INSPECT_API const char* tova_inspect_input_id(const tova_tracker* tracker, uint32_t input) {
    // Out-of-range indexes give NULL. The returned pointer points into the configuration's own id
    // string, not the thread-local text.
    if (!readable(tracker) || input >= input_count(tracker)) return nullptr;
    return tova::tracker_of(tracker).runtime->configuration.inputs[input].id.c_str();
}

TOVA_INSPECT_API int32_t tova_inspect_event_input(const tova_tracker* tracker, uint32_t event) {
    // -1 both for an unreadable tracker and when event_input finds no input for the event.
    if (!readable(tracker)) return -1;
    const std::optional<std::size_t> input = tova::inspect::event_input(tracker, event);
    return input ? static_cast<int32_t>(*input) : -1;
}

TOVA_INSPECT_API const char* tova_inspect_status(const tova_tracker* tracker) {
    return text_of(tracker, [&] { return tova::inspect::to_json(tova::inspect::calibration_status(tracker)); });
}

TOVA_INSPECT_API const char* tova_inspect_status_reason(const tova_tracker* tracker) {
    if (!readable(tracker)) return nullptr;
    // Passes reason_key's pointer straight through, without the thread-local copy and without a
    // guard.
    return tova::inspect::reason_key(tova::inspect::calibration_status(tracker).reason);
}

TOVA_INSPECT_API const char* tova_inspect_status_text(const tova_tracker* tracker) {
    return text_of(tracker, [&] { return tova::inspect::describe(tova::inspect::calibration_status(tracker)); });
}

TOVA_INSPECT_API int32_t tova_inspect_status_calibrated(const tova_tracker* tracker) {
    // Tri-state: -1 for an unreadable tracker, otherwise 1 or 0.
    if (!readable(tracker)) return -1;
    return tova::inspect::calibration_status(tracker).calibrated ? 1 : 0;
}

TOVA_INSPECT_API const char* tova_inspect_status_advice(const tova_tracker* tracker) {
    return text_of(tracker, [&] { return tova::inspect::advice(tova::inspect::calibration_status(tracker)); });
}

TOVA_INSPECT_API const char* tova_inspect_status_untracked(const tova_tracker* tracker) {
    return text_of(tracker, [&] {
        const tova::inspect::CalibrationStatus status = tova::inspect::calibration_status(tracker);
        // An empty string, not NULL, when the tracker is uncalibrated or the reason is `tracked`.
        // NULL comes only from an unreadable tracker or an exception.
        return status.calibrated && status.reason != tova::inspect::Reason::tracked
                   ? tova::inspect::untracked_line(status)
                   : std::string();
    });
}

TOVA_INSPECT_API const char* tova_inspect_landmark_name(int32_t hand, uint32_t index) {
    // Hand 0 covers the configuration's landmark slots, and hand 1 the hand landmark names. Any
    // other hand, or an index past the list, gives NULL.
    if (hand == 0 && index < static_cast<uint32_t>(tova::landmark_slots)) {
        // The first row of an index names it as the configuration's export
        // writes it; a row's name is a literal, NUL-terminated.
        return guarded<const char*>(nullptr, [&] {
            return tova::landmark_name(static_cast<std::int32_t>(index)).name.data();
        });
    }
    if (hand == 1 && index < tova::hand_landmark_names.size()) return tova::hand_landmark_names[index].data();
    return nullptr;
}

TOVA_INSPECT_API float tova_inspect_status_progress(const tova_tracker* tracker) {
    // -1 when the tracker is unreadable, when the call throws, or when collect_progress yields no
    // progress.
    if (!readable(tracker)) return -1.0f;
    return guarded(-1.0f, [&] {
        const auto progress = tova::inspect::collect_progress(tova::inspect::calibration_status(tracker));
        return progress ? progress->fraction : -1.0f;
    });
}

TOVA_INSPECT_API const char* tova_inspect_body_frames(const tova_tracker* tracker) {
    return text_of(tracker, [&] { return tova::inspect::to_json(tova::inspect::body_frames(tracker)); });
}

TOVA_INSPECT_API int32_t tova_inspect_grid_to_image(const tova_tracker* tracker, int32_t calibrated, float gx,
                                                    float gy, float* x, float* y) {
    // Fails with 0 when the tracker is unreadable, an output pointer is NULL or no mapping exists;
    // the outputs are written only on success.
    if (!readable(tracker) || x == nullptr || y == nullptr) return 0;
    const auto image = tova::inspect::grid_to_image(tracker, calibrated != 0, {gx, gy});
    if (!image) return 0;
    *x = image->x;
    *y = image->y;
    return 1;
}

TOVA_INSPECT_API int32_t tova_inspect_image_to_grid(const tova_tracker* tracker, int32_t calibrated, float x,
                                                    float y, float* gx, float* gy) {
    // Same contract as tova_inspect_grid_to_image, in the opposite direction.
    if (!readable(tracker) || gx == nullptr || gy == nullptr) return 0;
    const auto grid = tova::inspect::image_to_grid(tracker, calibrated != 0, {x, y});
    if (!grid) return 0;
    *gx = grid->x;
    *gy = grid->y;
    return 1;
}

TOVA_INSPECT_API const char* tova_inspect_zones(const tova_tracker* tracker, uint32_t input) {
    return text_of(tracker, [&] {
        // An input with no zones gives "[]", not NULL.
        Json list = Json::array();
        for (const tova::inspect::Zone& zone : tova::inspect::zones(tracker, input)) {
            list.push_back(tova::inspect::to_json(zone));
        }
        return list;
    });
}

TOVA_INSPECT_API int32_t tova_inspect_hand_shows(const tova_tracker* tracker, int32_t side, const char* gesture) {
    // -1 for an unreadable tracker, a NULL name or a side other than left or right. An unknown
    // name, or the `none` gesture, also gives -1; otherwise the result is 1 or 0.
    if (!readable(tracker) || gesture == nullptr || (side != TOVA_SIDE_LEFT && side != TOVA_SIDE_RIGHT)) return -1;
    const auto named = gesture_named(gesture);
    if (!named || *named == tova::HandGesture::none) return -1;
    const tova::Hand hand = side == TOVA_SIDE_LEFT ? tova::Hand::left : tova::Hand::right;
    return tova::inspect::shows_gesture(tracker, hand, *named) ? 1 : 0;
}

TOVA_INSPECT_API const char* tova_inspect_matchers(const tova_tracker* tracker, uint32_t input) {
    return text_of(tracker, [&] {
        Json list = Json::array();
        // Matchers are explained as of the tracker's current timestamp.
        const std::int64_t now = tova::tracker_of(tracker).state.timestamp_ms;
        for (const auto& view : tova::inspect::explain_input(tracker, input, now)) {
            list.push_back(tova::inspect::to_json(view));
        }
        return list;
    });
}

TOVA_INSPECT_API const char* tova_inspect_explain(const tova_tracker* tracker, uint32_t input) {
    return text_of(tracker, [&] {
        std::string lines;
        const std::int64_t now = tova::tracker_of(tracker).state.timestamp_ms;
        for (const auto& view : tova::inspect::explain_input(tracker, input, now)) {
            // One line per matcher, prefixed with "mirrored: " when the view is mirrored.
            lines += (view.mirrored ? "mirrored: " : "") + tova::inspect::describe_matcher(view) + "\n";
        }
        return lines;
    });
}

TOVA_INSPECT_API const char* tova_inspect_check(const char* text) {
    // The failure value is a string literal, so it needs no storage. The dump here keeps non-ASCII
    // as UTF-8, unlike keep(const Json&).
    return guarded<const char*>("{}", [&] {
        tova::inspect::ConfigurationCheck check;
        if (text == nullptr) {
            check.message = tova::messages::json_null;
        } else {
            check = tova::inspect::check_configuration(text);
        }
        return keep(tova::inspect::to_json(check).dump(-1, ' ', false, Json::error_handler_t::replace));
    });
}

TOVA_INSPECT_API const char* tova_inspect_check_text(const char* text, int32_t* line, int32_t* column) {
    return guarded<const char*>(nullptr, [&] {
        tova::inspect::ConfigurationCheck check;
        if (text == nullptr) {
            check.message = tova::messages::json_null;
        } else {
            check = tova::inspect::check_configuration(text);
        }
        // On success, line and column are set to 0 and the text is empty. Either output pointer
        // may be NULL.
        if (line != nullptr) *line = check.ok ? 0 : check.line;
        if (column != nullptr) *column = check.ok ? 0 : check.column;
        return keep(check.ok ? std::string() : tova::inspect::describe(check));
    });
}

TOVA_INSPECT_API const char* tova_inspect_propose(const char* configuration, const tova_frame_packet* packets,
                                                  uint32_t count, int64_t from_ms, int64_t to_ms, const char* id) {
    // Standard exceptions become {"ok": false, "message": ...}. std::bad_alloc is rethrown so the
    // outer guard returns the literal "{}" instead of building more JSON.
    return guarded<const char*>("{}", [&] {
        Json result;
        try {
            // NULL packets are accepted only with a count of 0.
            if (configuration == nullptr || id == nullptr || (packets == nullptr && count > 0)) {
                throw std::invalid_argument("a configuration, an id and the packets are needed");
            }
            tova::Configuration document = tova::parse_configuration(configuration);
            tova::inspect::ProposeOptions options;
            options.from_ms = from_ms;
            options.to_ms = to_ms;
            options.id = id;
            const tova::inspect::Packets source(packets, packets + count);
            const tova::inspect::Proposal proposal = tova::inspect::propose(source, {}, options, document);
            // The proposed input is appended to the parsed document, and the whole document is
            // exported with it.
            document.inputs.push_back(proposal.input);
            result = {{"ok", true},
                      {"configuration", tova::export_configuration(document)},
                      {"firings", proposal.source},
                      {"fires_in_span", proposal.fires_in_span}};
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            result = {{"ok", false}, {"message", error.what()}};
        }
        return keep(result.dump(-1, ' ', false, Json::error_handler_t::replace));
    });
}

TOVA_INSPECT_API tova_inspect_replay* tova_inspect_replay_create(tova_tracker* tracker, uint32_t flags,
                                                                 int32_t explain_input) {
    // Any flag bit other than TOVA_INSPECT_REPLAY_JSON is rejected. explain_input -1 means no
    // input is explained; otherwise it must index an existing input.
    if (!readable(tracker) || (flags & ~TOVA_INSPECT_REPLAY_JSON) != 0 || explain_input < -1 ||
        (explain_input >= 0 && static_cast<std::size_t>(explain_input) >= input_count(tracker))) {
        return nullptr;
    }
    return guarded<tova_inspect_replay*>(nullptr, [&] {
        std::optional<std::size_t> explain;
        if (explain_input >= 0) explain = static_cast<std::size_t>(explain_input);
        // Allocated inside the guard, so a failing allocation or a throwing Replay constructor
        // gives NULL. The caller owns the handle and releases it with tova_inspect_replay_destroy.
        return new tova_inspect_replay{
            tova::inspect::Replay(tracker, (flags & TOVA_INSPECT_REPLAY_JSON) != 0, explain), {}, {}};
    });
}

TOVA_INSPECT_API int32_t tova_inspect_replay_feed(tova_inspect_replay* replay, const void* packet) {
    if (replay == nullptr || packet == nullptr) return -1;
    tova_frame_packet copy;
    // Copying into a local lets `packet` have any alignment; exactly sizeof(tova_frame_packet)
    // bytes are read.
    std::memcpy(&copy, packet, sizeof copy);
    // Cleared first, so a frame whose lines fail to be worded leaves no lines from the frame
    // before.
    replay->lines.clear();
    // The tracker takes the frame before any line is worded: lines that run
    // out of memory are lost, the frame and its events are not.
    guarded(0, [&] {
        replay->replay.feed(copy);
        for (const std::string& line : replay->replay.lines()) replay->lines += line + "\n";
        return 0;
    });
    // Returned even when wording the lines failed.
    return replay->replay.count();
}

TOVA_INSPECT_API const char* tova_inspect_replay_lines(const tova_inspect_replay* replay) {
    // Valid until the next feed on this handle or its destruction.
    return replay == nullptr ? nullptr : replay->lines.c_str();
}

TOVA_INSPECT_API const char* tova_inspect_replay_end(tova_inspect_replay* replay) {
    if (replay == nullptr) return nullptr;
    return guarded<const char*>(nullptr, [&] {
        // Rebuilt on each call.
        replay->end = replay->replay.end() + "\n";
        return replay->end.c_str();
    });
}

// Deleting NULL does nothing, so NULL is accepted.
TOVA_INSPECT_API void tova_inspect_replay_destroy(tova_inspect_replay* replay) { delete replay; }

}  // extern "C"
