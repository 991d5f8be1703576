#include "platform/SmallFile.h"

#include "base/Failure.h"
#include "platform/InputFile.h"

#include <QFile>

#include <cerrno>

namespace qf {

SmallFile readSmallRegularFile(const QString &path, qint64 maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.contains('\0'))
        throw Failure::fromErrno(ENOENT);
    platform::InputFile input(native);
    SmallFile file;
    if (input.kind() != platform::InputFile::Kind::Regular) {
        file.status = SmallFile::Status::NotRegular;
        return file;
    }
    if (input.size() > maxBytes) {
        file.status = SmallFile::Status::TooLarge;
        return file;
    }
    file.data.resize(qsizetype(input.size()));
    file.data.truncate(input.read(file.data.data(), file.data.size()));
    return file;
}

} // namespace qf
