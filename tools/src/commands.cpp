// fmt, synth and replay (check lives in check.cpp). Configuration handling
// goes through the public C interface; the replay's lines are the
// inspection library's (inspect/replay.hpp), printed here.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "files.hpp"
#include "inspect/inspect.hpp"
#include "inspect/replay.hpp"
#include "inspect/tracker_handle.hpp"
#include "synth/scene.hpp"
#include "synth/synth.hpp"
#include "terminal.hpp"
#include "tool.hpp"
#include "tova.h"

namespace tova::tool {
using namespace tova::synth;
using namespace tova::inspect;
namespace {

constexpr std::uintmax_t max_scene_bytes = 16u << 20;

// A tracker for a configuration text, or the library's message.
inspect::TrackerHandle create_tracker(const std::string& text, std::string& message) {
    inspect::TrackerHandle tracker = inspect::create_tracker(text.c_str());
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
inspect::TrackerHandle load_configuration(const std::string& path, std::ostream& err) {
    const FileText file = read_configuration_file(path);
    if (!file.text) {
        err << printable(file.error) << '\n';
        return inspect::TrackerHandle(nullptr, tova_destroy);
    }
    std::string message;
    inspect::TrackerHandle tracker = create_tracker(*file.text, message);
    if (!tracker) err << printable(path + ": " + message) << '\n';
    return tracker;
}

std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

int format(const std::string& path, bool check_only, std::ostream& out, std::ostream& err) {
    const FileText file = read_configuration_file(path);
    if (!file.text) {
        err << printable(file.error) << '\n';
        return exit_failed;
    }
    std::string message;
    inspect::TrackerHandle tracker = create_tracker(*file.text, message);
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
    inspect::TrackerHandle tracker = load_configuration(config_path, err);
    if (!tracker) return exit_failed;
    std::optional<std::size_t> explained;
    if (!options.explain.empty()) {
        explained = find_input(tracker.get(), config_path, options.explain, err);
        if (!explained) return exit_failed;
    }

    std::error_code code;
    const std::filesystem::path recording = native_path(recording_path);
    const auto status = std::filesystem::status(recording, code);
    if (code) {
        err << "cannot read " << recording_path << ": " << code.message() << '\n';
        return exit_failed;
    }
    if (std::filesystem::is_directory(status)) {
        err << recording_path << " is a directory, not a recording\n";
        return exit_failed;
    }
    if (std::filesystem::is_regular_file(status)) {
        const std::uintmax_t size = std::filesystem::file_size(recording, code);
        if (!code && size % TOVA_PACKET_SIZE != 0) {
            err << printable(torn_recording(recording_path, size)) << '\n';
            return exit_failed;
        }
    }
    std::ifstream in(recording, std::ios::binary);
    if (!in) {
        err << "cannot read " << recording_path << ": " << std::strerror(errno) << '\n';
        return exit_failed;
    }

    // The library words the replay; text lines carry ids and actions as
    // written, escaped here (JSON lines are escaped already).
    Replay replay(tracker.get(), options.json, explained);
    tova_frame_packet packet{};
    while (in.read(reinterpret_cast<char*>(&packet), sizeof packet)) {
        replay.feed(packet);
        for (const std::string& line : replay.lines()) out << (options.json ? line : printable(line)) << '\n';
    }
    if (in.bad()) {
        err << "cannot read " << recording_path << ": read error\n";
        return exit_failed;
    }
    if (in.gcount() != 0) {
        err << recording_path << ": ends with a partial frame packet of " << in.gcount() << " bytes\n";
        return exit_failed;
    }
    out << replay.end() << '\n';
    return exit_ok;
}

}  // namespace tova::tool
