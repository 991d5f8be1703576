#pragma once

#include <QString>

namespace qf {

// The program's file-exists test: true when the path's last-modified time can
// be read. Silent: every failure, the empty text included, gives false.
// An existing folder gives true as well; no caller relies on either answer.
bool PathExists(const QString &path);

} // namespace qf
