// `tova.exe play --output windows` as a user runs it, into the project's
// Win32 key-logging window (winkeylog.exe): the bundled configuration with
// its inputs given shortcuts with modifiers, a hold, a repeat and texts
// beyond ASCII, on the bundled recordings. The window must receive the
// keys of the timeline tova prints, and the typed text as characters.
//   test_windows_play TOVA.EXE WINKEYLOG.EXE EXAMPLES_FOLDER
// Runs under Wine on a private X display (tools/wine-ctest.sh); exits 0 when
// every recording matched.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts `command_line` with standard output to `out` (empty: unchanged).
PROCESS_INFORMATION start(const std::string& command_line, const std::string& out) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = INVALID_HANDLE_VALUE;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!out.empty()) {
        file = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = file;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process{};
    std::string line = command_line;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::cerr << "cannot start: " << command_line << '\n';
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return process;
}

DWORD finish(const PROCESS_INFORMATION& process) {
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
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

// UTF-8 to UTF-16, for the test's own texts.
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
        unsigned value = 0;
        if (std::sscanf(line.c_str(), "%15s %i", kind, &value) != 2) continue;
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
    if (argc != 4) {
        std::cerr << "usage: test_windows_play TOVA.EXE WINKEYLOG.EXE EXAMPLES\n";
        return 2;
    }
    const std::string tool = argv[1];
    const std::string logger = argv[2];
    const std::string examples = argv[3];
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string dir = std::string(temp) + "tova_windows_play_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);

    // Keys that make no characters, so every character comes from a text;
    // Alt is left out, as it opens a window's menu.
    nlohmann::json document = nlohmann::json::parse(read_text(examples + "/gestures.json"));
    for (nlohmann::json& input : document["inputs"]) {
        const std::string id = input["id"];
        if (id == "raise_left") {
            input["action_mode"] = "hold";
            input["keyboard"] = nlohmann::json::parse(
                R"([{"text": "Hi \u00e9\u20ac\ud83d\ude00\n"}, {"keys": [162, 112]}, {"keys": [160, 113]}])");
        } else if (id == "swipe_left") {
            input["action_mode"] = "repeat";
            input["repeat_interval_ms"] = 40;
            input["keyboard"] = nlohmann::json::parse(R"([{"keys": [37]}])");
        }
    }
    const std::string config = dir + "\\keys.json";
    std::ofstream(config) << document.dump(2);

    const std::string log = dir + "\\keys.log";
    const PROCESS_INFORMATION window = start(quoted(logger) + " " + quoted(log), "");
    if (!wait_for([&] { return read_text(log).find("ready\n") != std::string::npos; })) {
        std::cerr << "the key-logging window never took the focus\n";
        TerminateProcess(window.hProcess, 1);
        return 1;
    }

    int failures = 0;
    for (const std::string example : {"raise_left", "swipe_left"}) {
        const std::size_t before = line_count(read_text(log));
        const std::string out = dir + "\\" + example + ".out";
        const DWORD status = finish(start(quoted(tool) + " play " + quoted(config) + " " +
                                              quoted(examples + "/" + example + "/recording.frames") +
                                              " --output windows --fast --json",
                                          out));
        const std::string timeline = read_text(out);
        const Received expected = expected_from(timeline);
        Received received;
        wait_for([&] {
            received = received_from(read_text(log), before);
            return received.keys.size() >= expected.keys.size() && received.chars.size() >= expected.chars.size();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        received = received_from(read_text(log), before);
        const bool match = status == 0 && !expected.keys.empty() && received.keys == expected.keys &&
                           received.chars == expected.chars;
        std::cout << (match ? "ok   " : "FAIL ") << example << '\n';
        if (!match) {
            ++failures;
            std::cout << "  exit status " << status << "\n  timeline:\n" << timeline << "  expected: " << shown(expected)
                      << "\n  received: " << shown(received) << '\n';
        }
    }
    TerminateProcess(window.hProcess, 0);
    finish(window);
    DeleteFileA(config.c_str());
    return failures == 0 ? 0 : 1;
}
