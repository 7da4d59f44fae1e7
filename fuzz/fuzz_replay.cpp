// The replay path of `tova replay --explain` and the studio: packets fed to a
// tracker running one of the sample configurations (the first byte picks
// it, the rest is a stream of frames as in fuzz_packets), and after every
// update the inspection's answers checked against the library and each
// other: why a packet's header is refused, the calibration status, its text,
// advice and progress, the body frames, and every input's matchers (in C++,
// as JSON and as explain lines) and zones.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/tracker.hpp"
#include "config/messages.hpp"
#include "fuzz_support.hpp"
#include "inspect/inspect.hpp"
#include "packet_stream.hpp"
#include "samples.hpp"
#include "tova.h"
#include "tova_inspect.h"

using namespace tova::fuzz;
namespace inspect = tova::inspect;

namespace {

// Parses a text from the C inspection API as JSON without throwing. A null text or one that does
// not parse is a finding, and finding aborts, so any value returned here is parsed JSON.
nlohmann::json parsed(const char* text, const char* what) {
    if (text == nullptr) finding(what, "gave no text");
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) finding(what, "gave a text that is not JSON");
    return value;
}

// Checks one input's matcher views against its configured input and against the C inspection calls
// for the same input at the tracker time `now`. A mirrored input must show two matchers and any
// other input one. tova_inspect_matchers must list as many entries, and tova_inspect_explain must
// give one line per matcher.
void check_matchers(tova_tracker* tracker, std::uint32_t input, std::int64_t now) {
    const tova::Input& configured = tova::tracker_of(tracker).runtime->configuration.inputs[input];
    const std::vector<inspect::MatcherView> views = inspect::explain_input(tracker, input, now);
    if (views.size() != (configured.mirror ? 2u : 1u)) finding("an input's matchers are not normal (and mirrored)");
    bool holding = false;
    for (const inspect::MatcherView& view : views) {
        holding = holding || view.holding;
        // The step must lie below the step count, and the count must equal the configured steps:
        // with 3 steps, only steps 0 to 2 pass.
        if (view.step >= view.steps || view.steps != configured.steps.size()) finding("a matcher's step is outside");
        if (view.running && view.ended != tova::AttemptEnd::none) finding("a running matcher's attempt ended");
        // An ended attempt must have a non-empty description, built from how it ended and what
        // ended it.
        if (view.ended != tova::AttemptEnd::none && inspect::describe(view.ended, view.ended_by).empty()) {
            finding("an attempt ended without a text");
        }
        for (const inspect::LandmarkPosition& position : view.positions) {
            // Only positions marked usable must be finite; an unusable position may hold any
            // value.
            if (position.usable && !(std::isfinite(position.x) && std::isfinite(position.y))) {
                finding("a usable landmark's position is not finite");
            }
        }
    }
    // The input counts as held when any of its matchers holds, and tova_active must then return
    // exactly 1.
    if (holding != (tova_active(tracker, input) == 1)) finding("the matchers' hold is not tova_active's");
    if (parsed(tova_inspect_matchers(tracker, input), "tova_inspect_matchers").size() != views.size()) {
        finding("tova_inspect_matchers lists other matchers than explain_input");
    }
    const char* explain = tova_inspect_explain(tracker, input);
    // finding aborts, so the loop below never reads through a null pointer.
    if (explain == nullptr) finding("tova_inspect_explain gave no text");
    std::size_t lines = 0;
    // Lines are counted by newline characters, so each explain line must end in '\n'; a last line
    // without one would count one short.
    for (const char* c = explain; *c != '\0'; ++c) lines += *c == '\n' ? 1 : 0;
    if (lines != views.size()) finding("tova_inspect_explain has another line count than matchers");
    // Each zone's corners must carry numbers at indexes 0 and 1.
    for (const nlohmann::json& zone : parsed(tova_inspect_zones(tracker, input), "tova_inspect_zones")) {
        for (const nlohmann::json& corner : zone["corners"]) {
            if (!corner[0].is_number() || !corner[1].is_number()) finding("a zone's corner is not a number");
        }
    }
}

// Checks every inspection answer after one update of `packet`, whose tova_update result is
// `updated`.
void check_inspection(tova_tracker* tracker, const tova_frame_packet& packet, std::int32_t updated) {
    // A header counts as refused when the update failed with the invalid-frame message.
    // header_fault must then name a fault, and must be empty otherwise, so the two booleans being
    // equal is the broken case.
    const bool refused_header = updated < 0 && std::strcmp(tova_last_error(), tova::messages::invalid_frame) == 0;
    if (refused_header == inspect::header_fault(packet).empty()) {
        finding("header_fault does not say why the library refused a packet, or names a fault it accepted");
    }
    const inspect::CalibrationStatus status = inspect::calibration_status(tracker);
    if (inspect::describe(status).empty()) finding("a calibration status without a text");
    const char* advice = tova_inspect_status_advice(tracker);
    if (advice == nullptr || *advice == '\0') finding("a calibration status without advice");
    const float progress = tova_inspect_status_progress(tracker);
    // -1 is the one value allowed outside 0..1. A NaN fails, since both of its comparisons are
    // false.
    if (!(progress == -1.0f || (progress >= 0.0f && progress <= 1.0f))) finding("a progress outside 0..1");
    const nlohmann::json status_json = parsed(tova_inspect_status(tracker), "tova_inspect_status");
    // The default is the negation of the inspected value, so a missing "calibrated" key always
    // counts as a mismatch.
    if (status_json.value("calibrated", !status.calibrated) != status.calibrated) {
        finding("tova_inspect_status's calibration differs from calibration_status");
    }
    // For body frames, only that the text parses is required.
    parsed(tova_inspect_body_frames(tracker), "tova_inspect_body_frames");

    // The matchers are explained at the timestamp held in the tracker's own state.
    const std::int64_t now = tova::tracker_of(tracker).state.timestamp_ms;
    const auto inputs = static_cast<std::uint32_t>(inspect::input_ids(tracker).size());
    for (std::uint32_t input = 0; input < inputs; ++input) check_matchers(tracker, input, now);
    // Asking for the input one past the last id must give an empty list.
    if (!parsed(tova_inspect_matchers(tracker, inputs), "tova_inspect_matchers").empty()) {
        finding("an input that does not exist has matchers");
    }
}

}  // namespace

// Needs at least one byte: data[0] picks the sample configuration and the rest is the packet
// stream, capped at 200 updates. Names are null, so the stream skips check_queries and only
// check_inspection runs after each update.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    tova_tracker* tracker = reset_sample(data[0]).tracker.get();
    PacketStream(data + 1, size - 1)
        .run(tracker, nullptr, 200, [tracker](const tova_frame_packet& packet, std::int32_t updated) {
            check_inspection(tracker, packet, updated);
        });
    return 0;
}
