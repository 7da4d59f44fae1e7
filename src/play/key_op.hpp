// What the action player asks of a host: key down, key up and typed text,
// each stamped with the frame time that caused it.
#pragma once

#include <cstdint>
#include <string>

namespace tova::play {

enum class KeyOpKind { down, up, text };

struct KeyOp {
    std::int64_t t_ms = 0;          // the frame's timestamp that caused it
    KeyOpKind kind = KeyOpKind::down;
    std::int32_t key = 0;           // down, up: a virtual-key code of keys.hpp's table
    std::string text;               // text: UTF-8, already validated by the library
};

}  // namespace tova::play
