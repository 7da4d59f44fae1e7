// Configuration text loaded into a live tracker. A failed load must leave
// the tracker exactly as it was: same export, same events, same activity and
// the same latest frame. A successful one starts with no events and exports.
//
// The input is the text itself, so this target shares its seeds with the
// configuration target; the text's length picks the sample configuration
// the tracker runs and whether it has seen frames (calibrated, one input
// fired) before the load. Frames are slow next to a load, so only one
// length in four brings them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "packet_stream.hpp"
#include "sample_configs.hpp"
#include "tova.h"

using namespace tova::fuzz;

namespace {

// Everything a host can observe of a tracker besides its configuration.
std::vector<float> observe(const tova_tracker* tracker, std::size_t inputs) {
    std::vector<float> seen;
    const std::uint32_t count = tova_event_count(tracker);
    seen.push_back(static_cast<float>(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        seen.push_back(static_cast<float>(std::strlen(tova_event_id(tracker, i))));
    }
    for (std::uint32_t i = 0; i < inputs; ++i) {
        seen.push_back(static_cast<float>(tova_active(tracker, i)));
    }
    for (std::uint32_t landmark = 0; landmark <= TOVA_LANDMARK_HEAD; ++landmark) {
        float out[4] = {-1, -1, -1, -1};
        seen.push_back(static_cast<float>(tova_coordinate(tracker, landmark, TOVA_SPACE_IMAGE, out)));
        seen.insert(seen.end(), out, out + 4);
    }
    for (std::uint32_t hand = 0; hand < 2; ++hand) {
        float out[4] = {-1, -1, -1, -1};
        seen.push_back(static_cast<float>(tova_hand_coordinate(tracker, hand, 8, TOVA_SPACE_IMAGE, out)));
        seen.insert(seen.end(), out, out + 4);
    }
    return seen;
}

// A person stands still long enough to calibrate, then raises the left
// wrist with an open left hand and shows a fist with the right.
const std::uint8_t warm_up[] = {
    2, 40, 33,            // 40 still frames, 33 ms apart
    5, 0x00, 144, 72,     // left wrist up at grid (8, -1), open hand
    5, 0x03, 92, 136,     // right wrist at (1.5, 7), fist
    7,                    // the same frame again
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input names and export of each sample; frames never change an export
    // (the packet target checks that), so the export before a load is known.
    static const std::vector<InputNames> all_names = [] {
        std::vector<InputNames> result;
        for (const SampleConfig& config : sample_configs) {
            result.push_back(input_names(config.json));
        }
        return result;
    }();
    using Owned = std::unique_ptr<tova_tracker, void (*)(tova_tracker*)>;
    static std::vector<Owned> trackers = [] {
        std::vector<Owned> result;
        for (std::size_t i = 0; i < sample_config_count; ++i) {
            result.emplace_back(nullptr, tova_destroy);
        }
        return result;
    }();
    static const std::vector<std::string> all_exports = [] {
        std::vector<std::string> result;
        for (const SampleConfig& config : sample_configs) {
            tova_tracker* tracker = tova_create(config.json);
            if (tracker == nullptr) {
                finding("sample configuration rejected:", tova_last_error());
            }
            result.push_back(export_text(tracker, true));
            tova_destroy(tracker);
        }
        return result;
    }();
    const std::size_t choice = size % sample_config_count;
    const bool warm = (size / sample_config_count) % 4 == 1;
    // A tracker that a load left unchanged is reused after a full reset;
    // parsing its configuration again would cost more than the load.
    if (trackers[choice] == nullptr) {
        trackers[choice].reset(tova_create(sample_configs[choice].json));
    }
    tova_tracker* tracker = trackers[choice].get();
    tova_reset(tracker, 1);
    const InputNames& names = all_names[choice];
    if (warm) {
        // The same frames every time: the packet target checks queries.
        PacketStream(warm_up, sizeof warm_up).run(tracker, nullptr, 100);
    }
    const std::string& before = all_exports[choice];
    const std::vector<float> seen = observe(tracker, names.count);

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::int32_t loaded = tova_load(tracker, text.c_str());
    if (loaded == -1) {
        if (export_text(tracker) != before) {
            finding("failed load changed the configuration");
        }
        const std::vector<float> after = observe(tracker, names.count);
        if (after.size() != seen.size() ||
            std::memcmp(after.data(), seen.data(), seen.size() * sizeof(float)) != 0) {
            finding("failed load changed the tracking state");
        }
    } else if (loaded == 0) {
        if (tova_event_count(tracker) != 0) {
            finding("events survived a successful load");
        }
        // Read-back of the export is the configuration target's check.
        export_text(tracker);
        trackers[choice].reset();
    } else {
        finding("load returned neither 0 nor -1");
    }
    return 0;
}
