#pragma once

#include <QString>

namespace qf {

// The program's file-exists test: true when the path's last-modified time can
// be read, links followed. Silent: every failure, the empty text included,
// gives false. An existing folder gives true as well, so that the list-file
// loader tells why a folder cannot be loaded rather than "File not found".
bool PathExists(const QString &path);

} // namespace qf
