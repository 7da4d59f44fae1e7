/*
 * Reads a tracker's internal runtime for the tool's inspection: the configured input ids, whether
 * a fed frame was processed and tracked, and snapshots of an input's matchers. gate_mark is taken
 * before a frame is fed and handed to frame_view afterwards, which infers processing from a change
 * in the runtime's last frame time. Every function here only reads, and each dereferences the
 * tracker's runtime, so the tracker must be non-null.
 */
#include "inspect.hpp"

#include "api/tracker.hpp"

namespace tova::tool {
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
    // -1 means no cooldown is in force at now; a cooldown ending at or before now also gives -1.
    view.cooling_until = now < matcher.cooldown_until ? matcher.cooldown_until : -1;
    view.step = static_cast<std::size_t>(matcher.step);
    view.steps = input.steps.size();
    // step_id stays empty when step is past the last step.
    if (view.step < input.steps.size()) view.step_id = input.steps[view.step].id;
    view.started_at = matcher.started_at;
    view.step_complete_since = matcher.step_hold_since;
    // reached and trigger_since are read in parallel with compiled_constraints, with each index
    // checked, so a shorter vector contributes nothing. A negative trigger_since means there is no
    // timing.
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

GateMark gate_mark(const tova_tracker* tracker) {
    return {runtime_of(tracker).last_frame_ms};
}

FrameView frame_view(const tova_tracker* tracker, const GateMark& before) {
    const tova::Runtime& runtime = runtime_of(tracker);
    FrameView view;
    view.processed = runtime.last_frame_ms != before.last_frame_ms;
    view.calibrated = runtime.body.calibrated;
    view.tracked = view.processed && runtime.body.valid;
    return view;
}

std::vector<MatcherView> explain_input(const tova_tracker* tracker, std::size_t input, std::int64_t now) {
    const tova::Runtime& runtime = runtime_of(tracker);
    std::vector<MatcherView> views;
    // An index beyond the compiled inputs gives no views rather than failing.
    if (input >= runtime.compiled.size()) return views;
    const tova::Input& config = runtime.configuration.inputs[input];
    views.push_back(view_of(runtime.compiled[input].normal, config, now));
    // A mirrored input gets a second view, so the result holds one or two views.
    if (config.mirror) views.push_back(view_of(runtime.compiled[input].mirrored, config, now));
    return views;
}

}  // namespace tova::tool
