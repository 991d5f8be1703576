/*
 * Does path arithmetic on text only; none of these functions resolves links or "..".
 */
#include "platform/PathText.h"

#include <QDir>

namespace qf::platform {

QString absolutePath(const QString &path)
{
    // Empty and absolute paths come back unchanged, with "//" and ".." kept as given.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    return currentFolder() + QLatin1Char('/') + path;
}

QString absolutePath(const QString &path, const QString &currentFolder)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    return currentFolder + QLatin1Char('/') + path;
}

QString currentFolder()
{
    return QDir::currentPath();
}

QString lastComponent(const QString &path)
{
    // With no "/", lastIndexOf gives -1 and the whole text is returned; "/a/b" gives "b".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

QStringView folderPart(const QString &absolutePath)
{
    const qsizetype slash = absolutePath.lastIndexOf(QLatin1Char('/'));
    // "/a" has its slash at 0 and gives "/", and so does a text without a slash; "/a/b" gives
    // "/a".
    return slash <= 0 ? QStringView(u"/") : QStringView(absolutePath).left(slash);
}

} // namespace

QString parentOf(const QString &absolutePath)
{
    return folderPart(absolutePath).toString();
}

const QString &FolderOfPaths::of(const QString &absolutePath)
{
    const QStringView folder = folderPart(absolutePath);
    // A new string is made only when the folder changes, so paths of one folder in a row get back
    // the same QString.
    if (folder != m_last)
        m_last = folder.toString();
    return m_last;
}

} // namespace qf::platform
