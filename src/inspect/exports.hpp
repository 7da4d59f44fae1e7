// The inspection queries as C functions, for the WebAssembly module's
// JavaScript package only (cmake/wasm.cmake lists them); tova-c never
// exports them. Each returns JSON text (see inspect/json.hpp) that stays
// valid until the next call of any of them, or null for a null tracker or
// when memory runs out.
#pragma once

#include <stdint.h>

#include "tova.h"

#ifdef __cplusplus
extern "C" {
#endif

// The calibration status after the latest frame: {"calibrated", "reason", "text", ...}.
const char* tova_inspect_status(const tova_tracker* tracker);

// The live and calibrated body frames and the latest frame's aspect.
const char* tova_inspect_body_frames(const tova_tracker* tracker);

// The matchers of input `input` (its position in "inputs") as a list: the
// normal one, then the mirrored one; an empty list for an input that does not exist.
const char* tova_inspect_matchers(const tova_tracker* tracker, uint32_t input);

#ifdef __cplusplus
}
#endif
