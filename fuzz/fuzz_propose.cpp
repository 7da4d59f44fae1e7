// A demonstration proposed as an input. The packets come from a stream as in
// fuzz_packets (the first byte picks the configuration of the tracker that
// records them); the last three bytes choose the span (after calibration),
// the options and whether the recording's second half stands as a
// counterexample. Propose either refuses the demonstration with a
// ProposeError or returns an input the library accepts, whose firings in the
// recording and the counterexample are the ones it reports.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "fuzz_support.hpp"
#include "inspect/inspect.hpp"
#include "inspect/propose.hpp"
#include "packet_stream.hpp"
#include "samples.hpp"
#include "tova.h"

using namespace tova::fuzz;
namespace inspect = tova::inspect;

namespace {

// A time `fraction` / 255 of the way from `first` to `last`, for any two
// times a packet can hold.
std::int64_t between(std::int64_t first, std::int64_t last, std::uint8_t fraction) {
    if (last <= first) return first;
    // The span may exceed the int64 range: it is taken in unsigned arithmetic.
    const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
    const long double offset = static_cast<long double>(span) * fraction / 255;
    if (offset >= static_cast<long double>(span)) return last;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(offset));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    inspect::Packets recording;
    // Spans start once the recording tracker has calibrated, where a
    // demonstration can begin, so that seeds reach a proposal.
    std::int64_t calibrated_ms = -1;
    tova_tracker* tracker = reset_sample(data[0]).tracker.get();
    PacketStream(data + 1, size - 1).run(tracker, nullptr, 240, [&](const tova_frame_packet& packet, std::int32_t) {
        recording.push_back(packet);
        if (calibrated_ms < 0 && inspect::calibration_status(tracker).calibrated) {
            calibrated_ms = packet.timestamp_ms;
        }
    });
    if (recording.empty()) {
        return 0;
    }

    const std::uint8_t choice = data[size - 1];
    std::int64_t first = recording.front().timestamp_ms;
    std::int64_t last = first;
    for (const tova_frame_packet& packet : recording) {
        first = std::min(first, packet.timestamp_ms);
        last = std::max(last, packet.timestamp_ms);
    }
    if (calibrated_ms >= 0) first = std::max(first, calibrated_ms);
    inspect::ProposeOptions options;
    options.from_ms = between(first, last, data[size - 2]);
    options.to_ms = between(options.from_ms, last, data[size - 3]);
    options.mirror = (choice & 1u) != 0;
    options.max_steps = 1 + (choice >> 1) % 4;
    options.margin = static_cast<float>((choice >> 3) % 4) * 0.25f;
    if ((choice & 0x20u) != 0) options.landmarks = {static_cast<std::int32_t>(data[size - 2] % 34)};
    std::vector<inspect::Packets> counterexamples;
    if ((choice & 0x40u) != 0) {
        counterexamples.emplace_back(recording.begin() + static_cast<std::ptrdiff_t>(recording.size() / 2),
                                     recording.end());
    }

    inspect::Proposal proposal;
    try {
        proposal = inspect::propose(recording, counterexamples, options);
    } catch (const inspect::ProposeError& refusal) {
        // TOVA_FUZZ_TRACE=1 says what each input reaches.
        if (std::getenv("TOVA_FUZZ_TRACE") != nullptr) std::printf("refused: %s\n", refusal.what());
        return 0;
    }
    if (std::getenv("TOVA_FUZZ_TRACE") != nullptr) {
        std::printf("proposed %zu steps, %zu firings\n", proposal.input.steps.size(), proposal.source.size());
    }
    tova::Configuration configuration;
    configuration.inputs.push_back(proposal.input);
    std::string document;
    try {
        document = tova::export_configuration(configuration);
    } catch (const std::exception& error) {
        finding("the library refuses the proposed input:", error.what());
    }
    if (inspect::firings(document, recording) != proposal.source) {
        finding("the proposal's firings in its recording are not the replay's");
    }
    bool separated = true;
    for (std::size_t index = 0; index < counterexamples.size(); ++index) {
        const inspect::Firings fired = inspect::firings(document, counterexamples[index]);
        if (index >= proposal.counterexamples.size() || fired != proposal.counterexamples[index]) {
            finding("the proposal's firings in a counterexample are not the replay's");
        }
        separated = separated && fired.empty();
    }
    if (separated != proposal.separated) finding("the proposal says it is separated when it is not, or the reverse");
    return 0;
}
