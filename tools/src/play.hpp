// `tova play`: carries out what a configuration asks of its host. Frame
// packets from a recording, standard input or a studio's live stream go
// through a tracker; the action player turns its events and holds into key
// operations for the chosen output, and the control gestures restart,
// recalibrate or toggle a recording. The timeline (calibration, events,
// holds, keys, controls) is printed as it happens, flushed every frame.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace tova::tool {

struct PlayOptions {
    std::string config;
    std::string source;       // a recording, "-" for standard input; empty with --connect
    std::string connect;      // HOST[:PORT] of a live packet stream; empty: none
    std::string token;        // of the live stream; empty: the studio's session file
    std::string output;       // log, x11, uinput, windows; empty: default_output()
    bool fast = false;        // a recording as fast as it reads, not at its pace
    bool json = false;        // JSON lines instead of text
    std::int64_t stall_ms = 500;  // ms without a packet that release every key
    std::string record_dir;   // where record_toggle writes; empty: the control is ignored
};

CLI::App* add_play(CLI::App& app, PlayOptions& options);

// 0 when the stream ended, 1 when something could not be used, 128 + the
// signal's number when SIGINT, SIGTERM or SIGHUP stopped it; every key is up
// before it returns.
int play(const PlayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tova::tool
