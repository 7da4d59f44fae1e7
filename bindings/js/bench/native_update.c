/*
 * The native side of the package's update benchmark (update.mjs): replays a
 * recording through libtova-c RUNS times, one fresh tracker per run, and
 * prints the median time per tova_update in microseconds.
 *   native_update CONFIG RECORDING RUNS
 */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "read_all.h"
#include "tova.h"

static double now_us(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    long config_size, size, offset;
    char *config, *recording;
    int runs, run;
    double *times;
    if (argc != 4 || (runs = atoi(argv[3])) < 1) {
        fputs("usage: native_update CONFIG RECORDING RUNS\n", stderr);
        return 2;
    }
    config = read_all(argv[1], &config_size);
    recording = read_all(argv[2], &size);
    times = malloc(sizeof *times * (size_t)runs);
    for (run = 0; run < runs; ++run) {
        tova_tracker *tracker = tova_create(config);
        double start;
        if (tracker == NULL) {
            fprintf(stderr, "%s: %s\n", argv[1], tova_last_error());
            return 1;
        }
        start = now_us();
        for (offset = 0; offset + TOVA_PACKET_SIZE <= size; offset += TOVA_PACKET_SIZE) {
            tova_update(tracker, recording + offset);
        }
        times[run] = (now_us() - start) / (double)(size / TOVA_PACKET_SIZE);
        tova_destroy(tracker);
    }
    qsort(times, (size_t)runs, sizeof *times, by_value);
    printf("%.3f\n", times[runs / 2]);
    free(times);
    free(config);
    free(recording);
    return 0;
}
