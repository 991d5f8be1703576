#pragma once

#include <QString>

namespace qf {
struct FileObject;
}

namespace qf::platform {

class FileContent;

// "a.b.c.d" from a file's version resource (see FileService::fileVersion):
// of a file object just taken, read through its one reader.
QString fileVersionOf(const FileObject &file, FileContent &content);
// The same of the file at a path, looked up on its own.
QString fileVersionAt(const QString &path);

} // namespace qf::platform
