/*
 * Runs `tova play`: it loads the configuration, opens the chosen output before any packet is read,
 * then opens one packet source (a recording, standard input or a live stream) and loops on
 * read_packet. Each packet goes through the tracker and play::play_frame; the happenings that
 * produces are carried out in order by Session, which sends keys to the output, handles
 * record_toggle itself and prints everything through Timeline. A stall releases every key, and the
 * configuration file is polled for changes between reads. The end of the stream, a read error, a
 * stop signal or a closed timeline stream all go through finish, which releases every key, closes
 * the recording and shuts the output before the end line.
 */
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

#include <nlohmann/json.hpp>

#include "config/configuration.hpp"
#include "files.hpp"
#include "inspect/inspect.hpp"
#include "inspect/json.hpp"
#include "inspect/replay.hpp"
#include "output.hpp"
#include "play/keys.hpp"
#include "play/session.hpp"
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

using inspect::time_column;
using JsonLine = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// How often the configuration file is looked at for changes, wall-clock ms.
constexpr std::int64_t reload_check_ms = 200;

// Action names and typed texts are quoted so that spaces at their edges, or an empty text, stay
// visible in the text timeline.
std::string quoted(const std::string& text) { return "\"" + printable(text) + "\""; }

// The timeline as text (time right-aligned, what happened) or JSON lines.
class Timeline {
public:
    // `json` picks the form of every line this class writes; `out` is held by reference, so the
    // stream must outlive the timeline.
    Timeline(std::ostream& out, bool json) : out_(out), json_(json) {}

    // In JSON mode each happening goes out as play::to_json gives it. In text mode each kind gets
    // a label padded to ten characters, the same width note gives its kind with setw(10), so what
    // follows lines up.
    void happening(const play::Happening& h) {
        if (json_) return emit(play::to_json(h));
        const std::int64_t t = h.t_ms;
        using Kind = play::HappeningKind;
        switch (h.kind) {
            case Kind::calibrated:
                out_ << time_column(t) << "calibrated\n";
                break;
            case Kind::status:
                out_ << time_column(t) << "waiting for calibration: " << inspect::describe(h.status) << '\n';
                break;
            case Kind::tracking_lost:
                out_ << time_column(t) << "tracking lost: " << inspect::describe(h.status) << '\n';
                break;
            case Kind::tracking_back:
                out_ << time_column(t) << "tracking back\n";
                break;
            case Kind::refused:
                out_ << time_column(t) << "refused   " << printable(h.text) << '\n';
                break;
            case Kind::event:
                out_ << time_column(t) << "event     " << printable(h.id) << "  " << quoted(h.action) << '\n';
                break;
            case Kind::holding:
            case Kind::released:
                out_ << time_column(t) << (h.kind == Kind::holding ? "holding   " : "released  ") << printable(h.id) << '\n';
                break;
            // Key lines take their time from the operation's own t_ms, not from the happening's.
            case Kind::key:
                key(h.op);
                break;
            case Kind::release:
                out_ << time_column(t) << "release   every key: " << h.text << '\n';
                break;
            // For example "control   NAME (HAND GESTURE): TEXT"; the colon appears only when the
            // happening carries a text.
            case Kind::control:
                out_ << time_column(t) << "control   " << play::control_name(h.control) << " (" << spelling(h.binding.hand)
                     << ' ' << spelling(h.binding.gesture) << ')' << (h.text.empty() ? "" : ": ") << printable(h.text)
                     << '\n';
                break;
        }
    }
    // std::left is sticky on a stream, so std::right is restored after the padded kind; otherwise
    // later right-aligned output would come out left-aligned.
    void note(std::int64_t t, const char* kind, const std::string& text) {
        if (json_) return emit({{"t_ms", t}, {"kind", kind}, {"text", text}});
        out_ << time_column(t) << std::left << std::setw(10) << kind << std::right << printable(text) << '\n';
    }
    // The text end line takes its time from end_json's t_ms, so both forms report the same end
    // time; e.g. 1 frame and 3 events print "1 frame, 3 events".
    void end(const play::Session& session) {
        const JsonLine line = play::end_json(session);
        if (json_) return emit(line);
        const std::size_t frames = session.frames;
        const std::size_t events = session.events_total;
        out_ << time_column(line["t_ms"].get<std::int64_t>()) << "end       " << frames << " frame"
             << (frames == 1 ? "" : "s") << ", " << events << " event" << (events == 1 ? "" : "s") << '\n';
    }
    void flush() { out_.flush(); }

private:
    // The code is printed as two lowercase hex digits with the table's name, e.g. "down      0x41
    // NAME"; a code missing from the table prints "?".
    void key(const play::KeyOp& op) {
        if (op.kind == play::KeyOpKind::text) {
            out_ << time_column(op.t_ms) << "text      " << quoted(op.text) << '\n';
            return;
        }
        const play::VirtualKey* key = play::virtual_key(op.key);
        char code[8];
        std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(op.key));
        out_ << time_column(op.t_ms) << (op.kind == play::KeyOpKind::down ? "down      " : "up        ") << code << ' '
             << (key != nullptr ? key->name : "?") << '\n';
    }
    // dump(-1) writes no indentation, keeping one object per line; error_handler_t::replace
    // substitutes invalid UTF-8 in a text instead of throwing.
    void emit(const JsonLine& line) { out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'; }

    std::ostream& out_;
    bool json_;
};

// record_toggle's file: packets as received, back to back.
class PacketRecorder {
public:
    // Not recording until start succeeds: fd_ is -1 and packets_ 0.
    explicit PacketRecorder(std::string folder) : folder_(std::move(folder)) {}
    ~PacketRecorder() { stop(); }

    bool recording() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // A new file named after the frame time; false with a message when none
    // can be made.
    bool start(std::int64_t t, std::string& error) {
        // Frame time 1500 gives "recording-1500ms.frames", then "recording-1500ms-1.frames" and so
        // on while the name exists (EEXIST), for at most 100 names; any other error stops at once,
        // and the message names the last path tried.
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
        // Not recording is not a failure: nothing is written and true is returned.
        if (fd_ < 0) return true;
        const char* bytes = reinterpret_cast<const char*>(&packet);
        std::size_t left = sizeof packet;
        // A write may take fewer bytes than asked, so the rest of the packet is written in turn; a
        // write of zero or less closes the file.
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
    // Returns how many packets this recording wrote, for stop_recording's message, and resets the
    // count; when not recording it returns 0.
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

// A change is seen when either the modification time or the size differs.
struct FileStamp {
    std::filesystem::file_time_type time{};
    std::uintmax_t size = 0;
    bool operator==(const FileStamp& other) const { return time == other.time && size == other.size; }
};

// nullopt when either query fails, for example while the file is missing; reload_if_changed then
// skips that check.
std::optional<FileStamp> stamp(const std::string& path) {
    std::error_code code;
    FileStamp result;
    result.time = std::filesystem::last_write_time(native_path(path), code);
    if (code) return std::nullopt;
    result.size = std::filesystem::file_size(native_path(path), code);
    if (code) return std::nullopt;
    return result;
}

// Owns the configuration, output, recorder and play session of one run; options_ and timeline_ are
// borrowed from play(), which outlives it.
class Session {
public:
    Session(const PlayOptions& options, LoadedConfiguration loaded, Output output, OutputKind kind, Timeline& timeline)
        : options_(options), loaded_(std::move(loaded)), output_(std::move(output)), kind_(kind),
          timeline_(timeline), recorder_(options.record_dir) {
        // The configuration moves into the play session; loaded_ keeps the tracker and the text
        // that reload_if_changed compares against.
        play_ = play::make_session(std::move(loaded_.configuration));
        config_stamp_ = stamp(options_.config);
        last_reload_check_ = Clock::now();
    }

    // One packet as received.
    void frame(const tova_frame_packet& packet, bool live) {
        // The packet is recorded before it is played, so the file holds exactly what arrived; a
        // failed write is noted at this packet's time and the recording ends.
        const std::int64_t t = packet.timestamp_ms;
        if (recorder_.recording() && !recorder_.write(packet)) {
            timeline_.note(t, "recording", "stopped: cannot write " + recorder_.path());
        }
        tova_tracker* tracker = loaded_.tracker.get();
        const std::int32_t count = tova_update(tracker, &packet);
        // A gap in a recording is the stall a live run would have had.
        const std::optional<std::int64_t> stall = live ? std::nullopt : std::optional<std::int64_t>(options_.stall_ms);
        play::play_frame(play_, tracker, packet, count, stall, happenings_);
        carry_out();
    }

    // A live source went quiet.
    void stall() { release_every_key(std::max<std::int64_t>(play_.last_t, 0) + options_.stall_ms, "stall"); }

    // The configuration file changed on disk: the new one replaces it when it
    // is valid and its output opens; otherwise the old one goes on.
    void reload_if_changed() {
        const Clock::time_point now = Clock::now();
        // Called after every read, so the file is looked at no more than once per 200 ms of
        // wall-clock time.
        if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last_reload_check_).count() < reload_check_ms) return;
        last_reload_check_ = now;
        const std::optional<FileStamp> current = stamp(options_.config);
        // A file that cannot be stamped is left alone; with no earlier stamp, any readable stamp
        // counts as a change.
        if (!current || (config_stamp_ && *current == *config_stamp_)) return;
        // The stamp is taken before loading, so a broken file is reported once, not at every
        // check, until it changes again.
        config_stamp_ = current;
        const std::int64_t t = std::max<std::int64_t>(play_.last_t, 0);
        std::string error;
        std::optional<LoadedConfiguration> loaded = load_configuration(options_.config, error);
        // Saving with the same text changes nothing and prints nothing.
        if (loaded && loaded->text == loaded_.text) return;
        std::optional<Output> output;
        // The new output opens while the old one is still open, so a backend that fails to start
        // leaves the old configuration and output running.
        if (loaded) output = open_output(kind_, loaded->configuration, error);
        if (!loaded || !output) {
            timeline_.note(t, "reload", "refused, the previous configuration goes on: " + error);
            timeline_.flush();
            return;
        }
        // Keys go up through the old output before it closes, so none is left held down.
        release_every_key(t, "configuration reloaded");
        if (output_.close) output_.close();
        output_ = std::move(*output);
        loaded_ = std::move(*loaded);
        play::replace_configuration(play_, std::move(loaded_.configuration));
        timeline_.note(t, "reload", options_.config + ": " + std::to_string(play_.configuration.inputs.size()) +
                                        " inputs; calibrating again");
        timeline_.flush();
    }

    // End of the run: every key up, the recording closed, the output shut.
    void finish(const std::string& why) {
        // The time is the last packet's, clamped at zero.
        const std::int64_t t = std::max<std::int64_t>(play_.last_t, 0);
        release_every_key(t, why);
        if (recorder_.recording()) stop_recording(t);
        if (output_.close) output_.close();
        // Cleared so that the output is not closed a second time by a later call.
        output_.close = nullptr;
        timeline_.flush();
    }
    void end() { timeline_.end(play_); }

private:
    void release_every_key(std::int64_t t, const std::string& why) {
        play::release_every_key(play_, t, why, happenings_);
        carry_out();
    }

    // The happenings in order: keys to the output as they are printed, and
    // record_toggle carried out here.
    void carry_out() {
        // Each key goes to the output before its line is printed; record_toggle prints its own
        // line, so the continue keeps it from being printed twice.
        for (play::Happening& h : happenings_) {
            if (h.kind == play::HappeningKind::key) output_.send(h.op);
            if (h.kind == play::HappeningKind::control && h.control == play::Control::record_toggle) {
                record_toggle(h);
                continue;
            }
            timeline_.happening(h);
        }
        happenings_.clear();
    }

    // Without --record-dir the happening's text becomes the reason and it is printed; otherwise it
    // is printed, then stops the current recording or starts a new one.
    void record_toggle(play::Happening& h) {
        if (options_.record_dir.empty()) {
            h.text = "ignored: no --record-dir given";
            return timeline_.happening(h);
        }
        timeline_.happening(h);
        if (recorder_.recording()) return stop_recording(h.t_ms);
        std::string error;
        if (recorder_.start(h.t_ms, error)) {
            timeline_.note(h.t_ms, "recording", "to " + recorder_.path());
        } else {
            timeline_.note(h.t_ms, "recording", error);
        }
    }

    void stop_recording(std::int64_t t) {
        const std::string path = recorder_.path();
        const std::size_t packets = recorder_.stop();
        timeline_.note(t, "recording", "stopped: " + path + ", " + std::to_string(packets) + " packet" +
                                           (packets == 1 ? "" : "s"));
    }

    const PlayOptions& options_;
    LoadedConfiguration loaded_;
    Output output_;
    OutputKind kind_;
    Timeline& timeline_;
    PacketRecorder recorder_;
    play::Session play_;
    std::vector<play::Happening> happenings_;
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
    // Exactly one of a SOURCE and --connect: both or neither is a usage error.
    if (options.source.empty() == options.connect.empty()) {
        err << "tova play: give a recording, - for standard input, or --connect HOST[:PORT]\n";
        return exit_usage;
    }
    // A bad --record-dir fails before anything opens, not at the first gesture.
    if (!options.record_dir.empty() && !std::filesystem::is_directory(native_path(options.record_dir))) {
        err << "--record-dir " << printable(options.record_dir) << " is not a folder\n";
        return exit_failed;
    }
    std::optional<LoadedConfiguration> loaded = load_configuration(options.config, err);
    if (!loaded) return exit_failed;
    std::string error;
    // The IsMember check in add_play limits options.output to the four names output_kind knows, so
    // its result is dereferenced directly.
    const OutputKind kind = options.output.empty() ? default_output() : *output_kind(options.output);
    std::optional<Output> output = open_output(kind, loaded->configuration, error);
    if (!output) {
        err << "--output " << output_name(kind) << ": " << printable(error) << '\n';
        return exit_failed;
    }
    // Only a default that reaches the system is announced, since the log output sends nothing.
    if (options.output.empty() && kind != OutputKind::log) {
        err << "tova play: keys go to " << output_name(kind) << " (--output log only prints them)\n";
    }
    const bool record_bound = loaded->configuration.controls.record_toggle.gesture != HandGesture::none;
    if (record_bound && options.record_dir.empty()) {
        err << "tova play: record_toggle is bound but no --record-dir was given: the gesture will be ignored\n";
    }

    // Stop signals are watched before the source opens, so a signal during the run surfaces as
    // Read::stopped and keys are released.
    watch_stop_signals();
    std::optional<PacketSource> source;
    if (!options.connect.empty()) {
        source = connect_stream(options.connect, options.token, error);
    } else if (options.source == "-") {
        source = standard_input();
    } else {
        source = open_recording(options.source, !options.fast, error);
    }
    // The session does not exist yet, so the output opened above is closed here.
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
        // read_packet waits at most stall_ms for a packet before reporting a stall.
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
                // The exit status follows the shell convention 128 plus the signal: SIGINT (2)
                // gives 130.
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
        // The timeline is flushed after each read, so a failed stream is seen before the next
        // packet can press a key.
        if (!out) {
            // Whoever read the timeline went away: keys must not go on unseen.
            session.finish("the output stream closed");
            status = exit_failed;
            break;
        }
    }
    // The end line comes after finish, so its counts cover every packet, and it is written even
    // after a failure.
    session.end();
    timeline.flush();
    close_source(*source);
    return status;
}

}  // namespace tova::tool
