// The action player and the control watch as state machines: frames in,
// key operations (or a fired control) out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/player.hpp"

namespace tova::play {
namespace {

// Leaves kind at its default, which the timelines below play as a shortcut: every key is pressed
// in list order, then released in reverse.
KeyboardAction keys(std::vector<std::int32_t> codes) {
    KeyboardAction action;
    action.keys = std::move(codes);
    return action;
}

KeyboardAction text(const std::string& value) {
    KeyboardAction action;
    action.kind = KeyboardActionKind::text;
    action.text = value;
    return action;
}

// Every repeat case passes its own interval, so the 200 ms default is never the one a repeat case
// runs with.
Input input(ActionMode mode, std::vector<KeyboardAction> actions, std::int32_t interval = 200) {
    Input result;
    result.action_mode = mode;
    result.keyboard = std::move(actions);
    result.repeat_interval_ms = interval;
    return result;
}

// One call to play_frame: t is the frame time in ms, events holds the indices of the inputs that
// fire on this frame, and active holds one flag per input saying whether it still holds.
struct Frame {
    std::int64_t t;
    std::vector<std::size_t> events;
    std::vector<bool> active;
};

// Flattens the ops into one comparable line, each op given as time, kind, and key code or text,
// joined by ", ". For example, a press of 17 at 10 ms reads "10 down 17".
std::string describe(const std::vector<KeyOp>& ops) {
    std::string text;
    for (const KeyOp& op : ops) {
        if (!text.empty()) text += ", ";
        text += std::to_string(op.t_ms) + (op.kind == KeyOpKind::down ? " down " : op.kind == KeyOpKind::up ? " up " : " text ");
        text += op.kind == KeyOpKind::text ? op.text : std::to_string(op.key);
    }
    return text;
}

struct Case {
    const char* name;
    std::vector<Input> inputs;
    std::vector<Frame> frames;
    const char* expected;
};

TEST(Player, Timelines) {
    // Worked repeat timeline, interval 100: the event runs at 0. At 50 only 50 ms have passed, so
    // nothing happens. At 100 and 230 it runs again. At 250 the input is inactive and stops, and
    // at 400 being active without a new event starts nothing. In the sparse case each run is timed
    // from the last one (450, then 560), not on a fixed 100 ms grid.
    const Case cases[] = {
        {"a shortcut presses in order and releases in reverse; a text follows",
         {input(ActionMode::single_press, {keys({17, 16, 65}), text("hi")})},
         {{10, {0}, {false}}},
         "10 down 17, 10 down 16, 10 down 65, 10 up 65, 10 up 16, 10 up 17, 10 text hi"},
        {"hold runs all but the last once and keeps the last down while active",
         {input(ActionMode::hold, {text("go"), keys({16, 65})})},
         {{10, {0}, {true}}, {20, {}, {true}}, {30, {}, {false}}, {40, {}, {false}}},
         "10 text go, 10 down 16, 10 down 65, 30 up 65, 30 up 16"},
        {"hold fired and released in one frame taps the key",
         {input(ActionMode::hold, {keys({32})})},
         {{10, {0}, {false}}},
         "10 down 32, 10 up 32"},
        {"a hold that fires again while held presses anew",
         {input(ActionMode::hold, {keys({32})})},
         {{10, {0}, {true}}, {20, {0}, {true}}},
         "10 down 32, 20 up 32, 20 down 32"},
        {"repeat runs on the event, then every interval while active, then stops",
         {input(ActionMode::repeat, {keys({38})}, 100)},
         {{0, {0}, {true}}, {50, {}, {true}}, {100, {}, {true}}, {230, {}, {true}}, {250, {}, {false}},
          {400, {}, {true}}},
         "0 down 38, 0 up 38, 100 down 38, 100 up 38, 230 down 38, 230 up 38"},
        {"repeat over sparse frames runs once per frame, not in a burst",
         {input(ActionMode::repeat, {text("x")}, 100)},
         {{0, {0}, {true}}, {450, {}, {true}}, {500, {}, {true}}, {560, {}, {true}}},
         "0 text x, 450 text x, 560 text x"},
        {"an empty list gives nothing",
         {input(ActionMode::hold, {}), input(ActionMode::repeat, {}, 20)},
         {{0, {0, 1}, {true, true}}, {100, {}, {true, true}}, {200, {}, {false, false}}},
         ""},
        {"a key two inputs hold is down while either holds it",
         {input(ActionMode::hold, {keys({32})}), input(ActionMode::hold, {keys({16, 32})})},
         {{10, {0}, {true, false}}, {20, {1}, {true, true}}, {30, {}, {false, true}}, {40, {}, {false, false}}},
         "10 down 32, 20 down 16, 40 up 32, 40 up 16"},
        {"a tap of a held key is no second press",
         {input(ActionMode::hold, {keys({32})}), input(ActionMode::single_press, {keys({32})})},
         {{10, {0}, {true, false}}, {20, {1}, {true, false}}},
         "10 down 32"},
        {"releases come before the frame's events",
         {input(ActionMode::hold, {keys({32})}), input(ActionMode::single_press, {keys({32})})},
         {{10, {0}, {true, false}}, {30, {1}, {false, false}}},
         "10 down 32, 30 up 32, 30 down 32, 30 up 32"},
        {"events of one frame run in configuration order",
         {input(ActionMode::single_press, {text("a")}), input(ActionMode::single_press, {text("b")})},
         {{10, {1, 0}, {false, false}}},
         "10 text a, 10 text b"},
    };
    // Each case gets a fresh player built from its own inputs. Ops accumulate over all frames, so
    // the expected string covers the whole timeline in order.
    for (const Case& c : cases) {
        Configuration configuration;
        configuration.inputs = c.inputs;
        Player player = make_player(configuration);
        std::vector<KeyOp> ops;
        for (const Frame& frame : c.frames) play_frame(player, frame.t, frame.events, frame.active, ops);
        // In the shared-key case, 32 stays down from 10 to 40 although input 0 lets go at 30,
        // because input 1 still holds it. In the tap case, a single press of an already held key
        // adds no second down.
        EXPECT_EQ(describe(ops), c.expected) << c.name;
    }
}

// Setup at frame 0: the holds leave 17, 65 and 16 down, and the repeat taps 38 at once. Only the
// three held keys are left for release_all to lift, newest first.
TEST(Player, ReleaseAllLiftsTheLatestPressedFirstAndForgetsHoldsAndRepeats) {
    Configuration configuration;
    configuration.inputs = {input(ActionMode::hold, {keys({17, 65})}), input(ActionMode::repeat, {keys({38})}, 50),
                            input(ActionMode::hold, {keys({16})})};
    Player player = make_player(configuration);
    std::vector<KeyOp> ops;
    play_frame(player, 0, {0, 1, 2}, {true, true, true}, ops);
    ops.clear();
    // release_all returns true when it lifted a key. The second call at 300 finds none down and
    // returns false.
    EXPECT_TRUE(release_all(player, 5, ops));
    EXPECT_EQ(describe(ops), "5 up 16, 5 up 65, 5 up 17");
    EXPECT_FALSE(any_key_down(player));
    ops.clear();
    // Still active after the release: nothing comes back up, nothing repeats.
    play_frame(player, 100, {}, {true, true, true}, ops);
    // Frame 100 is 100 ms after the repeat's run at 0 with a 50 ms interval, so a repeat still
    // tracked would have run there.
    play_frame(player, 200, {}, {false, false, false}, ops);
    EXPECT_EQ(describe(ops), "");
    EXPECT_FALSE(release_all(player, 300, ops));
}

// Worked timeline, validation 250 ms: the fist shown at 0 is broken at 100, shown again from 200,
// and fires at 450. The V shows from 500, but its 250 ms are counted from 1450, so it fires at
// 1700, not 750. Restart, shown the whole time, waits until every flag drops at 1800, then fires
// 250 ms after it shows again at 2700.
TEST(ControlWatch, FiresAfterValidationThenWaitsForTheDelayAndARelease) {
    Controls controls;
    controls.restart = {HandGesture::fist, Hand::left};
    controls.record_toggle = {HandGesture::v, Hand::right};
    controls.validation_ms = 250;
    ControlWatch watch = make_control_watch(controls);
    // bound is true only for controls given a gesture; recalibrate is left unset here.
    EXPECT_TRUE(bound(watch, Control::restart));
    EXPECT_FALSE(bound(watch, Control::recalibrate));
    struct Step {
        std::int64_t t;
        std::array<bool, control_kinds> shown;
        std::optional<Control> fires;
    };
    // Flags in the order restart, recalibrate (unbound), record_toggle.
    const Step steps[] = {
        {0, {true, true, false}, std::nullopt},
        {100, {false, true, false}, std::nullopt},  // a gap starts the count over
        {200, {true, false, false}, std::nullopt},
        {300, {true, false, false}, std::nullopt},
        {450, {true, false, false}, Control::restart},
        {500, {true, false, true}, std::nullopt},  // no control until 1450
        {1000, {true, false, true}, std::nullopt},
        {1450, {true, false, true}, std::nullopt},
        {1700, {true, false, true}, Control::record_toggle},  // restart waits for its fist to open
        {1800, {false, false, false}, std::nullopt},
        {2700, {true, true, false}, std::nullopt},
        {2950, {true, true, false}, Control::restart},
    };
    // watch_frame returns the control fired on that frame, or nothing; no step expects two at
    // once.
    for (const Step& step : steps) EXPECT_EQ(watch_frame(watch, step.t, step.shown), step.fires) << step.t;
}

}  // namespace
}  // namespace tova::play
