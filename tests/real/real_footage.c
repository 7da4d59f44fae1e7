/* Checks what a recording of real detector output plainly shows, through the
 * library's C interface as a host uses it:
 *
 *   tova_real_footage CONFIG RECORDING HANDS
 *
 * HANDS ("none", "left", "right" or "both") names the hands the detector
 * finds: each of them must be found by the tracker, on its own side, in at
 * least a quarter of the frames, and a hand on any other side in none. A
 * found hand is on its own side when its wrist is nearer the body's wrist of
 * that side than the other one. The recording must hold body landmarks that
 * the detector placed outside the image (real output does), and none of
 * those may be reported by tova_coordinate: they are dropped on ingest.
 * Exit status 0 when every check holds; each failure is printed. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tova.h"

#define LEFT_WRIST 15
#define RIGHT_WRIST 16

static int failures = 0;

static void fail(const char *what, long frame) {
    fprintf(stderr, "frame %ld: %s\n", frame, what);
    ++failures;
}

/* The whole file at `path` as a NUL-terminated string, or NULL. */
static char *slurp(const char *path) {
    FILE *file = fopen(path, "rb");
    char *text = NULL;
    long size;
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (size = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        text = malloc((size_t)size + 1);
        if (text != NULL && fread(text, 1, (size_t)size, file) == (size_t)size) {
            text[size] = '\0';
        } else {
            free(text);
            text = NULL;
        }
    }
    fclose(file);
    return text;
}

static int off_image(const tova_pose_landmark *p) {
    return !(p->x >= 0.0f && p->x <= 1.0f && p->y >= 0.0f && p->y <= 1.0f);
}

/* Squared distance of two normalised image points, aspect-corrected. */
static float distance2(float ax, float ay, float bx, float by, float aspect) {
    const float dx = (ax - bx) * aspect;
    const float dy = ay - by;
    return dx * dx + dy * dy;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: tova_real_footage CONFIG RECORDING none|left|right|both\n");
        return 2;
    }
    const int expect_left = strcmp(argv[3], "left") == 0 || strcmp(argv[3], "both") == 0;
    const int expect_right = strcmp(argv[3], "right") == 0 || strcmp(argv[3], "both") == 0;
    char *config = slurp(argv[1]);
    FILE *recording = fopen(argv[2], "rb");
    if (config == NULL || recording == NULL) {
        fprintf(stderr, "cannot read %s\n", config == NULL ? argv[1] : argv[2]);
        return 2;
    }
    tova_tracker *tracker = tova_create(config);
    if (tracker == NULL) {
        fprintf(stderr, "%s: %s\n", argv[1], tova_last_error());
        return 2;
    }

    tova_frame_packet packet;
    long frames = 0;
    long off_image_landmarks = 0;
    long found[2] = {0, 0};
    while (fread(&packet, sizeof packet, 1, recording) == 1) {
        ++frames;
        if (tova_update(tracker, &packet) < 0) fail(tova_last_error(), frames);
        float out[4];
        for (uint32_t i = 0; i < TOVA_POSE_LANDMARKS; ++i) {
            if (!off_image(&packet.pose[i])) continue;
            ++off_image_landmarks;
            if (tova_coordinate(tracker, i, TOVA_SPACE_IMAGE, out) != 0) fail("a landmark outside the image is reported", frames);
        }
        for (uint32_t side = 0; side < 2; ++side) {
            if (tova_hand_coordinate(tracker, side, 0, TOVA_SPACE_IMAGE, out) == 0) continue;
            ++found[side];
            const tova_pose_landmark *own = &packet.pose[side == 0 ? LEFT_WRIST : RIGHT_WRIST];
            const tova_pose_landmark *other = &packet.pose[side == 0 ? RIGHT_WRIST : LEFT_WRIST];
            if (distance2(out[0], out[1], own->x, own->y, packet.aspect) >
                distance2(out[0], out[1], other->x, other->y, packet.aspect)) {
                fail(side == 0 ? "the left hand is nearer the right wrist" : "the right hand is nearer the left wrist", frames);
            }
        }
    }
    fclose(recording);
    tova_destroy(tracker);
    free(config);

    printf("%ld frames; hands found: left %ld, right %ld; %ld landmarks outside the image\n",
           frames, found[0], found[1], off_image_landmarks);
    if (frames == 0) fail("no frames", 0);
    const int expected[2] = {expect_left, expect_right};
    for (int side = 0; side < 2; ++side) {
        if (expected[side] && 4 * found[side] < frames) fail(side == 0 ? "the left hand is rarely found" : "the right hand is rarely found", frames);
        if (!expected[side] && found[side] > 0) fail(side == 0 ? "a left hand is found" : "a right hand is found", frames);
    }
    if (off_image_landmarks == 0) fail("no landmark lies outside the image", frames);
    return failures == 0 ? 0 : 1;
}
