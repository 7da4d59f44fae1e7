// A private X server for the key-output tests: Xvfb on a display number it
// picks itself, the project's key-logging client focused on it, and the
// expected key events of a list of key operations. Keys are only ever sent
// to this server; both processes are stopped by their ids.
#pragma once

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output_keys.hpp"
#include "play/key_op.hpp"
#include "play/keys.hpp"

namespace tova::tool::testing {

// Starts `arguments` with DISPLAY set to `display` (empty: unchanged) and
// stdout to `out` (empty: unchanged); returns its process id.
inline pid_t spawn(const std::vector<std::string>& arguments, const std::string& display, const std::string& out,
                   int keep_fd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!out.empty()) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
    }
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keep_fd) close(fd);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Stops a process started by spawn and returns its exit status (or 128 +
// the signal that ended it).
inline int stop(pid_t pid, int signal = SIGTERM) {
    if (pid <= 0) return -1;
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits up to ten seconds for `done`, polling.
template <class Done>
bool wait_for(Done done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Xvfb on a display it chooses (-displayfd), and the key logger focused on
// it writing to log_path. Skips the test where Xvfb is not installed.
class XSession {
public:
    void start(const std::filesystem::path& logger, const std::filesystem::path& log_path) {
        log_path_ = log_path;
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        server_ = spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "320x240x24",
                         "-nolisten", "tcp"},
                        "", "", pipe_fds[1]);
        close(pipe_fds[1]);
        std::string number;
        char c = 0;
        while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(pipe_fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start (Debian package xvfb)";
        display_ = ":" + number;
        connection_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(connection_, nullptr);
        logger_ = spawn({logger.string()}, display_, log_path.string());
        ASSERT_TRUE(wait_for([&] { return read_text(log_path).find("ready\n") != std::string::npos; }))
            << "the key logger never took the focus";
    }

    ~XSession() {
        stop(logger_);
        if (connection_ != nullptr) XCloseDisplay(connection_);
        stop(server_);
    }

    const std::string& display() const { return display_; }

    // The key events logged so far, as "press 0x20" / "release 0x20" with the
    // keysym at the key's first level, Unicode keysyms of Latin-1 characters
    // written as their Latin-1 keysyms.
    std::vector<std::string> key_events() const {
        std::vector<std::string> events;
        std::istringstream lines(read_text(log_path_));
        std::string event;
        unsigned keycode = 0;
        std::string keysym;
        std::string text;
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            if (!(fields >> event >> keycode >> keysym >> text)) continue;
            unsigned long value = std::stoul(keysym, nullptr, 16);
            if (value > 0x01000000 && value <= 0x010000FF) value &= 0xFF;
            char canonical[32];
            std::snprintf(canonical, sizeof canonical, "%s 0x%lx", event.c_str(), value);
            events.push_back(canonical);
        }
        return events;
    }

    // Waits until `count` key events are logged; returns them.
    std::vector<std::string> wait_for_events(std::size_t count) const {
        wait_for([&] { return key_events().size() >= count; });
        // A moment longer, so that a surplus event shows too.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return key_events();
    }

    // The keycodes the server holds down now.
    std::vector<int> keys_down() const {
        char keys[32];
        XQueryKeymap(connection_, keys);
        std::vector<int> down;
        for (int code = 0; code < 256; ++code) {
            if (keys[code / 8] & (1 << (code % 8))) down.push_back(code);
        }
        return down;
    }

    // The keycodes carrying no keysym at any level now.
    std::vector<int> empty_keycodes() const {
        int first = 0;
        int last = 0;
        XDisplayKeycodes(connection_, &first, &last);
        int per_code = 0;
        KeySym* map = XGetKeyboardMapping(connection_, static_cast<KeyCode>(first), last - first + 1, &per_code);
        std::vector<int> empty;
        for (int code = first; code <= last; ++code) {
            bool none = true;
            for (int level = 0; level < per_code; ++level) none = none && map[(code - first) * per_code + level] == 0;
            if (none) empty.push_back(code);
        }
        XFree(map);
        return empty;
    }

private:
    std::filesystem::path log_path_;
    std::string display_;
    pid_t server_ = -1;
    pid_t logger_ = -1;
    Display* connection_ = nullptr;
};

// The key events a window receives for `ops`: a key's keysym from the
// virtual-key table; a typed character's keysym as X defines it (Return and
// Tab for line feed and tab, Latin-1 keysyms, Unicode keysyms above).
inline std::vector<std::string> expected_events(const std::vector<play::KeyOp>& ops) {
    std::vector<std::string> events;
    auto add = [&](const char* event, unsigned long keysym) {
        char text[32];
        std::snprintf(text, sizeof text, "%s 0x%lx", event, keysym);
        events.push_back(text);
    };
    for (const play::KeyOp& op : ops) {
        if (op.kind == play::KeyOpKind::text) {
            for (const std::uint32_t point : code_points(op.text)) {
                const unsigned long keysym = point == '\n'   ? XK_Return
                                             : point == '\t' ? XK_Tab
                                             : point <= 0xFF ? point
                                                             : 0x01000000 | point;
                add("press", keysym);
                add("release", keysym);
            }
        } else {
            const play::VirtualKey* key = play::virtual_key(op.key);
            add(op.kind == play::KeyOpKind::down ? "press" : "release", key != nullptr ? key->keysym : 0);
        }
    }
    return events;
}

}  // namespace tova::tool::testing
