#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace qf {

// One modal message of the window, with the given icon, title and buttons
// (OK unless a question asks otherwise), and optionally a check box under the
// text.
struct MessageRequest
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString checkBoxText; // no check box when empty
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // Web addresses in the text can be clicked (the text stays as given).
    bool links = false;
};

struct MessageAnswer
{
    bool checkBoxTicked = false;
    // The button that closed the box (Escape closes a Yes/No box through
    // No); NoButton when no box was shown. Questions take anything but Yes
    // as No.
    QMessageBox::StandardButton button = QMessageBox::NoButton;
};

// Shows a message and returns when it is dismissed. The window holds one of
// these so that tests can answer its messages without a modal loop.
using MessageFunction = std::function<MessageAnswer(const MessageRequest &)>;

// The real thing: a modal QMessageBox.
MessageAnswer showMessageBox(QWidget *parent, const MessageRequest &request);

} // namespace qf
