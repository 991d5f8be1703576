#pragma once

#include <QString>

namespace qf::platform {

// The path made absolute against the current folder and cleaned lexically
// (no symbolic link is resolved); empty for an empty path.
QString absoluteCleanPath(const QString &path);
// The path made absolute against the current folder and otherwise left as
// given, so the system reads it step by step (links and ".." as it sees them).
QString absolutePath(const QString &path);
// The last component of a cleaned absolute path; empty for "/".
QString lastComponent(const QString &absolutePath);
// The folder part of a cleaned absolute path; "/" for a path at the top.
QString parentOf(const QString &absolutePath);

} // namespace qf::platform
