// The skin's url(...) check over arbitrary text. The program folder is a
// scratch folder holding one image and one FIFO: whatever the text, the
// result never names the FIFO unless the text itself spelt out its full path,
// and a text the check refuses is a Failure, nothing else.
#include "FuzzCheck.h"

#include "base/Failure.h"
#include "gui/SkinUrls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include <sys/stat.h>

namespace {

struct Program
{
    Program()
    {
        FUZZ_CHECK(dir.isValid() && QDir(dir.path()).mkpath(QStringLiteral("x")));
        QFile image(dir.filePath(QStringLiteral("x/img.png")));
        FUZZ_CHECK(image.open(QIODevice::WriteOnly) && image.write("png") == 3);
        FUZZ_CHECK(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("x/pipe"))).constData(), 0600) == 0);
        pipe = QFileInfo(dir.filePath(QStringLiteral("x/pipe"))).canonicalFilePath();
        FUZZ_CHECK(!pipe.isEmpty());
    }
    QTemporaryDir dir;
    QString pipe; // its full path, as the check would name it
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Program program;
    const QString sheet = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const QString checked = qf::resolveSkinUrls(sheet, program.dir.path());
        if (!sheet.contains(program.pipe))
            FUZZ_CHECK(!checked.contains(program.pipe));
    } catch (const qf::Failure &) {
    }
    return 0;
}
