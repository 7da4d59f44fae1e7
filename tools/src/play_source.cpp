/*
 * Opens and reads the frame packets that `play` consumes: a recording, standard input, or a
 * studio's live stream over loopback TCP. Each source becomes a PacketSource, and read_packet
 * builds fixed-size packets from whatever bytes arrive. It reports a stall when a live source
 * stays silent for stall_ms, paces a recording by its packet timestamps, and returns early once a
 * stop signal has been recorded. watch_stop_signals must run first so that signals set the shared
 * flag, and on POSIX also wake poll through a pipe. On Windows a detached thread reads live
 * sources into a mutex-guarded LiveFeed, and close_source releases whatever the source owns.
 */
#include "play_source.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#ifdef _WIN32
// Winsock's header must come before anything that brings in windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <io.h>

#include <condition_variable>
#include <mutex>
#endif

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "files.hpp"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tova::tool {
namespace {

using Clock = std::chrono::steady_clock;

// The number of the latest stop signal, 0 until one arrives. Signal handlers write it and normal
// code polls it, which is why it is a volatile sig_atomic_t.
volatile std::sig_atomic_t received_signal = 0;

// Truncates toward zero and is negative when `to` is earlier, e.g. 1.9 ms apart gives 1.
std::int64_t ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

#ifndef _WIN32
// The write end is written by the signal handler so that a wait in poll()
// wakes whenever the signal lands, before or during the wait.
int wake_pipe[2] = {-1, -1};

// errno is saved and restored because write may change it under code that the signal interrupted.
// The pipe is non-blocking, so a full pipe makes the write fail instead of hanging the handler;
// one byte suffices because poll only needs readability.
void on_stop_signal(int signal_number) {
    received_signal = signal_number;
    const int saved = errno;
    const char byte = 1;
    if (wake_pipe[1] >= 0) (void)!::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

// ready: `fd` is readable; timeout: the limit passed; stopped: a signal was recorded or poll
// failed for a reason other than EINTR.
enum class Wait { ready, timeout, stopped };

// Waits until `fd` is readable (fd -1: only the time), `timeout_ms` passes
// (-1: no limit) or a stop signal comes.
Wait wait_for(int fd, std::int64_t timeout_ms) {
    // The deadline is fixed once, so wakes from EINTR or stray pipe bytes do not extend the limit.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(timeout_ms, 0));
    while (true) {
        // The wake bytes are never drained, so after a signal poll returns at once; this check
        // turns that into stopped.
        if (received_signal != 0) return Wait::stopped;
        int timeout = -1;
        if (timeout_ms >= 0) {
            const std::int64_t left = ms_between(Clock::now(), until);
            if (left <= 0) return Wait::timeout;
            // ms_between truncates, so up to 1 ms more may remain; the +1 keeps poll from waking
            // just early and spinning. The 60000 cap keeps the value in int, and the loop
            // recomputes what is left.
            timeout = static_cast<int>(std::min<std::int64_t>(left + 1, 60000));
        }
        // If the pipe was never made its fd is -1, which poll ignores. With `fd` at -1 only the
        // pipe entry is passed.
        pollfd fds[2] = {{wake_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
        const int ready = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR) return Wait::stopped;
        if (received_signal != 0) return Wait::stopped;
        // Any revents, including hang-up or error, counts as ready, so the caller's read reports
        // the end or the failure. A zero return loops and then ends as timeout.
        if (ready > 0 && fd >= 0 && fds[1].revents != 0) return Wait::ready;
    }
}

// Reads one byte at a time so that nothing after the line feed is taken from the socket; those
// bytes are packets for read_packet. All bytes share one deadline. More than 64 bytes without a
// line feed gives nullopt.
std::optional<std::string> read_line(int fd, std::int64_t timeout_ms) {
    std::string line;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (line.size() < 64) {
        if (wait_for(fd, ms_between(Clock::now(), until)) != Wait::ready) return std::nullopt;
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        // An end or read error after some text returns that text without a line feed; with no text
        // it gives nullopt.
        if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (byte == '\n') return line;
        line += byte;
    }
    return std::nullopt;
}

#endif

bool local_host(const std::string& host, std::string& numeric, bool& v6) {
    if (host == "127.0.0.1" || host == "localhost") {
        numeric = "127.0.0.1";
        v6 = false;
        return true;
    }
    if (host == "::1" || host == "[::1]") {
        numeric = "::1";
        v6 = true;
        return true;
    }
    return false;
}

// A whole packet, the end of the stream (a message when it ends inside a
// packet), however the bytes came.
Read end_of_stream(const PacketSource& source, std::string& error) {
    // An end between packets is a plain end; leftover bytes, e.g. 17 of a packet, become a failure
    // that names that count.
    if (source.partial.empty()) return Read::end;
    error = source.name + ": ends with a partial frame packet of " + std::to_string(source.partial.size()) + " bytes";
    return Read::failed;
}

#ifdef _WIN32
// Winsock keeps its own last error, which errno does not carry.
std::string socket_error() { return system_message(static_cast<unsigned long>(::WSAGetLastError())); }

// Fills `address` with the loopback peer at `port`; its size.
int peer_address(bool v6, int port, sockaddr_storage& address) {
    // Zeroing first leaves flow info, scope id and padding at zero; the returned size is what
    // connect needs.
    address = {};
    if (v6) {
        auto& peer = reinterpret_cast<sockaddr_in6&>(address);
        peer.sin6_family = AF_INET6;
        peer.sin6_port = htons(static_cast<std::uint16_t>(port));
        peer.sin6_addr = in6addr_loopback;
        return sizeof peer;
    }
    auto& peer = reinterpret_cast<sockaddr_in&>(address);
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sizeof peer;
}
#endif

}  // namespace

// Windows installs plain handlers for SIGINT and SIGTERM only. POSIX makes the wake pipe once, and
// later calls return at the guard. If the pipe cannot be made, no handler is installed and the
// signals keep their default action.
void watch_stop_signals() {
#ifdef _WIN32
    for (const int signal_number : {SIGINT, SIGTERM}) {
        std::signal(signal_number, [](int number) { received_signal = number; });
    }
#else
    if (wake_pipe[0] >= 0) return;
    if (::pipe(wake_pipe) != 0) return;
    // Non-blocking so that the handler's write can never block; close-on-exec so that child
    // processes do not inherit the pipe.
    for (const int end : wake_pipe) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    // sa_flags stays zero, so without SA_RESTART a signal interrupts a blocking read with EINTR.
    // read_packet then retries, and its loop sees the signal.
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
    // A reader that went away must end the run with a failed write, not kill
    // it before every key is up.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// 0 until a stop signal lands, then that signal's number.
int stop_signal() { return received_signal; }

// The source is owned, so close_source closes it. It is not live, so reads block without stall
// detection, and `paced` decides whether read_packet waits for each packet's time.
std::optional<PacketSource> open_recording(const std::string& path, bool paced, std::string& error) {
    if (std::optional<std::string> fault = recording_fault(path)) {
        error = std::move(*fault);
        return std::nullopt;
    }
    const int fd = open_read_only(path);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    PacketSource source;
    source.fd = fd;
    source.owned = true;
    source.paced = paced;
    source.name = path;
    return source;
}

// fd 0 is not owned, so close_source leaves it open. It is live, so silences are reported as
// stalls. On Windows binary mode keeps packet bytes from line-ending translation.
PacketSource standard_input() {
    PacketSource source;
    source.fd = 0;
    source.live = true;
    source.name = "standard input";
#ifdef _WIN32
    ::_setmode(0, _O_BINARY);
#endif
    return source;
}

// An environment variable as UTF-8 text (Windows keeps it as UTF-16); empty
// when unset.
static std::string environment(const char* name) {
#ifdef _WIN32
    // _wgetenv reads the UTF-16 value, which is converted to UTF-8.
    const wchar_t* value = ::_wgetenv(utf16(name).c_str());
    return value != nullptr ? utf8(value) : std::string();
#else
    const char* value = std::getenv(name);
    return value != nullptr ? value : std::string();
#endif
}

std::string studio_session_path() {
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime + "/tova/studio.json";
#ifdef _WIN32
    // The user's own profile folder, which other users cannot read.
    const std::string local = environment("LOCALAPPDATA");
    if (!local.empty()) return local + "\\tova\\studio.json";
#endif
    const std::string home = environment("HOME");
    return (home.empty() ? std::string(".") : home) + "/.cache/tova/studio.json";
}

std::optional<StudioSession> read_studio_session(std::string& error) {
    const std::string path = studio_session_path();
#ifndef _WIN32
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = "no studio session at " + path + " (" + std::strerror(errno) +
                "): start the studio, or give --token and the port";
        return std::nullopt;
    }
    // Any group or other permission bit refuses the file: 0644 has 044 set and fails, while 0600
    // passes. A file owned by another user fails too.
    if ((info.st_mode & 077) != 0 || info.st_uid != ::getuid()) {
        error = path + " may be read by other users; its token is not used (it must be yours, mode 0600)";
        return std::nullopt;
    }
#endif
    const FileText file = read_file(path, 65536);
    if (!file.text) {
        error = file.error;
        return std::nullopt;
    }
    // Parsing without exceptions turns invalid JSON into a discarded value, which is not an
    // object, so it gets the message below.
    const nlohmann::json session = nlohmann::json::parse(*file.text, nullptr, false);
    const auto port = session.is_object() ? session.find("packets_port") : session.end();
    const auto token = session.is_object() ? session.find("token") : session.end();
    if (!session.is_object() || port == session.end() || token == session.end() || !port->is_number_integer() ||
        !token->is_string() || port->get<std::int64_t>() <= 0 || port->get<std::int64_t>() > 65535) {
        error = path + " is not a studio session (packets_port and token)";
        return std::nullopt;
    }
    // get<int> cannot overflow because the port was checked to be 1 to 65535. An empty token
    // passes here, and connect_stream rejects it.
    return StudioSession{port->get<int>(), token->get<std::string>()};
}

#ifdef _WIN32
// Windows cannot wait on standard input and a socket alike with a time
// limit, nor wake such a wait for Ctrl+C: a thread reads the live source and
// hands its bytes over here, where the player waits for them in short slices.
struct LiveFeed {
    // Guards every field below; the reading thread and the player both take it.
    std::mutex mutex;
    std::condition_variable arrived;  // bytes came, or the source ended
    std::condition_variable drained;  // room for more bytes
    // Bytes read but not yet taken by the player. The reader waits only while this is at
    // feed_limit or more, then appends up to four packets, so it can briefly exceed the limit by
    // under four packets.
    std::vector<unsigned char> bytes;
    bool ended = false;
    std::string error;                 // why reading failed; empty at a plain end
    SOCKET socket = INVALID_SOCKET;    // the stream's socket until closed; none for standard input
};

namespace {

// Bytes read ahead of the player: a producer faster than the player waits,
// as it would on a full pipe.
constexpr std::size_t feed_limit = 64 * TOVA_PACKET_SIZE;

// The reading thread: `socket`, or `input` when it is INVALID_SOCKET.
void read_into(const std::shared_ptr<LiveFeed>& feed, SOCKET socket, HANDLE input) {
    // Each read asks for up to four packets' worth.
    std::vector<unsigned char> buffer(4 * TOVA_PACKET_SIZE);
    while (true) {
        long got = 0;
        std::string failure;
        if (socket != INVALID_SOCKET) {
            got = ::recv(socket, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
            if (got < 0) failure = socket_error();
        } else {
            DWORD read = 0;
            if (::ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
                got = static_cast<long>(read);
            } else if (const DWORD code = ::GetLastError(); code != ERROR_BROKEN_PIPE) {
                got = -1;
                failure = system_message(code);
            }
        }
        std::unique_lock<std::mutex> lock(feed->mutex);
        // Zero is an end with an empty error and negative a failure with its text. A socket closed
        // by close_source makes recv fail, and the thread stops here.
        if (got <= 0) {
            feed->ended = true;
            feed->error = failure;
            feed->arrived.notify_all();
            return;
        }
        // The wait releases the mutex, so the player can drain while this thread waits for room.
        feed->drained.wait(lock, [&] { return feed->bytes.size() < feed_limit; });
        feed->bytes.insert(feed->bytes.end(), buffer.begin(), buffer.begin() + got);
        feed->arrived.notify_all();
    }
}

// Starts the thread reading `socket`, or standard input when it is
// INVALID_SOCKET. The thread is left running at exit: it may be blocked in
// a read that nothing interrupts, and ending the process ends it.
std::shared_ptr<LiveFeed> start_feed(SOCKET socket) {
    auto feed = std::make_shared<LiveFeed>();
    feed->socket = socket;
    // The thread's copy of the shared_ptr keeps the feed alive after the source drops it. The
    // input handle is passed always but is used only without a socket.
    std::thread(read_into, feed, socket, ::GetStdHandle(STD_INPUT_HANDLE)).detach();
    return feed;
}

// The feed's next line without its line feed, taking nothing after it;
// nullopt when the source ends, `ms` pass, or 64 bytes come without one.
std::optional<std::string> feed_line(LiveFeed& feed, std::int64_t ms) {
    std::unique_lock<std::mutex> lock(feed.mutex);
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    std::vector<unsigned char>::iterator end;
    // Stops waiting at a line feed, at the end of the source, at 64 buffered bytes, or at the
    // deadline.
    const bool whole = feed.arrived.wait_until(lock, until, [&] {
        end = std::find(feed.bytes.begin(), feed.bytes.end(), '\n');
        return end != feed.bytes.end() || feed.ended || feed.bytes.size() >= 64;
    });
    // With no line feed (end or 64 bytes) the bytes stay buffered and nullopt is returned.
    if (!whole || end == feed.bytes.end()) return std::nullopt;
    std::string line(feed.bytes.begin(), end);
    // Only the line and its line feed are removed; packet bytes that followed stay for
    // read_packet.
    feed.bytes.erase(feed.bytes.begin(), end + 1);
    feed.drained.notify_all();
    return line;
}

}  // namespace
#endif

// The address is split at the last colon unless it is exactly "::1" or that colon lies inside the
// brackets. "localhost:7000" gives localhost and 7000, and "[::1]:7000" gives "[::1]" and 7000.
// "[::1]", "::1" and "localhost" are not split, so their port comes from the session file.
std::optional<PacketSource> connect_stream(const std::string& address, const std::string& token,
                                           std::string& error) {
    std::string host = address;
    std::string port_text;
    const std::size_t colon = address.rfind(':');
    const bool bracketed = !address.empty() && address.front() == '[';
    if (colon != std::string::npos && address != "::1" && (!bracketed || colon > address.find(']'))) {
        host = address.substr(0, colon);
        port_text = address.substr(colon + 1);
    }
    std::string numeric;
    bool v6 = false;
    if (!local_host(host, numeric, v6)) {
        error = "--connect takes a stream on this machine (127.0.0.1, localhost or ::1), not " + host +
                ": a remote peer could press keys here";
        return std::nullopt;
    }
    int port = 0;
    if (!port_text.empty()) {
        char* end = nullptr;
        const long value = std::strtol(port_text.c_str(), &end, 10);
        // The end check rejects trailing text such as "70a"; "0" and "65536" fail the range.
        if (*end != '\0' || value <= 0 || value > 65535) {
            error = "--connect: " + port_text + " is not a port (1 to 65535)";
            return std::nullopt;
        }
        port = static_cast<int>(value);
    }
    std::string secret = token;
    // The session file is read only when the port or the token is missing. If it cannot be used,
    // that failure ends the connection even if only one of the two was missing.
    if (port == 0 || secret.empty()) {
        const std::optional<StudioSession> session = read_studio_session(error);
        if (!session) return std::nullopt;
        if (port == 0) port = session->port;
        if (secret.empty()) secret = session->token;
    }
    // The token travels inside a one-line greeting, so a space, CR or LF would break it.
    if (secret.empty() || secret.find_first_of(" \r\n") != std::string::npos) {
        error = "the stream's token must be one word";
        return std::nullopt;
    }
    const std::string where = numeric + " port " + std::to_string(port);
    const std::string greeting = "tova-packets 1 " + secret + "\n";
    // "denied" means the token was refused. Any other answer, silence for 5 s, or a closed stream
    // means the peer is not a packet stream.
    const auto refused = [&](const std::optional<std::string>& answer) {
        return answer && *answer == "denied" ? "the stream at " + where + " refused the token"
                                             : "the peer at " + where + " is not a tova packet stream";
    };
    PacketSource source;
    source.owned = true;
    source.live = true;
    source.name = where;
#ifdef _WIN32
    // Winsock is started once per process; a failure is kept and not retried.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        error = "cannot open a socket: Winsock did not start";
        return std::nullopt;
    }
    // The socket is made non-inheritable so that child processes do not get it.
    const SOCKET socket = ::WSASocketW(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        error = "cannot open a socket: " + socket_error();
        return std::nullopt;
    }
    sockaddr_storage peer;
    const int size = peer_address(v6, port, peer);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&peer), size) != 0) {
        error = "cannot connect to " + where + ": " + socket_error();
        ::closesocket(socket);
        return std::nullopt;
    }
    if (::send(socket, greeting.data(), static_cast<int>(greeting.size()), 0) != static_cast<int>(greeting.size())) {
        error = "cannot write to " + where + ": " + socket_error();
        ::closesocket(socket);
        return std::nullopt;
    }
    // The feed starts before the answer is read so that the answer and the packets after it pass
    // through one buffer. On a refusal, close_source closes the socket and ends the thread.
    source.feed = start_feed(socket);
    const std::optional<std::string> answer = feed_line(*source.feed, 5000);
    if (!answer || *answer != "ok") {
        error = refused(answer);
        close_source(source);
        return std::nullopt;
    }
#else
    // SOCK_CLOEXEC keeps child processes from inheriting the socket.
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return std::nullopt;
    }
    int connected = -1;
    if (v6) {
        sockaddr_in6 peer{};
        peer.sin6_family = AF_INET6;
        peer.sin6_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET6, numeric.c_str(), &peer.sin6_addr);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    } else {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, numeric.c_str(), &peer.sin_addr);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    }
    if (connected != 0) {
        error = "cannot connect to " + where + ": " + std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE. A
    // short send counts as a failure.
    if (::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(greeting.size())) {
        error = "cannot write to " + where + ": " + std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    // read_line takes bytes one by one, so packets sent right after "ok\n" stay in the socket.
    const std::optional<std::string> answer = read_line(fd, 5000);
    if (!answer || *answer != "ok") {
        error = refused(answer);
        ::close(fd);
        return std::nullopt;
    }
    source.fd = fd;
#endif
    return source;
}

// Bytes gather in source.partial until a whole packet is there, so a packet split across reads, or
// cut by a stall or a signal, resumes where it stopped. A stall is reported once per silence;
// stall_reported then stays set until the next packet.
Read read_packet(PacketSource& source, tova_frame_packet& packet, std::int64_t stall_ms, std::string& error) {
    if (source.partial.capacity() < TOVA_PACKET_SIZE) source.partial.reserve(TOVA_PACKET_SIZE);
    // The first call starts the stall clock now, not at the clock's epoch.
    if (source.last_packet == Clock::time_point{}) source.last_packet = Clock::now();
#ifdef _WIN32
    // Standard input gets its reading thread on the first read.
    if (source.live && !source.feed) source.feed = start_feed(INVALID_SOCKET);
    if (source.feed) {
        LiveFeed& feed = *source.feed;
        std::unique_lock<std::mutex> lock(feed.mutex);
        while (source.partial.size() < TOVA_PACKET_SIZE) {
            if (stop_signal() != 0) return Read::stopped;
            if (!feed.bytes.empty()) {
                // Takes no more than completes the packet, leaving later bytes for the next call.
                const std::size_t take = std::min(TOVA_PACKET_SIZE - source.partial.size(), feed.bytes.size());
                source.partial.insert(source.partial.end(), feed.bytes.begin(), feed.bytes.begin() + take);
                feed.bytes.erase(feed.bytes.begin(), feed.bytes.begin() + take);
                feed.drained.notify_all();
                continue;
            }
            if (feed.ended) {
                if (feed.error.empty()) return end_of_stream(source, error);
                error = "cannot read " + source.name + ": " + feed.error;
                return Read::failed;
            }
            // Short slices, so that Ctrl+C is noticed; after a stall is
            // reported, no limit until the next packet.
            std::int64_t slice = 50;
            // Before the stall limit, the slice shrinks to the time left. Once the limit has
            // passed, the stall is returned with the partial bytes kept.
            if (!source.stall_reported) {
                const std::int64_t left = stall_ms - ms_between(source.last_packet, Clock::now());
                if (left <= 0) {
                    source.stall_reported = true;
                    return Read::stall;
                }
                slice = std::min(slice, left);
            }
            // The wait releases the mutex so that the reader can append; the loop then checks the
            // signal again.
            feed.arrived.wait_for(lock, std::chrono::milliseconds(slice));
        }
    }
#endif
    // On Windows a live source arrives here with a full packet and skips this loop; recordings
    // read here with _read.
    while (source.partial.size() < TOVA_PACKET_SIZE) {
        if (stop_signal() != 0) return Read::stopped;
#ifndef _WIN32
        if (source.live) {
            // After a stall is reported, wait without a limit for the next packet.
            const std::int64_t waited = ms_between(source.last_packet, Clock::now());
            // With stall_ms at 500 and 320 ms since the last packet, it waits at most 180 ms. Past
            // the limit this gives 0, and wait_for returns timeout at once.
            const std::int64_t timeout = source.stall_reported ? -1 : std::max<std::int64_t>(stall_ms - waited, 0);
            const Wait wait = wait_for(source.fd, timeout);
            if (wait == Wait::stopped) return Read::stopped;
            if (wait == Wait::timeout) {
                source.stall_reported = true;
                return Read::stall;
            }
        }
#endif
        unsigned char buffer[TOVA_PACKET_SIZE];
        const std::size_t want = TOVA_PACKET_SIZE - source.partial.size();
#ifdef _WIN32
        const int got = ::_read(source.fd, buffer, static_cast<unsigned>(want));
#else
        const ssize_t got = ::read(source.fd, buffer, want);
#endif
        // EINTR is retried, and the loop top then returns stopped if a signal caused it.
        if (got < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + source.name + ": " + std::strerror(errno);
            return Read::failed;
        }
        if (got == 0) return end_of_stream(source, error);
        source.partial.insert(source.partial.end(), buffer, buffer + got);
    }
    // The packet is filled from raw bytes, so its layout must match the stream's bytes exactly.
    std::memcpy(&packet, source.partial.data(), TOVA_PACKET_SIZE);
    source.partial.clear();
    source.last_packet = Clock::now();
    source.stall_reported = false;
    // The first packet's timestamp and the local time it was read set the origin. If the first
    // packet was at 1000 and this one is at 1250 with 200 ms elapsed, it waits 50 ms. A packet
    // behind schedule does not wait.
    if (source.paced) {
        if (source.first_ms < 0) {
            source.first_ms = packet.timestamp_ms;
            source.start = Clock::now();
        }
        const std::int64_t due = packet.timestamp_ms - source.first_ms;
        if (!pause_for(due - ms_between(source.start, Clock::now()))) return Read::stopped;
    }
    return Read::packet;
}

// False when a stop signal came before or during the pause, even for ms of 0 or less. Windows
// sleeps in 20 ms slices to notice signals; POSIX waits in poll, which the wake pipe interrupts.
bool pause_for(std::int64_t ms) {
#ifdef _WIN32
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(ms, 0));
    while (Clock::now() < until) {
        if (stop_signal() != 0) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
    }
    return stop_signal() == 0;
#else
    if (ms <= 0) return stop_signal() == 0;
    return wait_for(-1, ms) != Wait::stopped;
#endif
}

// Closing the socket under the mutex makes the thread's recv fail, so the thread records the end
// and exits. A source that is not owned, such as standard input, keeps its fd open.
void close_source(PacketSource& source) {
#ifdef _WIN32
    if (source.feed && source.feed->socket != INVALID_SOCKET) {
        // Ends the reading thread's recv; the thread keeps the feed alive
        // until it has seen that.
        std::lock_guard<std::mutex> lock(source.feed->mutex);
        ::shutdown(source.feed->socket, SD_BOTH);
        ::closesocket(source.feed->socket);
        // Marked closed so that a second close_source does not close the socket again.
        source.feed->socket = INVALID_SOCKET;
    }
    source.feed.reset();
#endif
    if (source.owned && source.fd >= 0) {
#ifdef _WIN32
        ::_close(source.fd);
#else
        ::close(source.fd);
#endif
    }
    // With fd at -1, a second call closes nothing.
    source.fd = -1;
}

}  // namespace tova::tool
