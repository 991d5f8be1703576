#include "base/Failure.h"

#include <cerrno>
#include <cstring>

namespace qf {

// m_description is declared before m_utf8, so it is already built when its UTF-8 copy is taken.
Failure::Failure(int code, QString description)
    : m_code(code), m_description(std::move(description)), m_utf8(m_description.toUtf8())
{
}

Failure Failure::fromErrno(int err, bool isFolder)
{
    int code = FailureCode::PathFileAccessError;
    switch (err) {
    case EACCES:
    case EPERM:
        code = FailureCode::PermissionDenied;
        break;
    case ENOENT:
        code = isFolder ? FailureCode::PathNotFound : FailureCode::FileNotFound;
        break;
    case ENOTDIR:
        code = isFolder ? FailureCode::PathNotFound : FailureCode::FileNotFound;
        break;
    // Any other errno keeps PathFileAccessError (75) with strerror's text.
    default:
        break;
    }
    return Failure(code, QString::fromLocal8Bit(std::strerror(err)));
}

} // namespace qf
