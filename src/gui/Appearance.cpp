#include "gui/Appearance.h"

#include "gui/SkinUrls.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "platform/Attributes.h"
#include "platform/FileService.h"
#include "platform/FileTests.h"
#include "platform/SmallFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QWidget>
#include <qdrawutil.h>

namespace qf {

namespace {

void takeColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Makes the background that the widget and each of its parts have now their
// own. Neither the window's new colour nor a style sheet, under which a
// widget no longer inherits its parent's palette, changes it then: a list
// view's header paints its strip's empty end in it.
void keepColour(QWidget *widget)
{
    QList<QWidget *> parts = widget->findChildren<QWidget *>();
    parts.prepend(widget);
    for (QWidget *part : parts) {
        QPalette palette = part->palette();
        for (int group = 0; group < QPalette::NColorGroups; ++group) {
            const auto colourGroup = QPalette::ColorGroup(group);
            palette.setBrush(colourGroup, QPalette::Window, palette.brush(colourGroup, QPalette::Window));
        }
        part->setPalette(palette);
    }
}

bool takesTheWindowColour(const QWidget *widget)
{
    return qobject_cast<const QRadioButton *>(widget) || qobject_cast<const QCheckBox *>(widget)
           || qobject_cast<const QGroupBox *>(widget) || qobject_cast<const QLabel *>(widget);
}

// Qt offers no public style-sheet parser: it parses a widget's sheet when it
// polishes the widget, and what it cannot read it only mentions as a warning.
// For a widget's own sheet it also falls back to reading the whole text as
// bare declarations for that widget, which takes almost any text (unknown
// declarations are dropped), so garbage would pass silently. The skin is a
// style sheet of rules, so the text is tried on a hidden probe widget with one
// more rule after it that gives the probe a marker: the marker arrives exactly
// when the whole text was read as rules. In the fallback the marker rule lies
// inside a declaration block, where it is skipped, and a rule the text leaves
// unfinished swallows it.
bool isStyleSheetOfRules(const QString &text)
{
    const QString probeName = QStringLiteral("quillfacet_skin_probe");
    const QString marker = QStringLiteral("skin accepted");
    QWidget probe;
    probe.setObjectName(probeName);

    // Qt's warnings about the probe's sheet say nothing the report will not.
    QLoggingCategory *category = QLoggingCategory::defaultCategory();
    const bool warnings = category && category->isWarningEnabled();
    if (category)
        category->setEnabled(QtWarningMsg, false);
    probe.setStyleSheet(text + QStringLiteral("\n#") + probeName + QStringLiteral(" { qproperty-whatsThis: \"") + marker
                        + QStringLiteral("\" }"));
    probe.ensurePolished();
    if (category)
        category->setEnabled(QtWarningMsg, warnings);
    return probe.whatsThis() == marker;
}

class FrameStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
        if (control != CC_GroupBox || !box || !(box->subControls & SC_GroupBoxFrame)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Styles such as Fusion fill the inside of the frame with a tint of
        // their own; the outline alone leaves it the colour behind.
        QRect outline = subControlRect(CC_GroupBox, box, SC_GroupBoxFrame, widget);
        if ((box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty())
            outline.setTop(subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget).bottom() + 2);
        qDrawShadeRect(painter, outline, box->palette, true, 1, 0);

        QStyleOptionGroupBox rest(*box);
        rest.subControls &= ~SC_GroupBoxFrame;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    }
};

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
    const auto controls = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *control : controls) {
        if (!takesTheWindowColour(control))
            keepColour(control);
    }
    takeColour(window, buttonFace);
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (takesTheWindowColour(child))
            takeColour(child, buttonFace);
    }

    // Every file the skin names is checked before Qt sees the text, which
    // the probe below already does.
    const QString sheet = resolveSkinUrls(readSkinFile(skin), programFolder);
    if (!isStyleSheetOfRules(sheet))
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("The skin file is not a valid style sheet"));
    window->setStyleSheet(sheet);
}

QStyle *createFrameStyle(QObject *owner)
{
    // A style of the application's kind of its own: a proxy takes ownership
    // of its base, so it must not be handed the application's style object.
    QStyle *base = QStyleFactory::create(QApplication::style()->name());
    auto *style = new FrameStyle(base);
    style->setParent(owner);
    return style;
}

} // namespace qf
