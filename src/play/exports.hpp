// The action player as C functions, for the WebAssembly module's JavaScript
// package only (src/play/CMakeLists.txt lists them for cmake/wasm.cmake);
// tova-c never exports them. A play session follows one tracker: after each
// tova_update it reads the tracker's events and holds, presses and releases
// keys, and watches the control gestures, as `tova play` does. Every answer
// is JSON text that stays valid until the next call of any of them, or null
// for a null argument or when memory runs out.
#pragma once

#include <stdint.h>

#include "tova.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tova_play_session tova_play_session;

// A session over the configuration `tracker` holds now, or null.
tova_play_session* tova_play_create(tova_tracker* tracker);
void tova_play_destroy(tova_play_session* session);

// After tova_update(tracker, packet) returned `count` (below 0: the packet
// was refused): the frame's timeline, a list of the objects `tova play
// --json` prints one per line ({"t_ms", "kind", ...}). A gap in frame time
// longer than `stall_ms` first releases every key at the earlier frame's
// time plus `stall_ms`. Controls reset `tracker` as the tool does.
const char* tova_play_frame(tova_play_session* session, tova_tracker* tracker, const tova_frame_packet* packet,
                            int32_t count, int64_t stall_ms);

// Every key up, the latest pressed first, stamped with the latest frame's
// time plus `after_ms`; a "release" entry naming `why` leads when any was down.
const char* tova_play_release(tova_play_session* session, const char* why, int64_t after_ms);

// {"t_ms", "kind": "end", "frames", "events"} of the frames played so far.
const char* tova_play_end(const tova_play_session* session);

// The virtual-key table: [{"code", "name", "key", "dom_code"}], in code order.
const char* tova_play_keys(void);

// The library's limits a host may want to explain: {"continuity_ms"}, the
// longest gap between frames (ms) for which a gesture goes on.
const char* tova_play_limits(void);

#ifdef __cplusplus
}
#endif
