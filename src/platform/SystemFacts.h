#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace qf::platform {

// Small facts about the process and the system that the batch command shows.

// Whether the descriptor is a terminal.
bool isTerminal(int fd);
// The text a symbolic link holds, as its bytes; throws the system's failure
// when the path is no link or cannot be read.
QByteArray linkTarget(const QByteArray &nativePath);
// The name of a user or group; empty when the system knows none.
QString userName(uint32_t uid);
QString groupName(uint32_t gid);

} // namespace qf::platform
