// The windows output: key operations as SendInput keyboard input, delivered
// to the foreground window. Virtual-key codes are Windows' own, so keys go as
// they are; text goes as Unicode input (KEYEVENTF_UNICODE), one UTF-16 unit
// at a time, which any layout types. Windows drops input meant for a window
// of a higher integrity level than this process (UIPI): an elevated window
// receives nothing unless tova runs elevated too.
#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "config/keyboard.hpp"
#include "output.hpp"
#include "play/keys.hpp"

namespace tova::tool {
namespace {

// Keys whose scan code Windows reads as an extended one (E0 prefix); without
// the flag the arrows arrive as the numeric keypad's.
bool extended_key(std::int32_t code) {
    switch (code) {
        case VK_RMENU: case VK_RCONTROL: case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END:
        case VK_PRIOR: case VK_NEXT: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        case VK_NUMLOCK: case VK_DIVIDE: case VK_LWIN: case VK_RWIN: case VK_APPS: case VK_SNAPSHOT:
        case VK_CANCEL:
            return true;
        default:
            return false;
    }
}

INPUT key_input(std::int32_t code, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(code);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(static_cast<UINT>(code), MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | (extended_key(code) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

INPUT unicode_input(char16_t unit, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = static_cast<WORD>(unit);
    input.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
    return input;
}

class WindowsKeyboard {
public:
    void send(const play::KeyOp& op) {
        std::vector<INPUT> inputs;
        if (op.kind == play::KeyOpKind::text) {
            // Line feed goes as Enter, as a user types a new line.
            for (const char16_t unit : decode_keyboard_text(op.text)) {
                if (unit == u'\n') {
                    inputs.push_back(key_input(VK_RETURN, true));
                    inputs.push_back(key_input(VK_RETURN, false));
                } else {
                    inputs.push_back(unicode_input(unit, true));
                    inputs.push_back(unicode_input(unit, false));
                }
            }
        } else if (play::virtual_key(op.key) != nullptr) {
            const bool down = op.kind == play::KeyOpKind::down;
            bool& held = down_[static_cast<std::size_t>(op.key)];
            if (held == down) return;
            held = down;
            inputs.push_back(key_input(op.key, down));
        }
        if (!inputs.empty()) SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }

private:
    std::array<bool, 256> down_{};  // per virtual-key code
};

}  // namespace

std::optional<Output> open_windows(const Configuration&, std::string&) {
    // Every accepted code is a Windows virtual key and any text can be sent
    // as Unicode input: nothing in a configuration is refused.
    auto keyboard = std::make_shared<WindowsKeyboard>();
    return Output{[keyboard](const play::KeyOp& op) { keyboard->send(op); }, {}};
}

}  // namespace tova::tool
