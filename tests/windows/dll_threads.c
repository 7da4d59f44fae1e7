/* A Windows host that loads tova-c.dll with LoadLibrary, finds its functions
 * by name with GetProcAddress, and checks from native Windows threads
 * (CreateThread) that every thread keeps its own last error. Fresh threads
 * run in several rounds so thread exit, which frees a thread's message, is
 * exercised too; the DLL is unloaded at the end. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "tova.h"

typedef int32_t (*abi_version_fn)(void);
typedef tova_tracker *(*create_fn)(const char *json);
typedef uint64_t (*export_fn)(tova_tracker *tracker, char *buffer, uint64_t capacity);
typedef const char *(*last_error_fn)(void);

static create_fn create;
static export_fn export_configuration;
static last_error_fn last_error;

static HANDLE first_failed;
static HANDLE second_failed;
static volatile LONG failures;

static void expect_error(const char *where, const char *expected) {
    const char *actual = last_error();
    if (actual == NULL || strcmp(actual, expected) != 0) {
        fprintf(stderr, "%s: last error \"%s\", expected \"%s\"\n", where,
                actual == NULL ? "(null)" : actual, expected);
        InterlockedIncrement(&failures);
    }
}

static DWORD WINAPI first_thread(LPVOID unused) {
    (void)unused;
    expect_error("first thread at start", "");
    if (create(NULL) != NULL) {
        fprintf(stderr, "tova_create(NULL) returned a tracker\n");
        InterlockedIncrement(&failures);
    }
    SetEvent(first_failed);
    WaitForSingleObject(second_failed, INFINITE);
    expect_error("first thread after the second one failed", "JSON is null");
    return 0;
}

static DWORD WINAPI second_thread(LPVOID unused) {
    (void)unused;
    WaitForSingleObject(first_failed, INFINITE);
    expect_error("second thread after the first one failed", "");
    if (export_configuration(NULL, NULL, 0) != 0) {
        fprintf(stderr, "tova_export(NULL) did not fail\n");
        InterlockedIncrement(&failures);
    }
    expect_error("second thread after failing", "Tracker is null");
    SetEvent(second_failed);
    return 0;
}

/* GetProcAddress returns a FARPROC; going through void (*)(void), which GCC
 * accepts as a generic function pointer, converts it without a warning. */
typedef void (*any_function)(void);

static any_function find(HMODULE dll, const char *name) {
    any_function function = (any_function)GetProcAddress(dll, name);
    if (function == NULL) {
        fprintf(stderr, "tova-c.dll does not export %s\n", name);
        InterlockedIncrement(&failures);
    }
    return function;
}

int main(void) {
    HMODULE dll = LoadLibraryA("tova-c.dll");
    abi_version_fn abi_version;
    int round;
    if (dll == NULL) {
        fprintf(stderr, "LoadLibrary(tova-c.dll) failed: error %lu\n", GetLastError());
        return 1;
    }
    abi_version = (abi_version_fn)find(dll, "tova_abi_version");
    create = (create_fn)find(dll, "tova_create");
    export_configuration = (export_fn)find(dll, "tova_export");
    last_error = (last_error_fn)find(dll, "tova_last_error");
    if (failures != 0) {
        return 1;
    }
    if (abi_version() != TOVA_ABI_VERSION) {
        fprintf(stderr, "tova_abi_version() is %d\n", (int)abi_version());
        return 1;
    }

    first_failed = CreateEventA(NULL, FALSE, FALSE, NULL);
    second_failed = CreateEventA(NULL, FALSE, FALSE, NULL);
    for (round = 0; round < 20; ++round) {
        HANDLE threads[2];
        threads[0] = CreateThread(NULL, 0, first_thread, NULL, 0, NULL);
        threads[1] = CreateThread(NULL, 0, second_thread, NULL, 0, NULL);
        if (threads[0] == NULL || threads[1] == NULL) {
            fprintf(stderr, "CreateThread failed: error %lu\n", GetLastError());
            return 1;
        }
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
        CloseHandle(threads[0]);
        CloseHandle(threads[1]);
    }
    CloseHandle(first_failed);
    CloseHandle(second_failed);

    /* The main thread never failed: the threads' messages never reached it. */
    expect_error("main thread", "");

    if (!FreeLibrary(dll)) {
        fprintf(stderr, "FreeLibrary failed: error %lu\n", GetLastError());
        return 1;
    }
    if (failures != 0) {
        fprintf(stderr, "%ld failures\n", failures);
        return 1;
    }
    printf("tova-c.dll: per-thread last error holds on Windows threads\n");
    return 0;
}
