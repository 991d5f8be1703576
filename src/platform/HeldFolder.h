#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>

#include <cstdint>

namespace qf::platform {

// A folder held open (O_PATH) for the next entries asked for in it by name:
// on a file system whose every request waits on a server, a name in a held
// folder costs one request where the whole path costs one per level, and on
// a local disk it spares walking the same leading folders again. It is let go
// after MaxUses entries or MaxAgeMs milliseconds, so that a folder renamed or
// replaced meanwhile is seen again at once.
class HeldFolder
{
public:
    static constexpr int MaxUses = 64;
    static constexpr int64_t MaxAgeMs = 20;

    // The folder held for `path` (opened the way `how` tells, a number the
    // holder chooses), counted as one more use; -1 when none is held for it,
    // or it has served its uses or its time.
    int reuse(QByteArrayView path, int64_t how = 0);
    // Holds `folder` (which may have failed to open) for `path` and `how`,
    // letting go of the one held before.
    void hold(const QByteArray &path, int64_t how, FileDescriptor folder);
    void forget();

    bool isOpen() const { return m_folder.isOpen(); }
    int get() const { return m_folder.get(); }

private:
    QByteArray m_path;
    int64_t m_how = 0;
    FileDescriptor m_folder;
    int m_uses = 0;
    int64_t m_openedMs = 0;
};

} // namespace qf::platform
