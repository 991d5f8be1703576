/* The system-call floor of an extraction of every property: on every core,
 * only what the properties need of each listed file (statx, the stored DOS
 * attribute read, and open + one read + close for files of 64 bytes or more).
 * bench/run.sh times it against the batch command given the same list.
 *
 * With --held, each file is first held by an O_PATH descriptor and every
 * fact is taken of that inode (statx of the descriptor, the attribute read
 * and the reopen for content through /proc/self/fd), as the extraction does
 * so that no fact comes from a file swapped in under the same name: the
 * floor of a look-up that keeps to one inode.
 * Usage: bench_syscall_floor [--held] LIST (one path per line). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

static char **paths;
static size_t count;
static long threads;
static int held;

/* One file, held: every fact of the inode the O_PATH open reached. */
static void heldFile(const char *path, char *buffer, size_t size)
{
    const int handle = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0)
        return;
    struct statx st;
    char link[32];
    snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
    if (statx(handle, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) == 0) {
        lgetxattr(link, "user.DOSATTRIB", buffer, 256);
        if (S_ISREG(st.stx_mode) && st.stx_size >= 64) {
            const int fd = open(link, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                if (read(fd, buffer, size) < 0)
                    perror(path);
                close(fd);
            }
        }
    }
    close(handle);
}

static void *work(void *arg)
{
    const long self = (long)arg;
    char buffer[4096];
    for (size_t i = (size_t)self; i < count; i += (size_t)threads) {
        if (held) {
            heldFile(paths[i], buffer, sizeof buffer);
            continue;
        }
        struct statx st;
        if (statx(AT_FDCWD, paths[i], AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
            continue;
        lgetxattr(paths[i], "user.DOSATTRIB", buffer, 256);
        if (!S_ISREG(st.stx_mode) || st.stx_size < 64)
            continue;
        int fd = open(paths[i], O_RDONLY | O_NOATIME | O_CLOEXEC);
        if (fd < 0)
            fd = open(paths[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (read(fd, buffer, sizeof buffer) < 0)
            perror(paths[i]);
        close(fd);
    }
    return NULL;
}

int main(int argc, char **argv)
{
    held = argc == 3 && strcmp(argv[1], "--held") == 0;
    if (argc != 2 + held) {
        fprintf(stderr, "usage: bench_syscall_floor [--held] LIST\n");
        return 2;
    }
    const char *listName = argv[1 + held];
    FILE *list = fopen(listName, "r");
    if (list == NULL) {
        perror(listName);
        return 1;
    }
    size_t room = 1024;
    paths = malloc(room * sizeof *paths);
    char *line = NULL;
    size_t size = 0;
    ssize_t n;
    while (paths != NULL && (n = getline(&line, &size, list)) > 0) {
        if (line[n - 1] == '\n')
            line[n - 1] = '\0';
        if (count == room) {
            room *= 2;
            char **grown = realloc(paths, room * sizeof *paths);
            if (grown == NULL)
                return 1;
            paths = grown;
        }
        paths[count++] = strdup(line);
    }
    free(line);
    fclose(list);
    if (paths == NULL)
        return 1;
    threads = sysconf(_SC_NPROCESSORS_ONLN);
    if (threads < 1)
        threads = 1;
    pthread_t *ids = calloc((size_t)threads, sizeof *ids);
    if (ids == NULL)
        return 1;
    for (long t = 0; t < threads; ++t)
        pthread_create(&ids[t], NULL, work, (void *)t);
    for (long t = 0; t < threads; ++t)
        pthread_join(ids[t], NULL);
    printf("files=%zu threads=%ld\n", count, threads);
    return 0;
}
