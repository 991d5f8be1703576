#pragma once

#include <QByteArray>

#include <sys/types.h>

#include <cstddef>

namespace qf::platform {

// The path of an entry, for a read by path: given, or made by a callable only
// when a read by path is needed (the read relative to a folder seldom falls
// back, and a scan asks it of every file).
class EntryPathRef
{
public:
    EntryPathRef(const char *path) : m_path(path) { }
    template<typename Make>
    requires requires(const Make &make) { QByteArray(make()); }
    EntryPathRef(const Make &make)
        : m_context(&make),
          m_make([](const void *context) { return QByteArray((*static_cast<const Make *>(context))()); })
    {
    }

    QByteArray path() const { return m_make ? m_make(m_context) : QByteArray(m_path); }

private:
    const char *m_path = nullptr;
    const void *m_context = nullptr;
    QByteArray (*m_make)(const void *) = nullptr;
};

// Reads the extended attribute `attribute` of `name` relative to the open
// folder `folder`: one name to resolve instead of every level of `path`.
// That is getxattrat (Linux 6.13 on); where the kernel lacks it, or a
// system-call filter refuses it, the same attribute is read by `path`
// (lgetxattr, or getxattr with `followLinks`), which names the same entry.
//
// The call is given up for good once it proves missing (ENOSYS) or filtered
// (EPERM, while the read by path is not refused): a filter answers EPERM
// where the kernel would not. A real EPERM, which the read by path gives
// too, is the answer and the call goes on being tried.
//
// Returns the value's length, or -1 with errno set, as getxattr does.
ssize_t getXattrAt(int folder, const char *name, bool followLinks, EntryPathRef path, const char *attribute,
                   void *value, size_t size);

// Whether getXattrAt still tries the call; false sends every read by path,
// as on older kernels (tests); true goes back to trying.
bool xattrAtEnabled();
void setXattrAtEnabled(bool enabled);

// The call itself, replaceable by tests to answer as a kernel or a filter
// would: returns the length, or -1 with errno set.
using XattrAtCall = long (*)(int folder, const char *name, int flags, const char *attribute, void *value, size_t size);
// Null puts the system call back.
void setXattrAtCall(XattrAtCall call);
// Likewise the read by path.
using XattrPathCall = long (*)(const char *path, bool followLinks, const char *attribute, void *value, size_t size);
void setXattrPathCall(XattrPathCall call);

} // namespace qf::platform
