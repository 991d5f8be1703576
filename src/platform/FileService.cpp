/*
 * Forwards each FileService call to one job held in Private: look-ups to FileLookup, short names
 * to ShortNames, typing to FileTyping and versions to free functions. The mount table and the
 * folder-of-paths cache are built once per service and shared. Members are built in declaration
 * order, so mounts and parents exist before the members that are given them.
 */
#include "platform/FileService.h"

#include "platform/FileContent.h"
#include "platform/FileLookup.h"
#include "platform/FileTyping.h"
#include "platform/FileVersion.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "platform/ShortNames.h"

namespace qf {

// The service's jobs, each with its own caches: the look-up (and the folder
// it keeps open), short names, typing; the mount table is theirs in common.
struct FileService::Private
{
    platform::MountTable mounts;
    platform::FolderOfPaths parents;
    platform::FileLookup lookup{mounts};
    platform::ShortNames shortNames{mounts, parents};
    platform::FileTyping typing;
};

FileService::FileService() : d(std::make_unique<Private>()) { }

FileService::~FileService() = default;

FileObject FileService::getFile(const QString &path, qsizetype scanRootLength, bool listedRegular)
{
    return d->lookup.getFile(path, scanRootLength, listedRegular);
}

FileObject FileService::foundFile(const QString &path, qsizetype scanRootLength)
{
    return d->lookup.foundFile(path, scanRootLength);
}

platform::EntryPlace FileService::entryOf(const FileObject &file) const
{
    return d->lookup.entryOf(file);
}

QByteArray FileService::linkTargetOf(const FileObject &file) const
{
    return d->lookup.linkTargetOf(file);
}

QString FileService::shortName(const FileObject &file)
{
    return d->shortNames.shortName(file);
}

QString FileService::shortPath(const FileObject &file)
{
    return d->shortNames.shortPath(file);
}

QString FileService::drive(const FileObject &file)
{
    // The mount the look-up recorded is tried first. A file with mount id 0 (as foundFile leaves
    // it), or an id the table does not find, is matched by its path instead. With neither, the
    // root "/" is answered.
    const platform::MountEntry *mount = file.mountId != 0 ? d->mounts.byId(file.mountId) : nullptr;
    if (mount == nullptr)
        mount = d->mounts.byPath(file.path);
    return mount != nullptr ? mount->mountPoint : QStringLiteral("/");
}

QString FileService::parentFolder(const FileObject &file)
{
    return d->parents.of(file.path);
}

FileType FileService::type(const FileObject &file)
{
    // A reader of its own for this one call; the overload taking `content` lets type and
    // fileVersion share one read of the file.
    platform::FileContent content(file);
    return type(file, content);
}

FileType FileService::type(const FileObject &file, platform::FileContent &content)
{
    QString name = d->typing.typeOf(file, content);
    QString description = d->typing.description(name);
    return FileType{std::move(name), std::move(description)};
}

QStringView FileService::extensionOf(QStringView path)
{
    // For "/a.b/c" the last dot (at 2) lies before the last slash (at 4), so there is no
    // extension. For "/a/c.tar.gz" the answer is "gz", and a name ending in a dot gives an empty
    // view.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1);
}

QString FileService::fileVersion(const FileObject &file)
{
    platform::FileContent content(file);
    return fileVersion(file, content);
}

QString FileService::fileVersion(const FileObject &file, platform::FileContent &content)
{
    return platform::fileVersionOf(file, content);
}

QString FileService::fileVersion(const QString &path)
{
    return platform::fileVersionAt(path);
}

} // namespace qf
