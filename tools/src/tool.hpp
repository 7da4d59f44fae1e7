// The `tova` command: check, fmt, synth and replay. run() is the whole
// program with its output streams passed in, so tests can call it directly.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "config/configuration.hpp"
#include "inspect/tracker_handle.hpp"
#include "tova.h"

namespace tova::tool {

// Exit statuses of the command.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;  // an invalid, unreadable or non-canonical file
inline constexpr int exit_usage = 2;   // wrong arguments

// `arguments` excludes the program name.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// One line per file: "FILE: OK" or "FILE: PLACE: MESSAGE (HINT)"; with
// `json`, one JSON object per line instead.
int check(const std::vector<std::string>& paths, bool json, std::ostream& out);
int format(const std::string& path, bool check_only, std::ostream& out, std::ostream& err);
int synth(const std::string& scene_path, const std::string& output, bool quiet, std::ostream& out,
          std::ostream& err);

struct ReplayOptions {
    bool json = false;
    std::string explain;  // input id; empty: no explanation
};

int replay(const std::string& config_path, const std::string& recording_path, const ReplayOptions& options,
           std::ostream& out, std::ostream& err);

// A configuration file made into a tracker: the tracker, the configuration
// it was made from and the file's text. Nothing, with the message for the
// user in `error` (the file's fault, or "PATH: " and the library's message),
// when either fails.
struct LoadedConfiguration {
    inspect::TrackerHandle tracker{nullptr, tova_destroy};
    Configuration configuration;
    std::string text;
};
std::optional<LoadedConfiguration> load_configuration(const std::string& path, std::string& error);
// The same, saying why on err when it cannot.
std::optional<LoadedConfiguration> load_configuration(const std::string& path, std::ostream& err);

// The position of the input `id` in the tracker's configuration (read from
// `config_path`), or nullopt after naming the inputs it has on err.
std::optional<std::size_t> find_input(const tova_tracker* tracker, const std::string& config_path,
                                      const std::string& id, std::ostream& err);

}  // namespace tova::tool
