/*
 * tova-inspect: read-only looks inside a tova tracker, as a plain C API.
 *
 * The library sits beside tova-c (libtova-inspect.so, tova-inspect.dll) and
 * answers what tova.h does not: why calibration has not completed and what
 * the person can do about it, where the grid lies in the image, which zones
 * an input tests, the state of an input's matchers, where a configuration is
 * wrong, a proposal of an input from a demonstration, and the replay lines
 * `tova replay` prints.
 *
 * Both libraries must come from one build of tova: this one reads the
 * tracker that tova_create made in place, so its layout must be the one
 * tova-c was compiled with. Install them together (make install does), and
 * compare tova_inspect_abi_version() with TOVA_INSPECT_ABI_VERSION at
 * start-up; every call that reads a tracker gives its failure value when
 * the tova-c it runs with reports another tova_abi_version or packet size
 * than the one it was built with.
 *
 * Conventions that hold for every function below:
 *  - No call fails through anything but its return value. Only the two
 *    that drive trackers through tova-c, tova_inspect_replay_feed and
 *    tova_inspect_propose, may change the calling thread's tova_last_error.
 *  - A NULL tracker, text or handle is harmless and gives the failure value
 *    stated; out-of-range indices give the failure value too.
 *  - Texts are NUL-terminated UTF-8. Unless a function says otherwise, a
 *    returned text belongs to the library and stays valid until the calling
 *    thread's next call of any tova_inspect_* function; copy it to keep it.
 *    NULL is also returned when memory runs out.
 *  - A tracker is read by the thread that updates it, between updates.
 *  - Image points are normalised (0 = left/top edge, 1 = right/bottom edge)
 *    and un-mirrored: the image as the camera sees it, as in the packet.
 *    Grid points are in grid units (the shoulders' midpoint at (4.5, 3.5),
 *    x growing towards the person's left shoulder, one unit 0.2 shoulder
 *    widths): the space the configuration's cells are written in.
 */
#ifndef TOVA_INSPECT_H
#define TOVA_INSPECT_H

#include <stddef.h>
#include <stdint.h>

#include "tova.h"

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(TOVA_INSPECT_BUILDING_LIBRARY)
#    define TOVA_INSPECT_API __declspec(dllexport)
#  elif defined(TOVA_INSPECT_STATIC)
#    define TOVA_INSPECT_API
#  else
#    define TOVA_INSPECT_API __declspec(dllimport)
#  endif
#else
#  define TOVA_INSPECT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version this header describes. */
#define TOVA_INSPECT_ABI_VERSION 1

/* Always TOVA_INSPECT_ABI_VERSION (1). Never fails. */
TOVA_INSPECT_API int32_t tova_inspect_abi_version(void);

/* ---------------------------------------------------------------------------
 * Inputs and events
 * ------------------------------------------------------------------------- */

/* Number of inputs of the tracker's configuration; 0 for NULL. */
TOVA_INSPECT_API uint32_t tova_inspect_input_count(const tova_tracker *tracker);

/* The id of input `input` (its position in "inputs"), or NULL past the end.
 * The text belongs to the tracker's configuration, as tova_event_id's. */
TOVA_INSPECT_API const char *tova_inspect_input_id(const tova_tracker *tracker, uint32_t input);

/* The input index of event `event` of the latest update (0 to
 * tova_event_count - 1): what tova_active and the functions below take.
 * -1 for NULL or an event that does not exist. */
TOVA_INSPECT_API int32_t tova_inspect_event_input(const tova_tracker *tracker, uint32_t event);

/* ---------------------------------------------------------------------------
 * Calibration status after the latest frame the tracker processed. A packet
 * tova_update refused changes nothing here.
 * ------------------------------------------------------------------------- */

/* JSON: {"calibrated", "reason", "text"} and the reason's own numbers:
 * shoulder_unusable {"shoulder", "off_image", "visibility", "min_visibility"},
 * aspect {"aspect", "min_aspect", "max_aspect"}, shoulders_close {"width",
 * "min_width"}, moving {"resized", "distance", "allowed"}, collecting
 * {"collected_ms", "needed_ms", "frames", "frames_needed"}. NULL for NULL. */
TOVA_INSPECT_API const char *tova_inspect_status(const tova_tracker *tracker);

/* The reason's key, one of "no_frame", "tracked", "repeated", "aspect",
 * "shoulder_unusable", "shoulders_close", "shoulders_swapped", "moving",
 * "collecting". A static text, valid for ever. NULL for NULL. */
TOVA_INSPECT_API const char *tova_inspect_status_reason(const tova_tracker *tracker);

/* The reason with its numbers, as `tova replay` words it: "shoulders
 * swapped (is the image mirrored?)", "collecting a still stance: 400 of
 * 1000 ms", "calibrated", ... NULL for NULL. */
TOVA_INSPECT_API const char *tova_inspect_status_text(const tova_tracker *tracker);

/* 1 when calibration has completed (the status's "calibrated"), else 0; -1
 * for NULL. */
TOVA_INSPECT_API int32_t tova_inspect_status_calibrated(const tova_tracker *tracker);

/* What the person in front of the camera can do, in few words: "stand
 * still", "stand still: 4 of 10 still frames", "stand still: 400 of 1000
 * ms", "left shoulder outside the image: step back into view", "the image
 * looks mirrored", "no person in view" (a shoulder not usable and no body
 * landmark of the frame visible or off the image: the detector found
 * nobody), ...; the status text when nothing is asked of anyone
 * ("calibrated", "tracked"). NULL for NULL. */
TOVA_INSPECT_API const char *tova_inspect_status_advice(const tova_tracker *tracker);

/* After calibration, on a frame the tracker did not track, the line `tova
 * replay --explain` gives in place of the explained input's matchers:
 * "frame not tracked: " and the status text, e.g. "frame not tracked:
 * shoulders swapped (is the image mirrored?)", without a line break (the
 * matchers wait for a tracked frame meanwhile). "" when the latest frame was
 * tracked or calibration has not completed. NULL for NULL. */
TOVA_INSPECT_API const char *tova_inspect_status_untracked(const tova_tracker *tracker);

/* How far the still stance is collected, 0 to 1, counting what calibration
 * still waits for (still frames when they lag behind the time, else time):
 * the fraction the advice's "N of M" gives. -1 when not collecting or NULL. */
TOVA_INSPECT_API float tova_inspect_status_progress(const tova_tracker *tracker);

/* ---------------------------------------------------------------------------
 * Landmark names
 * ------------------------------------------------------------------------- */

/* The name landmark `index` goes by: for `hand` 0 a body landmark 0..33
 * (TOVA_LANDMARK_*), as configurations write it ("nose", "left_wrist",
 * "head"; the wrists' second names "left_hand" and "right_hand" are never
 * given); for `hand` 1 a landmark 0..20 of a hand (TOVA_HAND_*: "wrist",
 * "thumb_cmc", ..., "pinky_tip"). Reads no tracker. A static text, valid for
 * ever. NULL for another `hand` or an index out of range. */
TOVA_INSPECT_API const char *tova_inspect_landmark_name(int32_t hand, uint32_t index);

/* ---------------------------------------------------------------------------
 * Body frames and the grid
 * ------------------------------------------------------------------------- */

/* JSON: {"live", "calibrated"}, each {"valid", "calibrated", "centre":
 * {x, y}, "axis": {x, y}, "unit"} in aspect-corrected image units (image x
 * times the aspect), and the latest frame's "aspect". NULL for NULL. */
TOVA_INSPECT_API const char *tova_inspect_body_frames(const tova_tracker *tracker);

/* Maps a point between the grid and the image through the latest frame's
 * aspect and one body frame: `calibrated` 1 the frame anchored when
 * calibration completed (what inputs of "space": "calibrated", the default,
 * are tested in), 0 the live one that follows the shoulders frame by frame
 * ("space": "body"). The library's own formula: hosts never copy it.
 * Returns 1 and writes both outputs, or 0 and writes nothing: NULL tracker
 * or output, a frame that is not valid yet, or a result that is not
 * finite. */
TOVA_INSPECT_API int32_t tova_inspect_grid_to_image(const tova_tracker *tracker, int32_t calibrated,
                                                    float gx, float gy, float *x, float *y);
TOVA_INSPECT_API int32_t tova_inspect_image_to_grid(const tova_tracker *tracker, int32_t calibrated,
                                                    float x, float y, float *gx, float *gy);

/* JSON list of the zones of input `input` as the library evaluates them,
 * input-level constraints first, then each step's; a mirrored input adds
 * each zone again as its mirrored matcher tests it:
 *   [{"id", "step" (index, null for input-level), "step_id", "type",
 *     "mirrored", "landmark" (the landmark really tested), "cell": [x, y,
 *     w, h] (in the tested landmark's own grid), "x_edges": "[)" or "(]",
 *     "frame": "live" or "calibrated", "corners": [[x, y] x 4] (image points
 *     of the cell's corners (x, y), (x+w, y), (x+w, y+h), (x, y+h); null
 *     while that frame is not valid)}]
 * The rule: a landmark at grid point (gx, gy) is in a zone when
 * y <= gy < y + h and, along x, x <= gx < x + w for "[)" or x < gx <= x + w
 * for "(]". A mirrored matcher reads each landmark's left-right partner
 * (left_wrist for right_wrist; nose and head read themselves) with its grid
 * x reflected about 4.5, so its zone is the partner landmark in the cell
 * reflected about x = 4.5, whose edges fall the other way: a point exactly
 * on the reflected cell's left edge is outside it, one on its right edge
 * inside. "[]" for an input that does not exist; NULL for NULL. */
TOVA_INSPECT_API const char *tova_inspect_zones(const tova_tracker *tracker, uint32_t input);

/* ---------------------------------------------------------------------------
 * Hands
 * ------------------------------------------------------------------------- */

/* 1 when the hand the latest frame assigned to `side` (TOVA_SIDE_LEFT or
 * TOVA_SIDE_RIGHT) shows `gesture` ("thumb", "v", "ok", "open_palm",
 * "fist") as the tracker's matchers read it; 0 when not or no hand is
 * there; -1 for NULL, another side or an unknown gesture. */
TOVA_INSPECT_API int32_t tova_inspect_hand_shows(const tova_tracker *tracker, int32_t side, const char *gesture);

/* ---------------------------------------------------------------------------
 * Matchers
 * ------------------------------------------------------------------------- */

/* JSON list of the matchers of input `input`: the normal one, then the
 * mirrored one for a mirrored input; each {"matcher", "state", "step", ...,
 * "positions": [{"landmark", "x", "y"}] (grid; x, y null when not usable),
 * "ended", "ended_by"}. "[]" for an input that does not exist; NULL for
 * NULL. */
TOVA_INSPECT_API const char *tova_inspect_matchers(const tova_tracker *tracker, uint32_t input);

/* One line per matcher of input `input`, each ending in "\n", worded as
 * `tova replay --explain` words it: "running step 2/3 \"up\" since 1200 ms,
 * reached a b; left_wrist (3.21, 4.50)"; the mirrored matcher's line starts
 * "mirrored: " and names the landmarks it reads (the partners of those its
 * steps name) at their own grid positions, as its zones name them. "" for
 * an input that does not exist; NULL for NULL. */
TOVA_INSPECT_API const char *tova_inspect_explain(const tova_tracker *tracker, uint32_t input);

/* ---------------------------------------------------------------------------
 * Configuration check: the verdict tova_create would give, with the place.
 * ------------------------------------------------------------------------- */

/* JSON: {"ok", "message", "path", "hint"} and, when known, "line",
 * "column" (bytes) and "column_characters" (code points), 1-based. A NULL
 * text is judged as tova_create judges it ("JSON is null"). "{}" when
 * memory runs out. */
TOVA_INSPECT_API const char *tova_inspect_check(const char *text);

/* The same verdict as one line: "" for a valid configuration, else "path:
 * message (hint)", or the message alone where no place or hint helps.
 * `line` and `column` (1-based, bytes; 0 when not known; 0 for a valid
 * one) are written when not NULL. A NULL text is judged as
 * tova_inspect_check judges it. NULL when memory runs out. */
TOVA_INSPECT_API const char *tova_inspect_check_text(const char *text, int32_t *line, int32_t *column);

/* ---------------------------------------------------------------------------
 * Propose
 * ------------------------------------------------------------------------- */

/* Proposes an input named `id` from the frames of `packets` (`count`
 * packets of a recording) between `from_ms` and `to_ms`, and appends it to
 * `configuration` (JSON text). JSON: {"ok": true, "configuration": the
 * document, canonical, "firings": [ms, ...] in the recording,
 * "fires_in_span"} or {"ok": false, "message"}; "{}" when memory runs out. */
TOVA_INSPECT_API const char *tova_inspect_propose(const char *configuration, const tova_frame_packet *packets,
                                                  uint32_t count, int64_t from_ms, int64_t to_ms, const char *id);

/* ---------------------------------------------------------------------------
 * Replay: the driver and line formatter of `tova replay`. Feed it every
 * packet of a recording in order, in place of tova_update, and print the
 * lines each feed produced, then the closing line: the output of `tova
 * replay` for the same recording, byte for byte (the tool also escapes
 * control characters in ids and actions; these lines carry them as the
 * configuration writes them).
 * ------------------------------------------------------------------------- */

typedef struct tova_inspect_replay tova_inspect_replay;

/* Flags of tova_inspect_replay_create. */
#define TOVA_INSPECT_REPLAY_JSON 1u /* one JSON object per line, as `tova replay --json` */

/* A replay over `tracker`, which the caller keeps and which must outlive the
 * replay. `explain_input`: the input to explain (`--explain`), or -1 for
 * none. NULL for a NULL tracker, unknown flags, an input that does not
 * exist, or when memory runs out. */
TOVA_INSPECT_API tova_inspect_replay *tova_inspect_replay_create(tova_tracker *tracker, uint32_t flags,
                                                                 int32_t explain_input);

/* Hands one packet (TOVA_PACKET_SIZE bytes, no alignment assumed) to
 * tova_update and words what it did. Returns tova_update's result: the
 * frame's events, which the host reads as usual, or -1 for a refused packet
 * with tova_last_error set. A NULL replay or packet gives -1 and changes
 * nothing. */
TOVA_INSPECT_API int32_t tova_inspect_replay_feed(tova_inspect_replay *replay, const void *packet);

/* The lines the latest feed produced, each ending in "\n"; "" for none.
 * Owned by the replay: valid until its next feed, end or destroy. NULL for
 * NULL. */
TOVA_INSPECT_API const char *tova_inspect_replay_lines(const tova_inspect_replay *replay);

/* The closing count line for everything fed so far, ending in "\n":
 * "120 frames, 2 events", plus what was refused or ignored and, for a
 * recording that never calibrated, why. Owned by the replay like the
 * lines. NULL for NULL or when memory runs out. */
TOVA_INSPECT_API const char *tova_inspect_replay_end(tova_inspect_replay *replay);

/* Destroys a replay, not its tracker. NULL is ignored. */
TOVA_INSPECT_API void tova_inspect_replay_destroy(tova_inspect_replay *replay);

#ifdef __cplusplus
}
#endif

#endif /* TOVA_INSPECT_H */
