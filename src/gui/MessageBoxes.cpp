#include "gui/MessageBoxes.h"

#include <QCheckBox>
#include <QRegularExpression>

namespace qf {

MessageAnswer showMessageBox(QWidget *parent, const MessageRequest &request)
{
    // The texts keep the bare carriage returns of their format; a label breaks
    // lines only at line feeds.
    QString text = request.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    // A box centres itself over its parent; a window that is not shown yet
    // (a report during start-up) has no place on screen to centre over, so
    // such a box stands in the middle of the screen instead.
    QWidget *owner = parent && parent->isVisible() ? parent : nullptr;
    QMessageBox box(request.icon, request.title, text, request.buttons, owner);
    // The texts are shown as given; a path with "<" must not turn into markup.
    box.setTextFormat(Qt::PlainText);
    if (request.links) {
        // Escaped first, so only the addresses become markup.
        // The replacement names the first group: QString::replace knows
        // \1 to \99 but not the whole match \0.
        static const QRegularExpression address(QStringLiteral("(https?://[^\\s<>\"]+)"));
        QString html = text.toHtmlEscaped();
        html.replace(address, QStringLiteral("<a href=\"\\1\">\\1</a>"));
        html.replace(u'\n', QStringLiteral("<br>"));
        box.setText(html);
        box.setTextFormat(Qt::RichText);
        box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    }
    QCheckBox *checkBox = nullptr;
    if (!request.checkBoxText.isEmpty()) {
        checkBox = new QCheckBox(request.checkBoxText, &box);
        box.setCheckBox(checkBox);
    }
    box.exec();
    MessageAnswer answer;
    answer.checkBoxTicked = checkBox && checkBox->isChecked();
    answer.button = box.standardButton(box.clickedButton());
    return answer;
}

} // namespace qf
