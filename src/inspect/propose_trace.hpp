// A recording traced through a real tracker for a proposal: per tracked frame
// after calibration, every landmark in the grid as the calibrated body frame
// places it after that frame's update, and what the hands show; with the
// times the configuration's inputs fired and what the library refused.
// Internal to the inspection library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/configuration.hpp"
#include "config/landmarks.hpp"
#include "inspect/propose.hpp"
#include "tracking/body_space.hpp"

namespace tova::inspect::detail {

constexpr std::size_t hands = Spellings<Hand>::names.size();
constexpr std::size_t fingers = Spellings<Finger>::names.size();
constexpr std::size_t gestures = Spellings<HandGesture>::names.size();

struct Sample {
    std::int64_t t = 0;
    bool usable[landmark_slots] = {};
    GridPoint grid[landmark_slots] = {};
    // Per hand: whether its five readings are usable, each finger's
    // extension, and which gestures match.
    bool readable[hands] = {};
    float extension[hands][fingers] = {};
    bool gesture[hands][gestures] = {};
};

struct Trace {
    std::vector<Sample> frames;  // tracked frames after calibration; empty unless sampled
    std::int64_t first_ms = -1;
    std::int64_t last_ms = -1;
    std::int64_t calibrated_ms = -1;
    std::size_t packets = 0;
    std::size_t refused = 0;    // packets tova_update refused
    std::string first_refusal;  // the library's message for the first of them
    Firings fired;
};

// The base configuration's controls and tracking with the given input alone
// (none when null): its other inputs never change what this one does, its
// controls may.
std::string document_of(const Configuration& base, const Input* input);

// Replays `packets` through a tracker made from the configuration document;
// with `sample`, keeps a Sample of every tracked frame after calibration.
// Raises ProposeError when the library refuses the document.
Trace trace(const std::string& configuration, const Packets& packets, bool sample);

}  // namespace tova::inspect::detail
