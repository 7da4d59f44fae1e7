// The windows output into the project's Win32 key-logging window
// (winkeylog.exe), under Wine: the key operations of timelines the log output
// printed (`tova play --json`, keys.json on the bundled raise_left and
// swipe_left recordings: a text beyond ASCII, a shortcut with a modifier, a
// hold and a repeat) go through open_windows, and the window must receive
// their keys as key messages and the text as characters.
//   test_windows_play WINKEYLOG.EXE TIMELINE.jsonl...
// Runs under Wine on a private X display (tools/wine-ctest.sh); exits 0 when
// every timeline matched.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "output.hpp"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PROCESS_INFORMATION start(const std::string& command_line) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string line = command_line;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::cerr << "cannot start: " << command_line << '\n';
    }
    return process;
}

template <class Done>
bool wait_for(Done done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The key operations of a JSON timeline, in order.
std::vector<tova::play::KeyOp> key_ops(const std::string& timeline) {
    std::vector<tova::play::KeyOp> ops;
    std::istringstream lines(timeline);
    std::string line;
    while (std::getline(lines, line)) {
        const nlohmann::json entry = nlohmann::json::parse(line);
        const std::string kind = entry["kind"];
        if (kind == "down" || kind == "up") {
            ops.push_back({entry["t_ms"], kind == "down" ? tova::play::KeyOpKind::down : tova::play::KeyOpKind::up,
                           entry["key"], {}});
        } else if (kind == "text") {
            ops.push_back({entry["t_ms"], tova::play::KeyOpKind::text, 0, entry["text"]});
        }
    }
    return ops;
}

// UTF-8 to UTF-16, for the timeline's texts.
std::u16string utf16(const std::string& text) {
    std::u16string units;
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    for (const wchar_t unit : wide) units.push_back(static_cast<char16_t>(unit));
    return units;
}

// What the window receives, in two strands: key messages ("keydown 0x20"),
// leaving out VK_PACKET, which carries Unicode input; and the characters.
struct Received {
    std::vector<std::string> keys;
    std::u16string chars;
};

// Windows reports the left and right Shift, Ctrl and Alt under their
// generic codes in key messages.
unsigned generic_code(unsigned code) {
    if (code == VK_LSHIFT || code == VK_RSHIFT) return VK_SHIFT;
    if (code == VK_LCONTROL || code == VK_RCONTROL) return VK_CONTROL;
    if (code == VK_LMENU || code == VK_RMENU) return VK_MENU;
    return code;
}

std::string key_line(const char* kind, unsigned code) {
    char line[32];
    std::snprintf(line, sizeof line, "%s 0x%02x", kind, code);
    return line;
}

// The timeline's key operations as the window should receive them: keys as
// key messages; a text as characters, its line feeds as Enter.
Received expected_from(const std::string& timeline) {
    Received expected;
    std::istringstream lines(timeline);
    std::string line;
    while (std::getline(lines, line)) {
        const nlohmann::json entry = nlohmann::json::parse(line);
        const std::string kind = entry["kind"];
        if (kind == "down" || kind == "up") {
            expected.keys.push_back(key_line(kind == "down" ? "keydown" : "keyup", generic_code(entry["key"])));
        } else if (kind == "text") {
            for (const char16_t unit : utf16(entry["text"])) {
                if (unit == u'\n') {
                    expected.keys.push_back(key_line("keydown", VK_RETURN));
                    expected.keys.push_back(key_line("keyup", VK_RETURN));
                    expected.chars.push_back(u'\r');
                } else {
                    expected.chars.push_back(unit);
                }
            }
        }
    }
    return expected;
}

Received received_from(const std::string& log, std::size_t skip_lines) {
    Received received;
    std::istringstream lines(log);
    std::string line;
    for (std::size_t i = 0; std::getline(lines, line); ++i) {
        if (i < skip_lines) continue;
        char kind[16] = {};
        int number = 0;
        if (std::sscanf(line.c_str(), "%15s %i", kind, &number) != 2) continue;
        const auto value = static_cast<unsigned>(number);
        const std::string what = kind;
        if (what == "char") {
            received.chars.push_back(static_cast<char16_t>(value));
        } else if (value != VK_PACKET) {
            received.keys.push_back(key_line(kind, value));
        }
    }
    return received;
}

std::size_t line_count(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) count += c == '\n';
    return count;
}

std::string shown(const Received& received) {
    std::string text;
    for (const std::string& key : received.keys) text += key + ", ";
    text += "chars:";
    for (const char16_t unit : received.chars) text += " " + std::to_string(static_cast<unsigned>(unit));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: test_windows_play WINKEYLOG.EXE TIMELINE.jsonl...\n";
        return 2;
    }
    const std::string log = "tova_winkeylog_" + std::to_string(GetCurrentProcessId()) + ".log";
    AllowSetForegroundWindow(ASFW_ANY);
    const PROCESS_INFORMATION window = start(quoted(argv[1]) + " " + quoted(log));
    if (!wait_for([&] { return read_text(log).find("ready\n") != std::string::npos; })) {
        DWORD status = 0;
        GetExitCodeProcess(window.hProcess, &status);
        std::cerr << "the key-logging window never took the focus (status " << status << ", log: \""
                  << read_text(log) << "\")\n";
        TerminateProcess(window.hProcess, 1);
        return 1;
    }

    std::string error;
    std::optional<tova::tool::Output> output = tova::tool::open_windows(tova::Configuration{}, error);
    if (!output) {
        std::cerr << error << '\n';
        return 1;
    }
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string timeline = read_text(argv[i]);
        const std::size_t before = line_count(read_text(log));
        for (const tova::play::KeyOp& op : key_ops(timeline)) output->send(op);
        const Received expected = expected_from(timeline);
        Received received;
        wait_for([&] {
            received = received_from(read_text(log), before);
            return received.keys.size() >= expected.keys.size() && received.chars.size() >= expected.chars.size();
        });
        // A moment longer, so that a surplus message shows too.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        received = received_from(read_text(log), before);
        const bool match = !expected.keys.empty() && received.keys == expected.keys && received.chars == expected.chars;
        std::cout << (match ? "ok   " : "FAIL ") << argv[i] << '\n';
        if (!match) {
            ++failures;
            std::cout << "  expected: " << shown(expected) << "\n  received: " << shown(received) << '\n';
        }
    }
    TerminateProcess(window.hProcess, 0);
    WaitForSingleObject(window.hProcess, 10000);
    CloseHandle(window.hThread);
    CloseHandle(window.hProcess);
    DeleteFileA(log.c_str());
    return failures == 0 ? 0 : 1;
}
