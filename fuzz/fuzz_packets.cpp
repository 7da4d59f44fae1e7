// Packets from a detector, fed to a tracker running one of the sample
// configurations. The first byte picks the configuration; the rest is a
// stream of frames (see packet_stream.hpp). After every frame all queries
// must answer within their contracts, and the frames must leave the
// configuration untouched.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "packet_stream.hpp"
#include "sample_configs.hpp"
#include "tova.h"

using namespace tova::fuzz;

namespace {

// Each sample configuration's tracker, what it exports and its input names.
// Trackers are made once: parsing and exporting cost far more than a few
// hundred frames, and a full reset must bring a tracker back to the state
// it was created in, which the fuzzer then relies on.
struct Sample {
    std::unique_ptr<tova_tracker, void (*)(tova_tracker*)> tracker;
    std::string exported;
    InputNames names;
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = [] {
        std::vector<Sample> result;
        for (const SampleConfig& config : sample_configs) {
            tova_tracker* tracker = tova_create(config.json);
            if (tracker == nullptr) {
                finding("sample configuration rejected:", tova_last_error());
            }
            std::string exported = export_text(tracker, true);
            result.push_back({{tracker, tova_destroy}, std::move(exported), input_names(config.json)});
        }
        return result;
    }();
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Sample& sample = samples()[data[0] % sample_config_count];
    tova_tracker* tracker = sample.tracker.get();
    tova_reset(tracker, 1);
    check_queries(tracker, sample.names, 0, 0);
    PacketStream(data + 1, size - 1).run(tracker, &sample.names, 400);
    // An export costs as much as the frames; compare on one input in 16.
    if (size % 16 == 0 && export_text(tracker) != sample.exported) {
        finding("frames changed the exported configuration");
    }
    return 0;
}
