/*
 * Replays a recording through the native library and prints, after every
 * frame, the inspection queries' answers as one JSON line: the status with
 * its advice, progress and untracked-frame line, the body frames, a few grid
 * points mapped both ways in both frames, and each input's matchers, zones
 * and explain lines.
 * The package's tests compare the WebAssembly module's answers with these
 * lines value for value.
 *   inspect_dump CONFIG RECORDING INPUTS
 */
#include <stdio.h>
#include <stdlib.h>

#include "read_all.h"
#include "tova.h"
#include "tova_inspect.h"

/* `text` as a JSON string. */
static void print_string(const char *text) {
    putchar('"');
    for (; *text; ++text) {
        const unsigned char c = (unsigned char)*text;
        if (c == '"' || c == '\\') printf("\\%c", c);
        else if (c < 0x20) printf("\\u%04x", c);
        else putchar(c);
    }
    putchar('"');
}

/* A mapped point as [x, y] (each float exactly, as a double), or null. */
static void print_point(int32_t found, float x, float y) {
    if (found) printf("[%.17g,%.17g]", (double)x, (double)y);
    else fputs("null", stdout);
}

/* Grid points, then image points, mapped in the calibrated frame and the live one. */
static void print_grid(const tova_tracker *tracker) {
    static const float grid[][2] = {{0.0f, 0.0f}, {4.5f, 3.5f}, {9.0f, 7.0f}, {-9.0f, 18.0f}};
    static const float image[][2] = {{0.0f, 0.0f}, {0.25f, 0.75f}, {1.0f, 1.0f}};
    int32_t calibrated, found;
    size_t i;
    float x = 0.0f, y = 0.0f;
    const char *separator = "";
    fputs(",\"grid\":[", stdout);
    for (calibrated = 1; calibrated >= 0; --calibrated) {
        for (i = 0; i < sizeof grid / sizeof grid[0]; ++i) {
            fputs(separator, stdout);
            separator = ",";
            found = tova_inspect_grid_to_image(tracker, calibrated, grid[i][0], grid[i][1], &x, &y);
            print_point(found, x, y);
        }
        for (i = 0; i < sizeof image / sizeof image[0]; ++i) {
            fputs(separator, stdout);
            found = tova_inspect_image_to_grid(tracker, calibrated, image[i][0], image[i][1], &x, &y);
            print_point(found, x, y);
        }
    }
    putchar(']');
}

int main(int argc, char **argv) {
    long config_size, recording_size, offset;
    char *config, *recording;
    unsigned int inputs, i;
    tova_tracker *tracker;
    if (argc != 4) {
        fputs("usage: inspect_dump CONFIG RECORDING INPUTS\n", stderr);
        return 2;
    }
    config = read_all(argv[1], &config_size);
    recording = read_all(argv[2], &recording_size);
    inputs = (unsigned int)strtoul(argv[3], NULL, 10);
    tracker = tova_create(config);
    if (tracker == NULL) {
        fprintf(stderr, "%s\n", tova_last_error());
        return 1;
    }
    for (offset = 0; offset + TOVA_PACKET_SIZE <= recording_size; offset += TOVA_PACKET_SIZE) {
        tova_update(tracker, recording + offset);
        /* Each answer lasts until the next query: one printf each. */
        printf("{\"status\":%s,\"advice\":", tova_inspect_status(tracker));
        print_string(tova_inspect_status_advice(tracker));
        printf(",\"progress\":%.17g,\"untracked\":", (double)tova_inspect_status_progress(tracker));
        print_string(tova_inspect_status_untracked(tracker));
        printf(",\"body\":%s", tova_inspect_body_frames(tracker));
        print_grid(tracker);
        fputs(",\"matchers\":[", stdout);
        for (i = 0; i < inputs; ++i) printf("%s%s", i ? "," : "", tova_inspect_matchers(tracker, i));
        fputs("],\"zones\":[", stdout);
        for (i = 0; i < inputs; ++i) printf("%s%s", i ? "," : "", tova_inspect_zones(tracker, i));
        fputs("],\"explain\":[", stdout);
        for (i = 0; i < inputs; ++i) {
            fputs(i ? "," : "", stdout);
            print_string(tova_inspect_explain(tracker, i));
        }
        puts("]}");
    }
    tova_destroy(tracker);
    free(config);
    free(recording);
    return 0;
}
