#include "gui/Appearance.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "platform/SmallFile.h"
#include "platform/Attributes.h"
#include "platform/FileService.h"
#include "platform/FileTests.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace qf {

namespace {

constexpr qint64 MaxSkinFileSize = 1 << 20;

void takeColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

bool isOrdinaryFile(const QString &path)
{
    uint32_t attributes = 0;
    const int code = silently([&] { attributes = pathAttributes(path); });
    if (code != 0)
        return false;
    if (attributes & (Attr::Directory | Attr::Hidden | Attr::System | Attr::Volume))
        return false;
    // A link counts as what it points to; a dangling one is no file at all.
    return IsRegularFilePath(path);
}

QString readSkinFile(const QString &path)
{
    const SmallFile file = readSmallRegularFile(path, MaxSkinFileSize);
    if (file.status == SmallFile::Status::NotRegular)
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("The skin is not a regular file"));
    if (file.status == SmallFile::Status::TooLarge)
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("The skin file is too large"));
    return QString::fromUtf8(file.data);
}

void applyAppearance(QWidget *window, const QString &programFolder)
{
    const QString skin = programFolder + u'/' + SkinFilePath;
    if (!isOrdinaryFile(skin))
        return;

    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    takeColour(window, buttonFace);
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (qobject_cast<QRadioButton *>(child) || qobject_cast<QCheckBox *>(child)
            || qobject_cast<QGroupBox *>(child) || qobject_cast<QLabel *>(child))
            takeColour(child, buttonFace);
    }

    window->setStyleSheet(readSkinFile(skin));
}

} // namespace qf
