/* Loaded into tilekit by its tests (LD_PRELOAD) to make putting one output in place fail,
 * as a failing disk or a file system that refuses the name would: every rename whose target
 * has the file name in TILEKIT_TEST_FAILING_RENAME fails with EIO. Everything else is passed
 * on to the C library. */
#define _GNU_SOURCE /* NOLINT(bugprone-reserved-identifier): the C library's own switch */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failing(const char* to) {
    const char* name = getenv("TILEKIT_TEST_FAILING_RENAME");
    if (!name || !*name || !to) return 0;
    const char* slash = strrchr(to, '/');
    return strcmp(slash ? slash + 1 : to, name) == 0;
}

int rename(const char* from, const char* to) {
    if (failing(to)) {
        errno = EIO;
        return -1;
    }
    int (*real)(const char*, const char*) =
        (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    return real(from, to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    if (failing(to)) {
        errno = EIO;
        return -1;
    }
    int (*real)(int, const char*, int, const char*) =
        (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    return real(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned int flags) {
    if (failing(to)) {
        errno = EIO;
        return -1;
    }
    int (*real)(int, const char*, int, const char*, unsigned int) =
        (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    return real(from_folder, from, to_folder, to, flags);
}
