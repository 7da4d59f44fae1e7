// The proposal of an input from a demonstration as a C function, for the
// WebAssembly module's JavaScript package only (cmake/wasm.cmake lists it);
// tova-c never exports it.
#pragma once

#include <stdint.h>

#include "tova.h"

#ifdef __cplusplus
extern "C" {
#endif

// Proposes an input named `id` from the frames of `packets` (`count`
// packets of a recording) between `from_ms` and `to_ms`, and appends it to
// `configuration` (JSON text). Returns JSON text, valid until the next
// call: {"ok": true, "configuration": the document, canonical, "firings":
// [ms, ...] in the recording, "fires_in_span"} or {"ok": false, "message"}.
// "{}" when memory runs out.
const char* tova_inspect_propose(const char* configuration, const tova_frame_packet* packets, uint32_t count,
                                 int64_t from_ms, int64_t to_ms, const char* id);

#ifdef __cplusplus
}
#endif
