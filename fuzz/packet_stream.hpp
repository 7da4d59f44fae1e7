// The packet and load targets drive a tracker with a stream of frames
// decoded from the fuzzer's bytes. Raw packets alone would almost never get
// a tracker through calibration, so besides whole packets the stream holds
// small edits of a standing person's frame: patched bytes, moved landmarks,
// hands in a chosen pose, runs of frames with the clock advanced, resets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "synth/packet.hpp"
#include "tova.h"

namespace tova::fuzz {

// The ids and actions of a configuration's inputs: the only texts an event
// may name.
struct InputNames {
    std::size_t count = 0;
    std::set<std::string> texts;
};
InputNames input_names(const char* json);

// Runs after every frame and checks what the queries report: event count
// within the number of inputs and equal to what update returned, event texts
// from the configuration, activity flags 0 or 1, coordinates only when
// usable and nothing written otherwise. Coordinates are asked in space
// `turn % 3`, so successive checks go round the three spaces.
void check_queries(const tova_tracker* tracker, const InputNames& names, std::int32_t updated,
                   std::uint32_t turn);

// Told of every update: the packet sent and what tova_update returned.
using UpdateObserver = std::function<void(const tova_frame_packet& packet, std::int32_t updated)>;

// Reads operations from the bytes and applies them to the tracker, checking
// the queries after every update; stops at the end of the bytes or after
// `max_updates` updates.
class PacketStream {
public:
    PacketStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // With `names` null the frames are applied unchecked; `observe`, when
    // given, runs after every update.
    void run(tova_tracker* tracker, const InputNames* names, int max_updates, const UpdateObserver& observe = {});

private:
    bool take(std::uint8_t& byte);
    std::size_t take_bytes(void* target, std::size_t count);
    void advance(std::uint32_t step_ms);
    void update(tova_tracker* tracker);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    int updates_ = 0;
    const InputNames* names_ = nullptr;
    const UpdateObserver* observe_ = nullptr;
    tova::synth::Frame frame_{tova::synth::Person{}, 0, 1};
};

}  // namespace tova::fuzz
