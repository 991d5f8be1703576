// A FUSE file system for the benchmarks that mirrors a folder and waits
// LATENCY_US microseconds before answering each request, as a file system
// whose requests go over a network would. Read-only.
// Usage: bench_fuse_latency SOURCE MOUNTPOINT [LATENCY_US]   (runs in the
// foreground, multi-threaded; unmount with fusermount3 -u MOUNTPOINT)
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

// Descriptor of the source folder, opened in main before fuse_main; every handler resolves its
// path relative to it with the *at calls, so lookups do not depend on the working directory.
static int source_fd = -1;
// Wait in microseconds before each answer; the third argument replaces this default.
static long latency_us = 500;

static void wait_like_a_network(void)
{
    // Splits microseconds into seconds and nanoseconds, e.g. 1500000 gives {1, 500000000}.
    struct timespec ts = {latency_us / 1000000, (latency_us % 1000000) * 1000};
    // When a signal interrupts it, nanosleep writes the time still left into ts, so the loop
    // sleeps only the remainder instead of the whole wait again; any other error ends the wait.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// The path under the source folder ("/a/b" -> "a/b", "/" -> ".").
static const char *inside(const char *path)
{
    // Every leading slash goes, so "//a" also gives "a", and the path is relative to source_fd.
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

static void *fs_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    (void)conn;
    // Every request reaches us: no caching of attributes or names.
    cfg->attr_timeout = 0;
    // Zero timeouts for names, including missing ones, make the kernel repeat each lookup, so each
    // one pays the wait.
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    // Inode numbers from fstatat reach the client instead of numbers FUSE assigns.
    cfg->use_ino = 1;
    return NULL;
}

static int fs_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    (void)fi;
    // The wait comes before the system call, so a request costs the latency plus the real work.
    wait_like_a_network();
    // Links are reported as links, which readlink then resolves; failures are returned as negated
    // errno, as FUSE expects.
    return fstatat(source_fd, inside(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int fs_readlink(const char *path, char *buf, size_t size)
{
    wait_like_a_network();
    // readlinkat writes no terminator, so one byte is kept for it; a longer target is cut to size
    // - 1 bytes.
    const ssize_t n = readlinkat(source_fd, inside(path), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int fs_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
                      enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    wait_like_a_network();
    const int fd = openat(source_fd, inside(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    // On success the DIR owns fd and closedir closes it; on failure fd is still open here and must
    // be closed.
    DIR *dir = fdopendir(fd);
    if (dir == NULL) {
        close(fd);
        return -errno;
    }
    struct dirent *e;
    while ((e = readdir(dir)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        // Only the inode and the type are filled; DTTOIF turns d_type into mode bits, and
        // DT_UNKNOWN gives type 0.
        st.st_ino = e->d_ino;
        st.st_mode = (mode_t)(DTTOIF(e->d_type));
        // Offset 0 asks for the whole listing in one call; a nonzero return means the buffer is
        // full.
        if (fill(buf, e->d_name, &st, 0, 0))
            break;
    }
    closedir(dir);
    return 0;
}

static int fs_open(const char *path, struct fuse_file_info *fi)
{
    wait_like_a_network();
    // Any open for writing is refused as on a read-only file system.
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    // Reads through the mirror leave the source's access times alone.
    int fd = openat(source_fd, inside(path), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOATIME);
    // O_NOATIME fails with EPERM when the caller does not own the file, so the open is repeated
    // without it.
    if (fd < 0 && errno == EPERM)
        fd = openat(source_fd, inside(path), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    // The descriptor is kept in fh so read and release use it without resolving the path again.
    fi->fh = (uint64_t)fd;
    return 0;
}

static int fs_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    (void)path;
    wait_like_a_network();
    // pread takes the offset itself, so threads reading the same handle at once do not share a
    // file position.
    const ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int fs_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    // Closes the descriptor fs_open stored; release does not wait.
    close((int)fi->fh);
    return 0;
}

static int fs_getxattr(const char *path, const char *name, char *value, size_t size)
{
    wait_like_a_network();
    char proc[64];
    // An O_PATH descriptor resolves the name once; the attribute call then goes through its
    // /proc/self/fd path, since lgetxattr takes a path.
    const int fd = openat(source_fd, inside(path), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    const ssize_t n = lgetxattr(proc, name, value, size);
    // errno is saved before close can change it.
    const int err = errno;
    close(fd);
    return n < 0 ? -err : (int)n;
}

static const struct fuse_operations operations = {
        .init = fs_init,
        .getattr = fs_getattr,
        .readlink = fs_readlink,
        .readdir = fs_readdir,
        .open = fs_open,
        .read = fs_read,
        .release = fs_release,
        .getxattr = fs_getxattr,
};

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: bench_fuse_latency SOURCE MOUNTPOINT [LATENCY_US]\n");
        return 2;
    }
    source_fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source_fd < 0) {
        perror(argv[1]);
        return 1;
    }
    if (argc == 4)
        latency_us = strtol(argv[3], NULL, 10);
    // As many requests in flight as a server would take: 64 threads.
    char *fuse_argv[] = {argv[0], "-f", "-o", "ro,default_permissions,fsname=latency,max_threads=64,max_idle_threads=64",
                         argv[2], NULL};
    // Five entries precede NULL; -f keeps it in the foreground, and default_permissions lets the
    // kernel check access from the mode bits getattr returns.
    return fuse_main(5, fuse_argv, &operations, NULL);
}
