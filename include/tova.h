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

/* Body landmarks: the index of each in tova_frame_packet.pose and in
 * tova_coordinate. The names are the configuration's landmark names in capitals
 * ("left_shoulder" is TOVA_LANDMARK_LEFT_SHOULDER); "left" and "right" are the
 * person's own sides. TOVA_LANDMARK_HEAD (33) is not in the packet: the
 * tracker derives it from the ears, or the nose when an ear is not usable. */
#define TOVA_LANDMARK_NOSE 0
#define TOVA_LANDMARK_LEFT_EYE_INNER 1
#define TOVA_LANDMARK_LEFT_EYE 2
#define TOVA_LANDMARK_LEFT_EYE_OUTER 3
#define TOVA_LANDMARK_RIGHT_EYE_INNER 4
#define TOVA_LANDMARK_RIGHT_EYE 5
#define TOVA_LANDMARK_RIGHT_EYE_OUTER 6
#define TOVA_LANDMARK_LEFT_EAR 7
#define TOVA_LANDMARK_RIGHT_EAR 8
#define TOVA_LANDMARK_LEFT_MOUTH 9
#define TOVA_LANDMARK_RIGHT_MOUTH 10
#define TOVA_LANDMARK_LEFT_SHOULDER 11
#define TOVA_LANDMARK_RIGHT_SHOULDER 12
#define TOVA_LANDMARK_LEFT_ELBOW 13
#define TOVA_LANDMARK_RIGHT_ELBOW 14
#define TOVA_LANDMARK_LEFT_WRIST 15
#define TOVA_LANDMARK_RIGHT_WRIST 16
#define TOVA_LANDMARK_LEFT_PINKY 17
#define TOVA_LANDMARK_RIGHT_PINKY 18
#define TOVA_LANDMARK_LEFT_INDEX 19
#define TOVA_LANDMARK_RIGHT_INDEX 20
#define TOVA_LANDMARK_LEFT_THUMB 21
#define TOVA_LANDMARK_RIGHT_THUMB 22
#define TOVA_LANDMARK_LEFT_HIP 23
#define TOVA_LANDMARK_RIGHT_HIP 24
#define TOVA_LANDMARK_LEFT_KNEE 25
#define TOVA_LANDMARK_RIGHT_KNEE 26
#define TOVA_LANDMARK_LEFT_ANKLE 27
#define TOVA_LANDMARK_RIGHT_ANKLE 28
#define TOVA_LANDMARK_LEFT_HEEL 29
#define TOVA_LANDMARK_RIGHT_HEEL 30
#define TOVA_LANDMARK_LEFT_FOOT 31
#define TOVA_LANDMARK_RIGHT_FOOT 32
#define TOVA_LANDMARK_HEAD 33

/* Hand landmarks: the index of each in one hand of tova_frame_packet.hands and
 * in tova_hand_coordinate. After the wrist, each finger runs from its base
 * joint to its tip; finger names are the configuration's finger names. */
#define TOVA_HAND_WRIST 0
#define TOVA_HAND_THUMB_CMC 1
#define TOVA_HAND_THUMB_MCP 2
#define TOVA_HAND_THUMB_IP 3
#define TOVA_HAND_THUMB_TIP 4
#define TOVA_HAND_INDEX_MCP 5
#define TOVA_HAND_INDEX_PIP 6
#define TOVA_HAND_INDEX_DIP 7
#define TOVA_HAND_INDEX_TIP 8
#define TOVA_HAND_MIDDLE_MCP 9
#define TOVA_HAND_MIDDLE_PIP 10
#define TOVA_HAND_MIDDLE_DIP 11
#define TOVA_HAND_MIDDLE_TIP 12
#define TOVA_HAND_RING_MCP 13
#define TOVA_HAND_RING_PIP 14
#define TOVA_HAND_RING_DIP 15
#define TOVA_HAND_RING_TIP 16
#define TOVA_HAND_PINKY_MCP 17
#define TOVA_HAND_PINKY_PIP 18
#define TOVA_HAND_PINKY_DIP 19
#define TOVA_HAND_PINKY_TIP 20

/* The person's sides, as tova_hand_coordinate and the configuration's "hand"
 * number them. The detector's handedness label is not used: each frame, each
 * hand's wrist (TOVA_HAND_WRIST) is compared with the body's wrists
 * (TOVA_LANDMARK_LEFT_WRIST and _RIGHT_WRIST, each counted only with
 * visibility 0.6 or more), distances measured in image heights. The hand goes
 * to the side of the nearer body wrist when that wrist is within 0.6 shoulder
 * widths and nearer than the other by at least 0.15 shoulder widths;
 * otherwise it is ignored. Two hands that go to one side leave that side
 * without a hand, and no hand is assigned while the shoulders are less than
 * 0.08 image heights apart.
 *
 * The image must be passed as the camera sees it, not mirrored: facing the
 * camera, the person's left shoulder has the larger x. A frame where it has
 * not is not tracked. */
#define TOVA_SIDE_LEFT 0
#define TOVA_SIDE_RIGHT 1

typedef struct tova_frame_packet {
    int64_t timestamp_ms;   /* frame time in ms, 0 or more; must grow */
    uint64_t sequence;      /* frame counter; must grow */
    float aspect;           /* image width / height, finite and above 0 */
    uint32_t hand_count;    /* hands present in `hands`, 0 to 2 */
    uint32_t world_hands;   /* bit i: hand i carries world coordinates */
    tova_pose_landmark pose[TOVA_POSE_LANDMARKS]; /* by TOVA_LANDMARK_* */
    tova_hand_landmark hands[TOVA_MAX_HANDS][TOVA_HAND_LANDMARKS]; /* by TOVA_HAND_* */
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
 * ("Tracker is null", or "Saved configuration exceeds 1 MiB" for a text of
 * more than 1 MiB). The text is copied only when buffer is not NULL and
 * capacity is at least the needed size; otherwise nothing is written. Ask
 * with a NULL buffer first, then call again with a buffer of that size. */
TOVA_API uint64_t tova_export(tova_tracker *tracker, char *buffer, uint64_t capacity);

/* ---------------------------------------------------------------------------
 * Frames
 * ------------------------------------------------------------------------- */

/* Guarded. Hands one frame (a tova_frame_packet, or any TOVA_PACKET_SIZE
 * bytes laid out like one; no alignment is assumed) to the tracker. Returns
 * the number of events of this frame (0 or more), or -1 on failure:
 *  - "Tracker is null";
 *  - "Invalid frame metadata", for any of: a NULL packet, timestamp_ms below
 *    0, an aspect that is not finite or not above 0, hand_count above 2,
 *    world_hands above 3. The tracker is first reset as by tova_reset(t, 0).
 * Some packets are valid but ignored: they return 0 without an error.
 *  - A timestamp_ms or sequence that does not grow past the last frame the
 *    tracker processed: the packet changes nothing but the latest frame that
 *    the queries read.
 *  - A frame that cannot be tracked: an aspect outside 0.2 to 5, a shoulder
 *    that is not usable (x or y outside 0 to 1, visibility below 0.6),
 *    shoulders less than 0.08 image heights apart, or a mirrored image. Such a frame ends
 *    every hold and starts calibration over if it had not completed. */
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
