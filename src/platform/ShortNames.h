#pragma once

#include "platform/PathText.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>

#include <sys/stat.h>

namespace qf {
struct FileObject;
}

namespace qf::platform {

class MountTable;

// The stored 8.3 names of files on FAT and NTFS (see FileService::shortName
// and shortPath), with what each folder and mount said kept for the next file.
class ShortNames
{
public:
    // `folders` gives each file's folder; its owner shares it with others.
    ShortNames(MountTable &mounts, FolderOfPaths &folders) : m_mounts(mounts), m_folders(folders) { }

    QString shortName(const FileObject &file);
    QString shortPath(const FileObject &file);

private:
    QString shortComponent(const QString &parentDir, const QString &name);
    QString shortFolder(const QString &dir);
    QString ntfsShortName(const QString &parentDir, const QString &name);
    bool loadFatFolder(const QString &dir);

    MountTable &m_mounts;
    FolderOfPaths &m_folders;
    QHash<QString, QString> m_shortFolders;
    QSet<uint64_t> m_mountsWithoutDosNames;
    QString m_lastDosNamePath;
    QString m_lastDosName;
    QString m_lastShortFolder; // the last folder found in m_shortFolders, and its form
    QString m_lastShortFolderForm;
    enum class Kind { None, Fat, Ntfs };
    QString m_kindFolder;
    uint64_t m_kindMount = 0;
    Kind m_kind = Kind::None;

    // Short names of the last FAT folder read, long name -> short name.
    QString m_fatFolder;
    struct statx_timestamp m_fatFolderModified
    { };
    QHash<QString, QString> m_fatShortNames;
};

} // namespace qf::platform
