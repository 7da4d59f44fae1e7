/*
 * Exposes the play session as C functions that answer in JSON text. Each handle wraps a Session
 * built from the configuration the tracker exports, plus a scratch happenings list. play_frame and
 * release_every_key fill that list, and timeline drains it into a JSON array. answered serialises
 * every answer into one thread-local string, so a returned pointer lasts until the next answer on
 * that thread, and any exception becomes null.
 */
#include "play/exports.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "inspect/json.hpp"
#include "play/keys.hpp"
#include "play/session.hpp"
#include "tracking/thresholds.hpp"

using tova::inspect::Json;

struct tova_play_session {
    tova::play::Session session;
    std::vector<tova::play::Happening> happenings;  // scratch
};

namespace {

// The text the latest call returned.
thread_local std::string answer;

template <class Build>
const char* answered(Build build) {
    try {
        // An indent of -1 gives one compact line, and the replace handler substitutes invalid
        // UTF-8 instead of throwing.
        answer = build().dump(-1, ' ', false, Json::error_handler_t::replace);
        return answer.c_str();
    } catch (...) {
        return nullptr;
    }
}

// The happenings of one call as the list of JSON lines; a record_toggle is
// shown and ignored, as this player writes no files.
Json timeline(std::vector<tova::play::Happening>& happenings) {
    Json list = Json::array();
    for (tova::play::Happening& h : happenings) {
        // Only a control happening with empty text gets this note; every other happening passes
        // through unchanged.
        if (h.kind == tova::play::HappeningKind::control && h.text.empty()) h.text = "ignored: this player does not record";
        list.push_back(tova::play::to_json(h));
    }
    // Clearing keeps any happening from being reported twice, and it keeps the vector's capacity
    // for the next call.
    happenings.clear();
    return list;
}

}  // namespace

extern "C" {

tova_play_session* tova_play_create(tova_tracker* tracker) {
    if (tracker == nullptr) return nullptr;
    try {
        // The first call, with no buffer, asks for the size including the terminating NUL. Any
        // count other than that size on the second call gives null.
        const std::uint64_t size = tova_export(tracker, nullptr, 0);
        if (size == 0) return nullptr;
        std::string text(static_cast<std::size_t>(size), '\0');
        if (tova_export(tracker, text.data(), size) != size) return nullptr;
        text.resize(text.size() - 1);  // the terminating NUL
        auto session = std::make_unique<tova_play_session>();
        session->session = tova::play::make_session(tova::parse_configuration(text));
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
        tova::play::play_frame(session->session, tracker, *packet, count, stall_ms, session->happenings);
        return timeline(session->happenings);
    });
}

const char* tova_play_release(tova_play_session* session, const char* why, int64_t after_ms) {
    if (session == nullptr || why == nullptr) return nullptr;
    return answered([&] {
        // A negative last_t counts as 0: last_t -1 with after_ms 50 stamps the releases at 50.
        tova::play::release_every_key(session->session, std::max<std::int64_t>(session->session.last_t, 0) + after_ms,
                                      why, session->happenings);
        return timeline(session->happenings);
    });
}

const char* tova_play_end(const tova_play_session* session) {
    if (session == nullptr) return nullptr;
    // end_json only reads the session, so this entry point can take a const handle.
    return answered([&] { return tova::play::end_json(session->session); });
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
    // The value is the tracker's positional window, reported in milliseconds.
    return answered([] { return Json{{"continuity_ms", tova::positional_window_ms}}; });
}
}
