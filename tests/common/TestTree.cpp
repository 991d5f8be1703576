/*
 * Builds and tears down the file trees behind TestTree with direct POSIX calls on byte paths, so
 * names that are not UTF-8 reach the system unchanged. Each builder makes one system call and
 * returns whether it succeeded; a failed step is not undone. runInChild forks, optionally confines
 * the child to a chroot and drops root, and hands the bytes that `work` returns back to the parent
 * through a pipe.
 */
#include "TestTree.h"

#include "platform/FileNames.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Empties the folder open as `fd` and closes it.
void removeContents(int fd)
{
    // fdopendir takes over `fd` on success, so the closedir at the end closes it; on failure the
    // descriptor is still ours and is closed here.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        // readdir also lists "." and "..", which would lead back into this folder or its parent.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW makes a link to a folder stat as a link, so it is unlinked and never
        // entered, and removal stays inside the tree. An entry that cannot be stat'ed is skipped
        // and left in place.
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            ::fchmodat(::dirfd(dir), name, 0700, 0);
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // removeContents closes `child` in every case. The folder is removed only after it has
            // been emptied, since AT_REMOVEDIR fails on a folder that still has entries.
            if (child >= 0)
                removeContents(child);
            ::unlinkat(::dirfd(dir), name, AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(dir), name, 0);
        }
    }
    ::closedir(dir);
}

} // namespace

TestTree::~TestTree()
{
    if (!isValid())
        return;
    // O_NOFOLLOW: if the root itself has been replaced by a link, open fails and nothing is
    // removed through that link.
    const int fd = ::open(path().toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        removeContents(fd);
}

bool TestTree::file(const QByteArray &relative, const QByteArray &content)
{
    // O_TRUNC replaces an existing file's content. The parent folder must already exist, because
    // nothing here creates it. Mode 0644 is applied before the umask.
    const int fd = ::open(nativeAt(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, so a true result means the file holds exactly `content`;
    // the result of close is checked as well.
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

bool TestTree::folder(const QByteArray &relative)
{
    // Makes one level only: the parent must exist, and an existing name makes the call fail.
    return ::mkdir(nativeAt(relative).constData(), 0755) == 0;
}

bool TestTree::symlink(const QByteArray &target, const QByteArray &relative)
{
    // `target` is stored exactly as given; a relative target resolves against the link's own
    // folder when the link is followed.
    return ::symlink(target.constData(), nativeAt(relative).constData()) == 0;
}

bool TestTree::fifo(const QByteArray &relative)
{
    return ::mkfifo(nativeAt(relative).constData(), 0644) == 0;
}

bool TestTree::chmod(const QByteArray &relative, unsigned mode)
{
    // An empty relative path means the tree's root itself.
    return ::chmod(relative.isEmpty() ? path().toUtf8().constData() : nativeAt(relative).constData(), mode) == 0;
}

bool TestTree::setDosAttrib(const QByteArray &relative, const char *hexValue)
{
    // lsetxattr sets the word on a link itself rather than on its target. The value is stored
    // without a terminating zero byte.
    return ::lsetxattr(nativeAt(relative).constData(), "user.DOSATTRIB", hexValue, std::strlen(hexValue), 0) == 0;
}

QStringList TestTree::listingOrder(const QByteArray &relative) const
{
    QStringList names;
    DIR *dir = ::opendir(relative.isEmpty() ? path().toUtf8().constData() : nativeAt(relative).constData());
    // A folder that cannot be opened gives an empty list, which looks the same as an empty folder.
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(qf::platform::decodeFileName(name));
    }
    ::closedir(dir);
    return names;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

bool runInChild(const std::function<QByteArray()> &work, QByteArray *result, bool asNobody, const QString &chrootTo)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // The chdir is needed because without it the working folder would still lie outside the
        // new root. Exit codes 3, 4 and 5 tell the failing step apart, but the parent treats every
        // nonzero code alike.
        if (!chrootTo.isEmpty() && (::chroot(chrootTo.toUtf8().constData()) != 0 || ::chdir("/") != 0))
            ::_exit(3);
        // setgroups and setgid must come before setuid: once the user is no longer root, the
        // groups can no longer be changed.
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(4);
        // `work` runs after the chroot and the drop of root, so it sees only that root and only
        // nobody's permissions.
        const QByteArray bytes = work();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fds[1], bytes.constData() + done, size_t(bytes.size() - done));
            // The loop handles partial writes. _exit skips the exit handlers and static
            // destructors the child shares with the test process.
            if (n <= 0)
                ::_exit(5);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its write end above, so read sees end of file once the child exits.
    result->clear();
    char buffer[4096];
    // The pipe is drained before waitpid. A child that writes more than the pipe holds therefore
    // never blocks waiting for a reader.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result->append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // True only for a normal exit with code 0. If the child is killed or a step fails, the result
    // is false, and `result` still holds whatever bytes arrived.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
