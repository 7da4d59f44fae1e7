// fmt, synth and replay (check lives in check.cpp). Configuration handling
// goes through the public C interface; only the replay's calibration status,
// its counts of frames not tracked and --explain look inside the tracker
// (inspect/inspect.hpp).
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "files.hpp"
#include "inspect/inspect.hpp"
#include "inspect/json.hpp"
#include "synth/scene.hpp"
#include "synth/synth.hpp"
#include "terminal.hpp"
#include "tool.hpp"
#include "tova.h"
#include "tracking/thresholds.hpp"

namespace tova::tool {
using namespace tova::synth;
using namespace tova::inspect;
namespace {

using Tracker = std::unique_ptr<tova_tracker, void (*)(tova_tracker*)>;
using JsonLine = nlohmann::ordered_json;

constexpr std::uintmax_t max_scene_bytes = 16u << 20;

// A tracker for a configuration text, or the library's message.
Tracker create_tracker(const std::string& text, std::string& message) {
    Tracker tracker(tova_create(text.c_str()), tova_destroy);
    if (!tracker) message = tova_last_error();
    return tracker;
}

std::string exported(tova_tracker* tracker) {
    const std::uint64_t size = tova_export(tracker, nullptr, 0);
    if (size == 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    tova_export(tracker, text.data(), size);
    text.resize(static_cast<std::size_t>(size - 1));
    return text;
}

// A configuration file made into a tracker; prints "path: message" on err
// and returns null when that fails.
Tracker load_configuration(const std::string& path, std::ostream& err) {
    const FileText file = read_configuration_file(path);
    if (!file.text) {
        err << printable(file.error) << '\n';
        return Tracker(nullptr, tova_destroy);
    }
    std::string message;
    Tracker tracker = create_tracker(*file.text, message);
    if (!tracker) err << printable(path + ": " + message) << '\n';
    return tracker;
}

std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Text lines of the replay: time right-aligned, then what happened.
std::string at(std::int64_t t_ms) {
    std::ostringstream text;
    text << std::setw(8) << t_ms << " ms  ";
    return text.str();
}

// The matcher's state without the landmark positions: what --explain
// compares to tell whether a line changed.
std::string describe_state(const MatcherView& view) {
    std::vector<std::string> parts;
    if (view.cooling_until >= 0) {
        parts.push_back("cooling down until " + std::to_string(view.cooling_until) + " ms");
    }
    if (view.running) {
        parts.push_back("running step " + std::to_string(view.step + 1) + "/" + std::to_string(view.steps) +
                        " \"" + view.step_id + "\" since " + std::to_string(view.started_at) + " ms");
    } else if (view.waiting_for_release) {
        parts.push_back("waiting for release");
    } else {
        parts.push_back("armed");
    }
    if (view.aborted) parts.push_back("aborted");
    if (view.ended != AttemptEnd::none) parts.push_back("last attempt ended: " + describe(view.ended, view.ended_by));
    if (view.running && !view.fingers_ok) parts.push_back("finger conditions not held");
    if (!view.reached.empty()) {
        std::string reached = "reached";
        for (const std::string& id : view.reached) reached += " " + id;
        parts.push_back(reached);
    }
    if (view.running && view.step_complete_since >= 0) {
        parts.push_back("step complete since " + std::to_string(view.step_complete_since) + " ms");
    }
    for (const std::string& trigger : view.triggers_timing) parts.push_back("trigger " + trigger);
    if (view.holding) parts.push_back("holding");
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// "left_wrist (3.21, 4.50), nose (not usable)": grid units, two decimals.
std::string describe_positions(const MatcherView& view) {
    std::string text;
    for (const LandmarkPosition& position : view.positions) {
        char place[64] = "not usable";
        if (position.usable) {
            std::snprintf(place, sizeof place, "%.2f, %.2f", static_cast<double>(position.x),
                          static_cast<double>(position.y));
        }
        text += (text.empty() ? "" : ", ") + position.name + " (" + place + ")";
    }
    return text;
}

// What makes two status lines the same: the reason and, for a shoulder,
// which one and why; the numbers may vary.
std::string status_change_key(const CalibrationStatus& status) {
    return std::string(reason_key(status.reason)) + " " + std::to_string(status.shoulder) +
           (status.off_image ? " off" : "");
}

// Prints replay lines as text or JSON.
class Report {
public:
    Report(std::ostream& out, bool json) : out_(out), json_(json) {}

    void calibrated(std::int64_t t) {
        if (json_) return emit({{"t_ms", t}, {"kind", "calibrated"}});
        out_ << at(t) << "calibrated\n";
    }
    // Why calibration has not completed yet, when that changes. The text
    // replay leaves out the ordinary collection of a still stance (the
    // calibrated line follows it), so a person who keeps moving is named
    // once, not at every restart of the collection.
    void status(std::int64_t t, const CalibrationStatus& status) {
        const std::string key = status_change_key(status);
        if (json_) {
            if (key == last_status_) return;
            last_status_ = key;
            JsonLine line{{"t_ms", t}, {"kind", "status"}};
            line.update(to_json(status));
            return emit(line);
        }
        if (status.reason == Reason::collecting || key == last_status_) return;
        last_status_ = key;
        out_ << at(t) << "waiting for calibration: " << describe(status) << '\n';
    }
    void event(std::int64_t t, const char* id, const char* action) {
        if (json_) return emit({{"t_ms", t}, {"kind", "event"}, {"id", id}, {"action", action}});
        out_ << at(t) << "event     " << printable(id) << "  \"" << printable(action) << "\"\n";
    }
    void hold(std::int64_t t, const std::string& id, bool held) {
        if (json_) return emit({{"t_ms", t}, {"kind", "hold"}, {"id", id}, {"held", held}});
        out_ << at(t) << (held ? "holding   " : "released  ") << printable(id) << '\n';
    }
    // Frames further apart than the library's continuity limit: no gesture
    // spans such a gap. Said when a run of such gaps starts.
    void gap(std::int64_t t, std::int64_t apart_ms) {
        if (json_) return emit({{"t_ms", t}, {"kind", "gap"}, {"apart_ms", apart_ms}, {"limit_ms", positional_window_ms}});
        out_ << at(t) << "frames " << apart_ms << " ms apart: gestures need a frame at least every "
             << positional_window_ms << " ms\n";
    }
    // A packet tova_update refused; `cause` names the header field at fault.
    void rejected(std::int64_t t, std::size_t frame, const std::string& message, const std::string& cause) {
        if (json_) {
            return emit({{"t_ms", t}, {"kind", "rejected"}, {"frame", frame}, {"message", message}, {"cause", cause}});
        }
        out_ << at(t) << "rejected  frame " << frame << ": " << printable(message)
             << (cause.empty() ? "" : " (" + cause + ")") << '\n';
    }
    // A frame the explained input could not see: once per change.
    void frame_note(std::int64_t t, const std::string& id, const CalibrationStatus& status) {
        const std::string note = "frame not tracked: " + describe(status);
        if (note == last_note_) return;
        last_note_ = note;
        if (json_) return emit({{"t_ms", t}, {"kind", "explain"}, {"id", id}, {"frame", note}});
        out_ << at(t) << "explain   " << printable(id) << ": " << note << '\n';
    }
    // A matcher's state, when it differs from the one printed last for it.
    void matcher(std::int64_t t, const std::string& id, const MatcherView& view) {
        std::string& last = last_state_[view.mirrored ? 1 : 0];
        const std::string state = describe_state(view);
        if (state == last) return;
        last = state;
        last_note_.clear();
        if (json_) {
            JsonLine line{{"t_ms", t}, {"kind", "explain"}, {"id", id}};
            line.update(to_json(view));
            return emit(line);
        }
        const std::string positions = describe_positions(view);
        out_ << at(t) << "explain   " << printable(id) << (view.mirrored ? " (mirrored)" : "") << ": "
             << printable(state + (positions.empty() ? "" : "; " + positions)) << '\n';
    }
    // The final count; frames the library refused or did not track are
    // counted by cause, so a recording that went wrong does not pass for a
    // quiet one, and a recording that never calibrated says why.
    void end(std::size_t frames, std::size_t events, std::size_t rejected,
             const std::array<std::size_t, reason_kinds>& untracked_frames,
             std::optional<std::int64_t> calibrated_at, const CalibrationStatus& waiting,
             const std::optional<CalibrationStatus>& problem) {
        if (json_) {
            JsonLine counts = JsonLine::object();
            for (std::size_t kind = 0; kind < reason_kinds; ++kind) {
                if (untracked(static_cast<Reason>(kind))) counts[reason_key(static_cast<Reason>(kind))] = untracked_frames[kind];
            }
            JsonLine line{{"kind", "end"}, {"frames", frames}, {"events", events}, {"rejected", rejected},
                          {"ignored", counts}, {"calibrated_at_ms", calibrated_at ? JsonLine(*calibrated_at) : JsonLine()}};
            if (!calibrated_at) {
                line["waiting"] = to_json(waiting);
                line["problem"] = problem ? to_json(*problem) : JsonLine();
            }
            return emit(line);
        }
        out_ << plural(frames, "frame") << ", " << plural(events, "event");
        if (rejected > 0) out_ << ", " << rejected << " rejected (invalid header)";
        std::string reasons;
        std::size_t total = 0;
        for (std::size_t kind = 0; kind < reason_kinds; ++kind) {
            if (untracked_frames[kind] == 0) continue;
            total += untracked_frames[kind];
            reasons += (reasons.empty() ? "" : ", ") + std::to_string(untracked_frames[kind]) + " " +
                       reason_label(static_cast<Reason>(kind));
        }
        if (total > 0) out_ << ", " << total << " ignored (" << reasons << ")";
        if (!calibrated_at && frames > rejected) {
            out_ << ", not calibrated: " << describe(waiting);
            if (problem && problem->reason != waiting.reason) out_ << " (last problem: " << describe(*problem) << ")";
        }
        out_ << '\n';
    }

private:
    // ASCII only: every control character and everything beyond ASCII is
    // escaped, so a JSON line is as safe on a terminal as a text one.
    void emit(const JsonLine& line) { out_ << line.dump(-1, ' ', true, JsonLine::error_handler_t::replace) << '\n'; }

    std::ostream& out_;
    bool json_;
    std::string last_state_[2];  // per matcher, normal and mirrored
    std::string last_note_;
    std::string last_status_;
};

}  // namespace

int format(const std::string& path, bool check_only, std::ostream& out, std::ostream& err) {
    const FileText file = read_configuration_file(path);
    if (!file.text) {
        err << printable(file.error) << '\n';
        return exit_failed;
    }
    std::string message;
    Tracker tracker = create_tracker(*file.text, message);
    if (!tracker) {
        err << printable(path + ": " + message) << '\n';
        return exit_failed;
    }
    const std::string canonical = exported(tracker.get());
    if (canonical.empty()) {
        err << printable(path + ": " + tova_last_error()) << '\n';
        return exit_failed;
    }
    if (!check_only) {
        out << canonical;
        return exit_ok;
    }
    if (canonical != *file.text) {
        err << path << ": not in canonical form; `tova fmt " << path << "` prints it\n";
        return exit_failed;
    }
    out << path << ": OK\n";
    return exit_ok;
}

int synth(const std::string& scene_path, const std::string& output, bool quiet, std::ostream& out,
          std::ostream& err) {
    if (same_file(scene_path, output)) {
        err << printable(output) << " is the scene " << printable(scene_path)
            << " itself; the recording needs a file of its own\n";
        return exit_usage;
    }
    const FileText file = read_file(scene_path, max_scene_bytes);
    if (!file.text) {
        err << printable(file.error) << '\n';
        return exit_failed;
    }
    Scene scene;
    try {
        scene = read_scene(*file.text);
    } catch (const SceneError& error) {
        err << printable(scene_path + ": " + error.what()) << '\n';
        return exit_failed;
    }
    // A host records exactly this way: one fwrite of each packet it sends.
    std::size_t frames = 0;
    std::int64_t last_ms = 0;
    const auto failure = write_file(output, [&](std::FILE* target) {
        bool written = true;
        synthesise(scene, [&](const tova_frame_packet& packet) {
            written = std::fwrite(&packet, sizeof packet, 1, target) == 1;
            ++frames;
            last_ms = packet.timestamp_ms;
            return written;
        });
        return written;
    });
    if (failure) {
        err << printable(*failure) << '\n';
        return exit_failed;
    }
    if (!quiet) {
        if (!scene.description.empty()) out << printable(scene_path + ": " + scene.description) << '\n';
        out << "wrote " << printable(output) << ": " << plural(frames, "frame") << ", 0 to " << last_ms << " ms\n";
    }
    return exit_ok;
}

std::optional<std::size_t> find_input(const tova_tracker* tracker, const std::string& config_path,
                                      const std::string& id, std::ostream& err) {
    const auto index = input_index(tracker, id);
    if (!index) {
        std::string known;
        for (const std::string& name : input_ids(tracker)) known += (known.empty() ? "" : ", ") + name;
        err << printable(config_path + " has no input \"" + id + "\" (inputs: " + known + ")") << '\n';
    }
    return index;
}

int replay(const std::string& config_path, const std::string& recording_path, const ReplayOptions& options,
           std::ostream& out, std::ostream& err) {
    Tracker tracker = load_configuration(config_path, err);
    if (!tracker) return exit_failed;
    const std::vector<std::string> ids = input_ids(tracker.get());
    std::optional<std::size_t> explained;
    if (!options.explain.empty()) {
        explained = find_input(tracker.get(), config_path, options.explain, err);
        if (!explained) return exit_failed;
    }

    std::error_code code;
    const auto status = std::filesystem::status(recording_path, code);
    if (code) {
        err << "cannot read " << recording_path << ": " << code.message() << '\n';
        return exit_failed;
    }
    if (std::filesystem::is_directory(status)) {
        err << recording_path << " is a directory, not a recording\n";
        return exit_failed;
    }
    if (std::filesystem::is_regular_file(status)) {
        const std::uintmax_t size = std::filesystem::file_size(recording_path, code);
        if (!code && size % TOVA_PACKET_SIZE != 0) {
            err << printable(torn_recording(recording_path, size)) << '\n';
            return exit_failed;
        }
    }
    std::ifstream in(recording_path, std::ios::binary);
    if (!in) {
        err << "cannot read " << recording_path << ": " << std::strerror(errno) << '\n';
        return exit_failed;
    }

    Report report(out, options.json);
    std::vector<bool> holding(ids.size(), false);
    std::size_t frames = 0;
    std::size_t events = 0;
    std::size_t rejected = 0;
    std::array<std::size_t, reason_kinds> untracked_frames{};
    std::optional<std::int64_t> calibrated_at;
    CalibrationStatus waiting;                  // the latest reason that is not a repeated frame
    std::optional<CalibrationStatus> problem;  // the latest reason other than collecting
    std::int64_t processed_at = -1;            // time of the latest frame the tracker processed; -1: none
    bool apart = false;                        // that frame came too long after the one before
    tova_frame_packet packet{};
    while (in.read(reinterpret_cast<char*>(&packet), sizeof packet)) {
        ++frames;
        const std::int64_t t = packet.timestamp_ms;
        const std::int32_t count = tova_update(tracker.get(), &packet);
        const CalibrationStatus status = calibration_status(tracker.get());
        if (count < 0) {
            ++rejected;
            report.rejected(t, frames, tova_last_error(), header_fault(packet));
        } else {
            if (status.reason != Reason::repeated) {
                const bool too_far = processed_at >= 0 && t - processed_at > positional_window_ms;
                if (too_far && !apart) report.gap(t, t - processed_at);
                apart = too_far;
                processed_at = t;
            }
            if (untracked(status.reason)) ++untracked_frames[static_cast<std::size_t>(status.reason)];
            if (!calibrated_at && status.calibrated) {
                calibrated_at = t;
                report.calibrated(t);
            } else if (!calibrated_at) {
                report.status(t, status);
                if (status.reason != Reason::repeated) waiting = status;
                if (status.reason != Reason::collecting) problem = status;
            }
        }
        for (std::int32_t e = 0; e < count; ++e) {
            report.event(t, tova_event_id(tracker.get(), static_cast<std::uint32_t>(e)),
                         tova_event_action(tracker.get(), static_cast<std::uint32_t>(e)));
            ++events;
        }
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const bool now = tova_active(tracker.get(), static_cast<std::uint32_t>(i)) == 1;
            if (now != holding[i]) report.hold(t, ids[i], now);
            holding[i] = now;
        }
        if (explained && calibrated_at && count >= 0) {
            if (status.reason != Reason::tracked) {
                report.frame_note(t, options.explain, status);
            } else {
                for (const MatcherView& view : explain_input(tracker.get(), *explained, t)) {
                    report.matcher(t, options.explain, view);
                }
            }
        }
    }
    if (in.bad()) {
        err << "cannot read " << recording_path << ": read error\n";
        return exit_failed;
    }
    if (in.gcount() != 0) {
        err << recording_path << ": ends with a partial frame packet of " << in.gcount() << " bytes\n";
        return exit_failed;
    }
    report.end(frames, events, rejected, untracked_frames, calibrated_at, waiting, problem);
    return exit_ok;
}

}  // namespace tova::tool
