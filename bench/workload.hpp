// Workloads of the benchmarks: a recorded-like packet stream and the
// configurations it is matched against, all generated deterministically. The
// wide documents of the reader's benchmarks are the kit's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tova.h"

namespace tova::bench {

// A person who stands still long enough to calibrate, then moves both wrists
// through the zones of the configurations below while changing hand shapes.
// 60 frames per second; timestamps and sequences grow from 0.
struct Stream {
    std::vector<tova_frame_packet> packets;
    std::int64_t span_ms = 0;  // time from the first frame to one step past the last

    // Shifts every packet one lap later, so the stream can be replayed
    // without time or sequence ever going back.
    void next_lap();
};

Stream recorded_stream();

// About ten inputs: swipes, raises, an ordered path, finger shapes, a
// tolerance alternative and one interaction; several are mirrored.
std::string typical_configuration();

// 64 mirrored inputs of several steps each (visited, simultaneous and
// ordered with order groups and alternative regions), as many steps as fit
// and then grown by pairs of constraints until the exported document is as
// close to the 1 MiB limit as the shape allows. The text is the canonical
// export, so it also reads back and exports within the limit.
std::string largest_configuration();

}  // namespace tova::bench
