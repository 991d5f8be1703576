#pragma once

#include <QString>

namespace qf::platform {

// Makes sure `folder` is a folder of this user's that nobody else can use
// (mode 0700), creating it when missing. In a shared temporary folder the
// name may have been taken by someone else first: throws a Failure when it
// names anything but a real folder (not a link) owned by this user.
void makePrivateFolder(const QString &folder);

// This user's id, which tells per-user names in shared folders apart.
unsigned currentUserId();

} // namespace qf::platform
