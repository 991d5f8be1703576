#pragma once

#include <QString>

namespace qf::platform {

// The path made absolute against the current folder and otherwise left as
// given, so the system reads it step by step (links and ".." as it sees them).
QString absolutePath(const QString &path);
// The same against `currentFolder`, taken once by a caller that makes many
// paths absolute (currentFolder() asks the system each time).
QString absolutePath(const QString &path, const QString &currentFolder);
QString currentFolder();
// The text after a path's last "/" (all of it when there is none): the
// last component of a cleaned path; empty for "/".
QString lastComponent(const QString &path);
// The folder part of a cleaned absolute path; "/" for a path at the top.
QString parentOf(const QString &absolutePath);

// parentOf for path after path, the paths of one folder coming together
// (the files of a run): they share one text, made once for their folder.
class FolderOfPaths
{
public:
    const QString &of(const QString &absolutePath);

private:
    QString m_last;
};

} // namespace qf::platform
