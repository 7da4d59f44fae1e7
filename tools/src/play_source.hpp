// Where `tova play` reads frame packets: a recording (paced by the packets'
// timestamps, or as fast as it reads), standard input, or a live stream of a
// studio on this machine. Waiting for a packet also wakes for SIGINT,
// SIGTERM and SIGHUP (SIGINT and SIGTERM on Windows), and for a stall of
// a live source.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tova.h"

namespace tova::tool {

struct LiveFeed;

struct PacketSource {
    int fd = -1;
    bool owned = false;      // closed by close_source
    bool live = false;       // standard input or a socket: stalls are wall-clock time
    bool paced = false;      // a recording played at the pace of its timestamps
    std::string name;        // for messages
    std::vector<unsigned char> partial;  // bytes of a packet not yet whole
    std::chrono::steady_clock::time_point start{};
    std::int64_t first_ms = -1;  // paced: timestamp played at `start`
    std::chrono::steady_clock::time_point last_packet{};
    bool stall_reported = false;
    std::shared_ptr<LiveFeed> feed;  // Windows: the thread reading a live source
};

enum class Read { packet, end, stall, stopped, failed };

// Installs the handlers of SIGINT, SIGTERM and SIGHUP (once): a signal ends
// every wait with Read::stopped. The signal's number, or 0 while none came.
void watch_stop_signals();
int stop_signal();

// A recording file, opened for reading; nullopt with a message when it
// cannot be used (missing, a directory, not whole packets).
std::optional<PacketSource> open_recording(const std::string& path, bool paced, std::string& error);

// Standard input, as packets come.
PacketSource standard_input();

// The session file of the studio: $XDG_RUNTIME_DIR/tova/studio.json, else
// (on Windows) %LOCALAPPDATA%\tova\studio.json, else
// $HOME/.cache/tova/studio.json.
std::string studio_session_path();

struct StudioSession {
    int port = 0;
    std::string token;
};

// The studio's session file, refused when others than its owner may read it.
std::optional<StudioSession> read_studio_session(std::string& error);

// Connects to a packet stream on this machine: `address` is HOST[:PORT] with
// HOST one of 127.0.0.1, localhost, ::1 or [::1]; a missing port or token
// comes from the studio's session file. Sends the greeting with the token
// and waits for "ok".
std::optional<PacketSource> connect_stream(const std::string& address, const std::string& token,
                                           std::string& error);

// The next whole packet. A live source answers Read::stall once when no
// packet came for `stall_ms` of wall-clock time, then keeps waiting.
Read read_packet(PacketSource& source, tova_frame_packet& packet, std::int64_t stall_ms, std::string& error);

// Waits `ms` of wall-clock time unless a stop signal comes first; false when
// one did.
bool pause_for(std::int64_t ms);

void close_source(PacketSource& source);

}  // namespace tova::tool
