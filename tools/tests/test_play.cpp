// `tova play` as a user runs it: the real binary, the log output. Golden
// timelines for every bundled example and for configurations that hold,
// repeat, type, share a key and use the control gestures; every way a held
// key must come up; the live sources.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "tova.h"

namespace tova::tool::testing {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::string examples = TOVA_EXAMPLES;
const std::string data = TOVA_PLAY_DATA;

// A running `tova` with a pipe on its standard input and one on its output.
class Child {
public:
    explicit Child(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env = {}) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(TOVA_TOOL)};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(TOVA_TOOL, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Child() {
        close_input();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        ::close(stdout_);
    }

    void write(const void* bytes, std::size_t size) {
        const char* p = static_cast<const char*>(bytes);
        while (size > 0) {
            const ssize_t written = ::write(stdin_, p, size);
            ASSERT_GT(written, 0);
            p += written;
            size -= static_cast<std::size_t>(written);
        }
    }
    void close_input() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    // Reads until the output holds `text` or `ms` pass; true when it does.
    bool wait_for(const std::string& text, int ms = 10000) {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        while (output_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (!read_some(static_cast<int>(std::max<long>(left, 0))) && left <= 0) return false;
        }
        return true;
    }
    // The rest of the output and the exit status.
    int finish() {
        while (read_some(20000)) {
        }
        return wait();
    }
    void signal(int number) { ::kill(pid_, number); }
    const std::string& output() const { return output_; }

private:
    bool read_some(int timeout_ms) {
        pollfd fd{stdout_, POLLIN, 0};
        if (::poll(&fd, 1, timeout_ms) <= 0) return false;
        char buffer[4096];
        const ssize_t got = ::read(stdout_, buffer, sizeof buffer);
        if (got <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string output_;
};

std::vector<tova_frame_packet> packets_of(const std::string& path) {
    const std::string bytes = slurp(path);
    std::vector<tova_frame_packet> packets(bytes.size() / sizeof(tova_frame_packet));
    std::memcpy(packets.data(), bytes.data(), packets.size() * sizeof(tova_frame_packet));
    return packets;
}

std::string bytes_of(const std::vector<tova_frame_packet>& packets) {
    return std::string(reinterpret_cast<const char*>(packets.data()), packets.size() * sizeof(tova_frame_packet));
}

// The keys a timeline leaves down at its end; fails on a second down or an
// up of a key that is not down.
std::set<std::string> keys_left_down(const std::string& timeline) {
    std::set<std::string> down;
    std::istringstream lines(timeline);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string t, ms, kind, code;
        words >> t >> ms >> kind >> code;
        if (kind == "down") {
            EXPECT_TRUE(down.insert(code).second) << "second down: " << line;
        } else if (kind == "up") {
            EXPECT_EQ(down.erase(code), 1u) << "up of a key not down: " << line;
        }
    }
    return down;
}

Json gestures() {
    std::ifstream in(examples + "/gestures.json");
    return Json::parse(in);
}

Json& input_named(Json& configuration, const std::string& id) {
    for (Json& input : configuration["inputs"]) {
        if (input["id"] == id) return input;
    }
    throw std::runtime_error("no input " + id);
}

// The bundled configuration with keyboard actions in every mode: a held
// shortcut with modifiers after a text, repeats, a shortcut and non-ASCII
// text, a shared key and an input with an empty list.
Json keys_configuration() {
    Json configuration = gestures();
    input_named(configuration, "raise_left")["action_mode"] = "hold";
    input_named(configuration, "raise_left")["keyboard"] = Json::parse(R"([{"text": "go"}, {"keys": [17, 16, 65]}])");
    input_named(configuration, "thumbs_up")["action_mode"] = "repeat";
    input_named(configuration, "thumbs_up")["repeat_interval_ms"] = 200;
    input_named(configuration, "thumbs_up")["keyboard"] = Json::parse(R"([{"keys": [38]}])");
    input_named(configuration, "right_only")["keyboard"] =
        Json::parse(R"([{"keys": [18, 9]}, {"text": "é ✓"}])");
    input_named(configuration, "swipe_left")["keyboard"] = Json::parse(R"([{"keys": [37]}])");
    input_named(configuration, "open_arms")["action_mode"] = "hold";
    input_named(configuration, "open_arms")["keyboard"] = Json::parse(R"([{"keys": [32]}])");
    input_named(configuration, "touch_shoulder")["action_mode"] = "repeat";
    input_named(configuration, "touch_shoulder")["repeat_interval_ms"] = 100;
    input_named(configuration, "touch_shoulder")["keyboard"] = Json::parse(R"([{"keys": [32]}])");
    input_named(configuration, "point")["keyboard"] = Json::array();
    return configuration;
}

// Two inputs recognising the same movement hold the same key.
Json shared_configuration() {
    Json configuration = gestures();
    Json& first = input_named(configuration, "raise_left");
    first["action_mode"] = "hold";
    first["keyboard"] = Json::parse(R"([{"keys": [32]}])");
    Json second = first;
    second["id"] = "raise_left_too";
    second["keyboard"] = Json::parse(R"([{"keys": [16, 32]}])");
    configuration["inputs"].push_back(second);
    return configuration;
}

Json controls_configuration() {
    Json configuration = gestures();
    input_named(configuration, "raise_left")["action_mode"] = "hold";
    configuration["controls"] = Json::parse(R"({"restart": {"gesture": "fist", "hand": "left"},
        "recalibrate": {"gesture": "ok", "hand": "left"}, "record_toggle": {"gesture": "v", "hand": "right"},
        "validation_ms": 250})");
    return configuration;
}

class Play : public ToolTest {
protected:
    std::string config(const std::string& name, const Json& configuration) {
        return write(name, configuration.dump(2));
    }
    // The whole output of `tova play` with these arguments, and its status.
    Result run_play(const std::string& arguments) {
        const std::string out = path("out.txt");
        const std::string err = path("err.txt");
        const int status = std::system((std::string(TOVA_TOOL) + " play " + arguments + " >" + out + " 2>" + err).c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
    std::string synth(const std::string& scene) {
        const std::string frames = path(scene + ".frames");
        EXPECT_EQ(tova_command({"synth", data + "/" + scene + ".scene.json", "-o", frames, "-q"}).status, exit_ok);
        return frames;
    }
    void expect_golden(const std::string& name, const std::string& output) {
        const std::string golden = data + "/" + name + ".txt";
        if (std::getenv("TOVA_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << output;
        EXPECT_EQ(output, slurp(golden)) << name;
        EXPECT_TRUE(keys_left_down(output).empty()) << name;
    }
};

TEST_F(Play, GoldenTimelinesOfEveryExample) {
    const std::string bundled = examples + "/gestures.json";
    const std::string keys = config("keys.json", keys_configuration());
    const std::vector<std::string> names = example_names(examples);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        const std::string recording = examples + "/" + name + "/recording.frames";
        for (const auto& [configuration, suffix] : {std::pair{bundled, ""}, std::pair{keys, ".keys"}}) {
            const Result result = run_play(configuration + " " + recording + " --fast --output log");
            EXPECT_EQ(result.status, exit_ok) << name << result.err;
            expect_golden(name + suffix, result.out);
        }
    }
}

TEST_F(Play, GoldenTimelinesOfASharedKeyAndTheControls) {
    const std::string shared = config("shared.json", shared_configuration());
    Result result = run_play(shared + " " + examples + "/raise_left/recording.frames --fast --output log");
    EXPECT_EQ(result.status, exit_ok) << result.err;
    expect_golden("shared", result.out);

    const std::string controls = config("controls.json", controls_configuration());
    const std::string frames = synth("controls");
    std::filesystem::create_directories(path("recordings"));
    result = run_play(controls + " " + frames + " --fast --output log --record-dir " + path("recordings"));
    EXPECT_EQ(result.status, exit_ok) << result.err;
    std::string output = result.out;
    for (std::size_t at; (at = output.find(path("recordings"))) != std::string::npos;) {
        output.replace(at, path("recordings").size(), "DIR");
    }
    expect_golden("controls", output);
    // The recording holds the packets between the two toggles, as received.
    const std::vector<tova_frame_packet> all = packets_of(frames);
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::directory_iterator(path("recordings"))) written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u);
    const std::vector<tova_frame_packet> recorded = packets_of(written[0].string());
    ASSERT_FALSE(recorded.empty());
    const auto first = std::find_if(all.begin(), all.end(), [&](const tova_frame_packet& p) {
        return p.timestamp_ms == recorded.front().timestamp_ms;
    });
    ASSERT_NE(first, all.end());
    EXPECT_EQ(bytes_of(recorded), bytes_of({first, first + static_cast<std::ptrdiff_t>(recorded.size())}));

    // Without a folder the toggle is shown and ignored.
    result = run_play(controls + " " + frames + " --fast --output log");
    EXPECT_NE(result.out.find("control   record_toggle (right v): ignored: no --record-dir given"), std::string::npos);
    EXPECT_NE(result.err.find("record_toggle is bound but no --record-dir"), std::string::npos);
}

TEST_F(Play, JsonLinesCarryTheSameTimeline) {
    const std::string keys = config("keys.json", keys_configuration());
    const std::string recording = examples + "/right_only/recording.frames";
    const Result text = run_play(keys + " " + recording + " --fast --output log");
    const Result json = run_play(keys + " " + recording + " --fast --output log --json");
    ASSERT_EQ(json.status, exit_ok) << json.err;
    std::istringstream lines(json.out);
    std::string line;
    std::string keys_from_json;
    std::vector<std::string> texts;
    while (std::getline(lines, line)) {
        const Json item = Json::parse(line);
        if (item["kind"] == "down" || item["kind"] == "up") {
            keys_from_json += std::to_string(item["t_ms"].get<long>()) + " " + item["kind"].get<std::string>() + " " +
                              item["name"].get<std::string>() + "\n";
        } else if (item["kind"] == "text") {
            texts.push_back(item["text"]);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"é ✓", "go"}));
    std::string keys_from_text;
    std::istringstream text_lines(text.out);
    while (std::getline(text_lines, line)) {
        std::istringstream words(line);
        std::string t, ms, kind, code, name;
        words >> t >> ms >> kind >> code >> name;
        if (kind == "down" || kind == "up") keys_from_text += t + " " + kind + " " + name + "\n";
    }
    EXPECT_FALSE(keys_from_text.empty());
    EXPECT_EQ(keys_from_json, keys_from_text);
}

// The held shortcut of the keys configuration (ctrl+shift+a while the left
// hand is up, 1760 to 2680 ms of the raise_left example) meets each fault.
TEST_F(Play, AHeldKeyComesUpOnEveryFaultOfARecording) {
    const std::string keys = config("keys.json", keys_configuration());
    const std::vector<tova_frame_packet> packets = packets_of(examples + "/raise_left/recording.frames");
    using Edit = std::vector<tova_frame_packet> (*)(std::vector<tova_frame_packet>);
    struct Case {
        const char* reason;
        Edit edit;
    };
    const Case cases[] = {
        {"end of stream",
         [](std::vector<tova_frame_packet> p) {
             p.erase(std::remove_if(p.begin(), p.end(), [](const auto& q) { return q.timestamp_ms > 2000; }), p.end());
             return p;
         }},
        {"stall",
         [](std::vector<tova_frame_packet> p) {
             p.erase(std::remove_if(p.begin(), p.end(),
                                    [](const auto& q) { return q.timestamp_ms > 2000 && q.timestamp_ms < 2600; }),
                     p.end());
             return p;
         }},
        {"refused packet",
         [](std::vector<tova_frame_packet> p) {
             for (auto& q : p) {
                 if (q.timestamp_ms == 2000) q.aspect = std::nanf("");
             }
             return p;
         }},
        {"tracking lost",
         [](std::vector<tova_frame_packet> p) {
             for (auto& q : p) {
                 if (q.timestamp_ms == 2000) q.pose[TOVA_LANDMARK_LEFT_SHOULDER].visibility = 0.0f;
             }
             return p;
         }},
    };
    for (const Case& c : cases) {
        const std::string recording = write("faulty.frames", bytes_of(c.edit(packets)));
        const Result result = run_play(keys + " " + recording + " --fast --output log");
        EXPECT_EQ(result.status, exit_ok) << c.reason << result.err;
        const std::size_t down = result.out.find("down      0x41 a");
        const std::size_t release = result.out.find(std::string("release   every key: ") + c.reason);
        ASSERT_NE(down, std::string::npos) << c.reason << "\n" << result.out;
        ASSERT_NE(release, std::string::npos) << c.reason << "\n" << result.out;
        EXPECT_LT(down, release) << c.reason;
        EXPECT_NE(result.out.find("up        0x41 a", release), std::string::npos) << c.reason << "\n" << result.out;
        EXPECT_TRUE(keys_left_down(result.out).empty()) << c.reason << "\n" << result.out;
    }
    const Result stalled = run_play(keys + " " + write("faulty.frames", bytes_of(cases[1].edit(packets))) +
                                    " --fast --output log --stall-ms 800");
    EXPECT_EQ(stalled.out.find("release   every key: stall"), std::string::npos) << "a gap under --stall-ms";
}

// Packets up to 2000 ms on standard input: the shortcut is down and the
// stream stays open.
std::string held_prefix() {
    std::vector<tova_frame_packet> packets = packets_of(examples + "/raise_left/recording.frames");
    packets.erase(std::remove_if(packets.begin(), packets.end(), [](const auto& q) { return q.timestamp_ms > 2000; }),
                  packets.end());
    return bytes_of(packets);
}

TEST_F(Play, StopSignalsReleaseAHeldKey) {
    const std::string keys = config("keys.json", keys_configuration());
    const std::string prefix = held_prefix();
    for (const auto& [number, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}}) {
        Child child({"play", keys, "-", "--output", "log"});
        child.write(prefix.data(), prefix.size());
        ASSERT_TRUE(child.wait_for("down      0x41 a")) << child.output();
        child.signal(number);
        EXPECT_EQ(child.finish(), 128 + number) << name;
        EXPECT_NE(child.output().find(std::string("release   every key: stopped by ") + name), std::string::npos)
            << child.output();
        EXPECT_TRUE(keys_left_down(child.output()).empty()) << child.output();
    }
}

TEST_F(Play, ALiveStreamThatStallsReleasesAHeldKeyAndGoesOn) {
    const std::string keys = config("keys.json", keys_configuration());
    const std::string prefix = held_prefix();
    Child child({"play", keys, "-", "--output", "log", "--stall-ms", "300"});
    child.write(prefix.data(), prefix.size());
    ASSERT_TRUE(child.wait_for("down      0x41 a")) << child.output();
    ASSERT_TRUE(child.wait_for("release   every key: stall")) << child.output();
    EXPECT_TRUE(child.wait_for("up        0x41 a"));
    child.close_input();
    EXPECT_EQ(child.finish(), exit_ok);
    EXPECT_NE(child.output().find("end       "), std::string::npos);
    EXPECT_TRUE(keys_left_down(child.output()).empty()) << child.output();
}

TEST_F(Play, AChangedConfigurationIsReloadedAndAnInvalidOneIsRefused) {
    const std::string keys = config("keys.json", keys_configuration());
    const std::string prefix = held_prefix();
    Child child({"play", keys, "-", "--output", "log", "--stall-ms", "60000"});
    child.write(prefix.data(), prefix.size());
    ASSERT_TRUE(child.wait_for("down      0x41 a")) << child.output();
    write("keys.json", R"({"schema_version": 2, "inputs": [{"id": "x"}]})");
    // The check runs when a packet arrives, at most every 200 ms.
    const std::string one = prefix.substr(prefix.size() - TOVA_PACKET_SIZE);
    for (int i = 0; i < 40 && child.output().find("reload") == std::string::npos; ++i) {
        child.write(one.data(), one.size());
        child.wait_for("reload", 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(child.wait_for("reload    refused, the previous configuration goes on: ")) << child.output();
    EXPECT_EQ(child.output().find("up        0x41 a"), std::string::npos) << "the old configuration still holds";
    Json changed = keys_configuration();
    input_named(changed, "raise_left")["keyboard"] = Json::parse(R"([{"keys": [66]}])");
    config("keys.json", changed);
    for (int i = 0; i < 40 && child.output().find("configuration reloaded") == std::string::npos; ++i) {
        child.write(one.data(), one.size());
        child.wait_for("configuration reloaded", 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(child.wait_for("release   every key: configuration reloaded")) << child.output();
    EXPECT_TRUE(child.wait_for("inputs; calibrating again"));
    child.close_input();
    EXPECT_EQ(child.finish(), exit_ok);
    EXPECT_TRUE(keys_left_down(child.output()).empty()) << child.output();
}

// A one-client packet stream on 127.0.0.1: checks the greeting's token,
// answers, and sends the recording.
class Stream {
public:
    Stream(std::string token, std::string packets) : token_(std::move(token)), packets_(std::move(packets)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Stream() {
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    std::string greeting;

private:
    void serve() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        char byte = 0;
        while (::read(client, &byte, 1) == 1 && byte != '\n') greeting += byte;
        const bool ok = greeting == "tova-packets 1 " + token_;
        const std::string answer = ok ? "ok\n" + packets_ : "denied\n";
        (void)!::write(client, answer.data(), answer.size());
        ::close(client);
    }

    std::string token_;
    std::string packets_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(Play, ConnectsToALocalStreamWithItsToken) {
    const std::string recording = examples + "/raise_left/recording.frames";
    const std::string bundled = examples + "/gestures.json";
    const Result replayed = run_play(bundled + " " + recording + " --fast --output log");
    {
        Stream stream("secret-token", slurp(recording));
        const Result live = run_play(bundled + " --connect 127.0.0.1:" + std::to_string(stream.port()) +
                                     " --token secret-token --output log");
        EXPECT_EQ(live.status, exit_ok) << live.err;
        EXPECT_EQ(live.out, replayed.out);
    }
    {
        Stream stream("secret-token", "");
        const Result denied = run_play(bundled + " --connect localhost:" + std::to_string(stream.port()) +
                                       " --token wrong --output log");
        EXPECT_EQ(denied.status, exit_failed);
        EXPECT_NE(denied.err.find("refused the token"), std::string::npos) << denied.err;
    }
    // The port and token of the studio's session file, which must be private.
    std::filesystem::create_directories(path("run/tova"));
    Stream stream("from-file", slurp(recording));
    const std::string session = path("run/tova/studio.json");
    write("run/tova/studio.json", R"({"url": "http://127.0.0.1:1/", "packets_port": )" +
                                      std::to_string(stream.port()) + R"(, "token": "from-file"})");
    ::chmod(session.c_str(), 0644);
    const std::string with_session = "XDG_RUNTIME_DIR=" + path("run") + " ";
    const std::string out = path("out.txt");
    const std::string err = path("err.txt");
    const std::string command = std::string(TOVA_TOOL) + " play " + bundled + " --connect 127.0.0.1 --output log >" +
                                out + " 2>" + err;
    EXPECT_NE(std::system((with_session + command).c_str()), 0);
    EXPECT_NE(slurp(err).find("may be read by other users"), std::string::npos) << slurp(err);
    ::chmod(session.c_str(), 0600);
    EXPECT_EQ(std::system((with_session + command).c_str()), 0) << slurp(err);
    EXPECT_EQ(slurp(out), replayed.out);
    EXPECT_EQ(stream.greeting, "tova-packets 1 from-file");
}

TEST_F(Play, RefusesWhatItCannotUse) {
    const std::string bundled = examples + "/gestures.json";
    const std::string recording = examples + "/raise_left/recording.frames";
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {bundled + " --output log", exit_usage, "give a recording, - for standard input, or --connect"},
        {bundled + " " + recording + " --connect 127.0.0.1:9 --output log", exit_usage, "give a recording"},
        {bundled + " --connect 10.1.2.3:9 --token t --output log", exit_failed, "a remote peer could press keys"},
        {bundled + " --connect example.org:9 --token t --output log", exit_failed, "not example.org"},
        {bundled + " --connect 127.0.0.1:99999 --token t --output log", exit_failed, "is not a port"},
        {bundled + " " + recording + " --output speaker", exit_usage, "speaker"},
        {bundled + " " + recording + " --output log --record-dir " + recording, exit_failed, "is not a folder"},
        {path("missing.json") + " " + recording + " --output log", exit_failed, "missing.json"},
        {bundled + " " + examples + " --output log", exit_failed, "is a directory, not a recording"},
        {bundled + " " + bundled + " --output log", exit_failed, "is JSON text, not a recording"},
    };
    for (const Case& c : cases) {
        const Result result = run_play(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments << "\n" << result.err;
        EXPECT_EQ(result.out, "") << c.arguments;
    }
}

}  // namespace
}  // namespace tova::tool::testing
