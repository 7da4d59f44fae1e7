// The one table of Windows virtual-key codes a configuration may name: for
// each accepted code its name in logs, the X11 keysym, the Linux evdev code
// and the browser's KeyboardEvent key and code. Every backend, the log, the
// WebAssembly player and the bindings read this table; none retypes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tova::play {

struct VirtualKey {
    std::int32_t code = 0;         // Windows virtual-key code, 1..255
    const char* name = "";         // log name: "space", "a", "left_shift", "f5", ...
    std::uint32_t keysym = 0;      // X11 keysym; 0: no key on Linux
    std::uint16_t evdev = 0;       // KEY_* of linux/input-event-codes.h; 0: no key on Linux
    const char* dom_key = "";      // KeyboardEvent.key on a US layout; "": none
    const char* dom_code = "";     // KeyboardEvent.code; "": none
};

// The entry of an accepted shortcut code, or nullptr for any other value.
const VirtualKey* virtual_key(std::int32_t code);

// The entry whose log name is `name` ("space", "f5", ...), or nullptr.
const VirtualKey* virtual_key_named(std::string_view name);

// Every entry, in code order.
struct VirtualKeyList {
    const VirtualKey* first = nullptr;
    std::size_t size = 0;
    const VirtualKey* begin() const { return first; }
    const VirtualKey* end() const { return first + size; }
};
VirtualKeyList virtual_keys();

}  // namespace tova::play
