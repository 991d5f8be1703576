/*
 * Reads an extended attribute relative to an open folder with getxattrat, falling back to a read
 * by path. Three atomics hold, for every thread, whether the call is still tried and the test
 * replacements of the call and of the read by path. getXattrAt turns the call off once it proves
 * missing or filtered.
 */
#include "platform/XattrAt.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qf::platform {

namespace {

// Older C libraries do not know the call's number, which is the same on
// every architecture that has the call.
#if defined(SYS_getxattrat)
constexpr long GetxattratNumber = SYS_getxattrat;
#else
constexpr long GetxattratNumber = 464;
#endif

// The kernel's argument block (linux/xattr.h, 6.13 on).
struct XattrArgs
{
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

long systemCall(int folder, const char *name, int flags, const char *attribute, void *value, size_t size)
{
    // The kernel takes the value buffer and its size in an argument block whose own size follows
    // it.
    XattrArgs args{uint64_t(reinterpret_cast<uintptr_t>(value)), uint32_t(size), 0};
    return ::syscall(GetxattratNumber, folder, name, flags, attribute, &args, sizeof args);
}

std::atomic<bool> enabled{true};
std::atomic<XattrAtCall> installed{nullptr};
std::atomic<XattrPathCall> installedPath{nullptr};

} // namespace

ssize_t getXattrAt(int folder, const char *name, bool followLinks, EntryPathRef entryPath, const char *attribute,
                   void *value, size_t size)
{
    auto byPath = [&]() -> ssize_t {
        const QByteArray made = entryPath.path();
        const char *path = made.constData();
        if (const XattrPathCall call = installedPath.load(std::memory_order_relaxed))
            return ssize_t(call(path, followLinks, attribute, value, size));
        return followLinks ? ::getxattr(path, attribute, value, size) : ::lgetxattr(path, attribute, value, size);
    };
    // A negative descriptor other than AT_FDCWD names no folder, so only the path can be used.
    if (folder < 0 && folder != AT_FDCWD)
        return byPath();
    if (!enabled.load(std::memory_order_relaxed))
        return byPath();
    const XattrAtCall call = installed.load(std::memory_order_relaxed);
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    const long n = call ? call(folder, name, flags, attribute, value, size)
                        : systemCall(folder, name, flags, attribute, value, size);
    // Any answer but ENOSYS or EPERM, failure or not, is the call's own.
    if (n >= 0 || (errno != ENOSYS && errno != EPERM))
        return ssize_t(n);
    const bool missing = errno == ENOSYS;
    const ssize_t answer = byPath();
    // EPERM from both reads is a real refusal and keeps the call on; ENOSYS, or EPERM the read by
    // path does not repeat, turns it off, with errno from the read by path kept for the caller.
    if (missing || answer >= 0 || errno != EPERM) {
        const int saved = errno;
        enabled.store(false, std::memory_order_relaxed);
        errno = saved;
    }
    return answer;
}

bool xattrAtEnabled()
{
    return enabled.load(std::memory_order_relaxed);
}

void setXattrAtEnabled(bool on)
{
    enabled.store(on, std::memory_order_relaxed);
}

void setXattrAtCall(XattrAtCall call)
{
    installed.store(call, std::memory_order_relaxed);
}

void setXattrPathCall(XattrPathCall call)
{
    installedPath.store(call, std::memory_order_relaxed);
}

} // namespace qf::platform
