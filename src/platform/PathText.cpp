#include "platform/PathText.h"

#include <QDir>

namespace qf::platform {

QString absoluteCleanPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
}

QString absolutePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return path;
    return QDir::currentPath() + QLatin1Char('/') + path;
}

QString lastComponent(const QString &absolutePath)
{
    const qsizetype slash = absolutePath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? absolutePath : absolutePath.mid(slash + 1);
}

QString parentOf(const QString &absolutePath)
{
    const qsizetype slash = absolutePath.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QStringLiteral("/");
    return absolutePath.left(slash);
}

} // namespace qf::platform
