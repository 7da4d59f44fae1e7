// `tova render`: the command. Checks its arguments, replays the recording
// through a tracker made from the configuration, and writes the drawing as
// SVG, or as an HTML page around it.
#include "render.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/configuration.hpp"
#include "files.hpp"
#include "inspect/inspect.hpp"
#include "render_drawing.hpp"
#include "render_page.hpp"
#include "render_replay.hpp"
#include "terminal.hpp"
#include "tool.hpp"
#include "tova.h"

namespace tova::tool {
namespace {

// About 15 minutes at 30 frames per second: more is no longer a picture.
constexpr std::uintmax_t max_recording_bytes = 64u << 20;
// Times are drawn up to about 140,000 years, which keeps tick arithmetic far
// from overflow; a recording's later frames are left out.
constexpr std::int64_t latest_ms = std::int64_t{1} << 52;

// Writes the picture whole or not at all.
int save(const std::string& path, const std::string& text, std::ostream& err) {
    // The callback succeeds only when every byte reaches the target. write_file's failure message
    // is printed as it is.
    const auto failure = write_file(path, [&](std::FILE* target) {
        return std::fwrite(text.data(), 1, text.size(), target) == text.size();
    });
    if (failure) {
        err << printable(*failure) << '\n';
        return exit_failed;
    }
    return exit_ok;
}

}  // namespace

// Checks run in order (output suffix, --grid used alone, both files given, time limits, --from not
// after --to, output not an input) before anything is loaded, so usage errors cost no file reads.
int render(const RenderOptions& options, std::ostream& err) {
    const std::string& output = options.output;
    const auto ends_with = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        // The output must be longer than the suffix, so "a.svg" passes but a bare ".svg" is
        // refused.
        return output.size() > n && output.compare(output.size() - n, n, suffix) == 0;
    };
    const bool page = ends_with(".html");
    if (!page && !ends_with(".svg")) {
        err << "render: the output must end in .svg or .html: " << printable(output) << '\n';
        return exit_usage;
    }
    // A from_ms or to_ms of 0 or more means it was given, since both default to -1. With --grid,
    // anything else given is refused rather than ignored.
    if (options.grid) {
        if (!options.config.empty() || !options.recording.empty() || !options.input.empty() ||
            options.from_ms >= 0 || options.to_ms >= 0) {
            err << "render: --grid draws the grid alone; it takes no files, --input, --from or --to\n";
            return exit_usage;
        }
        return save(output, grid_picture(), err);
    }
    if (options.config.empty() || options.recording.empty()) {
        err << "render: needs CONFIG and RECORDING (or --grid)\n";
        return exit_usage;
    }
    // Only the upper limit is checked here, because negative values mean "not given".
    if (options.from_ms > latest_ms || options.to_ms > latest_ms) {
        err << "render: --from and --to go up to " << latest_ms << " ms\n";
        return exit_usage;
    }
    if (options.from_ms >= 0 && options.to_ms >= 0 && options.to_ms < options.from_ms) {
        err << "render: --to " << options.to_ms << " is before --from " << options.from_ms << '\n';
        return exit_usage;
    }
    const std::string& config_path = options.config;
    const std::string& recording_path = options.recording;
    for (const std::string& path : {config_path, recording_path}) {
        if (same_file(path, output)) {
            err << printable(output) << " is the input " << printable(path)
                << " itself; the picture needs a file of its own\n";
            return exit_usage;
        }
    }

    const std::optional<LoadedConfiguration> loaded = load_configuration(config_path, err);
    if (!loaded) return exit_failed;
    // The tracker is borrowed from `loaded`, which lives until the function returns, so the raw
    // pointer stays valid for the replay.
    tova_tracker* tracker = loaded->tracker.get();
    const Configuration& configuration = loaded->configuration;
    const std::vector<std::string> ids = inspect::input_ids(tracker);
    std::vector<LabelledZone> zones;
    bool body_space = false;
    // With --input, only that input's zones are drawn, without the input id in their labels, and
    // the grid is the body one when that input uses body space. Otherwise every input's zones are
    // drawn, labelled with their input id, on the calibrated grid.
    if (!options.input.empty()) {
        const auto index = find_input(tracker, config_path, options.input, err);
        if (!index) return exit_failed;
        body_space = configuration.inputs[*index].space == Space::body;
        zones = labelled_zones(tracker, configuration, *index, false);
    } else {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::vector<LabelledZone> more = labelled_zones(tracker, configuration, i, true);
            zones.insert(zones.end(), more.begin(), more.end());
        }
    }

    const FileText recording = read_recording_file(recording_path, max_recording_bytes);
    if (!recording.text) {
        err << printable(recording.error) << '\n';
        return exit_failed;
    }
    // An empty file is refused before the replay.
    if (recording.text->empty()) {
        err << printable(recording_path) << ": no frame packets to draw\n";
        return exit_failed;
    }
    const Replay replay = replay_packets(tracker, *recording.text, body_space);
    // By default `from` is the first frame's time, capped at latest_ms, and `to` is the last
    // frame's time, clamped into [from, latest_ms]. With frames from 500 to 9000 ms and only
    // --from 10000, `to` becomes 10000, so the clamp's lower bound never exceeds its upper one.
    const std::int64_t from = options.from_ms >= 0 ? options.from_ms : std::min(replay.first_t, latest_ms);
    const std::int64_t to = options.to_ms >= 0 ? options.to_ms : std::clamp(replay.last_t, from, latest_ms);
    // A picture of nothing would pass for a recording in which nothing moved.
    if (replay.frames.empty()) {
        err << printable(recording_path) << ": no frame is tracked (calibration never completes); nothing to draw\n";
        return exit_failed;
    }
    // Tracked frames may all lie outside the chosen span. The message gives the tracked range so a
    // better span can be chosen.
    if (std::none_of(replay.frames.begin(), replay.frames.end(), [&](const Frame& f) { return f.t >= from && f.t <= to; })) {
        err << printable(recording_path) << ": no tracked frame from " << from << " to " << to
            << " ms (tracked frames run from " << replay.frames.front().t << " to " << replay.frames.back().t
            << " ms); nothing to draw\n";
        return exit_failed;
    }
    // For example: "input wave, 500 to 9000 ms, calibrated grid".
    const std::string title = (options.input.empty() ? "every input" : "input " + options.input) + ", " +
                        std::to_string(from) + " to " + std::to_string(to) + " ms, " +
                        (body_space ? "body" : "calibrated") + " grid";
    const Drawing drawing = draw(replay, ids, zones, from, to, title);
    // The page form wraps the same drawing, and its title, with html().
    return save(output, page ? html(drawing, title) : drawing.svg, err);
}

}  // namespace tova::tool
