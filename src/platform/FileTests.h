#pragma once

#include <QString>

namespace qf {

// The silent tests the file list uses before it touches a path. None of them
// reports or throws; every failure, an empty path and a path holding a NUL
// character (which the system would cut short and so take for another path)
// give false. None of them opens the path, so a FIFO or a device is never
// read or waited on.

// True when the path names something that exists and is not a folder
// (symbolic links followed). The test the list-file loader makes first.
bool pathExists(const QString &path);

// True when the path would open as an existing file: it exists and is not a
// folder, symbolic links followed. A name that is not valid UTF-8 cannot be
// held in a QString and so never passes.
bool FileExistsOnDisk(const QString &path);

// True when the path names a folder (symbolic links followed).
bool IsFolderPath(const QString &path);

} // namespace qf
