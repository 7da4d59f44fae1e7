/*
 * Replays a recording through the native library and prints, after every
 * frame, the result of every query, so the JavaScript package's tests can
 * compare the WebAssembly build with it byte for byte. Floats are printed as
 * their bit patterns (NaN as "nan"). The tests print the same lines through
 * the package (queryDump in tests/support.mjs).
 *   query_dump CONFIG RECORDING INPUTS
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read_all.h"
#include "tova.h"

static void print_coordinate(int found, const float *out) {
    int i;
    if (!found) {
        fputs(" -", stdout);
        return;
    }
    putchar(' ');
    for (i = 0; i < 4; ++i) {
        unsigned int bits;
        memcpy(&bits, &out[i], sizeof bits);
        if (isnan(out[i])) {
            printf("%snan", i ? "," : "");
        } else {
            printf("%s%08x", i ? "," : "", bits);
        }
    }
}

int main(int argc, char **argv) {
    long config_size, recording_size, offset;
    char *config, *recording;
    unsigned int inputs, frame = 0;
    tova_tracker *tracker;
    if (argc != 4) {
        fputs("usage: query_dump CONFIG RECORDING INPUTS\n", stderr);
        return 2;
    }
    config = read_all(argv[1], &config_size);
    recording = read_all(argv[2], &recording_size);
    inputs = (unsigned int)strtoul(argv[3], NULL, 10);
    tracker = tova_create(config);
    if (tracker == NULL) {
        fprintf(stderr, "%s: %s\n", argv[1], tova_last_error());
        return 1;
    }
    for (offset = 0; offset + TOVA_PACKET_SIZE <= recording_size; offset += TOVA_PACKET_SIZE) {
        const int result = tova_update(tracker, recording + offset);
        unsigned int i, landmark, space, side;
        float out[4];
        printf("frame %u update %d", frame++, result);
        if (result < 0) printf(" error %s", tova_last_error());
        printf("\nevents %u", tova_event_count(tracker));
        for (i = 0; i < tova_event_count(tracker); ++i) {
            printf(" %s %s", tova_event_id(tracker, i), tova_event_action(tracker, i));
        }
        fputs("\nactive ", stdout);
        for (i = 0; i <= inputs; ++i) putchar('0' + tova_active(tracker, i));
        fputs("\nbody", stdout);
        for (landmark = 0; landmark <= TOVA_LANDMARK_HEAD; ++landmark) {
            for (space = 0; space <= TOVA_SPACE_WORLD_Y_UP; ++space) {
                print_coordinate(tova_coordinate(tracker, landmark, space, out), out);
            }
        }
        fputs("\nhand", stdout);
        for (side = 0; side < 2; ++side) {
            for (landmark = 0; landmark < TOVA_HAND_LANDMARKS; ++landmark) {
                for (space = 0; space <= TOVA_SPACE_WORLD_Y_UP; ++space) {
                    print_coordinate(tova_hand_coordinate(tracker, side, landmark, space, out), out);
                }
            }
        }
        putchar('\n');
    }
    tova_destroy(tracker);
    free(config);
    free(recording);
    return 0;
}
