// The action player: what a host of a configuration does with its inputs'
// keyboard actions, frame by frame, and the watch over its control gestures.
// Both are pure state machines of the frame time: one recording always gives
// one timeline, whatever the wall clock did.
//
//   single_press  on the event, each action in order: a shortcut presses its
//                 keys in listed order and releases them in reverse; a text
//                 is typed.
//   hold          on the event, every action but the last as above; the last
//                 shortcut's keys go down and stay down while the input is
//                 active (tova_active), and go up, in reverse, when it is not.
//   repeat        the list on the event, then again every repeat_interval_ms
//                 while the input stays active (at most once per frame).
//
// Keys are counted across inputs: a key goes down when the first holder
// presses it and up when the last lets go, so no key is ever pressed twice
// or released while up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/configuration.hpp"
#include "play/key_op.hpp"

namespace tova::play {

struct InputPlay {
    ActionMode mode = ActionMode::single_press;
    std::int64_t repeat_interval_ms = 200;   // ms
    std::vector<KeyboardAction> actions;
    bool holding = false;                    // hold: the final shortcut is down
    std::int64_t next_repeat_ms = -1;        // repeat: frame time of the next run; -1: not repeating
};

struct Player {
    std::vector<InputPlay> inputs;           // in configuration order
    std::array<std::uint16_t, 256> holders{};  // of each virtual-key code; above 0: the key is down
    std::vector<std::int32_t> pressed;         // the codes that are down, in the order they went down
    std::vector<bool> fired;                 // scratch: inputs with an event this frame
};

Player make_player(const Configuration& configuration);

// One frame: `events` holds the positions of the inputs that fired (any
// order, as the tracker lists them), `active` each input's tova_active.
// Appends the frame's key operations, stamped `t_ms`, to `ops`.
void play_frame(Player& player, std::int64_t t_ms, const std::vector<std::size_t>& events,
                const std::vector<bool>& active, std::vector<KeyOp>& ops);

// Every key that is down goes up, the latest pressed first; holds end and
// repeats stop. Returns whether any key was down.
bool release_all(Player& player, std::int64_t t_ms, std::vector<KeyOp>& ops);

bool any_key_down(const Player& player);

// --- control gestures -------------------------------------------------------

enum class Control { restart, recalibrate, record_toggle };
inline constexpr std::size_t control_kinds = 3;

// "restart", "recalibrate", "record_toggle": the configuration's spelling.
const char* control_name(Control control);

// A control fires when its gesture has been shown on every frame for
// validation_ms; after it, none fires for post_gesture_delay_ms, and the one
// that fired waits until its gesture is no longer shown, so a fist kept
// closed restarts once.
struct ControlWatch {
    std::array<GestureBinding, control_kinds> bindings{};
    std::int64_t validation_ms = 250;           // ms
    std::int64_t post_gesture_delay_ms = 1000;  // ms
    std::array<std::int64_t, control_kinds> shown_since{-1, -1, -1};  // ms; -1: not shown
    std::array<bool, control_kinds> needs_release{};
    std::int64_t quiet_until = -1;               // ms; -1: no delay running
};

ControlWatch make_control_watch(const Controls& controls);

bool bound(const ControlWatch& watch, Control control);

// One frame: `shown[c]` says whether control c's bound hand shows its bound
// gesture in this frame (false for an unbound control). Returns the control
// that fires, if any; when two would fire in one frame, the first of
// restart, recalibrate, record_toggle.
std::optional<Control> watch_frame(ControlWatch& watch, std::int64_t t_ms, const std::array<bool, control_kinds>& shown);

// Forget gestures in progress (after a reset or a lost frame); a delay that
// runs keeps running.
void clear_shown(ControlWatch& watch);

}  // namespace tova::play
