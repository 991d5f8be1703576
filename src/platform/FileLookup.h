#pragma once

#include "platform/EntryPlace.h"
#include "platform/FileDescriptor.h"
#include "platform/FileService.h"
#include "platform/HeldFolder.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct statx;

namespace qf::platform {

class MountTable;

// The facts one statx gave of a file, into its file object.
void fillFromStatx(FileObject &file, const struct statx &st);

// The look-up of files by path (see FileService::getFile), with the folder of
// the last files kept open for the next ones in it, and the last file held
// while its facts are taken.
class FileLookup
{
public:
    explicit FileLookup(MountTable &mounts);
    FileLookup(const FileLookup &) = delete;
    FileLookup &operator=(const FileLookup &) = delete;

    FileObject getFile(const QString &path, qsizetype scanRootLength, bool listedRegular = false);
    FileObject foundFile(const QString &path, qsizetype scanRootLength);
    EntryPlace entryOf(const FileObject &file) const;
    QByteArray linkTargetOf(const FileObject &file) const;

private:
    // Where the file is asked for: an open folder (or AT_FDCWD) and the name there.
    struct Asked
    {
        int base = -1;
        QByteArray name;     // what is asked relative to `base`
        QByteArray lastName; // the path's last name
    };

    void forgetLast();
    Asked askedFor(const QByteArray &native, qsizetype beneath);
    bool holdEntry(const Asked &asked, struct statx &link, struct statx &target);
    bool openListed(const Asked &asked, struct statx &st);
    uint32_t attributesOf(const FileObject &file, const Asked &asked, const QByteArray &native,
                          const struct statx &link, const struct statx *target, QByteArray &viaFolder) const;
    FileTime creationTime(const struct statx &st, const QByteArray &viaFolder) const;
    int folderFor(QByteArrayView folderPath, qsizetype beneath);
    qsizetype beneathLength(const QString &path, const QByteArray &native, qsizetype scanRootLength);
    bool isRemote(uint64_t mountId, uint32_t statxMask) const;
    QString absolute(const QString &path);
    int fileHandle() const { return m_targetHandle.isOpen() ? m_targetHandle.get() : m_entryHandle.get(); }

    MountTable &m_mounts;
    // The folder relative paths start from, asked of the system once per
    // look-up service (a service lives for one run).
    QString m_currentFolder;
    const bool m_procAvailable;
    // The folder the last scan started from, as its files give it, and its
    // absolute native form.
    QString m_scanRoot;
    QByteArray m_scanRootNative;
    // isRemote's last answer, for the mount of that id, while a folder is held.
    mutable bool m_remoteKnown = false;
    mutable bool m_remoteAnswer = false;
    mutable uint64_t m_remoteMountId = 0;

    // The folder of the files just looked up, kept open for the next ones
    // in it; held with how many leading bytes of its path name the folder a
    // scan started from, below which it was reached without links (0 for
    // none).
    HeldFolder m_folder;
    // Whether only this program's user and root may change the folder's
    // entries (see EntryPlace::privateFolder).
    bool m_folderIsPrivate = false;
    // And it is on a file system that is not the kernel's own (proc, sysfs,
    // ...), where even an open may do something: a file its listing gave as
    // regular may be opened there for reading (see openListed). Its owner
    // tells whether to ask that the open leave access times alone.
    bool m_folderOpensFiles = false;
    uint32_t m_folderOwner = 0;

    // The last file looked up through m_folder, and the name asked for there.
    QString m_entryPath;
    QByteArray m_entryName;
    // The last file looked up, held: the entry itself (a link is not
    // followed) and, for a link, what it names. Every fact of the file comes
    // from these inodes.
    FileDescriptor m_entryHandle;
    FileDescriptor m_targetHandle;
    // The entry is held open for reading (openListed), not with O_PATH.
    bool m_handleReadable = false;
    QString m_handlePath;
};

} // namespace qf::platform
