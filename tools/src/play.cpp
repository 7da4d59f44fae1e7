#include "play.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "config/config.hpp"
#include "files.hpp"
#include "inspect/hands.hpp"
#include "inspect/inspect.hpp"
#include "inspect/json.hpp"
#include "output.hpp"
#include "play/keys.hpp"
#include "play/player.hpp"
#include "play_source.hpp"
#include "terminal.hpp"
#include "tool.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tova::tool {
namespace {

using inspect::CalibrationStatus;
using inspect::Reason;
using Tracker = std::unique_ptr<tova_tracker, void (*)(tova_tracker*)>;
using JsonLine = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// How often the configuration file is looked at for changes, wall-clock ms.
constexpr std::int64_t reload_check_ms = 200;

// A configuration made ready to play: its tracker, the record the player
// reads and the file's text, to tell a real change from a touch.
struct Loaded {
    Tracker tracker{nullptr, tova_destroy};
    Configuration configuration;
    std::string text;
    std::unordered_map<std::string, std::size_t> index;  // input id -> position
};

std::optional<Loaded> load(const std::string& path, std::string& error) {
    const FileText file = read_configuration_file(path);
    if (!file.text) {
        error = file.error;
        return std::nullopt;
    }
    Loaded loaded;
    loaded.tracker.reset(tova_create(file.text->c_str()));
    if (!loaded.tracker) {
        error = path + ": " + tova_last_error();
        return std::nullopt;
    }
    loaded.configuration = parse_configuration(*file.text);
    loaded.text = *file.text;
    for (std::size_t i = 0; i < loaded.configuration.inputs.size(); ++i) {
        loaded.index.emplace(loaded.configuration.inputs[i].id, i);
    }
    return loaded;
}

std::string quoted(const std::string& text) { return "\"" + printable(text) + "\""; }

// The timeline as text (time right-aligned, what happened) or JSON lines.
class Timeline {
public:
    Timeline(std::ostream& out, bool json) : out_(out), json_(json) {}

    void status(std::int64_t t, const CalibrationStatus& status) {
        if (json_) {
            JsonLine line{{"t_ms", t}, {"kind", "status"}};
            line.update(inspect::to_json(status));
            return emit(line);
        }
        out_ << at(t) << "waiting for calibration: " << inspect::describe(status) << '\n';
    }
    void calibrated(std::int64_t t) { simple(t, "calibrated"); }
    void tracking(std::int64_t t, bool lost, const CalibrationStatus& status) {
        if (json_) {
            JsonLine line{{"t_ms", t}, {"kind", lost ? "tracking_lost" : "tracking_back"}};
            if (lost) line["reason"] = inspect::reason_key(status.reason);
            return emit(line);
        }
        if (lost) {
            out_ << at(t) << "tracking lost: " << inspect::describe(status) << '\n';
        } else {
            out_ << at(t) << "tracking back\n";
        }
    }
    void refused(std::int64_t t, const std::string& message) {
        if (json_) return emit({{"t_ms", t}, {"kind", "refused"}, {"message", message}});
        out_ << at(t) << "refused   " << printable(message) << '\n';
    }
    void event(std::int64_t t, const std::string& id, const std::string& action) {
        if (json_) return emit({{"t_ms", t}, {"kind", "event"}, {"id", id}, {"action", action}});
        out_ << at(t) << "event     " << printable(id) << "  " << quoted(action) << '\n';
    }
    void hold(std::int64_t t, const std::string& id, bool holding) {
        if (json_) return emit({{"t_ms", t}, {"kind", holding ? "holding" : "released"}, {"id", id}});
        out_ << at(t) << (holding ? "holding   " : "released  ") << printable(id) << '\n';
    }
    void key(const play::KeyOp& op) {
        if (op.kind == play::KeyOpKind::text) {
            if (json_) return emit({{"t_ms", op.t_ms}, {"kind", "text"}, {"text", op.text}});
            out_ << at(op.t_ms) << "text      " << quoted(op.text) << '\n';
            return;
        }
        const play::VirtualKey* key = play::virtual_key(op.key);
        const char* name = key != nullptr ? key->name : "?";
        const bool down = op.kind == play::KeyOpKind::down;
        if (json_) {
            return emit({{"t_ms", op.t_ms}, {"kind", down ? "down" : "up"}, {"key", op.key}, {"name", name}});
        }
        char code[8];
        std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(op.key));
        out_ << at(op.t_ms) << (down ? "down      " : "up        ") << code << ' ' << name << '\n';
    }
    void release(std::int64_t t, const std::string& why) {
        if (json_) return emit({{"t_ms", t}, {"kind", "release"}, {"reason", why}});
        out_ << at(t) << "release   every key: " << why << '\n';
    }
    void control(std::int64_t t, play::Control control, const GestureBinding& binding, const std::string& note) {
        const std::string hand(spelling(binding.hand));
        const std::string gesture(spelling(binding.gesture));
        if (json_) {
            JsonLine line{{"t_ms", t}, {"kind", "control"}, {"control", play::control_name(control)},
                          {"hand", hand}, {"gesture", gesture}};
            if (!note.empty()) line["note"] = note;
            return emit(line);
        }
        out_ << at(t) << "control   " << play::control_name(control) << " (" << hand << ' '
             << gesture << ')' << (note.empty() ? "" : ": ") << printable(note) << '\n';
    }
    void note(std::int64_t t, const char* kind, const std::string& text) {
        if (json_) return emit({{"t_ms", t}, {"kind", kind}, {"text", text}});
        out_ << at(t) << std::left << std::setw(10) << kind << std::right << printable(text) << '\n';
    }
    void end(std::int64_t t, std::size_t frames, std::size_t events) {
        if (json_) return emit({{"t_ms", t}, {"kind", "end"}, {"frames", frames}, {"events", events}});
        out_ << at(t) << "end       " << frames << " frame" << (frames == 1 ? "" : "s") << ", " << events
             << " event" << (events == 1 ? "" : "s") << '\n';
    }
    void flush() { out_.flush(); }

private:
    static std::string at(std::int64_t t) {
        std::ostringstream text;
        text << std::setw(8) << t << " ms  ";
        return text.str();
    }
    void simple(std::int64_t t, const char* kind) {
        if (json_) return emit({{"t_ms", t}, {"kind", kind}});
        out_ << at(t) << kind << '\n';
    }
    void emit(const JsonLine& line) { out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'; }

    std::ostream& out_;
    bool json_;
};

// record_toggle's file: packets as received, back to back.
class PacketRecorder {
public:
    explicit PacketRecorder(std::string folder) : folder_(std::move(folder)) {}
    ~PacketRecorder() { stop(); }

    bool recording() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // A new file named after the frame time; false with a message when none
    // can be made.
    bool start(std::int64_t t, std::string& error) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name =
                "recording-" + std::to_string(t) + "ms" + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".frames";
            path_ = (native_path(folder_) / name).string();
            fd_ = create_new_file(path_);
            if (fd_ >= 0) return true;
            if (errno != EEXIST) break;
        }
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // False when the write failed; the recording then stops.
    bool write(const tova_frame_packet& packet) {
        if (fd_ < 0) return true;
        const char* bytes = reinterpret_cast<const char*>(&packet);
        std::size_t left = sizeof packet;
        while (left > 0) {
#ifdef _WIN32
            const int written = ::_write(fd_, bytes, static_cast<unsigned>(left));
#else
            const ssize_t written = ::write(fd_, bytes, left);
#endif
            if (written <= 0) {
                stop();
                return false;
            }
            bytes += written;
            left -= static_cast<std::size_t>(written);
        }
        ++packets_;
        return true;
    }
    std::size_t stop() {
        const std::size_t packets = packets_;
        if (fd_ >= 0) {
#ifdef _WIN32
            ::_close(fd_);
#else
            ::close(fd_);
#endif
        }
        fd_ = -1;
        packets_ = 0;
        return packets;
    }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
    std::size_t packets_ = 0;
};

struct FileStamp {
    std::filesystem::file_time_type time{};
    std::uintmax_t size = 0;
    bool operator==(const FileStamp& other) const { return time == other.time && size == other.size; }
};

std::optional<FileStamp> stamp(const std::string& path) {
    std::error_code code;
    FileStamp result;
    result.time = std::filesystem::last_write_time(native_path(path), code);
    if (code) return std::nullopt;
    result.size = std::filesystem::file_size(native_path(path), code);
    if (code) return std::nullopt;
    return result;
}

class Session {
public:
    Session(const PlayOptions& options, Loaded loaded, Output output, OutputKind kind, Timeline& timeline)
        : options_(options), loaded_(std::move(loaded)), output_(std::move(output)), kind_(kind),
          timeline_(timeline), recorder_(options.record_dir) {
        restart_player();
        config_stamp_ = stamp(options_.config);
        last_reload_check_ = Clock::now();
    }

    // One packet as received.
    void frame(const tova_frame_packet& packet, bool live) {
        const std::int64_t t = packet.timestamp_ms;
        if (recorder_.recording() && !recorder_.write(packet)) {
            timeline_.note(t, "recording", "stopped: cannot write " + recorder_.path());
        }
        // A gap in a recording is the stall a live run would have had.
        if (!live && last_t_ >= 0 && t - last_t_ > options_.stall_ms) release_every_key(last_t_ + options_.stall_ms, "stall");
        ++frames_;
        tova_tracker* tracker = loaded_.tracker.get();
        const std::int32_t count = tova_update(tracker, &packet);
        if (t > last_t_) last_t_ = t;
        if (count < 0) {
            timeline_.refused(t, std::string(tova_last_error()) + describe_fault(packet));
            release_every_key(t, "refused packet");
            play::clear_shown(watch_);
            forget_holds(t);
            return;
        }
        report_status(t, inspect::calibration_status(tracker));

        events_.clear();
        for (std::int32_t e = 0; e < count; ++e) {
            const auto found = loaded_.index.find(tova_event_id(tracker, static_cast<std::uint32_t>(e)));
            if (found != loaded_.index.end()) events_.push_back(found->second);
        }
        std::sort(events_.begin(), events_.end());
        for (const std::size_t e : events_) {
            const Input& input = loaded_.configuration.inputs[e];
            timeline_.event(t, input.id, input.action.empty() ? input.id : input.action);
        }
        events_total_ += events_.size();
        for (std::size_t i = 0; i < active_.size(); ++i) {
            const bool now = tova_active(tracker, static_cast<std::uint32_t>(i)) == 1;
            if (now != active_[i]) timeline_.hold(t, loaded_.configuration.inputs[i].id, now);
            active_[i] = now;
        }
        ops_.clear();
        play::play_frame(player_, t, events_, active_, ops_);
        send(ops_);
        watch_controls(t);
    }

    // A live source went quiet.
    void stall() { release_every_key(std::max<std::int64_t>(last_t_, 0) + options_.stall_ms, "stall"); }

    // The configuration file changed on disk: the new one replaces it when it
    // is valid and its output opens; otherwise the old one goes on.
    void reload_if_changed() {
        const Clock::time_point now = Clock::now();
        if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last_reload_check_).count() < reload_check_ms) return;
        last_reload_check_ = now;
        const std::optional<FileStamp> current = stamp(options_.config);
        if (!current || (config_stamp_ && *current == *config_stamp_)) return;
        config_stamp_ = current;
        const std::int64_t t = std::max<std::int64_t>(last_t_, 0);
        std::string error;
        std::optional<Loaded> loaded = load(options_.config, error);
        if (loaded && loaded->text == loaded_.text) return;
        std::optional<Output> output;
        if (loaded) output = open_output(kind_, loaded->configuration, error);
        if (!loaded || !output) {
            timeline_.note(t, "reload", "refused, the previous configuration goes on: " + error);
            timeline_.flush();
            return;
        }
        release_every_key(t, "configuration reloaded");
        if (output_.close) output_.close();
        output_ = std::move(*output);
        loaded_ = std::move(*loaded);
        restart_player();
        calibrated_ = false;
        status_key_.clear();
        timeline_.note(t, "reload", options_.config + ": " + std::to_string(loaded_.configuration.inputs.size()) +
                                        " inputs; calibrating again");
        timeline_.flush();
    }

    // End of the run: every key up, the recording closed, the output shut.
    void finish(const std::string& why) {
        const std::int64_t t = std::max<std::int64_t>(last_t_, 0);
        release_every_key(t, why);
        if (recorder_.recording()) stop_recording(t);
        if (output_.close) output_.close();
        output_.close = nullptr;
        timeline_.flush();
    }
    void end() { timeline_.end(std::max<std::int64_t>(last_t_, 0), frames_, events_total_); }

private:
    static std::string describe_fault(const tova_frame_packet& packet) {
        const std::string fault = inspect::header_fault(packet);
        return fault.empty() ? "" : " (" + fault + ")";
    }

    void restart_player() {
        player_ = play::make_player(loaded_.configuration);
        watch_ = play::make_control_watch(loaded_.configuration.controls);
        active_.assign(loaded_.configuration.inputs.size(), false);
        events_.reserve(loaded_.configuration.inputs.size());
        ops_.reserve(64);
    }

    void send(const std::vector<play::KeyOp>& ops) {
        for (const play::KeyOp& op : ops) {
            output_.send(op);
            timeline_.key(op);
        }
    }

    void release_every_key(std::int64_t t, const std::string& why) {
        if (!play::any_key_down(player_)) {
            play::release_all(player_, t, ops_);
            return;
        }
        timeline_.release(t, why);
        ops_.clear();
        play::release_all(player_, t, ops_);
        send(ops_);
    }

    // The tracker ended its holds (a reset, a refused packet).
    void forget_holds(std::int64_t t) {
        for (std::size_t i = 0; i < active_.size(); ++i) {
            if (active_[i]) timeline_.hold(t, loaded_.configuration.inputs[i].id, false);
            active_[i] = false;
        }
    }

    void report_status(std::int64_t t, const CalibrationStatus& status) {
        if (!calibrated_) {
            if (status.calibrated) {
                calibrated_ = true;
                tracked_ = status.reason == Reason::tracked;
                return timeline_.calibrated(t);
            }
            // The ordinary collection of a still stance is left out: the
            // calibrated line follows it.
            std::string key = inspect::reason_key(status.reason);
            if (status.reason == Reason::shoulder_unusable) key += std::to_string(status.shoulder);
            if (status.reason == Reason::collecting || status.reason == Reason::repeated || key == status_key_) return;
            status_key_ = key;
            return timeline_.status(t, status);
        }
        if (status.reason == Reason::repeated) return;
        const bool tracked = !inspect::untracked(status.reason);
        if (tracked == tracked_) return;
        tracked_ = tracked;
        timeline_.tracking(t, !tracked, status);
        if (!tracked) release_every_key(t, "tracking lost");
    }

    void watch_controls(std::int64_t t) {
        std::array<bool, play::control_kinds> shown{};
        for (std::size_t c = 0; c < play::control_kinds; ++c) {
            const GestureBinding& binding = watch_.bindings[c];
            shown[c] = inspect::shows_gesture(loaded_.tracker.get(), binding.hand, binding.gesture);
        }
        const std::optional<play::Control> fired = play::watch_frame(watch_, t, shown);
        if (!fired) return;
        const GestureBinding& binding = watch_.bindings[static_cast<std::size_t>(*fired)];
        switch (*fired) {
            case play::Control::restart:
            case play::Control::recalibrate: {
                const bool full = *fired == play::Control::recalibrate;
                timeline_.control(t, *fired, binding, full ? "calibrating again" : "recognition reset, calibration kept");
                release_every_key(t, play::control_name(*fired));
                tova_reset(loaded_.tracker.get(), full ? 1 : 0);
                forget_holds(t);
                if (full) {
                    calibrated_ = false;
                    status_key_.clear();
                }
                return;
            }
            case play::Control::record_toggle:
                if (options_.record_dir.empty()) {
                    timeline_.control(t, *fired, binding, "ignored: no --record-dir given");
                } else if (recorder_.recording()) {
                    timeline_.control(t, *fired, binding, "");
                    stop_recording(t);
                } else {
                    std::string error;
                    timeline_.control(t, *fired, binding, "");
                    if (recorder_.start(t, error)) {
                        timeline_.note(t, "recording", "to " + recorder_.path());
                    } else {
                        timeline_.note(t, "recording", error);
                    }
                }
                return;
        }
    }

    void stop_recording(std::int64_t t) {
        const std::string path = recorder_.path();
        const std::size_t packets = recorder_.stop();
        timeline_.note(t, "recording", "stopped: " + path + ", " + std::to_string(packets) + " packet" +
                                           (packets == 1 ? "" : "s"));
    }

    const PlayOptions& options_;
    Loaded loaded_;
    Output output_;
    OutputKind kind_;
    Timeline& timeline_;
    PacketRecorder recorder_;
    play::Player player_;
    play::ControlWatch watch_;
    std::vector<bool> active_;
    std::vector<std::size_t> events_;
    std::vector<play::KeyOp> ops_;
    std::int64_t last_t_ = -1;
    std::size_t frames_ = 0;
    std::size_t events_total_ = 0;
    bool calibrated_ = false;
    bool tracked_ = true;
    std::string status_key_;
    std::optional<FileStamp> config_stamp_;
    Clock::time_point last_reload_check_;
};

}  // namespace

CLI::App* add_play(CLI::App& app, PlayOptions& options) {
    auto* command = app.add_subcommand(
        "play", "Carry out a configuration's keyboard actions: frame packets from a recording, standard\n"
                "input (-) or a studio's live stream (--connect) go through a tracker, and its events\n"
                "and holds press keys (single_press, hold, repeat); control gestures restart,\n"
                "recalibrate or toggle a recording. Prints the timeline as it happens.");
    command->add_option("CONFIG", options.config, "Configuration file")->required();
    command->add_option("SOURCE", options.source, "Recording file, or - for packets on standard input");
    command->add_option("--connect", options.connect,
                        "Live packet stream on this machine: HOST[:PORT], HOST 127.0.0.1, localhost or ::1\n"
                        "(port and token default to the studio's session file)");
    command->add_option("--token", options.token, "Token of the live stream (default: the studio's session file)");
    command->add_option("--output", options.output,
                        "Where keys go: log, x11, uinput or windows (default: windows on Windows, x11 when\n"
                        "DISPLAY is set, else log)")
        ->check(CLI::IsMember({"log", "x11", "uinput", "windows"}));
    command->add_flag("--fast", options.fast, "Play a recording as fast as it reads, not at its pace");
    command->add_flag("--json", options.json, "Print JSON lines instead of text");
    command->add_option("--stall-ms", options.stall_ms,
                        "Release every key when no packet came for this long (default 500 ms; a recording's\n"
                        "gaps count in its own time)")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{600000}));
    command->add_option("--record-dir", options.record_dir,
                        "Folder where the record_toggle gesture writes recordings (without it the gesture\n"
                        "is shown and ignored)");
    return command;
}

int play(const PlayOptions& options, std::ostream& out, std::ostream& err) {
    if (options.source.empty() == options.connect.empty()) {
        err << "tova play: give a recording, - for standard input, or --connect HOST[:PORT]\n";
        return exit_usage;
    }
    if (!options.record_dir.empty() && !std::filesystem::is_directory(native_path(options.record_dir))) {
        err << "--record-dir " << printable(options.record_dir) << " is not a folder\n";
        return exit_failed;
    }
    std::string error;
    std::optional<Loaded> loaded = load(options.config, error);
    if (!loaded) {
        err << printable(error) << '\n';
        return exit_failed;
    }
    const OutputKind kind = options.output.empty() ? default_output() : *output_kind(options.output);
    std::optional<Output> output = open_output(kind, loaded->configuration, error);
    if (!output) {
        err << "--output " << output_name(kind) << ": " << printable(error) << '\n';
        return exit_failed;
    }
    if (options.output.empty() && kind != OutputKind::log) {
        err << "tova play: keys go to " << output_name(kind) << " (--output log only prints them)\n";
    }
    const bool record_bound = loaded->configuration.controls.record_toggle.gesture != HandGesture::none;
    if (record_bound && options.record_dir.empty()) {
        err << "tova play: record_toggle is bound but no --record-dir was given: the gesture will be ignored\n";
    }

    watch_stop_signals();
    std::optional<PacketSource> source;
    if (!options.connect.empty()) {
        source = connect_stream(options.connect, options.token, error);
    } else if (options.source == "-") {
        source = standard_input();
    } else {
        source = open_recording(options.source, !options.fast, error);
    }
    if (!source) {
        if (output->close) output->close();
        err << printable(error) << '\n';
        return exit_failed;
    }

    Timeline timeline(out, options.json);
    Session session(options, std::move(*loaded), std::move(*output), kind, timeline);
    int status = exit_ok;
    tova_frame_packet packet{};
    while (true) {
        const Read read = read_packet(*source, packet, options.stall_ms, error);
        if (read == Read::packet) {
            session.frame(packet, source->live);
        } else if (read == Read::stall) {
            session.stall();
        } else {
            if (read == Read::failed) {
                session.finish("read error");
                err << printable(error) << '\n';
                status = exit_failed;
            } else if (read == Read::stopped) {
                const int signal_number = stop_signal();
                const char* name = signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
                session.finish(std::string("stopped by ") + name);
                status = 128 + signal_number;
            } else {
                session.finish("end of stream");
            }
            break;
        }
        session.reload_if_changed();
        timeline.flush();
        if (!out) {
            // Whoever read the timeline went away: keys must not go on unseen.
            session.finish("the output stream closed");
            status = exit_failed;
            break;
        }
    }
    session.end();
    timeline.flush();
    close_source(*source);
    return status;
}

}  // namespace tova::tool
