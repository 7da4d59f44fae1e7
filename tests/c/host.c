/* A host written in C, linked against the shared library like a real one:
 * checks the versions, creates a tracker, calibrates on a person standing
 * still, performs a gesture, reads events, coordinates and hold state,
 * exports and reloads configurations, resets and destroys. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tova.h"

static int failures = 0;

#define CHECK(cond)                                                        \
    do {                                                                   \
        if (!(cond)) {                                                     \
            fprintf(stderr, "%s:%d: check failed: %s (last error: %s)\n", \
                    __FILE__, __LINE__, #cond, tova_last_error());         \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

static const char *raise_json =
    "{\"schema_version\": 2, \"inputs\": ["
    " {\"id\": \"raise\", \"name\": \"Raise\", \"action\": \"jump\","
    "  \"steps\": [{\"id\": \"up\", \"constraints\": ["
    "   {\"id\": \"hand_up\", \"landmark\": \"left_wrist\", \"cell\": [7, -2, 3, 3],"
    "    \"type\": \"required\", \"priority\": \"high\"}]}]}]}";

static const char *wave_json =
    "{\"schema_version\": 2, \"inputs\": ["
    " {\"id\": \"wave\", \"name\": \"Wave\", \"action\": \"hello\","
    "  \"steps\": [{\"id\": \"up\", \"constraints\": ["
    "   {\"id\": \"hand_up\", \"landmark\": \"right_wrist\", \"cell\": [-1, -2, 3, 3],"
    "    \"type\": \"required\", \"priority\": \"high\"}]}]}]}";

/* The person: aspect 1, shoulders 0.2 apart around (0.5, 0.5), so one grid
 * unit is 0.04 and the shoulder midpoint is grid (4.5, 3.5). */
static float image_x(float gx) { return 0.5f + (gx - 4.5f) * 0.04f; }
static float image_y(float gy) { return 0.5f + (gy - 3.5f) * 0.04f; }

static void put(tova_frame_packet *p, int index, float gx, float gy) {
    tova_pose_landmark *l = &p->pose[index];
    l->x = image_x(gx);
    l->y = image_y(gy);
    l->z = -0.1f;
    l->visibility = 0.9f;
    l->world_x = l->x - 0.5f;
    l->world_y = 0.5f - l->y;
    l->world_z = 0.0f;
    l->world_flag = 1.0f;
}

/* Left hand raised: 1 raises the left wrist, 2 the right wrist, 0 neither. */
static void make_frame(tova_frame_packet *p, int64_t t, uint64_t seq, int raised) {
    int j;
    memset(p, 0, sizeof *p);
    p->timestamp_ms = t;
    p->sequence = seq;
    p->aspect = 1.0f;
    put(p, 0, 4.5f, 0.5f);
    put(p, 7, 5.5f, 0.5f);
    put(p, 8, 3.5f, 0.5f);
    put(p, 11, 7.0f, 3.5f);
    put(p, 12, 2.0f, 3.5f);
    put(p, 15, 7.5f, 9.0f);
    put(p, 16, 1.5f, 9.0f);
    if (raised == 1) {
        put(p, 15, 8.0f, -1.0f);
    } else if (raised == 2) {
        put(p, 16, 1.0f, -1.0f);
    }
    /* A straight left hand hanging at the left wrist, pointing up. */
    p->hand_count = 1;
    p->world_hands = 1;
    for (j = 0; j < TOVA_HAND_LANDMARKS; ++j) {
        float dx = (float)((j + 3) / 4) * 0.01f - 0.025f;
        p->hands[0][j].x = p->pose[15].x + dx;
        p->hands[0][j].y = p->pose[15].y - (float)(j % 4) * 0.02f;
        p->hands[0][j].world_x = (float)j;
    }
}

static int64_t now_ms = 0;
static uint64_t sequence = 1;

static int32_t step(tova_tracker *tracker, int raised) {
    tova_frame_packet packet;
    int32_t count;
    make_frame(&packet, now_ms, sequence++, raised);
    now_ms += 33;
    count = tova_update(tracker, &packet);
    CHECK(count >= 0);
    return count;
}

/* Stands still for about 1.1 s; every frame must report no event. */
static void calibrate(tova_tracker *tracker) {
    int64_t until = now_ms + 1100;
    while (now_ms <= until) {
        CHECK(step(tracker, 0) == 0);
    }
}

static char *export_text(tova_tracker *tracker) {
    uint64_t needed = tova_export(tracker, NULL, 0);
    char *text;
    CHECK(needed > 1);
    text = (char *)malloc((size_t)needed);
    if (text == NULL) {
        return NULL;
    }
    memset(text, '#', (size_t)needed);
    CHECK(tova_export(tracker, text, needed - 1) == needed);
    CHECK(text[0] == '#');
    CHECK(tova_export(tracker, text, needed) == needed);
    CHECK(text[needed - 1] == '\0');
    CHECK(strlen(text) + 1 == needed);
    return text;
}

int main(void) {
    tova_tracker *tracker;
    float out[4];
    char *text;
    int32_t count;
    uint32_t i;

    CHECK(tova_abi_version() == TOVA_ABI_VERSION);
    CHECK(tova_packet_size() == TOVA_PACKET_SIZE);
    CHECK(tova_packet_size() == (int32_t)sizeof(tova_frame_packet));
    CHECK(strcmp(tova_last_error(), "") == 0);

    CHECK(tova_create("{") == NULL);
    CHECK(strlen(tova_last_error()) > 0);

    tracker = tova_create(raise_json);
    CHECK(tracker != NULL);
    if (tracker == NULL) {
        return 1;
    }

    calibrate(tracker);

    /* The gesture: raise the left wrist above the left shoulder. */
    count = step(tracker, 1);
    CHECK(count == 1);
    CHECK(tova_event_count(tracker) == 1);
    for (i = 0; i < (uint32_t)count; ++i) {
        CHECK(strcmp(tova_event_id(tracker, i), "raise") == 0);
        CHECK(strcmp(tova_event_action(tracker, i), "jump") == 0);
    }
    CHECK(tova_event_id(tracker, (uint32_t)count) == NULL);
    CHECK(tova_active(tracker, 0) == 1);
    CHECK(tova_active(tracker, 1) == 0);

    /* Coordinates of the latest packet. */
    CHECK(tova_coordinate(tracker, 15, TOVA_SPACE_IMAGE, out) == 1);
    CHECK(out[0] == image_x(8.0f) && out[1] == image_y(-1.0f) && out[2] == -0.1f && out[3] == 0.9f);
    CHECK(tova_coordinate(tracker, 15, TOVA_SPACE_WORLD_Y_UP, out) == 1);
    CHECK(out[1] == image_y(-1.0f) - 0.5f);
    CHECK(tova_coordinate(tracker, TOVA_LANDMARK_HEAD, TOVA_SPACE_IMAGE, out) == 1);
    CHECK(out[3] == 0.9f);
    CHECK(tova_hand_coordinate(tracker, 0, 7, TOVA_SPACE_WORLD, out) == 1);
    CHECK(out[0] == 7.0f && out[3] == 1.0f);
    CHECK(tova_hand_coordinate(tracker, 1, 7, TOVA_SPACE_WORLD, out) == 0);

    /* Still held, then released. */
    CHECK(step(tracker, 1) == 0);
    CHECK(tova_active(tracker, 0) == 1);
    CHECK(step(tracker, 0) == 0);
    CHECK(tova_active(tracker, 0) == 0);

    /* Export, then load the same text back. */
    text = export_text(tracker);
    CHECK(text != NULL && strstr(text, "\"raise\"") != NULL);
    if (text != NULL) {
        CHECK(tova_load(tracker, text) == 0);
        free(text);
    }

    /* A new configuration: calibration starts afresh. */
    CHECK(tova_load(tracker, wave_json) == 0);
    CHECK(tova_event_count(tracker) == 0);
    CHECK(tova_coordinate(tracker, 11, TOVA_SPACE_IMAGE, out) == 0);
    calibrate(tracker);
    CHECK(step(tracker, 1) == 0);
    CHECK(step(tracker, 0) == 0);
    CHECK(step(tracker, 2) == 1);
    CHECK(strcmp(tova_event_id(tracker, 0), "wave") == 0);
    CHECK(strcmp(tova_event_action(tracker, 0), "hello") == 0);

    /* A failed load keeps the old configuration firing. */
    CHECK(tova_load(tracker, "{\"schema_version\": 2") == -1);
    CHECK(strlen(tova_last_error()) > 0);
    CHECK(step(tracker, 0) == 0);
    CHECK(step(tracker, 2) == 1);
    CHECK(strcmp(tova_event_id(tracker, 0), "wave") == 0);

    /* Reset keeping calibration: the held wave fires again at once. */
    tova_reset(tracker, 0);
    CHECK(tova_event_count(tracker) == 0);
    CHECK(tova_active(tracker, 0) == 0);
    CHECK(step(tracker, 2) == 1);

    /* Full reset: time may start over, and a new calibration is needed. */
    tova_reset(tracker, 1);
    now_ms = 0;
    sequence = 1;
    CHECK(step(tracker, 2) == 0);
    CHECK(step(tracker, 0) == 0);
    calibrate(tracker);
    CHECK(step(tracker, 2) == 1);

    /* No native capture in this build. */
    CHECK(tova_camera_start(tracker, &count) == -1);
    CHECK(strcmp(tova_last_error(), "Native capture was not enabled in this build") == 0);
    tova_camera_stop(tracker);
    CHECK(tova_event_count(tracker) == 0);

    tova_destroy(tracker);
    tova_destroy(NULL);

    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("host: all checks passed\n");
    return 0;
}
