// Trackers running the sample configurations, made once per process for the
// targets that feed them packets: parsing and exporting cost far more than a
// few hundred frames, and a full reset must bring a tracker back to the
// state it was created in, which the fuzzer then relies on.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "packet_stream.hpp"
#include "sample_configs.hpp"
#include "tova.h"

namespace tova::fuzz {

// A sample configuration's tracker, what it exports and its input names.
struct Sample {
    std::unique_ptr<tova_tracker, void (*)(tova_tracker*)> tracker;
    std::string exported;
    InputNames names;
};

inline const std::vector<Sample>& samples() {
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

// The sample a packet input's first byte picks, fully reset.
inline const Sample& reset_sample(std::uint8_t choice) {
    const Sample& sample = samples()[choice % sample_config_count];
    tova_reset(sample.tracker.get(), 1);
    return sample;
}

}  // namespace tova::fuzz
