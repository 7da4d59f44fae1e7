// The uinput output: a virtual keyboard made through /dev/uinput with
// libevdev, which the kernel hands to Wayland compositors, X and the console
// alike. It presses the evdev keys of the virtual-key table; text is typed as
// the keys of a US layout would type it, so only characters such a layout
// has (printable ASCII, line feed and tab) are accepted.
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "output.hpp"
#include "output_keys.hpp"
#include "play/keys.hpp"

namespace tova::tool {
namespace {

// The device node; TOVA_UINPUT_DEVICE points tests elsewhere, so that none
// ever needs the real one.
constexpr const char* default_device = "/dev/uinput";

constexpr const char* permission_hint =
    "allow this user to write to it: add the udev rule "
    "KERNEL==\"uinput\", GROUP=\"input\", MODE=\"0660\", OPTIONS+=\"static_node=uinput\" "
    "as /etc/udev/rules.d/60-tova-uinput.rules, join the input group (sudo usermod -aG input $USER), "
    "then reload the rules (sudo udevadm control --reload && sudo udevadm trigger) and log in again";

// A key of the US layout and whether Shift is held to type it.
struct TypedKey {
    std::uint16_t evdev = 0;  // 0: the layout has no key for the character
    bool shift = false;
};

// The key that types the ASCII character `c` on a US layout. Unshifted
// characters come from the virtual-key table's KeyboardEvent.key column
// (outside the numeric keypad, whose keys depend on Num Lock); their shifted
// partners are the US layout's pairs below.
TypedKey us_key(std::uint32_t c) {
    static const std::array<TypedKey, 128> table = [] {
        std::array<TypedKey, 128> keys{};
        for (std::int32_t code = 1; code < 256; ++code) {
            const play::VirtualKey* key = play::virtual_key(code);
            if (key == nullptr || key->evdev == 0 || std::string_view(key->dom_code).rfind("Numpad", 0) == 0) continue;
            const std::string_view typed(key->dom_key);
            // The first code wins: the ISO key beside left Shift comes after
            // the US backslash key.
            if (typed.size() == 1 && typed[0] >= 0x20 && typed[0] < 0x7F &&
                keys[static_cast<unsigned char>(typed[0])].evdev == 0) {
                keys[static_cast<unsigned char>(typed[0])] = {key->evdev, false};
            }
        }
        constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyz`1234567890-=[]\\;',./";
        constexpr std::string_view shifted = "ABCDEFGHIJKLMNOPQRSTUVWXYZ~!@#$%^&*()_+{}|:\"<>?";
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const TypedKey base = keys[static_cast<unsigned char>(plain[i])];
            if (base.evdev != 0) keys[static_cast<unsigned char>(shifted[i])] = {base.evdev, true};
        }
        keys['\n'] = {KEY_ENTER, false};
        keys['\t'] = {KEY_TAB, false};
        return keys;
    }();
    return c < table.size() ? table[c] : TypedKey{};
}

// The first key or character of the configuration this output cannot send,
// as a message naming its input; empty when every one can.
std::string refused_action(const Configuration& configuration) {
    for (const Input& input : configuration.inputs) {
        for (const KeyboardAction& action : input.keyboard) {
            for (const std::int32_t code : action.keys) {
                const play::VirtualKey* key = play::virtual_key(code);
                if (key == nullptr || key->evdev == 0) return refused_key(input.id, code, "uinput");
            }
            for (const std::uint32_t point : code_points(action.text)) {
                if (us_key(point).evdev == 0) {
                    return refused_character(input.id, point,
                                             "has no key on a US keyboard layout, which the uinput output "
                                             "types with; it types printable ASCII, line feed and tab "
                                             "(the x11 output types any character)");
                }
            }
        }
    }
    return {};
}

class UinputKeyboard {
public:
    explicit UinputKeyboard(libevdev_uinput* device) : device_(device) {}
    UinputKeyboard(const UinputKeyboard&) = delete;
    UinputKeyboard& operator=(const UinputKeyboard&) = delete;
    ~UinputKeyboard() { close(); }

    void send(const play::KeyOp& op) {
        if (device_ == nullptr) return;
        if (op.kind == play::KeyOpKind::text) {
            for (const std::uint32_t point : code_points(op.text)) type(us_key(point));
            return;
        }
        const play::VirtualKey* key = play::virtual_key(op.key);
        if (key == nullptr || key->evdev == 0) return;
        // Two codes may share a key (shift and left_shift): it goes down
        // with the first and up with the last.
        int& held = held_[key->evdev];
        if (op.kind == play::KeyOpKind::down) {
            if (held++ == 0) write(key->evdev, true);
        } else if (held > 0 && --held == 0) {
            write(key->evdev, false);
        }
    }

    void close() {
        if (device_ == nullptr) return;
        libevdev_uinput_destroy(device_);
        device_ = nullptr;
    }

private:
    void write(unsigned int code, bool down) {
        libevdev_uinput_write_event(device_, EV_KEY, code, down ? 1 : 0);
        libevdev_uinput_write_event(device_, EV_SYN, SYN_REPORT, 0);
    }

    // One character, with Shift pressed or released around it as the
    // character needs, whatever Shift the configuration holds down.
    void type(TypedKey key) {
        if (key.evdev == 0) return;
        const bool left = held_[KEY_LEFTSHIFT] > 0;
        const bool right = held_[KEY_RIGHTSHIFT] > 0;
        const bool change = key.shift != (left || right);
        if (change && key.shift) write(KEY_LEFTSHIFT, true);
        if (change && !key.shift) {
            if (left) write(KEY_LEFTSHIFT, false);
            if (right) write(KEY_RIGHTSHIFT, false);
        }
        write(key.evdev, true);
        write(key.evdev, false);
        if (change && key.shift) write(KEY_LEFTSHIFT, false);
        if (change && !key.shift) {
            if (left) write(KEY_LEFTSHIFT, true);
            if (right) write(KEY_RIGHTSHIFT, true);
        }
    }

    libevdev_uinput* device_;
    std::array<int, KEY_MAX + 1> held_{};  // per evdev key: how many virtual-key codes hold it down
};

}  // namespace

std::optional<Output> open_uinput(const Configuration& configuration, std::string& error) {
    error = refused_action(configuration);
    if (!error.empty()) return std::nullopt;

    const char* override_path = std::getenv("TOVA_UINPUT_DEVICE");
    const std::string path = override_path != nullptr && *override_path != '\0' ? override_path : default_device;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        if (cause == ENOENT) {
            error = path + " does not exist: load the uinput module (sudo modprobe uinput) and " + permission_hint;
        } else if (cause == EACCES || cause == EPERM || cause == EROFS) {
            error = "cannot write to " + path + " (" + std::strerror(cause) + "): " + permission_hint;
        } else {
            error = "cannot open " + path + ": " + std::strerror(cause);
        }
        return std::nullopt;
    }

    std::unique_ptr<libevdev, void (*)(libevdev*)> description(libevdev_new(), libevdev_free);
    libevdev_set_name(description.get(), "tova virtual keyboard");
    libevdev_enable_event_type(description.get(), EV_KEY);
    for (std::int32_t code = 1; code < 256; ++code) {
        const play::VirtualKey* key = play::virtual_key(code);
        if (key != nullptr && key->evdev != 0) {
            libevdev_enable_event_code(description.get(), EV_KEY, key->evdev, nullptr);
        }
    }
    for (const unsigned int typing : {KEY_LEFTSHIFT, KEY_ENTER, KEY_TAB}) {
        libevdev_enable_event_code(description.get(), EV_KEY, typing, nullptr);
    }
    libevdev_uinput* device = nullptr;
    const int status = libevdev_uinput_create_from_device(description.get(), fd, &device);
    if (status != 0) {
        ::close(fd);
        error = "cannot create a keyboard through " + path + " (" + std::strerror(-status) +
                "): is it the uinput device?";
        return std::nullopt;
    }
    // The compositor, X or the console open a new device a moment after it
    // appears; keys written before then would be lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    auto keyboard = std::shared_ptr<UinputKeyboard>(new UinputKeyboard(device), [fd](UinputKeyboard* k) {
        delete k;
        ::close(fd);
    });
    return Output{[keyboard](const play::KeyOp& op) { keyboard->send(op); }, [keyboard] { keyboard->close(); }};
}

}  // namespace tova::tool
