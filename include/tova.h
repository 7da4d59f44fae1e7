/*
 * tova: gesture recognition over body-pose and hand landmarks, as a plain C API.
 *
 * A host runs its own landmark detector, fills one tova_frame_packet per video
 * frame and hands it to tova_update. The tracker calibrates a body-relative
 * grid from the shoulders, runs the gestures its JSON configuration defines
 * and reports the inputs that fired in that frame as events.
 *
 * Conventions that hold for every function below:
 *  - Every call is synchronous and returns; no exception or signal leaves it.
 *  - Functions marked "guarded" report failure through their return value and
 *    store a message in the calling thread's last error (tova_last_error).
 *    All other functions never fail and never touch the last error.
 *  - A tracker is used by one thread at a time; separate trackers share
 *    nothing and may run on separate threads.
 *  - Texts are NUL-terminated UTF-8.
 */
#ifndef TOVA_H
#define TOVA_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(TOVA_BUILDING_LIBRARY)
#    define TOVA_API __declspec(dllexport)
#  elif defined(TOVA_STATIC)
#    define TOVA_API
#  else
#    define TOVA_API __declspec(dllimport)
#  endif
#else
#  define TOVA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Interface version and frame packet size this header describes. Compare them
 * with tova_abi_version() and tova_packet_size() at start-up. */
#define TOVA_ABI_VERSION 1
#define TOVA_PACKET_SIZE 2096

/* ---------------------------------------------------------------------------
 * Frame packet: 2096 bytes, little-endian, IEEE 754 single-precision floats.
 * The structs below lay it out exactly, so a host can fill one field by field.
 * ------------------------------------------------------------------------- */

/* One body landmark (32 bytes). x and y are normalised image coordinates
 * (0 = left/top edge, 1 = right/bottom edge), z the detector's relative depth,
 * visibility 0 to 1. world_flag is exactly 1.0 when the world coordinates are
 * present. */
typedef struct tova_pose_landmark {
    float x;
    float y;
    float z;
    float visibility;
    float world_x;
    float world_y;
    float world_z;
    float world_flag;
} tova_pose_landmark;

/* One hand landmark (24 bytes): normalised image x, y, z, then world x, y, z. */
typedef struct tova_hand_landmark {
    float x;
    float y;
    float z;
    float world_x;
    float world_y;
    float world_z;
} tova_hand_landmark;

#define TOVA_POSE_LANDMARKS 33
#define TOVA_HAND_LANDMARKS 21
#define TOVA_MAX_HANDS 2

typedef struct tova_frame_packet {
    int64_t timestamp_ms;   /* frame time in ms, 0 or more; must grow */
    uint64_t sequence;      /* frame counter; must grow */
    float aspect;           /* image width / height, finite and above 0 */
    uint32_t hand_count;    /* hands present in `hands`, 0 to 2 */
    uint32_t world_hands;   /* bit i: hand i carries world coordinates */
    tova_pose_landmark pose[TOVA_POSE_LANDMARKS]; /* detector order */
    tova_hand_landmark hands[TOVA_MAX_HANDS][TOVA_HAND_LANDMARKS]; /* 0 = wrist */
    uint8_t unused[4];      /* never read */
} tova_frame_packet;

/* Compile-time layout checks (C99-compatible). */
typedef char tova_check_packet_size[(sizeof(tova_frame_packet) == TOVA_PACKET_SIZE) ? 1 : -1];
typedef char tova_check_pose_offset[(offsetof(tova_frame_packet, pose) == 28) ? 1 : -1];
typedef char tova_check_hands_offset[(offsetof(tova_frame_packet, hands) == 1084) ? 1 : -1];
typedef char tova_check_unused_offset[(offsetof(tova_frame_packet, unused) == 2092) ? 1 : -1];
typedef char tova_check_pose_size[(sizeof(tova_pose_landmark) == 32) ? 1 : -1];
typedef char tova_check_hand_size[(sizeof(tova_hand_landmark) == 24) ? 1 : -1];

/* Opaque tracker handle, owned by the host from tova_create to tova_destroy. */
typedef struct tova_tracker tova_tracker;

/* Coordinate spaces of tova_coordinate and tova_hand_coordinate. */
#define TOVA_SPACE_IMAGE 0       /* normalised image x, y and relative z */
#define TOVA_SPACE_WORLD 1       /* detector world coordinates */
#define TOVA_SPACE_WORLD_Y_UP 2  /* world coordinates with y negated */

/* Landmark 33 of tova_coordinate: the head, derived from the ears or nose. */
#define TOVA_LANDMARK_HEAD 33

/* ---------------------------------------------------------------------------
 * Versions
 * ------------------------------------------------------------------------- */

/* Always TOVA_ABI_VERSION (1). Never fails. */
TOVA_API int32_t tova_abi_version(void);

/* Always TOVA_PACKET_SIZE (2096). Never fails. */
TOVA_API int32_t tova_packet_size(void);

/* ---------------------------------------------------------------------------
 * Lifetime and configuration
 * ------------------------------------------------------------------------- */

/* Guarded. Creates a tracker from a JSON configuration (schema version 2).
 * Returns NULL on failure ("JSON is null" for a NULL text, or the reader's or
 * validator's message). */
TOVA_API tova_tracker *tova_create(const char *json);

/* Destroys a tracker and everything it owns. NULL is ignored. */
TOVA_API void tova_destroy(tova_tracker *tracker);

/* Guarded. Replaces the configuration. Returns 0 on success, -1 on failure
 * ("Tracker or JSON is null", or the reader's message). On failure the
 * tracker is left exactly as it was. On success calibration, frame gating,
 * matching state, events and the latest frame all start afresh. */
TOVA_API int32_t tova_load(tova_tracker *tracker, const char *json);

/* Guarded. Writes the current configuration as canonical JSON. Returns the
 * number of bytes needed including the terminating NUL, or 0 on failure
 * ("Tracker is null"). The text is copied only when buffer is not NULL and
 * capacity is at least the needed size; otherwise nothing is written. Ask
 * with a NULL buffer first, then call again with a buffer of that size. */
TOVA_API uint64_t tova_export(tova_tracker *tracker, char *buffer, uint64_t capacity);

/* ---------------------------------------------------------------------------
 * Frames
 * ------------------------------------------------------------------------- */

/* Guarded. Hands one frame (a tova_frame_packet, or any TOVA_PACKET_SIZE
 * bytes laid out like one; no alignment is assumed) to the tracker. Returns
 * the number of events of this frame (0 or more), or -1 on failure:
 * "Tracker is null", or "Invalid frame metadata" for a NULL packet or a bad
 * header, in which case the tracker is first reset as by tova_reset(t, 0). */
TOVA_API int32_t tova_update(tova_tracker *tracker, const void *packet);

/* Resets matching state and the latest frame; with full != 0 also the
 * calibration and frame gating. NULL is ignored. Never fails. */
TOVA_API void tova_reset(tova_tracker *tracker, int32_t full);

/* ---------------------------------------------------------------------------
 * Queries: never fail, never touch the last error. NULL or out-of-range
 * arguments give 0 or NULL and leave outputs untouched.
 * ------------------------------------------------------------------------- */

/* Number of events of the latest update; 0 for NULL, after a reset or load. */
TOVA_API uint32_t tova_event_count(const tova_tracker *tracker);

/* The id / action text of the input named by event `index`, or NULL. The text
 * belongs to the tracker's configuration and stays valid until a successful
 * tova_load or tova_destroy. */
TOVA_API const char *tova_event_id(const tova_tracker *tracker, uint32_t index);
TOVA_API const char *tova_event_action(const tova_tracker *tracker, uint32_t index);

/* 1 when the gesture of input `input` (its position in "inputs") fired and is
 * still being held, else 0. */
TOVA_API int32_t tova_active(const tova_tracker *tracker, uint32_t input);

/* Body landmark 0..32 (detector order) or 33 (head) of the latest packet in
 * `space`. On success writes x, y, z and the visibility to out[0..3] and
 * returns 1; otherwise returns 0 and writes nothing. */
TOVA_API int32_t tova_coordinate(const tova_tracker *tracker, uint32_t landmark,
                                 uint32_t space, float *out);

/* Hand landmark 0..20 of the hand assigned to side `hand` (0 left, 1 right).
 * On success writes x, y, z and 1.0 to out[0..3] and returns 1; otherwise
 * returns 0 and writes nothing. */
TOVA_API int32_t tova_hand_coordinate(const tova_tracker *tracker, uint32_t hand,
                                      uint32_t landmark, uint32_t space, float *out);

/* The calling thread's last failure message; "" when none. Never NULL, never
 * cleared by a successful call; valid until the next failure on this thread. */
TOVA_API const char *tova_last_error(void);

/* ---------------------------------------------------------------------------
 * Camera entry points. This build has no native capture.
 * ------------------------------------------------------------------------- */

/* Guarded. Always -1: "Tracker or runtime is null" when either pointer is
 * NULL, else "Native capture was not enabled in this build". */
TOVA_API int32_t tova_camera_start(tova_tracker *tracker, void *runtime);

/* Guarded. Always -1: "Tracker or packet is null" when either pointer is NULL,
 * else "Native capture was not enabled in this build". A non-NULL tracker is
 * then reset as by tova_reset(tracker, 0). */
TOVA_API int32_t tova_camera_poll(tova_tracker *tracker, void *packet);

/* Resets a non-NULL tracker as by tova_reset(tracker, 0). */
TOVA_API void tova_camera_stop(tova_tracker *tracker);

/* Always 0 (no image). When all three outputs are non-NULL they are set to
 * NULL, 0 and 0; otherwise nothing is written. */
TOVA_API int32_t tova_camera_image(tova_tracker *tracker, void **pixels,
                                   int32_t *width, int32_t *height);

#ifdef __cplusplus
}
#endif

#endif /* TOVA_H */
