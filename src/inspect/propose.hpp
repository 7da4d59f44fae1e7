// Proposing an input from a demonstration: a span of a recording is mapped
// into the grid exactly as a tracker maps it, cut into steps at its key poses
// (where the moving landmarks dwell or turn), and turned into a readable
// input (cells, finger conditions or a hand gesture, hold times, a time
// limit). The proposal is proved by replaying the recording, and tightened
// against counterexample recordings until none of them fires it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/configuration.hpp"
#include "tova.h"

namespace tova::inspect {

using Packets = std::vector<tova_frame_packet>;

struct ProposeOptions {
    std::int64_t from_ms = 0;             // the demonstration: frames with from_ms <= t <= to_ms
    std::int64_t to_ms = 0;
    std::vector<std::int32_t> landmarks;  // landmark indices; empty: the ones that move most
    std::size_t max_steps = 4;
    float margin = 0.0f;                  // grid units added around every cell
    bool mirror = false;
    std::string id = "proposed";          // the input's id; steps and constraints derive theirs
};

// What a demonstration cannot give, with a message saying which: options
// out of range (max_steps outside 1..max_steps, a landmark index that does
// not exist), an empty
// span, one outside the recording or before calibration, a recording that
// never calibrates, landmarks that are never usable; or a counterexample that
// proves nothing (no packets, none accepted, never calibrated).
struct ProposeError : std::runtime_error {
    explicit ProposeError(const std::string& message, std::ptrdiff_t counterexample = -1)
        : std::runtime_error(message), counterexample(counterexample) {}
    std::ptrdiff_t counterexample;  // the counterexample at fault, by position; -1: the demonstration
};

// The longest --id whose derived step, constraint and forbidden-zone ids
// stay within the library's max_id_bytes.
std::size_t max_proposed_id_bytes();

// Times (ms) at which the proposed input fired in one recording.
using Firings = std::vector<std::int64_t>;

struct Proposal {
    Input input;
    Firings source;                       // firings in the demonstration's recording
    std::vector<Firings> counterexamples;  // one entry per counterexample recording
    bool fires_in_span = false;
    bool separated = false;               // no counterexample fires it
    // When the demonstrated movement arrives at its last key pose (the last
    // rest or turn, where the last step is): the last time it enters that
    // step's cells. A firing in the span before it is early: the input would
    // fire before the movement is over.
    std::int64_t movement_end_ms = 0;
    std::int64_t first_in_span_ms = -1;   // the first firing inside the span; -1: none
    std::vector<std::string> tightened;   // what was done to separate, in order
};

// Raises ProposeError. Deterministic: the same packets and options give the
// same proposal. Recordings are replayed under the controls and tracking
// settings of `base` (its inputs play no part).
Proposal propose(const Packets& source, const std::vector<Packets>& counterexamples, const ProposeOptions& options,
                 const Configuration& base = {});

// The times at which a configuration document's inputs fire in a recording.
Firings firings(const std::string& configuration, const Packets& recording);

}  // namespace tova::inspect
