/*
 * Applies an optional skin to a window. When a regular file sits at the skin path under the
 * program folder, the window and its radio buttons, check boxes, group boxes and labels are
 * painted in the application palette's button colour, and the file's text becomes the window's
 * style sheet. isOrdinaryFile only answers yes or no, swallowing any failure, while readSkinFile
 * throws a Failure for each problem it meets.
 */
#include "app/Appearance.h"

#include "app/ErrorReport.h"
#include "app/Failure.h"
#include "platform/Attributes.h"
#include "platform/FileService.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

namespace {

// The skin is bounded to 1 MiB (1 << 20 = 1048576 bytes); a larger file is refused before any byte
// is read.
constexpr qint64 MaxSkinFileSize = 1 << 20;

void takeColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    // Without auto-fill the Window colour set in the palette is not painted behind the widget.
    widget->setAutoFillBackground(true);
}

} // namespace

bool isOrdinaryFile(const QString &path)
{
    uint32_t attributes = 0;
    // Any non-zero code from silently, whatever pathAttributes raised, means no ordinary file.
    const int code = silently([&] { attributes = pathAttributes(path); });
    if (code != 0)
        return false;
    if (attributes & (Attr::Directory | Attr::Hidden | Attr::System | Attr::Volume))
        return false;
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    // A link counts as what it points to; a dangling one is no file at all.
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString readSkinFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // An empty name or one holding a NUL is reported as ENOENT, which fromErrno maps to
    // FileNotFound (53).
    if (native.isEmpty() || native.contains('\0'))
        throw Failure::fromErrno(ENOENT);
    // O_NONBLOCK keeps the open from waiting on a FIFO for a writer; the fstat check below then
    // refuses it.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Failure::fromErrno(errno);
    // Closes the descriptor on every exit from here on, the throws below included.
    struct FdCloser
    {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st;
    // The checks use the open descriptor, so the file checked is the file read.
    if (::fstat(fd, &st) != 0)
        throw Failure::fromErrno(errno);
    if (!S_ISREG(st.st_mode))
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("The skin is not a regular file"));
    if (st.st_size > MaxSkinFileSize)
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("The skin file is too large"));

    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Failure::fromErrno(errno);
        }
        // The file shrank after fstat: reading stops and the buffer is cut to what arrived, e.g.
        // 60 of an expected 100 bytes.
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    return QString::fromUtf8(data);
}

void applyAppearance(QWidget *window, const QString &programFolder)
{
    const QString skin = programFolder + u'/' + SkinFilePath;
    if (!isOrdinaryFile(skin))
        return;

    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    takeColour(window, buttonFace);
    // findChildren searches recursively, so nested widgets of these kinds are painted too.
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (qobject_cast<QRadioButton *>(child) || qobject_cast<QCheckBox *>(child)
            || qobject_cast<QGroupBox *>(child) || qobject_cast<QLabel *>(child))
            takeColour(child, buttonFace);
    }

    window->setStyleSheet(readSkinFile(skin));
}

} // namespace qf
