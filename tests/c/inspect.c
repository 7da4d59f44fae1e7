/* A host of the inspection library written in C99, built against its public
 * header and the two shared libraries only.
 *   tova_c_inspect
 *     NULL and out-of-range arguments, landmark names, the status and its
 *     advice while a person calibrates and after, on frames not tracked, the
 *     grid mapping both ways, zones of a mirrored input, event input indices,
 *     explain lines, check texts and hands.
 *   tova_c_inspect replay CONFIG RECORDING [--json] [--explain ID]
 *     prints what the replay object words for the recording, for comparison
 *     with `tova replay` on the same files. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tova.h"
#include "tova_inspect.h"

static int failures = 0;

#define CHECK(cond)                                                             \
    do {                                                                        \
        if (!(cond)) {                                                          \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                         \
        }                                                                       \
    } while (0)

#define NEAR(a, b) (fabs((double)(a) - (double)(b)) < 1e-3)

/* Two inputs: "raise" (left wrist up) and the mirrored "wave" (right wrist
 * up, or the left one up in its mirror image). */
static const char *config =
    "{\"schema_version\": 2, \"inputs\": ["
    " {\"id\": \"raise\", \"name\": \"\", \"action\": \"jump\","
    "  \"steps\": [{\"id\": \"up\", \"constraints\": ["
    "   {\"id\": \"hand_up\", \"landmark\": \"left_wrist\", \"cell\": [7, -2, 3, 3],"
    "    \"type\": \"required\", \"priority\": \"high\"}]}]},"
    " {\"id\": \"wave\", \"name\": \"\", \"action\": \"hello\", \"mirror\": true,"
    "  \"steps\": [{\"id\": \"up\", \"constraints\": ["
    "   {\"id\": \"right_up\", \"landmark\": \"right_wrist\", \"cell\": [-2, -2, 4, 3],"
    "    \"type\": \"required\", \"priority\": \"high\"}]}]}]}";

/* The person: aspect 1, shoulders 0.2 apart around (0.5, 0.5), so one grid
 * unit is 0.04 and the shoulders' midpoint is grid (4.5, 3.5). */
static float image_x(float gx) { return 0.5f + (gx - 4.5f) * 0.04f; }
static float image_y(float gy) { return 0.5f + (gy - 3.5f) * 0.04f; }

static void put(tova_frame_packet *p, int index, float gx, float gy) {
    tova_pose_landmark *l = &p->pose[index];
    l->x = image_x(gx);
    l->y = image_y(gy);
    l->visibility = 0.9f;
}

static int64_t now_ms = 0;
static uint64_t sequence = 1;

/* One frame of the person standing, the left wrist raised to grid (8, -1)
 * when `raised`; returns tova_update's result. */
static int32_t step(tova_tracker *tracker, int raised) {
    tova_frame_packet p;
    memset(&p, 0, sizeof p);
    p.timestamp_ms = now_ms;
    p.sequence = sequence++;
    p.aspect = 1.0f;
    now_ms += 33;
    put(&p, TOVA_LANDMARK_NOSE, 4.5f, 0.5f);
    put(&p, TOVA_LANDMARK_LEFT_EAR, 5.5f, 0.5f);
    put(&p, TOVA_LANDMARK_RIGHT_EAR, 3.5f, 0.5f);
    put(&p, TOVA_LANDMARK_LEFT_SHOULDER, 7.0f, 3.5f);
    put(&p, TOVA_LANDMARK_RIGHT_SHOULDER, 2.0f, 3.5f);
    put(&p, TOVA_LANDMARK_LEFT_WRIST, raised ? 8.0f : 7.5f, raised ? -1.0f : 9.0f);
    put(&p, TOVA_LANDMARK_RIGHT_WRIST, 1.5f, 9.0f);
    return tova_update(tracker, &p);
}

/* The number after the n-th (0-based) occurrence of `key` in `text`, or NAN. */
static double number_after(const char *text, const char *key, int n) {
    const char *at = text;
    for (;;) {
        at = strstr(at, key);
        if (at == NULL) return NAN;
        if (n-- == 0) return strtod(at + strlen(key), NULL);
        at += strlen(key);
    }
}

static int starts_with(const char *text, const char *prefix) {
    return text != NULL && strncmp(text, prefix, strlen(prefix)) == 0;
}

/* Every function with a NULL tracker, text or handle gives its failure value. */
static void null_arguments(void) {
    float x = 0.0f, y = 0.0f;
    int32_t line = 7;
    const struct {
        const char *call;
        int ok;
    } rows[] = {
        {"input_count", tova_inspect_input_count(NULL) == 0},
        {"input_id", tova_inspect_input_id(NULL, 0) == NULL},
        {"event_input", tova_inspect_event_input(NULL, 0) == -1},
        {"status", tova_inspect_status(NULL) == NULL},
        {"status_reason", tova_inspect_status_reason(NULL) == NULL},
        {"status_text", tova_inspect_status_text(NULL) == NULL},
        {"status_calibrated", tova_inspect_status_calibrated(NULL) == -1},
        {"status_advice", tova_inspect_status_advice(NULL) == NULL},
        {"status_untracked", tova_inspect_status_untracked(NULL) == NULL},
        {"status_progress", tova_inspect_status_progress(NULL) == -1.0f},
        {"body_frames", tova_inspect_body_frames(NULL) == NULL},
        {"grid_to_image", tova_inspect_grid_to_image(NULL, 1, 4.5f, 3.5f, &x, &y) == 0},
        {"image_to_grid", tova_inspect_image_to_grid(NULL, 0, 0.5f, 0.5f, &x, &y) == 0},
        {"zones", tova_inspect_zones(NULL, 0) == NULL},
        {"hand_shows", tova_inspect_hand_shows(NULL, TOVA_SIDE_LEFT, "fist") == -1},
        {"matchers", tova_inspect_matchers(NULL, 0) == NULL},
        {"explain", tova_inspect_explain(NULL, 0) == NULL},
        {"check", strstr(tova_inspect_check(NULL), "\"message\":\"JSON is null\"") != NULL},
        {"check_text", strcmp(tova_inspect_check_text(NULL, &line, NULL), "JSON is null") == 0 && line == 0},
        {"propose", strstr(tova_inspect_propose(NULL, NULL, 0, 0, 0, "x"), "\"ok\":false") != NULL},
        {"replay_create", tova_inspect_replay_create(NULL, 0, -1) == NULL},
        {"replay_feed", tova_inspect_replay_feed(NULL, NULL) == -1},
        {"replay_lines", tova_inspect_replay_lines(NULL) == NULL},
        {"replay_end", tova_inspect_replay_end(NULL) == NULL},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        if (!rows[i].ok) {
            fprintf(stderr, "tova_inspect_%s with NULL: wrong failure value\n", rows[i].call);
            ++failures;
        }
    }
    CHECK(x == 0.0f && y == 0.0f);
    tova_inspect_replay_destroy(NULL);
}

/* Names of both kinds of landmark at the ends of their ranges, and none
 * past them or of another kind. */
static void landmark_names(void) {
    const struct {
        int32_t hand;
        uint32_t index;
        const char *name;
    } rows[] = {
        {0, TOVA_LANDMARK_NOSE, "nose"},           {0, TOVA_LANDMARK_LEFT_WRIST, "left_wrist"},
        {0, TOVA_LANDMARK_RIGHT_FOOT, "right_foot"}, {0, TOVA_LANDMARK_HEAD, "head"},
        {0, TOVA_LANDMARK_HEAD + 1, NULL},         {0, 0xffffffffu, NULL},
        {1, TOVA_HAND_WRIST, "wrist"},             {1, TOVA_HAND_THUMB_CMC, "thumb_cmc"},
        {1, TOVA_HAND_PINKY_TIP, "pinky_tip"},     {1, TOVA_HAND_LANDMARKS, NULL},
        {2, 0, NULL},                              {-1, 0, NULL},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const char *name = tova_inspect_landmark_name(rows[i].hand, rows[i].index);
        if (rows[i].name == NULL ? name != NULL : name == NULL || strcmp(name, rows[i].name) != 0) {
            fprintf(stderr, "landmark_name(%d, %u): \"%s\"\n", (int)rows[i].hand, (unsigned)rows[i].index,
                    name ? name : "(null)");
            ++failures;
        }
    }
}

/* Out-of-range indices, bad flags and names, before any frame. */
static void out_of_range(tova_tracker *tracker) {
    float x = -5.0f, y = -5.0f;
    tova_frame_packet packet;
    tova_inspect_replay *replay;
    CHECK(tova_inspect_input_count(tracker) == 2);
    CHECK(strcmp(tova_inspect_input_id(tracker, 1), "wave") == 0);
    CHECK(tova_inspect_input_id(tracker, 2) == NULL);
    CHECK(tova_inspect_event_input(tracker, 0) == -1);
    CHECK(strcmp(tova_inspect_zones(tracker, 2), "[]") == 0);
    CHECK(strcmp(tova_inspect_matchers(tracker, 2), "[]") == 0);
    CHECK(strcmp(tova_inspect_explain(tracker, 2), "") == 0);
    CHECK(tova_inspect_hand_shows(tracker, 2, "fist") == -1);
    CHECK(tova_inspect_hand_shows(tracker, TOVA_SIDE_LEFT, "wave") == -1);
    CHECK(tova_inspect_hand_shows(tracker, TOVA_SIDE_LEFT, "none") == -1);
    CHECK(tova_inspect_hand_shows(tracker, TOVA_SIDE_LEFT, NULL) == -1);
    CHECK(tova_inspect_hand_shows(tracker, TOVA_SIDE_RIGHT, "fist") == 0);
    CHECK(tova_inspect_replay_create(tracker, 2u, -1) == NULL);
    CHECK(tova_inspect_replay_create(tracker, 0, 2) == NULL);
    CHECK(tova_inspect_replay_create(tracker, 0, -2) == NULL);
    replay = tova_inspect_replay_create(tracker, 0, 1);
    CHECK(replay != NULL);
    CHECK(tova_inspect_replay_feed(replay, NULL) == -1);
    CHECK(strcmp(tova_inspect_replay_lines(replay), "") == 0);
    CHECK(strcmp(tova_inspect_replay_end(replay), "0 frames, 0 events\n") == 0);
    /* A refused packet: tova_update's -1 and its line. */
    memset(&packet, 0, sizeof packet);
    packet.aspect = -1.0f;
    CHECK(tova_inspect_replay_feed(replay, &packet) == -1);
    CHECK(strcmp(tova_last_error(), "Invalid frame metadata") == 0);
    CHECK(strcmp(tova_inspect_replay_lines(replay),
                 "       0 ms  rejected  frame 1: Invalid frame metadata (aspect -1: not a finite number above 0)\n") ==
          0);
    tova_inspect_replay_destroy(replay);
    /* No frame yet: nothing to map, and nothing to say but that. */
    CHECK(strcmp(tova_inspect_status_reason(tracker), "no_frame") == 0);
    CHECK(strcmp(tova_inspect_status_advice(tracker), "no frame yet") == 0);
    CHECK(tova_inspect_status_calibrated(tracker) == 0);
    CHECK(strcmp(tova_inspect_status_untracked(tracker), "") == 0);
    CHECK(tova_inspect_grid_to_image(tracker, 0, 4.5f, 3.5f, &x, &y) == 0);
    CHECK(tova_inspect_grid_to_image(tracker, 1, 4.5f, 3.5f, &x, &y) == 0);
    CHECK(x == -5.0f && y == -5.0f);
    CHECK(strstr(tova_inspect_zones(tracker, 0), "\"corners\":null") != NULL);
}

/* The advice and its progress while a still stance is collected, then the
 * calibrated grid where the shoulders are. */
static void calibrate(tova_tracker *tracker) {
    float last = -1.0f;
    float progress;
    int collecting = 0;
    while (!starts_with(tova_inspect_status(tracker), "{\"calibrated\":true")) {
        CHECK(step(tracker, 0) == 0);
        if (strcmp(tova_inspect_status_reason(tracker), "collecting") != 0) continue;
        ++collecting;
        CHECK(starts_with(tova_inspect_status_advice(tracker), "stand still: "));
        CHECK(starts_with(tova_inspect_status_text(tracker), "collecting a still stance: "));
        CHECK(tova_inspect_status_calibrated(tracker) == 0);
        CHECK(strcmp(tova_inspect_status_untracked(tracker), "") == 0);
        progress = tova_inspect_status_progress(tracker);
        CHECK(progress >= last && progress <= 1.0f);
        last = progress;
        if (now_ms > 5000) break;
    }
    CHECK(collecting > 10);
    CHECK(strcmp(tova_inspect_status_advice(tracker), "calibrated") == 0);
    CHECK(tova_inspect_status_progress(tracker) == -1.0f);
    CHECK(tova_inspect_status_calibrated(tracker) == 1);
    CHECK(strcmp(tova_inspect_status_untracked(tracker), "") == 0);
}

/* After calibration, frames the tracker cannot track: the explain line that
 * stands for the matchers, and advice that tells a hidden shoulder from an
 * empty frame. */
static void untracked_frames(tova_tracker *tracker) {
    tova_frame_packet p;
    memset(&p, 0, sizeof p);
    p.timestamp_ms = now_ms;
    p.sequence = sequence++;
    p.aspect = 1.0f;
    now_ms += 33;
    CHECK(tova_update(tracker, &p) == 0);
    CHECK(strcmp(tova_inspect_status_reason(tracker), "shoulder_unusable") == 0);
    CHECK(strcmp(tova_inspect_status_advice(tracker), "no person in view") == 0);
    CHECK(strcmp(tova_inspect_status_untracked(tracker),
                 "frame not tracked: left shoulder not usable: visibility 0.00 under 0.6") == 0);
    CHECK(tova_inspect_status_calibrated(tracker) == 1);
    /* A refused packet changes nothing here, the advice included. */
    p.aspect = -1.0f;
    CHECK(tova_update(tracker, &p) == -1);
    CHECK(strcmp(tova_inspect_status_untracked(tracker),
                 "frame not tracked: left shoulder not usable: visibility 0.00 under 0.6") == 0);
    CHECK(strcmp(tova_inspect_status_advice(tracker), "no person in view") == 0);
    /* Someone in view: the shoulder is named. */
    p.timestamp_ms = now_ms;
    p.sequence = sequence++;
    p.aspect = 1.0f;
    now_ms += 33;
    put(&p, TOVA_LANDMARK_NOSE, 4.5f, 0.5f);
    CHECK(tova_update(tracker, &p) == 0);
    CHECK(strcmp(tova_inspect_status_advice(tracker), "left shoulder not visible") == 0);
    CHECK(strcmp(tova_inspect_status_untracked(tracker),
                 "frame not tracked: left shoulder not usable: visibility 0.00 under 0.6") == 0);
    CHECK(step(tracker, 0) == 0);
    CHECK(strcmp(tova_inspect_status_untracked(tracker), "") == 0);
}

/* Grid points map to the image and back through both body frames, and the
 * shoulders sit where the grid puts them. */
static void grid_mapping(tova_tracker *tracker) {
    static const float points[][2] = {{4.5f, 3.5f}, {7.0f, 3.5f}, {2.0f, 3.5f}, {-9.0f, -9.0f}, {17.0f, 17.0f}, {8.0f, -1.0f}};
    float shoulder[4], x, y, gx, gy;
    size_t i;
    int calibrated;
    for (calibrated = 0; calibrated <= 1; ++calibrated) {
        for (i = 0; i < sizeof points / sizeof points[0]; ++i) {
            CHECK(tova_inspect_grid_to_image(tracker, calibrated, points[i][0], points[i][1], &x, &y) == 1);
            CHECK(NEAR(x, image_x(points[i][0])) && NEAR(y, image_y(points[i][1])));
            CHECK(tova_inspect_image_to_grid(tracker, calibrated, x, y, &gx, &gy) == 1);
            CHECK(NEAR(gx, points[i][0]) && NEAR(gy, points[i][1]));
        }
        CHECK(tova_coordinate(tracker, TOVA_LANDMARK_LEFT_SHOULDER, TOVA_SPACE_IMAGE, shoulder) == 1);
        CHECK(tova_inspect_image_to_grid(tracker, calibrated, shoulder[0], shoulder[1], &gx, &gy) == 1);
        CHECK(NEAR(gx, 7.0f) && NEAR(gy, 3.5f));
    }
    /* The live frame is the body frames' "live" one. */
    CHECK(NEAR(number_after(tova_inspect_body_frames(tracker), "\"unit\":", 0), 0.04));
}

/* The mirrored input's zones: the partner landmark in the reflected cell,
 * its corners where the grid mapping puts them; an event names its input. */
static void zones_and_events(tova_tracker *tracker) {
    char zones[4096];
    const char *explain;
    float x, y;
    int32_t events;
    snprintf(zones, sizeof zones, "%s", tova_inspect_zones(tracker, 1));
    CHECK(strstr(zones, "{\"id\":\"right_up\",\"step\":0,\"step_id\":\"up\",\"type\":\"required\",\"mirrored\":false,"
                        "\"landmark\":\"right_wrist\",\"cell\":[-2,-2,4,3],\"x_edges\":\"[)\",\"frame\":\"calibrated\"") ==
          zones + 1);
    CHECK(strstr(zones, "{\"id\":\"right_up\",\"step\":0,\"step_id\":\"up\",\"type\":\"required\",\"mirrored\":true,"
                        "\"landmark\":\"left_wrist\",\"cell\":[7,-2,4,3],\"x_edges\":\"(]\",\"frame\":\"calibrated\"") !=
          NULL);
    /* Corners of the mirrored zone (the second list of corners). */
    CHECK(tova_inspect_grid_to_image(tracker, 1, 7.0f, -2.0f, &x, &y) == 1);
    CHECK(NEAR(number_after(zones, "\"corners\":[[", 1), x));
    CHECK(tova_inspect_grid_to_image(tracker, 1, 11.0f, -2.0f, &x, &y) == 1);
    CHECK(NEAR(number_after(strstr(zones, "\"mirrored\":true"), "],[", 0), x));

    /* The left wrist at (8, -1) fires "raise" and the mirror image of "wave". */
    events = step(tracker, 1);
    CHECK(events == 2);
    CHECK(tova_inspect_event_input(tracker, 0) == 0 && tova_inspect_event_input(tracker, 1) == 1);
    CHECK(events == 2 && strcmp(tova_inspect_input_id(tracker, (uint32_t)tova_inspect_event_input(tracker, 1)),
                                tova_event_id(tracker, 1)) == 0);
    CHECK(tova_inspect_event_input(tracker, 2) == -1);
    /* The mirrored matcher reads the left wrist, and names it where it is,
     * as its zone does. */
    explain = tova_inspect_explain(tracker, 1);
    CHECK(strcmp(explain, "waiting for release; right_wrist (1.50, 9.00)\n"
                          "mirrored: waiting for release, reached right_up, holding; left_wrist (8.00, -1.00)\n") == 0);
}

/* The check's one-line verdict (empty for a valid text, else containing
 * `verdict`) and place. */
static void check_texts(void) {
    const struct {
        const char *text;
        const char *verdict;
        int32_t line;
        int32_t column;
    } rows[] = {
        {"{\"schema_version\": 2, \"inputs\": []}", "", 0, 0},
        {"{\"schema_version\": 2,\n \"inputs\": [],}",
         "(a \",\" before \"}\" at line 2, column 14: JSON takes no comma after the last member)", 2, 14},
        {"{\"schema_version\": 3, \"inputs\": []}", "schema_version: schema_version is out of range (only 2)", 1, 20},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        int32_t line = -1, column = -1;
        const char *verdict = tova_inspect_check_text(rows[i].text, &line, &column);
        int ok = verdict != NULL && line == rows[i].line && column == rows[i].column &&
                 (rows[i].verdict[0] == '\0' ? verdict[0] == '\0' : strstr(verdict, rows[i].verdict) != NULL);
        if (!ok) {
            fprintf(stderr, "check_text row %u: \"%s\" at %d:%d\n", (unsigned)i, verdict ? verdict : "(null)", line,
                    column);
            ++failures;
        }
    }
}

static int checks(void) {
    tova_tracker *tracker;
    CHECK(tova_inspect_abi_version() == TOVA_INSPECT_ABI_VERSION);
    null_arguments();
    landmark_names();
    tracker = tova_create(config);
    CHECK(tracker != NULL);
    if (tracker == NULL) return 1;
    out_of_range(tracker);
    calibrate(tracker);
    grid_mapping(tracker);
    zones_and_events(tracker);
    check_texts();
    untracked_frames(tracker);
    tova_destroy(tracker);
    if (failures == 0) puts("inspection library OK");
    return failures == 0 ? 0 : 1;
}

static char *read_all(const char *path, long *size) {
    FILE *file = fopen(path, "rb");
    char *data;
    if (file == NULL || fseek(file, 0, SEEK_END) != 0 || (*size = ftell(file)) < 0 || fseek(file, 0, SEEK_SET) != 0) {
        if (file != NULL) fclose(file);
        return NULL;
    }
    data = (char *)malloc((size_t)*size + 1);
    if (data != NULL && fread(data, 1, (size_t)*size, file) != (size_t)*size) {
        free(data);
        data = NULL;
    }
    fclose(file);
    if (data != NULL) data[*size] = '\0';
    return data;
}

/* replay CONFIG RECORDING [--json] [--explain ID] */
static int replay(int argc, char **argv) {
    long config_size, recording_size, offset;
    char *text = read_all(argv[2], &config_size);
    char *recording = read_all(argv[3], &recording_size);
    tova_tracker *tracker;
    tova_inspect_replay *replay;
    uint32_t flags = 0;
    int32_t explain = -1;
    int i;
    if (text == NULL || recording == NULL) return 2;
    tracker = tova_create(text);
    if (tracker == NULL) return 2;
    for (i = 4; i < argc; ++i) {
        if (strcmp(argv[i], "--json") == 0) {
            flags |= TOVA_INSPECT_REPLAY_JSON;
        } else if (strcmp(argv[i], "--explain") == 0 && i + 1 < argc) {
            ++i;
            for (explain = 0; tova_inspect_input_id(tracker, (uint32_t)explain) != NULL; ++explain) {
                if (strcmp(tova_inspect_input_id(tracker, (uint32_t)explain), argv[i]) == 0) break;
            }
        }
    }
    replay = tova_inspect_replay_create(tracker, flags, explain);
    if (replay == NULL) return 2;
    for (offset = 0; offset + TOVA_PACKET_SIZE <= recording_size; offset += TOVA_PACKET_SIZE) {
        tova_inspect_replay_feed(replay, recording + offset);
        fputs(tova_inspect_replay_lines(replay), stdout);
    }
    fputs(tova_inspect_replay_end(replay), stdout);
    tova_inspect_replay_destroy(replay);
    tova_destroy(tracker);
    free(text);
    free(recording);
    return 0;
}

int main(int argc, char **argv) {
    if (argc >= 4 && strcmp(argv[1], "replay") == 0) return replay(argc, argv);
    return checks();
}
