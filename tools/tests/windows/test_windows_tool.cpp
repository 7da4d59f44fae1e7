// tova.exe as a user runs it, under Wine on a private X display
// (tools/wine-ctest.sh):
//   test_windows_tool keys TOVA.EXE WINKEYLOG.EXE EXAMPLES PLAY_DATA KEYS.JSON
// plays every bundled recording with the keys configuration through
// `--output windows` into the project's key-logging window: the timeline
// printed must be the Linux golden (PLAY_DATA/NAME.keys.txt) byte for byte,
// and the window must receive its keys as key messages and its texts as
// characters, in order. KEYS.JSON is the configuration those goldens were
// made with (keys_configuration() of tools/tests/test_play.cpp, written
// out); a drift between the two shows as a golden mismatch.
//   test_windows_tool files TOVA.EXE EXAMPLES PLAY_DATA
// check, replay, synth and play on files in a folder whose name is not
// ASCII (nor in any ANSI code page), and the refusals of what the Windows
// build lacks.
//   test_windows_tool live TOVA.EXE EXAMPLES KEYS.JSON
// play from live sources: a packet stream on 127.0.0.1 through --connect
// (its token refused when wrong), and standard input that stalls while a
// key is held (the key goes up) and then goes on.
// Prints one line per case; exits 0 when every case passed.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files.hpp"
#include "tova.h"

namespace {

using tova::tool::utf16;
using tova::tool::utf8;

int failures = 0;

void report(bool passed, const std::string& name, const std::string& detail = {}) {
    std::cout << (passed ? "ok   " : "FAIL ") << name << '\n';
    if (!passed) {
        ++failures;
        if (!detail.empty()) std::cout << detail << '\n';
    }
}

std::string slurp(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

struct Result {
    DWORD status = 0xffffffff;
    std::string out;
    std::string err;
};

// Scratch files for one run's output streams, in the test's own folder.
std::wstring scratch_folder;

const std::wstring out_path() { return scratch_folder + L"\\out.txt"; }
const std::wstring err_path() { return scratch_folder + L"\\err.txt"; }

// A program started with `arguments` (UTF-8), its output streams in the
// files out_path() and err_path(), readable while it runs.
struct Started {
    PROCESS_INFORMATION process{};
    HANDLE handles[3] = {nullptr, nullptr, nullptr};
    Result result;
};

// `input` is the child's standard input (inheritable), NUL when null.
Started start(const std::wstring& program, const std::vector<std::string>& arguments, HANDLE input = nullptr) {
    std::wstring line = quoted(program);
    for (const std::string& argument : arguments) line += L" " + quoted(utf16(argument));
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const std::wstring& path) {
        return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    Started started;
    started.handles[0] = input != nullptr ? nullptr
                                          : CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                        &inherited, OPEN_EXISTING, 0, nullptr);
    started.handles[1] = create(out_path());
    started.handles[2] = create(err_path());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input != nullptr ? input : started.handles[0];
    startup.hStdOutput = started.handles[1];
    startup.hStdError = started.handles[2];
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started.process)) {
        started.result.err = "cannot start " + utf8(line);
    }
    return started;
}

// Waits for the program's end (a minute at most) and reads what it wrote.
Result finish(Started& started) {
    if (started.process.hProcess != nullptr) {
        if (WaitForSingleObject(started.process.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(started.process.hProcess, 0xfe);
        }
        GetExitCodeProcess(started.process.hProcess, &started.result.status);
        CloseHandle(started.process.hThread);
        CloseHandle(started.process.hProcess);
    }
    for (const HANDLE handle : started.handles) {
        if (handle != nullptr) CloseHandle(handle);
    }
    started.result.out = slurp(out_path());
    started.result.err += slurp(err_path());
    return started.result;
}

// Runs `program` with `arguments` (UTF-8) to its end.
Result run(const std::wstring& program, const std::vector<std::string>& arguments) {
    Started started = start(program, arguments);
    return finish(started);
}

template <class Done>
bool wait_for(Done done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string key_line(const char* kind, unsigned code) {
    char line[32];
    std::snprintf(line, sizeof line, "%s 0x%02x", kind, code);
    return line;
}

// What the window must log for a timeline, in order: a down or up as the
// key message of its code; a text as its UTF-16 units, a line feed as Enter
// pressed and released. Timelines print texts between quotes with line
// feeds escaped.
std::vector<std::string> expected_messages(const std::string& timeline) {
    std::vector<std::string> messages;
    for (const std::string& line : lines_of(timeline)) {
        std::istringstream words(line);
        std::string t, ms, kind, code;
        words >> t >> ms >> kind >> code;
        if (kind == "down" || kind == "up") {
            messages.push_back(key_line(kind == "down" ? "keydown" : "keyup", std::stoul(code, nullptr, 16)));
        } else if (kind == "text") {
            const std::size_t open = line.find('"');
            std::string text = line.substr(open + 1, line.rfind('"') - open - 1);
            for (std::size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
            for (const wchar_t unit : utf16(text)) {
                if (unit == L'\n') {
                    messages.push_back(key_line("keydown", VK_RETURN));
                    messages.push_back(key_line("keyup", VK_RETURN));
                } else {
                    messages.push_back("char " + std::to_string(static_cast<unsigned>(unit)));
                }
            }
        }
    }
    return messages;
}

// The window's log from line `from` on, without the key messages of
// VK_PACKET, which carry Unicode input and show as its characters.
std::vector<std::string> logged_messages(const std::wstring& log, std::size_t from) {
    const std::string packet_down = key_line("keydown", VK_PACKET);
    const std::string packet_up = key_line("keyup", VK_PACKET);
    std::vector<std::string> messages;
    const std::vector<std::string> lines = lines_of(slurp(log));
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i] != "ready" && lines[i] != packet_down && lines[i] != packet_up) messages.push_back(lines[i]);
    }
    return messages;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + ", ";
    return text;
}

std::vector<std::string> example_names(const std::wstring& examples) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((examples + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != L"." && name != L"..") {
            names.push_back(utf8(name));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

int keys(const std::wstring& tova, const std::wstring& winkeylog, const std::wstring& examples,
         const std::wstring& play_data, const std::wstring& configuration) {
    const std::wstring log = scratch_folder + L"\\keys.log";
    std::wstring line = quoted(winkeylog) + L" " + quoted(log);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION window{};
    AllowSetForegroundWindow(ASFW_ANY);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &window)) {
        report(false, "start the key-logging window");
        return 1;
    }
    if (!wait_for([&] { return slurp(log).find("ready\n") != std::string::npos; })) {
        report(false, "the key-logging window takes the focus", "log: \"" + slurp(log) + "\"");
    } else {
        for (const std::string& name : example_names(examples)) {
            const std::string golden = slurp(play_data + L"\\" + utf16(name) + L".keys.txt");
            const std::vector<std::string> expected = expected_messages(golden);
            const std::size_t before = lines_of(slurp(log)).size();
            // One recording plays at the pace of its timestamps, the others
            // as fast as they read.
            std::vector<std::string> arguments = {"play", utf8(configuration),
                                                  utf8(examples) + "\\" + name + "\\recording.frames", "--output",
                                                  "windows"};
            if (name != "raise_left") arguments.push_back("--fast");
            const Result result = run(tova, arguments);
            report(result.status == 0 && result.out == golden, name + ": the timeline is the golden",
                   "status " + std::to_string(result.status) + "\n" + result.err + "--- printed:\n" + result.out +
                       "--- golden:\n" + golden);
            std::vector<std::string> received;
            wait_for([&] { return logged_messages(log, before).size() >= expected.size(); });
            // A moment longer, so that a surplus message shows too.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            received = logged_messages(log, before);
            report(received == expected, name + ": the window receives the timeline's keys and texts",
                   "  expected: " + joined(expected) + "\n  received: " + joined(received));
        }
    }
    TerminateProcess(window.hProcess, 0);
    WaitForSingleObject(window.hProcess, 10000);
    CloseHandle(window.hThread);
    CloseHandle(window.hProcess);
    return failures == 0 ? 0 : 1;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int files(const std::wstring& tova, const std::wstring& examples, const std::wstring& play_data) {
    // Greek, Japanese and a check mark: no single ANSI code page holds them
    // all, so only wide file calls reach these files.
    const std::string folder = utf8(scratch_folder) + "\\tova-\xce\xa9-\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf \xe2\x9c\x93";
    CreateDirectoryW(utf16(folder).c_str(), nullptr);
    const std::string configuration = folder + "\\gestures-\xc3\xa9.json";
    const std::string recording = folder + "\\raise_left-\xc3\xbc.frames";
    const std::string bundled = utf8(examples) + "\\raise_left\\recording.frames";
    CopyFileW((examples + L"\\gestures.json").c_str(), utf16(configuration).c_str(), FALSE);

    Result result = run(tova, {"check", configuration});
    report(result.status == 0 && result.out == configuration + ": OK\n", "check names the file as given",
           result.out + result.err);

    result = run(tova, {"replay", configuration, bundled});
    report(result.status == 0 && result.out == slurp(examples + L"\\raise_left\\expected.txt"),
           "replay prints the example's expected events", result.out + result.err);

    // The second synth replaces the file the first one wrote.
    for (const char* round : {"new", "replaced"}) {
        result = run(tova, {"synth", utf8(examples) + "\\raise_left\\scene.json", "-o", recording, "-q"});
        report(result.status == 0 && slurp(utf16(recording)) == slurp(utf16(bundled)),
               std::string("synth writes the bundled recording (") + round + " file)", result.out + result.err);
    }

    result = run(tova, {"replay", configuration, recording});
    report(result.status == 0 && result.out == slurp(examples + L"\\raise_left\\expected.txt"),
           "replay reads a recording by its non-ASCII name", result.out + result.err);

    result = run(tova, {"play", configuration, recording, "--fast", "--output", "log"});
    report(result.status == 0 && result.out == slurp(play_data + L"\\raise_left.txt"),
           "play prints the golden timeline", result.out + result.err);

    // A missing file, named as given; what the Windows build cannot do,
    // refused before anything is read.
    struct Refusal {
        const char* name;
        std::vector<std::string> arguments;
        DWORD status;
        std::string said;
    };
    const Refusal refusals[] = {
        {"a missing file", {"check", folder + "\\missing-\xd0\xb6.json"}, 1,
         "cannot read " + folder + "\\missing-\xd0\xb6.json: "},
        {"x11", {"play", configuration, recording, "--output", "x11"}, 1,
         "--output x11: this tova was built without the x11 output"},
        {"uinput", {"play", configuration, recording, "--output", "uinput"}, 1,
         "--output uinput: this tova was built without the uinput output"},
        {"--connect elsewhere", {"play", configuration, "--connect", "10.1.2.3:9", "--token", "t"}, 1,
         "a remote peer could press keys"},
    };
    for (const Refusal& refusal : refusals) {
        result = run(tova, refusal.arguments);
        report(result.status == refusal.status && contains(result.out + result.err, refusal.said),
               std::string("refused: ") + refusal.name,
               "status " + std::to_string(result.status) + ": " + result.out + result.err);
    }
    return failures == 0 ? 0 : 1;
}


// A packet stream on 127.0.0.1: accepts one player, reads its greeting and
// answers "ok" and the packets when the token is right, "denied" when not.
class Stream {
public:
    Stream(std::string token, std::string packets) : token_(std::move(token)), packets_(std::move(packets)) {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Stream() {
        closesocket(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    std::string greeting;

private:
    void serve() {
        const SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        char byte = 0;
        while (recv(client, &byte, 1, 0) == 1 && byte != '\n') greeting += byte;
        const std::string answer = greeting == "tova-packets 1 " + token_ ? "ok\n" + packets_ : "denied\n";
        send(client, answer.data(), static_cast<int>(answer.size()), 0);
        shutdown(client, SD_SEND);
        // Until the player has read everything and closed its end.
        while (recv(client, &byte, 1, 0) > 0) {
        }
        closesocket(client);
    }

    std::string token_;
    std::string packets_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
};

int live(const std::wstring& tova, const std::wstring& examples, const std::wstring& keys_configuration) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const std::string configuration = utf8(examples) + "\\gestures.json";
    const std::string recording = utf8(examples) + "\\raise_left\\recording.frames";
    const std::string packets = slurp(utf16(recording));
    const Result replayed = run(tova, {"play", configuration, recording, "--fast", "--output", "log"});
    report(replayed.status == 0 && contains(replayed.out, "event "), "the recording plays from its file",
           replayed.out + replayed.err);
    {
        Stream stream("secret-token", packets);
        const Result result = run(tova, {"play", configuration, "--connect", "127.0.0.1:" + std::to_string(stream.port()),
                                         "--token", "secret-token", "--output", "log"});
        report(result.status == 0 && result.out == replayed.out,
               "--connect plays the stream's packets as the file plays them",
               "status " + std::to_string(result.status) + "\n" + result.err + "--- printed:\n" + result.out);
        report(stream.greeting == "tova-packets 1 secret-token", "the greeting carries the token", stream.greeting);
    }
    {
        Stream stream("secret-token", packets);
        const Result result = run(tova, {"play", configuration, "--connect", "localhost:" + std::to_string(stream.port()),
                                         "--token", "wrong", "--output", "log"});
        report(result.status == 1 && contains(result.err, "refused the token"), "a wrong token is refused",
               "status " + std::to_string(result.status) + ": " + result.out + result.err);
    }
    // Standard input stalls for 300 ms after the packets up to 2 s, while
    // raise_left holds its keys: they go up, and the packets after the stall
    // still play.
    std::size_t held = 0;
    for (tova_frame_packet packet; held + TOVA_PACKET_SIZE <= packets.size(); held += TOVA_PACKET_SIZE) {
        std::memcpy(&packet, packets.data() + held, TOVA_PACKET_SIZE);
        if (packet.timestamp_ms > 2000) break;
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    CreatePipe(&read_end, &write_end, &inherited, 0);
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    Started started =
        start(tova, {"play", utf8(keys_configuration), "-", "--output", "log", "--stall-ms", "300"}, read_end);
    CloseHandle(read_end);
    DWORD written = 0;
    WriteFile(write_end, packets.data(), static_cast<DWORD>(held), &written, nullptr);
    const bool stalled = wait_for([] { return contains(slurp(out_path()), "release   every key: stall"); });
    WriteFile(write_end, packets.data() + held, static_cast<DWORD>(packets.size() - held), &written, nullptr);
    CloseHandle(write_end);
    const Result result = finish(started);
    const std::size_t stall = result.out.find("release   every key: stall");
    report(stalled && result.out.find("down      0x41 a") < stall && result.out.find("up        0x41 a", stall) != std::string::npos,
           "a stall on standard input releases the held keys", result.out + result.err);
    report(result.status == 0 && contains(result.out, "end       91 frames"),
           "standard input goes on after the stall to its end",
           "status " + std::to_string(result.status) + "\n" + result.out + result.err);
    WSACleanup();
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments(argv + 1, argv + count);
    LocalFree(argv);
    // A folder of this run's own beside the others' in the temporary folder.
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    scratch_folder = std::wstring(temporary) + L"tova-windows-tool-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(scratch_folder.c_str(), nullptr);
    int status = 2;
    if (arguments.size() == 6 && arguments[0] == L"keys") {
        status = keys(arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
    } else if (arguments.size() == 4 && arguments[0] == L"files") {
        status = files(arguments[1], arguments[2], arguments[3]);
    } else if (arguments.size() == 4 && arguments[0] == L"live") {
        status = live(arguments[1], arguments[2], arguments[3]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch_folder, ignored);
    if (status != 2) return status;
    std::cerr << "usage: test_windows_tool keys TOVA.EXE WINKEYLOG.EXE EXAMPLES PLAY_DATA KEYS.JSON\n"
                 "       test_windows_tool files TOVA.EXE EXAMPLES PLAY_DATA\n"
                 "       test_windows_tool live TOVA.EXE EXAMPLES KEYS.JSON\n";
    return 2;
}
