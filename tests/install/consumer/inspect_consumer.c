/* A minimal host of the installed inspection library: versions, the inputs
 * of a configuration, its status before any frame, and a check's place. */
#include <stdio.h>
#include <string.h>

#include <tova.h>
#include <tova_inspect.h>

static const char *config =
    "{\"schema_version\": 2, \"inputs\": [{\"id\": \"raise\", \"name\": \"Raise\", \"action\": \"jump\","
    " \"steps\": [{\"id\": \"up\", \"constraints\": [{\"id\": \"hand\", \"landmark\": \"left_wrist\","
    " \"cell\": [7, -2, 3, 3], \"type\": \"required\", \"priority\": \"high\"}]}]}]}";

int main(void) {
    tova_tracker *tracker;
    int32_t line = 0, column = 0;
    int ok;
    /* The inspection library and the core library are each checked against their own header
       constant. */
    if (tova_inspect_abi_version() != TOVA_INSPECT_ABI_VERSION || tova_abi_version() != TOVA_ABI_VERSION) {
        fputs("version mismatch\n", stderr);
        return 1;
    }
    tracker = tova_create(config);
    if (tracker == NULL) {
        fprintf(stderr, "create failed: %s\n", tova_last_error());
        return 1;
    }
    ok = tova_inspect_input_count(tracker) == 1 && strcmp(tova_inspect_input_id(tracker, 0), "raise") == 0 &&
         strcmp(tova_inspect_status_advice(tracker), "no frame yet") == 0 &&
         strcmp(tova_inspect_check_text("{\"schema_version\": 3}", &line, &column), "") != 0 && line == 1;
    /* The tracker is released before the verdict, so both outcomes free it. */
    tova_destroy(tracker);
    if (!ok) {
        fputs("inspection answers differ\n", stderr);
        return 1;
    }
    puts("inspect consumer OK");
    return 0;
}
