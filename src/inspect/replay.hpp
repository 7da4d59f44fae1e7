// The replay of a recording through a tracker, worded: the lines `tova
// replay` prints (text, or JSON objects with --json) for each packet fed,
// and its closing count line. The tool, the C interface and the WebAssembly
// module all word a replay here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "inspect/inspect.hpp"
#include "inspect/json.hpp"
#include "tova.h"

namespace tova::inspect {

// The time column a text line starts with: the frame time right-aligned in
// eight characters, " ms" and two spaces.
std::string time_column(std::int64_t t_ms);

// The matcher's state without the landmark positions: "running step 2/3
// \"up\" since 1200 ms, reached a b", "armed", ...
std::string describe_state(const MatcherView& view);

// "left_wrist (3.21, 4.50), nose (not usable)": grid units, two decimals.
std::string describe_positions(const MatcherView& view);

// The state, then "; " and the positions when there are any.
std::string describe_matcher(const MatcherView& view);

// Drives a tracker the caller keeps through a recording, packet by packet.
// Lines carry ids and actions as the configuration writes them: a program
// that prints them to a terminal escapes them.
class Replay {
public:
    // `explain`: the input whose matchers are explained, if any; it must exist.
    Replay(tova_tracker* tracker, bool json, std::optional<std::size_t> explain);

    // tova_update's result for `packet`; lines() then holds what it did.
    std::int32_t feed(const tova_frame_packet& packet);

    // The latest feed's tova_update result, known even when wording its
    // lines ran out of memory; 0 before the first feed.
    std::int32_t count() const { return count_; }

    // The lines of the latest feed, without line breaks.
    const std::vector<std::string>& lines() const { return lines_; }

    // The closing count line for everything fed so far, without a line break.
    std::string end() const;

private:
    void status(std::int64_t t, const CalibrationStatus& status);
    void frame_note(std::int64_t t, const CalibrationStatus& status);
    void matcher(std::int64_t t, const MatcherView& view);
    void emit(const Json& line);

    tova_tracker* tracker_;
    bool json_;
    std::optional<std::size_t> explain_;
    std::string explain_id_;
    std::vector<std::string> ids_;
    std::vector<bool> holding_;
    std::vector<std::string> lines_;
    std::int32_t count_ = 0;

    std::size_t frames_ = 0;
    std::size_t events_ = 0;
    std::size_t rejected_ = 0;
    std::array<std::size_t, reason_kinds> untracked_frames_{};
    std::optional<std::int64_t> calibrated_at_;
    CalibrationStatus waiting_;                 // the latest reason that is not a repeated frame
    std::optional<CalibrationStatus> problem_;  // the latest reason other than collecting
    std::int64_t processed_at_ = -1;            // time of the latest frame the tracker processed; -1: none
    bool apart_ = false;                        // that frame came too long after the one before

    std::string last_state_[2];  // per matcher, normal and mirrored
    std::string last_note_;
    std::string last_status_;
};

}  // namespace tova::inspect
