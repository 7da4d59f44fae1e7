// The system outputs of `tova play` on Linux: what each refuses before the
// first packet, and the x11 output's keys and texts arriving in a window of a
// private X server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "output.hpp"
#include "play/keys.hpp"
#include "x_session.hpp"

namespace tova::tool {
namespace {

using testing::XSession;

Configuration with_actions(const std::string& id, std::vector<KeyboardAction> actions) {
    Configuration configuration;
    Input input;
    input.id = id;
    input.keyboard = std::move(actions);
    configuration.inputs.push_back(input);
    return configuration;
}

KeyboardAction keys(std::vector<std::int32_t> codes) { return {KeyboardActionKind::keys, std::move(codes), {}}; }
KeyboardAction text(std::string typed) { return {KeyboardActionKind::text, {}, std::move(typed)}; }

// The first shortcut code a configuration accepts that has no key on Linux
// in `column` of the table; 0 when every accepted code has one.
template <class Column>
std::int32_t code_without_linux_key(Column column) {
    for (std::int32_t code = 1; code < 256; ++code) {
        const play::VirtualKey* key = play::virtual_key(code);
        if (accepted_shortcut_key(code) && (key == nullptr || column(*key) == 0)) return code;
    }
    return 0;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

struct Refusal {
    const char* output;
    Configuration configuration;
    std::vector<std::string> said;  // every one appears in the message
};

TEST(SystemOutputs, RefuseWhatTheyCannotSendBeforeTheyStart) {
    // No device or display is reached: the configuration is refused first.
    const ScopedEnv no_display("DISPLAY", ":9999");
    const ScopedEnv no_device("TOVA_UINPUT_DEVICE", "/nonexistent/uinput");
    std::vector<Refusal> refusals = {
        {"x11", with_actions("bell", {text("a\x07")}), {"input 'bell'", "U+0007", "control character"}},
        {"uinput", with_actions("greet", {text("h\xC3\xA9")}), {"input 'greet'", "U+00E9", "'\xC3\xA9'", "US"}},
        {"uinput", with_actions("euro", {text("\xE2\x82\xAC")}), {"input 'euro'", "U+20AC"}},
        {"uinput", with_actions("ctl", {text("\r")}), {"input 'ctl'", "U+000D"}},
    };
    if (const std::int32_t code = code_without_linux_key([](const play::VirtualKey& k) { return k.keysym; })) {
        refusals.push_back({"x11", with_actions("odd", {keys({0x20}), keys({code})}), {"input 'odd'", "no key on Linux"}});
    }
    if (const std::int32_t code = code_without_linux_key([](const play::VirtualKey& k) { return k.evdev; })) {
        refusals.push_back({"uinput", with_actions("odd", {keys({code})}), {"input 'odd'", "no key on Linux"}});
    }
    for (const Refusal& refusal : refusals) {
        std::string error;
        const std::string output = refusal.output;
#ifndef TOVA_OUTPUT_UINPUT
        if (output == "uinput") continue;
#endif
        const auto opened = output == "x11" ? open_x11(refusal.configuration, error)
                                            : open_uinput(refusal.configuration, error);
        EXPECT_FALSE(opened.has_value()) << output;
        for (const std::string& part : refusal.said) {
            EXPECT_NE(error.find(part), std::string::npos) << output << ": " << error << "\nlacks: " << part;
        }
    }
}

#ifdef TOVA_OUTPUT_UINPUT
TEST(SystemOutputs, UinputTypesUsLayoutCharactersAndNamesThePermissionItLacks) {
    // Printable ASCII, line feed and tab pass the check; what fails is the
    // device, with the udev rule and the group to add.
    const Configuration typed = with_actions("all", {text("Hello, World! ~`{}|\\\"'<>?\n\t"), keys({0x20})});
    std::string error;
    {
        const ScopedEnv device("TOVA_UINPUT_DEVICE", "/nonexistent/uinput");
        EXPECT_FALSE(open_uinput(typed, error).has_value());
        for (const char* part : {"/nonexistent/uinput does not exist", "modprobe uinput", "KERNEL==\"uinput\"",
                                 "GROUP=\"input\"", "usermod -aG input"}) {
            EXPECT_NE(error.find(part), std::string::npos) << error << "\nlacks: " << part;
        }
    }
    // A file that is not the uinput device.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tova_not_uinput";
    { std::ofstream(file) << ""; }
    {
        const ScopedEnv device("TOVA_UINPUT_DEVICE", file.c_str());
        EXPECT_FALSE(open_uinput(typed, error).has_value());
        EXPECT_NE(error.find("is it the uinput device?"), std::string::npos) << error;
    }
    std::filesystem::remove(file);
}
#endif

TEST(SystemOutputs, X11NamesAMissingOrUnreachableDisplay) {
    const Configuration configuration = with_actions("jump", {keys({0x20})});
    std::string error;
    {
        const ScopedEnv display("DISPLAY", nullptr);
        EXPECT_FALSE(open_x11(configuration, error).has_value());
        EXPECT_NE(error.find("DISPLAY is not set"), std::string::npos) << error;
    }
    {
        // No server listens there: the tests' own servers take the lowest
        // free numbers.
        const ScopedEnv display("DISPLAY", "unix:65535");
        EXPECT_FALSE(open_x11(configuration, error).has_value());
        EXPECT_NE(error.find("cannot open the X display 'unix:65535'"), std::string::npos) << error;
    }
}

// The x11 output driven directly, into the key logger on a private server.
TEST(X11Output, KeysAndTextsReachTheFocusedWindowAndTheKeymapIsRestored) {
    const std::filesystem::path log = std::filesystem::temp_directory_path() / "tova_x11_output.log";
    XSession session;
    ASSERT_NO_FATAL_FAILURE(session.start(TOVA_XKEYLOG, log));
    const std::vector<int> empty_before = session.empty_keycodes();

    // Keys named by the table (space, a letter, a function key, left shift),
    // a held Shift while text is typed, texts beyond any keymap (Latin-1, the
    // euro sign, a character beyond 16 bits, line feed and tab) and a text of
    // more distinct characters than the keymap has free keycodes.
    const std::vector<play::KeyOp> ops = {
        {0, play::KeyOpKind::down, 0x20, {}},   {10, play::KeyOpKind::up, 0x20, {}},
        {20, play::KeyOpKind::down, 0x41, {}},  {20, play::KeyOpKind::up, 0x41, {}},
        {30, play::KeyOpKind::down, 0x70, {}},  {30, play::KeyOpKind::up, 0x70, {}},
        {40, play::KeyOpKind::text, 0, "Hi \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n\t"},
        {50, play::KeyOpKind::down, 0xA0, {}},  {50, play::KeyOpKind::text, 0, "ab"},
        {60, play::KeyOpKind::up, 0xA0, {}},
        {70, play::KeyOpKind::text, 0, "The quick brown fox jumps over the lazy dog: 0123456789 THE QUICK BROWN FOX"},
    };
    Configuration configuration = with_actions("all", {keys({0x20, 0x41, 0x70, 0xA0}), text(ops[6].text)});
    // A client reads a lent keycode's keysym when it handles the key event:
    // one that falls far behind (a loaded machine, sanitizers) may read it
    // after the keycode was lent again. A miss is tried again, twice.
    const std::vector<std::string> expected = testing::expected_events(ops);
    std::vector<std::string> received;
    for (int attempt = 0; attempt < 3 && received != expected; ++attempt) {
        const ScopedEnv display("DISPLAY", session.display().c_str());
        std::string error;
        std::optional<Output> output = open_x11(configuration, error);
        ASSERT_TRUE(output.has_value()) << error;
        const std::size_t before = session.wait_for_events(0).size();
        for (const play::KeyOp& op : ops) output->send(op);
        const std::vector<std::string> all = session.wait_for_events(before + expected.size());
        received.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
        output->close();
    }
    EXPECT_EQ(received, expected) << testing::read_text(log);
    EXPECT_EQ(session.keys_down(), std::vector<int>{});
    EXPECT_EQ(session.empty_keycodes(), empty_before);
    std::filesystem::remove(log);
}

// `tova play --output x11` as a user runs it, into the key logger: the bundled
// configuration with its inputs given shortcuts with modifiers, a hold, a
// repeat and texts beyond ASCII.
class PlayIntoX11 : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tova_play_x11_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        nlohmann::json document = nlohmann::json::parse(testing::read_text(TOVA_EXAMPLES "/gestures.json"));
        for (nlohmann::json& input : document["inputs"]) {
            const std::string id = input["id"];
            if (id == "raise_left") {
                // Text, a shortcut, then Shift+Space held while the hand is up.
                input["action_mode"] = "hold";
                input["keyboard"] = nlohmann::json::parse(
                    R"([{"text": "Hi \u00e9\u20ac\ud83d\ude00"}, {"keys": [17, 65]}, {"keys": [160, 32]}])");
            } else if (id == "swipe_left") {
                input["action_mode"] = "repeat";
                input["repeat_interval_ms"] = 40;
                input["keyboard"] = nlohmann::json::parse(R"([{"keys": [37]}])");
            } else if (id == "thumbs_up") {
                input["action_mode"] = "single_press";
                input["keyboard"] = nlohmann::json::parse(R"([{"keys": [112]}, {"text": "ok\n"}])");
            }
        }
        config_ = (dir_ / "keys.json").string();
        std::ofstream(config_) << document.dump(2);
        ASSERT_NO_FATAL_FAILURE(session_.start(TOVA_XKEYLOG, dir_ / "keys.log"));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static std::string recording(const std::string& example) {
        return std::string(TOVA_EXAMPLES) + "/" + example + "/recording.frames";
    }

    // Runs `tova play` to its end with DISPLAY at the private server; its
    // exit status and standard output.
    std::pair<int, std::string> play(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {TOVA_TOOL, "play"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const std::filesystem::path out = dir_ / "play.out";
        const pid_t pid = testing::spawn(command, session_.display(), out.string());
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::read_text(out)};
    }

    std::filesystem::path dir_;
    std::string config_;
    XSession session_;
};

// The key operations of a JSON timeline, in order.
std::vector<play::KeyOp> key_ops(const std::string& timeline) {
    std::vector<play::KeyOp> ops;
    std::istringstream lines(timeline);
    std::string line;
    while (std::getline(lines, line)) {
        const nlohmann::json entry = nlohmann::json::parse(line);
        const std::string kind = entry["kind"];
        if (kind == "down" || kind == "up") {
            ops.push_back({entry["t_ms"], kind == "down" ? play::KeyOpKind::down : play::KeyOpKind::up, entry["key"], {}});
        } else if (kind == "text") {
            ops.push_back({entry["t_ms"], play::KeyOpKind::text, 0, entry["text"]});
        }
    }
    return ops;
}

TEST_F(PlayIntoX11, TheWindowReceivesTheLogTimelineTextsIncluded) {
    for (const std::string example : {"raise_left", "swipe_left", "thumbs_up"}) {
        const auto [log_status, log] = play({config_, recording(example), "--output", "log", "--fast", "--json"});
        ASSERT_EQ(log_status, 0) << example;
        const std::vector<play::KeyOp> ops = key_ops(log);
        ASSERT_FALSE(ops.empty()) << example << "\n" << log;
        const std::vector<std::string> expected = testing::expected_events(ops);

        const std::size_t before = session_.key_events().size();
        const auto [status, timeline] = play({config_, recording(example), "--output", "x11", "--fast", "--json"});
        ASSERT_EQ(status, 0) << example;
        // The same timeline whichever output the keys went to.
        EXPECT_EQ(testing::expected_events(key_ops(timeline)), expected) << example;

        std::vector<std::string> events = session_.wait_for_events(before + expected.size());
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(events, expected) << example << "\n" << log;
        EXPECT_EQ(session_.keys_down(), std::vector<int>{}) << example;
    }
}

TEST_F(PlayIntoX11, AStopSignalDuringAHoldLeavesNoKeyDown) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::size_t before = session_.key_events().size();
        auto held = [&] {
            const std::vector<std::string> events = session_.key_events();
            return std::find(events.begin() + static_cast<std::ptrdiff_t>(before), events.end(), "press 0x20") !=
                   events.end();
        };
        // At the recording's own pace, so the hold lasts most of a second.
        const std::filesystem::path out = dir_ / "held.out";
        const pid_t pid = testing::spawn({TOVA_TOOL, "play", config_, recording("raise_left"), "--output", "x11"},
                                         session_.display(), out.string());
        ASSERT_TRUE(testing::wait_for(held)) << testing::read_text(out);
        EXPECT_EQ(testing::stop(pid, signal), 128 + signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<std::string> events = session_.key_events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
                  (std::vector<std::string>{"release 0x20", "release 0xffe1"}))
            << signal << "\n" << testing::read_text(out);
        EXPECT_EQ(session_.keys_down(), std::vector<int>{}) << signal;
    }
}

}  // namespace
}  // namespace tova::tool
