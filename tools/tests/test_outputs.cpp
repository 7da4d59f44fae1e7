// The system outputs of `tova play` on Linux: what each refuses before the
// first packet, and the x11 output's keys and texts arriving in a window of a
// private X server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    // a held Shift while text is typed, and texts beyond any keymap: Latin-1,
    // the euro sign, a character beyond 16 bits, line feed and tab.
    const std::vector<play::KeyOp> ops = {
        {0, play::KeyOpKind::down, 0x20, {}},   {10, play::KeyOpKind::up, 0x20, {}},
        {20, play::KeyOpKind::down, 0x41, {}},  {20, play::KeyOpKind::up, 0x41, {}},
        {30, play::KeyOpKind::down, 0x70, {}},  {30, play::KeyOpKind::up, 0x70, {}},
        {40, play::KeyOpKind::text, 0, "Hi \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n\t"},
        {50, play::KeyOpKind::down, 0xA0, {}},  {50, play::KeyOpKind::text, 0, "ab"},
        {60, play::KeyOpKind::up, 0xA0, {}},
    };
    Configuration configuration = with_actions("all", {keys({0x20, 0x41, 0x70, 0xA0}), text(ops[6].text)});
    {
        const ScopedEnv display("DISPLAY", session.display().c_str());
        std::string error;
        std::optional<Output> output = open_x11(configuration, error);
        ASSERT_TRUE(output.has_value()) << error;
        for (const play::KeyOp& op : ops) output->send(op);
        const std::vector<std::string> expected = testing::expected_events(ops);
        EXPECT_EQ(session.wait_for_events(expected.size()), expected);
        output->close();
    }
    EXPECT_EQ(session.keys_down(), std::vector<int>{});
    EXPECT_EQ(session.empty_keycodes(), empty_before);
    std::filesystem::remove(log);
}

}  // namespace
}  // namespace tova::tool
