#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace qf::platform {

struct MountEntry
{
    uint64_t id = 0;
    QString mountPoint; // with the \ooo escapes of mountinfo decoded
    QString fsType;
};

// Whether requests to a file system of this type wait on a server or on a
// program in user space: network file systems (as libmount lists them, and a
// few cluster ones it does not) and FUSE.
bool isRemoteFileSystem(const QString &fsType);

// Whether the files of a file system of this type are the kernel's state
// (proc, sysfs, efivarfs, pstore, ...), where a read may do whatever the
// kernel attaches to it: libmount's pseudo file systems, less those that hold
// stored files (tmpfs, ramfs, devtmpfs, rootfs, overlay, FUSE).
bool isKernelFileSystem(const QString &fsType);

// The mounts of this process as /proc/self/mountinfo lists them.
class MountTable
{
public:
    // Parses mountinfo text; malformed lines are skipped.
    static std::vector<MountEntry> parse(const QByteArray &text);
    // Decodes the octal escapes (\040 for a blank, \011, \012, \134) of one field.
    static QByteArray unescape(const QByteArray &field);

    // The mount with that id, re-reading the table once when the id is unknown.
    const MountEntry *byId(uint64_t id);
    // The mount whose mount point is the longest prefix of the path.
    const MountEntry *byPath(const QString &absolutePath);

    void reload();
    // For tests: use this text instead of the process's table.
    void setEntries(std::vector<MountEntry> entries)
    {
        m_entries = std::move(entries);
        m_loaded = true;
    }

private:
    void ensureLoaded();

    std::vector<MountEntry> m_entries;
    std::vector<uint64_t> m_unknownIds; // not found even after a re-read
    bool m_loaded = false;
};

} // namespace qf::platform
