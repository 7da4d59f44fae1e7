// The x11 output: key operations as XTest fake key events on the X server
// named by DISPLAY, delivered to whichever window has the keyboard focus.
// Keys press the keycode that carries the table's keysym; text is typed one
// character at a time through a keysym of that character on a keycode the
// keymap left empty, mapped for the moment and emptied again on close.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output.hpp"
#include "output_keys.hpp"
#include "play/keys.hpp"

namespace tova::tool {
namespace {

// The keysym that types `point`: Return and Tab for line feed and tab, the
// Latin-1 keysyms for printable Latin-1, a Unicode keysym for the rest; 0 for
// control characters, which no key types.
KeySym text_keysym(std::uint32_t point) {
    if (point == '\n') return XK_Return;
    if (point == '\t') return XK_Tab;
    if (point < 0x20 || (point >= 0x7F && point < 0xA0)) return 0;
    if (point <= 0xFF) return point;
    return 0x01000000 | point;
}

// The first key or character of the configuration the X server cannot be
// sent, as a message naming its input; empty when every one can.
std::string refused_action(const Configuration& configuration) {
    for (const Input& input : configuration.inputs) {
        for (const KeyboardAction& action : input.keyboard) {
            for (const std::int32_t code : action.keys) {
                const play::VirtualKey* key = play::virtual_key(code);
                if (key == nullptr || key->keysym == 0) {
                    return refused_key(input.id, code, "x11");
                }
            }
            for (const std::uint32_t point : code_points(action.text)) {
                if (text_keysym(point) == 0) {
                    return refused_character(input.id, point,
                                             "is a control character, which no key types (line feed "
                                             "and tab are typed as Return and Tab)");
                }
            }
        }
    }
    return {};
}

bool has_text(const Configuration& configuration) {
    for (const Input& input : configuration.inputs) {
        for (const KeyboardAction& action : input.keyboard) {
            if (action.kind == KeyboardActionKind::text) return true;
        }
    }
    return false;
}

// How long clients are given to read the key events already sent before a
// lent keycode changes its keysym.
constexpr std::chrono::milliseconds catch_up{200};

// A keycode the keymap left without keysyms, lent to one keysym at a time.
struct SpareKey {
    KeyCode code = 0;
    KeySym keysym = NoSymbol;  // what it carries now; NoSymbol: free
    std::uint64_t used = 0;    // when it was last lent; 0: never
};

class X11Keyboard {
public:
    X11Keyboard(Display* display, std::vector<SpareKey> spares) : display_(display), spares_(std::move(spares)) {
        // Keycodes are looked up once, in the keymap as it was before any
        // spare key was lent, so a keysym lent earlier never hides a real key.
        for (std::int32_t code = 1; code < 256; ++code) {
            const play::VirtualKey* key = play::virtual_key(code);
            if (key != nullptr && key->keysym != 0) {
                keycodes_[static_cast<std::size_t>(code)] = XKeysymToKeycode(display_, key->keysym);
            }
        }
    }
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;
    ~X11Keyboard() { close(); }

    void send(const play::KeyOp& op) {
        if (display_ == nullptr) return;
        if (op.kind == play::KeyOpKind::text) {
            for (const std::uint32_t point : code_points(op.text)) {
                SpareKey* spare = lend(text_keysym(point));
                if (spare == nullptr) continue;
                XTestFakeKeyEvent(display_, spare->code, True, CurrentTime);
                XTestFakeKeyEvent(display_, spare->code, False, CurrentTime);
            }
            XFlush(display_);
            return;
        }
        const play::VirtualKey* key = play::virtual_key(op.key);
        if (key == nullptr || key->keysym == 0) return;
        KeyCode& pressed = pressed_[static_cast<std::size_t>(op.key)];
        if (op.kind == play::KeyOpKind::down) {
            if (pressed != 0) return;
            KeyCode code = keycodes_[static_cast<std::size_t>(op.key)];
            if (code == 0) {
                const SpareKey* spare = lend(key->keysym);
                if (spare == nullptr) return;
                code = spare->code;
            }
            pressed = code;
            // Two codes may share a key (shift and left_shift): it goes down
            // with the first and up with the last.
            if (held_[code]++ == 0) XTestFakeKeyEvent(display_, code, True, CurrentTime);
        } else {
            if (pressed == 0) return;
            if (--held_[pressed] == 0) XTestFakeKeyEvent(display_, pressed, False, CurrentTime);
            pressed = 0;
        }
        XFlush(display_);
    }

    void close() {
        if (display_ == nullptr) return;
        XSync(display_, False);
        bool lent = false;
        for (const SpareKey& spare : spares_) lent = lent || spare.keysym != NoSymbol;
        if (lent) {
            // A client translates a keycode with the keymap of the moment it
            // reads the event; give the last keys time to be read before their
            // keycodes go back to carrying nothing.
            std::this_thread::sleep_for(catch_up);
            for (SpareKey& spare : spares_) {
                if (spare.keysym == NoSymbol) continue;
                KeySym none[1] = {NoSymbol};
                XChangeKeyboardMapping(display_, spare.code, 1, none, 1);
                spare.keysym = NoSymbol;
            }
            XSync(display_, False);
        }
        XCloseDisplay(display_);
        display_ = nullptr;
    }

private:
    // The spare key carrying `keysym`, mapping it on the least recently used
    // spare key that is not down; nullptr when every spare key is down.
    SpareKey* lend(KeySym keysym) {
        SpareKey* choice = nullptr;
        for (SpareKey& spare : spares_) {
            if (spare.keysym == keysym) {
                choice = &spare;
                break;
            }
            if (held_[spare.code] == 0 && (choice == nullptr || spare.used < choice->used)) choice = &spare;
        }
        if (choice == nullptr) return nullptr;
        if (choice->keysym != keysym && choice->used > pause_clock_) {
            // Every spare key was lent since the last pause: a client may not
            // have read the events that used this one yet, and it would read
            // them with the new keysym. Let it catch up first.
            XSync(display_, False);
            std::this_thread::sleep_for(catch_up);
            pause_clock_ = clock_;
        }
        if (choice->keysym != keysym) {
            // Both levels carry the keysym, so a held Shift does not change it.
            KeySym both[2] = {keysym, keysym};
            XChangeKeyboardMapping(display_, choice->code, 2, both, 1);
            choice->keysym = keysym;
        }
        choice->used = ++clock_;
        return choice;
    }

    Display* display_;
    std::vector<SpareKey> spares_;
    std::array<KeyCode, 256> keycodes_{};  // per virtual-key code; 0: not in the keymap
    std::array<KeyCode, 256> pressed_{};   // per virtual-key code: the keycode held down; 0: up
    std::array<int, 256> held_{};          // per keycode: how many virtual-key codes hold it down
    std::uint64_t clock_ = 0;
    std::uint64_t pause_clock_ = 0;  // clock_ at the last pause for clients to catch up
};

// The keycodes that carry no keysym at any level.
std::vector<SpareKey> spare_keys(Display* display) {
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_code);
    std::vector<SpareKey> spares;
    if (map == nullptr) return spares;
    for (int code = first; code <= last; ++code) {
        bool empty = true;
        for (int level = 0; level < per_code; ++level) {
            empty = empty && map[(code - first) * per_code + level] == NoSymbol;
        }
        if (empty) spares.push_back(SpareKey{static_cast<KeyCode>(code)});
    }
    XFree(map);
    return spares;
}

}  // namespace

std::optional<Output> open_x11(const Configuration& configuration, std::string& error) {
    error = refused_action(configuration);
    if (!error.empty()) return std::nullopt;

    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        error = "DISPLAY is not set: the x11 output sends keys to an X session; run tova inside one "
                "(on Wayland or the console use --output uinput)";
        return std::nullopt;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        error = "cannot open the X display '" + std::string(name) +
                "': check DISPLAY and that this user may connect to it (xhost, XAUTHORITY)";
        return std::nullopt;
    }
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(display);
        error = "the X server at '" + std::string(name) + "' lacks the XTEST extension the x11 output needs";
        return std::nullopt;
    }
    std::vector<SpareKey> spares = spare_keys(display);
    if (spares.empty() && has_text(configuration)) {
        XCloseDisplay(display);
        error = "the keymap of the X server at '" + std::string(name) +
                "' has no free keycode to type text with; remove the texts or free a keycode";
        return std::nullopt;
    }

    auto keyboard = std::make_shared<X11Keyboard>(display, std::move(spares));
    return Output{[keyboard](const play::KeyOp& op) { keyboard->send(op); }, [keyboard] { keyboard->close(); }};
}

}  // namespace tova::tool
