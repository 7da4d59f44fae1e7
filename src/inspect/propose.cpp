// Proposing an input from a demonstration: the recording is traced, its span
// analysed and an input built from the analysis; the input is proved by
// replaying every recording, and tightened while a counterexample fires it.
#include "inspect/propose.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "config/landmarks.hpp"
#include "inspect/propose_build.hpp"
#include "inspect/propose_motion.hpp"
#include "inspect/propose_trace.hpp"

namespace tova::inspect {
namespace {

using namespace detail;

// Formats a cell as [x, y, width, height] for the messages in Proposal::tightened.
std::string cell_text(const Cell& cell) {
    return "[" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ", " + std::to_string(cell.width) +
           ", " + std::to_string(cell.height) + "]";
}

// Where an input fires when every recording is replayed.
struct Verdict {
    // Firing times in the demonstration's recording, in the order firings returns them.
    Firings source;
    // One list per counterexample, in the same order as the counterexamples passed to prove, so
    // index c matches counter_traces[c] in propose.
    std::vector<Firings> counterexamples;
    bool in_span = false;             // it fires inside the demonstration's span
    std::int64_t first_in_span = -1;  // ms; -1: never
    // The sum of all counterexample list sizes. The tightening loop compares this total to decide
    // whether a change helped.
    std::size_t counter_firings = 0;  // in all counterexamples together
};

// Replays the demonstration and every counterexample under one document, built from base plus the
// candidate input, and reports where it fires. The span is inclusive at both ends: firings at 900
// and 2300 with a span of 1000 to 3000 give in_span true and first_in_span 2300.
Verdict prove(const Configuration& base, const Input& input, const Packets& source,
              const std::vector<Packets>& counterexamples, const ProposeOptions& options) {
    const std::string document = document_of(base, &input);
    Verdict verdict;
    verdict.source = firings(document, source);
    const auto first = std::find_if(verdict.source.begin(), verdict.source.end(),
                                    [&](std::int64_t t) { return t >= options.from_ms && t <= options.to_ms; });
    verdict.in_span = first != verdict.source.end();
    if (verdict.in_span) verdict.first_in_span = *first;
    for (const Packets& counter : counterexamples) {
        verdict.counterexamples.push_back(firings(document, counter));
        verdict.counter_firings += verdict.counterexamples.back().size();
    }
    return verdict;
}

}  // namespace

// Subtracts the longest suffix a derived id can gain from max_id_bytes. Both step/constraint ids
// and avoid ids are measured against the longest landmark name.
std::size_t max_proposed_id_bytes() {
    std::size_t longest_name = 0;
    for (const LandmarkName& row : landmark_names) longest_name = std::max(longest_name, row.name.size());
    // "<id>_<step>_<landmark>" with up to max_steps steps, and "<id>_avoid_<landmark>".
    const std::size_t step_suffix = 1 + std::to_string(max_steps).size() + 1 + longest_name;
    const std::size_t avoid_suffix = std::string_view("_avoid_").size() + longest_name;
    // For example, with max_steps 4 and a longest name of 14 bytes, step_suffix is 1+1+1+14 = 17
    // and avoid_suffix is 7+14 = 21. So 21 bytes are reserved.
    return max_id_bytes - std::max(step_suffix, avoid_suffix);
}

// Validates the options and every recording before the tightening loop starts. Each error names
// the demonstration or, through the ProposeError index, the counterexample at fault. Then it
// builds an input, proves it, and tightens it until no counterexample fires or nothing more helps.
Proposal propose(const Packets& source, const std::vector<Packets>& counterexamples, const ProposeOptions& options,
                 const Configuration& base) {
    // options.max_steps is the user's choice. The bare max_steps is the library's limit.
    if (options.max_steps < 1 || options.max_steps > max_steps) {
        throw ProposeError("at most " + std::to_string(options.max_steps) + " steps: give 1 to " +
                           std::to_string(max_steps));
    }
    for (const std::int32_t landmark : options.landmarks) {
        if (landmark < 0 || landmark >= landmark_slots) {
            throw ProposeError("landmark " + std::to_string(landmark) + " does not exist (0 to " +
                               std::to_string(landmark_slots - 1) + ")");
        }
    }
    if (options.from_ms >= options.to_ms) throw ProposeError("the span from " + span_text(options) + " is empty");
    // Traces use the base document with no input, so they see only base's controls and tracking
    // settings.
    const std::string plain = document_of(base, nullptr);
    const Trace demonstration = trace(plain, source, true);
    // What makes a demonstration or a counterexample unusable alike.
    const std::string no_packets = "the recording holds no frame packets";
    const std::string never_calibrated = "the recording never completes calibration";
    // A negative first_ms means no packet was traced. The span checks below need first_ms and
    // last_ms to be real times.
    if (demonstration.first_ms < 0) throw ProposeError(no_packets);
    // The span only has to overlap the recording, not lie inside it.
    if (options.to_ms < demonstration.first_ms || options.from_ms > demonstration.last_ms) {
        throw ProposeError("the span from " + span_text(options) + " is outside the recording (" +
                           std::to_string(demonstration.first_ms) + " to " + std::to_string(demonstration.last_ms) +
                           " ms)");
    }
    if (demonstration.calibrated_ms < 0) throw ProposeError(never_calibrated);
    // This check comes after the never-calibrated one, so calibrated_ms is a real time here.
    if (options.from_ms < demonstration.calibrated_ms) {
        throw ProposeError("the span starts at " + std::to_string(options.from_ms) +
                           " ms, before calibration completes at " + std::to_string(demonstration.calibrated_ms) +
                           " ms");
    }
    const Analysis analysis = analyse(demonstration, options);
    // A counterexample in which no input could fire proves nothing about this one.
    std::vector<Trace> counter_traces;
    // Counterexamples are traced in order. The first unusable one throws with its position c.
    for (std::size_t c = 0; c < counterexamples.size(); ++c) {
        counter_traces.push_back(trace(plain, counterexamples[c], true));
        const Trace& counter = counter_traces.back();
        const auto index = static_cast<std::ptrdiff_t>(c);
        const std::string useless = "; a counterexample must be tracked for no input to fire in it to mean anything";
        if (counter.packets == 0) throw ProposeError(no_packets + useless, index);
        // Equal counts mean every packet was refused, and first_refusal gives the reason for the
        // first.
        if (counter.refused == counter.packets) {
            throw ProposeError("the library refused every one of its " + std::to_string(counter.packets) +
                                   " frame packets (the first: " + counter.first_refusal + ")" + useless,
                               index);
        }
        if (counter.calibrated_ms < 0) throw ProposeError(never_calibrated + useless, index);
    }

    // Multiplies the margin around every cell. It starts at 1 for the full margin, then drops to
    // 0.5, then to 0, which means the positions seen.
    float scale = 1.0f;
    std::vector<Constraint> forbidden;
    Proposal proposal;
    proposal.input = build(analysis, options, scale, forbidden);
    Verdict verdict = prove(base, proposal.input, source, counterexamples, options);
    // Tighten while a counterexample fires: first forbid where it went and
    // the demonstration did not, then narrow the cells to the jitter alone.
    while (verdict.in_span && verdict.counter_firings > 0) {
        // Each pass accepts at most one new forbidden zone. It is the first candidate, from the
        // first counterexample that still fires, that keeps a firing in the span and lowers the
        // total firings.
        bool improved = false;
        for (std::size_t c = 0; c < counterexamples.size() && !improved; ++c) {
            if (verdict.counterexamples[c].empty()) continue;
            for (const Constraint& zone : avoid_candidates(analysis, counter_traces[c], verdict.counterexamples[c],
                                                           proposal.input.max_duration_ms, options.id)) {
                // Candidate ids depend only on the landmark, so a landmark that is already
                // forbidden is skipped rather than added twice.
                if (std::any_of(forbidden.begin(), forbidden.end(),
                                [&](const Constraint& f) { return f.id == zone.id; })) {
                    continue;
                }
                std::vector<Constraint> tighter = forbidden;
                tighter.push_back(zone);
                const Input input = build(analysis, options, scale, tighter);
                const Verdict next = prove(base, input, source, counterexamples, options);
                // A candidate is rejected if it loses the in-span firing or fails to reduce the
                // firings strictly. Because the count must fall each time, only finitely many
                // zones can be accepted.
                if (!next.in_span || next.counter_firings >= verdict.counter_firings) continue;
                proposal.tightened.push_back("forbade " + name_of(zone.landmark) + " in " + cell_text(zone.cell) +
                                             ", where counterexample " + std::to_string(c + 1) +
                                             " went and the demonstration did not");
                forbidden = tighter;
                proposal.input = input;
                verdict = next;
                improved = true;
                break;
            }
        }
        // After a forbid succeeds, the loop re-checks its condition against the new verdict.
        if (improved) continue;
        // When no zone helped, the margin narrows from 1 to 0.5, then from 0.5 to 0. At 0 the loop
        // ends with counterexamples still firing.
        if (scale == 0.0f) break;
        scale = scale > 0.5f ? 0.5f : 0.0f;
        const Input input = build(analysis, options, scale, forbidden);
        const Verdict next = prove(base, input, source, counterexamples, options);
        // A narrowing that loses the in-span firing is dropped, and the previous input is kept.
        // Otherwise it is accepted even if the firings do not fall, and the next pass looks for
        // zones against the narrower cells.
        if (!next.in_span) break;
        proposal.tightened.push_back(scale > 0.0f ? "narrowed the cells to half their margin"
                                                  : "narrowed the cells to the positions seen");
        proposal.input = input;
        verdict = next;
    }
    // Reports the last accepted verdict, whether a forbid or a narrowing produced it.
    proposal.source = verdict.source;
    proposal.counterexamples = verdict.counterexamples;
    proposal.fires_in_span = verdict.in_span;
    proposal.first_in_span_ms = verdict.first_in_span;
    // Computed on the final input, whose last step's cells may be narrower than those of the first
    // build.
    proposal.movement_end_ms = arrival_ms(analysis, proposal.input);
    // True only when every counterexample fired zero times. The loop can end without reaching
    // that.
    proposal.separated = verdict.counter_firings == 0;
    return proposal;
}

}  // namespace tova::inspect
