// fmt, synth and replay (check lives in check.cpp). Configuration handling
// goes through the public C interface; the replay's lines are the
// inspection library's (inspect/replay.hpp), printed here.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "config/config.hpp"
#include "files.hpp"
#include "inspect/inspect.hpp"
#include "inspect/replay.hpp"
#include "synth/scene.hpp"
#include "synth/synth.hpp"
#include "terminal.hpp"
#include "tool.hpp"
#include "tova.h"

namespace tova::tool {
using namespace tova::synth;
using namespace tova::inspect;
namespace {

// Scenes read for synth are refused above 16 << 20 = 16777216 bytes (16 MiB).
constexpr std::uintmax_t max_scene_bytes = 16u << 20;

// Sizes the text with a first call that passes no buffer, fills it with a second, then drops the
// final byte that size counts. A size of 0 yields an empty string, which callers take as failure
// and answer with tova_last_error.
std::string exported(tova_tracker* tracker) {
    const std::uint64_t size = tova_export(tracker, nullptr, 0);
    if (size == 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    tova_export(tracker, text.data(), size);
    text.resize(static_cast<std::size_t>(size - 1));
    return text;
}

// Example: plural(1, "frame") gives "1 frame", while plural(0, "frame") and plural(3, "frame")
// give "0 frames" and "3 frames".
std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

// The tracker is built from the text through the C interface first, so a configuration the library
// refuses reports the library's own error after the path. Only then is the text parsed for the
// tool's view, and it is moved into the result last because both earlier steps read it.
std::optional<LoadedConfiguration> load_configuration(const std::string& path, std::string& error) {
    FileText file = read_configuration_file(path);
    if (!file.text) {
        error = file.error;
        return std::nullopt;
    }
    LoadedConfiguration loaded;
    loaded.tracker = inspect::create_tracker(file.text->c_str());
    if (!loaded.tracker) {
        error = path + ": " + tova_last_error();
        return std::nullopt;
    }
    loaded.configuration = parse_configuration(*file.text);
    loaded.text = std::move(*file.text);
    return loaded;
}

// Same as the overload above, with the message printed on err through printable.
std::optional<LoadedConfiguration> load_configuration(const std::string& path, std::ostream& err) {
    std::string error;
    std::optional<LoadedConfiguration> loaded = load_configuration(path, error);
    if (!loaded) err << printable(error) << '\n';
    return loaded;
}

// Exports the tracker's configuration as canonical text. With check_only the file's bytes must
// equal that text exactly, so any difference in spacing or order fails with exit_failed; otherwise
// the canonical text is printed.
int format(const std::string& path, bool check_only, std::ostream& out, std::ostream& err) {
    const std::optional<LoadedConfiguration> loaded = load_configuration(path, err);
    if (!loaded) return exit_failed;
    const std::string canonical = exported(loaded->tracker.get());
    if (canonical.empty()) {
        err << printable(path + ": " + tova_last_error()) << '\n';
        return exit_failed;
    }
    if (!check_only) {
        out << canonical;
        return exit_ok;
    }
    if (canonical != loaded->text) {
        err << path << ": not in canonical form; `tova fmt " << path << "` prints it\n";
        return exit_failed;
    }
    out << path << ": OK\n";
    return exit_ok;
}

int synth(const std::string& scene_path, const std::string& output, bool quiet, std::ostream& out,
          std::ostream& err) {
    // Checked before anything is read or written, since write_file would otherwise replace the
    // scene with the recording. An output that does not exist yet is never the same file, so a new
    // file passes.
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
    // Updated for each packet handed to the callback, so the summary's frame count and last
    // timestamp describe what synthesise produced up to the last write.
    std::int64_t last_ms = 0;
    const auto failure = write_file(output, [&](std::FILE* target) {
        bool written = true;
        synthesise(scene, [&](const tova_frame_packet& packet) {
            // Each packet goes out as sizeof packet raw bytes. A failed fwrite makes both the
            // callback and the fill return false, and write_file then reports the failure and
            // discards the recording.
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

// When the id is unknown, lists every input id of the configuration joined by ", ", so ids walk
// and jump give "(inputs: walk, jump)". The optional is returned either way.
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
    const std::optional<LoadedConfiguration> loaded = load_configuration(config_path, err);
    if (!loaded) return exit_failed;
    tova_tracker* tracker = loaded->tracker.get();
    std::optional<std::size_t> explained;
    // The input to explain is looked up before the recording is touched, so a wrong id fails
    // without reading it.
    if (!options.explain.empty()) {
        explained = find_input(tracker, config_path, options.explain, err);
        if (!explained) return exit_failed;
    }

    // Regular files whose size is not a whole number of packets are refused here, before any line
    // is printed.
    if (const std::optional<std::string> fault = recording_fault(recording_path)) {
        err << printable(*fault) << '\n';
        return exit_failed;
    }
    std::ifstream in(native_path(recording_path), std::ios::binary);
    if (!in) {
        err << "cannot read " << recording_path << ": " << std::strerror(errno) << '\n';
        return exit_failed;
    }

    // The library words the replay; text lines carry ids and actions as
    // written, escaped here (JSON lines are escaped already).
    Replay replay(tracker, options.json, explained);
    tova_frame_packet packet{};
    // read fails on a short final packet, which ends the loop. The lines each packet produces are
    // printed right after it, so output streams as the recording is read.
    while (in.read(reinterpret_cast<char*>(&packet), sizeof packet)) {
        replay.feed(packet);
        for (const std::string& line : replay.lines()) out << (options.json ? line : printable(line)) << '\n';
    }
    if (in.bad()) {
        err << "cannot read " << recording_path << ": read error\n";
        return exit_failed;
    }
    // After the failed read, gcount holds the bytes of a trailing partial packet; after whole
    // packets it is 0. This catches pipes and devices, whose size recording_fault cannot check.
    if (in.gcount() != 0) {
        err << recording_path << ": ends with a partial frame packet of " << in.gcount() << " bytes\n";
        return exit_failed;
    }
    // The library's closing line follows the lines of every packet.
    out << replay.end() << '\n';
    return exit_ok;
}

}  // namespace tova::tool
