/* Whole-file reading for the package's native helper programs (the query
 * dump of the tests and the benchmark's native side). */
#ifndef TOVA_JS_READ_ALL_H
#define TOVA_JS_READ_ALL_H

#include <stdio.h>
#include <stdlib.h>

/* The contents of `path` with a NUL appended, its length in *size; exits
 * with status 1 and a message when it cannot be read. */
static char *read_all(const char *path, long *size) {
    FILE *file = fopen(path, "rb");
    char *data = NULL;
    if (file == NULL || fseek(file, 0, SEEK_END) != 0 || (*size = ftell(file)) < 0 || fseek(file, 0, SEEK_SET) != 0 ||
        (data = malloc((size_t)*size + 1)) == NULL || fread(data, 1, (size_t)*size, file) != (size_t)*size) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(1);
    }
    fclose(file);
    data[*size] = '\0';
    return data;
}

#endif
