/*
 * Replays a recording through the native library and prints, after every
 * frame, the inspection queries' JSON as one line: the status, the body
 * frames and the matchers of each input. The package's tests compare the
 * WebAssembly module's answers with these lines value for value.
 *   inspect_dump CONFIG RECORDING INPUTS
 */
#include <stdio.h>
#include <stdlib.h>

#include "inspect/exports.hpp"
#include "read_all.h"
#include "tova.h"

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
        printf("{\"status\":%s", tova_inspect_status(tracker));
        printf(",\"body\":%s,\"matchers\":[", tova_inspect_body_frames(tracker));
        for (i = 0; i < inputs; ++i) printf("%s%s", i ? "," : "", tova_inspect_matchers(tracker, i));
        puts("]}");
    }
    tova_destroy(tracker);
    free(config);
    free(recording);
    return 0;
}
