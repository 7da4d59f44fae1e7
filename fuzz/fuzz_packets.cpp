// Packets from a detector, fed to a tracker running one of the sample
// configurations. The first byte picks the configuration; the rest is a
// stream of frames (see packet_stream.hpp). After every frame all queries
// must answer within their contracts, and the frames must leave the
// configuration untouched.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "packet_stream.hpp"
#include "samples.hpp"
#include "tova.h"

using namespace tova::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Sample& sample = reset_sample(data[0]);
    tova_tracker* tracker = sample.tracker.get();
    check_queries(tracker, sample.names, 0, 0);
    PacketStream(data + 1, size - 1).run(tracker, &sample.names, 400);
    // An export costs as much as the frames; compare on one input in 16.
    if (size % 16 == 0 && export_text(tracker) != sample.exported) {
        finding("frames changed the exported configuration");
    }
    return 0;
}
