#include "inspect/inspect.hpp"

#include <cmath>
#include <sstream>

#include "api/tracker.hpp"
#include "tracking/driver.hpp"

namespace tova::inspect {
namespace {

const tova::Runtime& runtime_of(const tova_tracker* tracker) {
    return *tracker->tracker.runtime;
}

MatcherView view_of(const tova::Matcher& matcher, const tova::Input& input, std::int64_t now) {
    MatcherView view;
    view.mirrored = matcher.is_mirrored;
    view.running = matcher.in_progress;
    view.aborted = matcher.aborted;
    view.waiting_for_release = matcher.needs_release;
    view.holding = matcher.active;
    view.fingers_ok = matcher.fingers_ok;
    view.cooling_until = now < matcher.cooldown_until ? matcher.cooldown_until : -1;
    view.step = static_cast<std::size_t>(matcher.step);
    view.steps = input.steps.size();
    if (view.step < input.steps.size()) view.step_id = input.steps[view.step].id;
    view.started_at = matcher.started_at;
    view.step_complete_since = matcher.step_hold_since;
    for (std::size_t i = 0; i < matcher.compiled_constraints.size(); ++i) {
        const std::string& id = matcher.compiled_constraints[i]->id;
        if (i < matcher.reached.size() && matcher.reached[i] != 0) view.reached.push_back(id);
        if (i < matcher.trigger_since.size() && matcher.trigger_since[i] >= 0) {
            view.triggers_timing.push_back(id + " since " + std::to_string(matcher.trigger_since[i]) + " ms");
        }
    }
    return view;
}

}  // namespace

std::vector<std::string> input_ids(const tova_tracker* tracker) {
    std::vector<std::string> ids;
    for (const tova::Input& input : runtime_of(tracker).configuration.inputs) ids.push_back(input.id);
    return ids;
}

std::optional<std::size_t> input_index(const tova_tracker* tracker, const std::string& id) {
    const auto& inputs = runtime_of(tracker).configuration.inputs;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].id == id) return i;
    }
    return std::nullopt;
}

const char* ignored_reason(Ignored ignored) {
    switch (ignored) {
        case Ignored::not_growing: return "time or sequence not growing";
        case Ignored::aspect: return "implausible aspect ratio";
        case Ignored::shoulders: return "no usable shoulders";
        case Ignored::none: break;
    }
    return "";
}

GateMark gate_mark(const tova_tracker* tracker) {
    return {runtime_of(tracker).last_frame_ms};
}

FrameView frame_view(const tova_tracker* tracker, const GateMark& before) {
    const tova::Runtime& runtime = runtime_of(tracker);
    const tova::TrackingState& state = tracker->tracker.state;
    FrameView view;
    view.calibrated = runtime.body.calibrated;
    if (runtime.last_frame_ms == before.last_frame_ms) {
        view.ignored = Ignored::not_growing;
    } else if (!tova::aspect_plausible(state.aspect)) {
        view.ignored = Ignored::aspect;
    } else if (!tova::landmark_usable(state.pose[tova::left_shoulder]) ||
               !tova::landmark_usable(state.pose[tova::right_shoulder])) {
        view.ignored = Ignored::shoulders;
    }
    view.tracked = view.ignored == Ignored::none && runtime.body.valid;
    return view;
}

std::string header_fault(const tova_frame_packet& packet) {
    constexpr std::uint32_t hand_slots = (1u << TOVA_MAX_HANDS) - 1;
    std::ostringstream fault;
    if (packet.timestamp_ms < 0) {
        fault << "timestamp_ms " << packet.timestamp_ms << ": negative time";
    } else if (!std::isfinite(packet.aspect) || !(packet.aspect > 0.0f)) {
        fault << "aspect " << packet.aspect << ": not a finite number above 0";
    } else if (packet.hand_count > TOVA_MAX_HANDS) {
        fault << "hand_count " << packet.hand_count << ": more than " << TOVA_MAX_HANDS << " hands";
    } else if (packet.world_hands > hand_slots) {
        fault << "world_hands " << packet.world_hands << ": above " << hand_slots;
    }
    return fault.str();
}

BodyFrames body_frames(const tova_tracker* tracker) {
    const tova::Runtime& runtime = runtime_of(tracker);
    return {runtime.body, runtime.calibrated_body};
}

std::vector<MatcherView> explain_input(const tova_tracker* tracker, std::size_t input, std::int64_t now) {
    const tova::Runtime& runtime = runtime_of(tracker);
    std::vector<MatcherView> views;
    if (input >= runtime.compiled.size()) return views;
    const tova::Input& config = runtime.configuration.inputs[input];
    views.push_back(view_of(runtime.compiled[input].normal, config, now));
    if (config.mirror) views.push_back(view_of(runtime.compiled[input].mirrored, config, now));
    return views;
}

}  // namespace tova::inspect
