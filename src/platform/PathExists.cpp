/*
 * Reduces platform::statPath for the path to its existence flag alone.
 */
#include "platform/PathExists.h"

#include "platform/FileTests.h"

namespace qf {

bool PathExists(const QString &path)
{
    return platform::statPath(path).exists();
}

} // namespace qf
