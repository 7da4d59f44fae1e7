/* A minimal host built against an installed tova: it checks the versions and
 * round-trips a configuration through create and export. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tova.h>

/* The single input's action is "jump", the text the export check below looks for in the exported
   configuration. */
static const char *config =
    "{\"schema_version\": 2, \"inputs\": [{\"id\": \"raise\", \"name\": \"Raise\", \"action\": \"jump\","
    " \"steps\": [{\"id\": \"up\", \"constraints\": [{\"id\": \"hand\", \"landmark\": \"left_wrist\","
    " \"cell\": [7, -2, 3, 3], \"type\": \"required\", \"priority\": \"high\"}]}]}]}";

int main(void) {
    tova_tracker *tracker;
    uint64_t size;
    char *text;
    /* The library's reported ABI version and packet size must equal the header's constants, so a
       header that does not match the installed library stops the run before any call relies on
       their layout. */
    if (tova_abi_version() != TOVA_ABI_VERSION || tova_packet_size() != TOVA_PACKET_SIZE) {
        fputs("version mismatch\n", stderr);
        return 1;
    }
    tracker = tova_create(config);
    if (tracker == NULL) {
        fprintf(stderr, "create failed: %s\n", tova_last_error());
        return 1;
    }
    /* The first call has no buffer and zero capacity and is used only for the size to allocate;
       the second call, with that buffer, must report the same size. */
    size = tova_export(tracker, NULL, 0);
    text = malloc((size_t)size);
    if (text == NULL || tova_export(tracker, text, size) != size || strstr(text, "\"jump\"") == NULL) {
        fputs("export failed\n", stderr);
        return 1;
    }
    free(text);
    tova_destroy(tracker);
    puts("consumer OK");
    return 0;
}
