#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace qf {

// One modal message of the window: OK button only, with the given icon and
// title, and optionally a check box under the text.
struct MessageRequest
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString checkBoxText; // no check box when empty
};

struct MessageAnswer
{
    bool checkBoxTicked = false;
};

// Shows a message and returns when it is dismissed. The window holds one of
// these so that tests can answer its messages without a modal loop.
using MessageFunction = std::function<MessageAnswer(const MessageRequest &)>;

// The real thing: a modal QMessageBox.
MessageAnswer showMessageBox(QWidget *parent, const MessageRequest &request);

} // namespace qf
