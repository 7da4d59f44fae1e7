// Placeholder rows until the full table lands; see keys.hpp.
#include "play/keys.hpp"

#include "config/keyboard.hpp"

namespace tova::play {

const VirtualKey* virtual_key(std::int32_t code) {
    static const VirtualKey space{0x20, "space", 0x20, 57, " ", "Space"};
    if (code == 0x20) return &space;
    return nullptr;
}

}  // namespace tova::play
