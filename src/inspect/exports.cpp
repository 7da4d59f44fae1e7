/*
 * Gives C hosts inspection results as JSON text. Each export builds a JSON value from a query and
 * hands it to answered, which dumps it into a per-thread string and returns that string's pointer.
 * It returns null for a null tracker or when building or dumping throws. The pointer stays valid
 * until a later query on the same thread replaces the text.
 */
#include "inspect/exports.hpp"

#include <string>

#include "api/tracker.hpp"
#include "inspect/json.hpp"

namespace {

// The text the latest query returned.
thread_local std::string answer;

template <class Build>
const char* answered(const tova_tracker* tracker, Build build) {
    if (tracker == nullptr) return nullptr;
    try {
        // Compact output with no indentation, non-ASCII escaped, and invalid UTF-8 replaced rather
        // than thrown on.
        answer = build().dump(-1, ' ', true, tova::inspect::Json::error_handler_t::replace);
        return answer.c_str();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

extern "C" {

const char* tova_inspect_status(const tova_tracker* tracker) {
    return answered(tracker, [&] { return tova::inspect::to_json(tova::inspect::calibration_status(tracker)); });
}

const char* tova_inspect_body_frames(const tova_tracker* tracker) {
    return answered(tracker, [&] { return tova::inspect::to_json(tova::inspect::body_frames(tracker)); });
}

const char* tova_inspect_matchers(const tova_tracker* tracker, uint32_t input) {
    return answered(tracker, [&] {
        tova::inspect::Json list = tova::inspect::Json::array();
        const std::int64_t now = tova::tracker_of(tracker).state.timestamp_ms;
        for (const auto& view : tova::inspect::explain_input(tracker, input, now)) {
            list.push_back(tova::inspect::to_json(view));
        }
        return list;
    });
}
}
