/*
 * Turns each input's keyboard actions into timestamped key operations, frame by frame, and times
 * the control gestures. press and release keep the per-code holder counts and the ordered pressed
 * list in step, so a down or up operation is emitted only when a count moves between zero and one.
 * play_frame makes three passes over the inputs: it ends the holds of inputs no longer active,
 * fires this frame's events, then ends taps and runs repeats that are due. watch_frame carries
 * per-control start times and one shared quiet deadline from frame to frame.
 */
#include "play/player.hpp"

#include <algorithm>

namespace tova::play {
namespace {

void press(Player& player, std::int32_t key, std::int64_t t, std::vector<KeyOp>& ops) {
    // The key indexes the 256-entry holders array, so it must be a code in 0..255; only the first
    // holder emits a down and joins pressed.
    std::uint16_t& holders = player.holders[static_cast<std::size_t>(key)];
    if (holders++ == 0) {
        player.pressed.push_back(key);
        ops.push_back({t, KeyOpKind::down, key, {}});
    }
}

void release(Player& player, std::int32_t key, std::int64_t t, std::vector<KeyOp>& ops) {
    std::uint16_t& holders = player.holders[static_cast<std::size_t>(key)];
    // A key with no holders is ignored, so an end_hold after release_all has zeroed the counts
    // emits nothing.
    if (holders == 0) return;
    if (--holders == 0) {
        // A key with a count above zero is always in pressed, so find lands on it here.
        player.pressed.erase(std::find(player.pressed.begin(), player.pressed.end(), key));
        ops.push_back({t, KeyOpKind::up, key, {}});
    }
}

void press_all(Player& player, const KeyboardAction& shortcut, std::int64_t t, std::vector<KeyOp>& ops) {
    for (const std::int32_t key : shortcut.keys) press(player, key, t, ops);
}

void release_all_of(Player& player, const KeyboardAction& shortcut, std::int64_t t, std::vector<KeyOp>& ops) {
    // Reverse of press_all: for a shortcut listed ctrl, shift, s, the s goes up first, then shift,
    // then ctrl.
    for (auto key = shortcut.keys.rbegin(); key != shortcut.keys.rend(); ++key) release(player, *key, t, ops);
}

void run(Player& player, const KeyboardAction& action, std::int64_t t, std::vector<KeyOp>& ops) {
    // Text is passed on whole as one text op with key 0 and touches no holder count.
    if (action.kind == KeyboardActionKind::text) {
        ops.push_back({t, KeyOpKind::text, 0, action.text});
        return;
    }
    press_all(player, action, t, ops);
    release_all_of(player, action, t, ops);
}

void run_list(Player& player, const std::vector<KeyboardAction>& actions, std::size_t count, std::int64_t t,
              std::vector<KeyOp>& ops) {
    for (std::size_t a = 0; a < count; ++a) run(player, actions[a], t, ops);
}

void end_hold(Player& player, InputPlay& input, std::int64_t t, std::vector<KeyOp>& ops) {
    if (!input.holding) return;
    input.holding = false;
    // holding is only set when the last action is a keys shortcut, so back() names the keys that
    // press_all put down.
    release_all_of(player, input.actions.back(), t, ops);
}

void fire(Player& player, InputPlay& input, std::int64_t t, std::vector<KeyOp>& ops) {
    const std::vector<KeyboardAction>& actions = input.actions;
    switch (input.mode) {
        case ActionMode::hold:
            // A new event of an input still holding starts a new press.
            end_hold(player, input, t, ops);
            if (actions.empty()) return;
            // All actions but the last run as full taps; size() - 1 cannot wrap because the empty
            // case returned above.
            run_list(player, actions, actions.size() - 1, t, ops);
            if (actions.back().kind == KeyboardActionKind::keys) {
                press_all(player, actions.back(), t, ops);
                input.holding = true;
            } else {
                run(player, actions.back(), t, ops);
            }
            return;
        case ActionMode::repeat:
            run_list(player, actions, actions.size(), t, ops);
            // The schedule counts from this event: an event at 1000 ms with a 200 ms interval sets
            // the next run to 1200.
            input.next_repeat_ms = t + input.repeat_interval_ms;
            return;
        case ActionMode::single_press:
            run_list(player, actions, actions.size(), t, ops);
            return;
    }
}

}  // namespace

Player make_player(const Configuration& configuration) {
    Player player;
    for (const Input& input : configuration.inputs) {
        InputPlay play;
        play.mode = input.action_mode;
        play.repeat_interval_ms = input.repeat_interval_ms;
        play.actions = input.keyboard;
        player.inputs.push_back(std::move(play));
    }
    // fired needs one slot per input, because play_frame indexes it by position.
    player.fired.assign(player.inputs.size(), false);
    player.pressed.reserve(256);
    return player;
}

void play_frame(Player& player, std::int64_t t_ms, const std::vector<std::size_t>& events,
                const std::vector<bool>& active, std::vector<KeyOp>& ops) {
    const std::size_t count = player.inputs.size();
    // An active vector shorter than the inputs counts the missing inputs as inactive.
    const auto is_active = [&](std::size_t i) { return i < active.size() && active[i]; };
    std::fill(player.fired.begin(), player.fired.end(), false);
    for (const std::size_t e : events) {
        // Positions past the last input are dropped, and a position listed twice sets the same
        // flag once.
        if (e < count) player.fired[e] = true;
    }
    // Releases of inputs let go come first, so a key another input taps in
    // this frame goes down again rather than vanishing into a held count.
    for (std::size_t i = 0; i < count; ++i) {
        InputPlay& input = player.inputs[i];
        if (is_active(i)) continue;
        // An inactive input that fired keeps its hold for now; the third pass ends it after fire
        // has pressed it.
        if (!player.fired[i]) end_hold(player, input, t_ms, ops);
        input.next_repeat_ms = -1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (player.fired[i]) fire(player, player.inputs[i], t_ms, ops);
    }
    for (std::size_t i = 0; i < count; ++i) {
        InputPlay& input = player.inputs[i];
        if (!is_active(i)) {
            // Fired and released within one frame: a tap of the held key.
            end_hold(player, input, t_ms, ops);
            input.next_repeat_ms = -1;
        } else if (!player.fired[i] && input.next_repeat_ms >= 0 && t_ms >= input.next_repeat_ms) {
            run_list(player, input.actions, input.actions.size(), t_ms, ops);
            // With a 200 ms interval and the next run due at 1200, a frame at 1210 moves it to
            // 1400; a frame at 1650 would give 1400, which is already past, so the line below
            // resets it to 1850.
            input.next_repeat_ms += input.repeat_interval_ms;
            // Frames further apart than the interval run the list once, not
            // in a burst.
            if (input.next_repeat_ms <= t_ms) input.next_repeat_ms = t_ms + input.repeat_interval_ms;
        }
    }
}

bool release_all(Player& player, std::int64_t t_ms, std::vector<KeyOp>& ops) {
    const bool any = !player.pressed.empty();
    while (!player.pressed.empty()) {
        const std::int32_t key = player.pressed.back();
        player.pressed.pop_back();
        // The count is zeroed rather than decremented, so a key held by several inputs goes up
        // once, and later releases of it emit nothing.
        player.holders[static_cast<std::size_t>(key)] = 0;
        ops.push_back({t_ms, KeyOpKind::up, key, {}});
    }
    for (InputPlay& input : player.inputs) {
        input.holding = false;
        input.next_repeat_ms = -1;
    }
    return any;
}

bool any_key_down(const Player& player) { return !player.pressed.empty(); }

const char* control_name(Control control) {
    switch (control) {
        case Control::restart: return "restart";
        case Control::recalibrate: return "recalibrate";
        case Control::record_toggle: return "record_toggle";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

ControlWatch make_control_watch(const Controls& controls) {
    ControlWatch watch;
    // The order must match Control's enumerators, because bound and watch_frame index bindings by
    // the control's value.
    watch.bindings = {controls.restart, controls.recalibrate, controls.record_toggle};
    watch.validation_ms = controls.validation_ms;
    watch.post_gesture_delay_ms = controls.post_gesture_delay_ms;
    return watch;
}

bool bound(const ControlWatch& watch, Control control) {
    return watch.bindings[static_cast<std::size_t>(control)].gesture != HandGesture::none;
}

std::optional<Control> watch_frame(ControlWatch& watch, std::int64_t t_ms, const std::array<bool, control_kinds>& shown) {
    // A quiet_until of -1 never counts as quiet.
    const bool quiet = watch.quiet_until >= 0 && t_ms < watch.quiet_until;
    std::optional<Control> fired;
    for (std::size_t c = 0; c < control_kinds; ++c) {
        const bool on = shown[c] && watch.bindings[c].gesture != HandGesture::none;
        // A control that is unbound or not shown restarts its timer and no longer waits for
        // release, so a gesture must disappear once before it can fire again.
        if (!on) {
            watch.shown_since[c] = -1;
            watch.needs_release[c] = false;
            continue;
        }
        // During the delay, or while waiting for release, the timer stays at -1, so the full
        // validation period starts again afterwards.
        if (quiet || watch.needs_release[c]) {
            watch.shown_since[c] = -1;
            continue;
        }
        if (watch.shown_since[c] < 0) watch.shown_since[c] = t_ms;
        // With validation_ms 250 and a gesture first seen at 1000, the control fires on the first
        // frame at 1250 or later; only the lowest index can fire in one frame.
        if (!fired && t_ms - watch.shown_since[c] >= watch.validation_ms) fired = static_cast<Control>(c);
    }
    if (fired) {
        const auto c = static_cast<std::size_t>(*fired);
        watch.needs_release[c] = true;
        watch.quiet_until = t_ms + watch.post_gesture_delay_ms;
        // Every timer is cleared, so after the delay each control must be shown for a full
        // validation period again.
        watch.shown_since.fill(-1);
    }
    return fired;
}

void clear_shown(ControlWatch& watch) { watch.shown_since.fill(-1); }

}  // namespace tova::play
