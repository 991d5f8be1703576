/*
 * Gives a parent's option buttons one tab stop between them. The group is the enabled, visible
 * sibling OptionButtons plus the button itself, ordered top to bottom, then left to right.
 * Selecting a button makes it the only sibling with tab focus. Arrow keys focus and click the next
 * or previous button, wrapping at either end.
 */
#include "gui/OptionButton.h"

#include <QKeyEvent>

#include <algorithm>

namespace qf {

OptionButton::OptionButton(const QString &text, QWidget *parent) : QRadioButton(text, parent)
{
    connect(this, &QAbstractButton::toggled, this, [this](bool selected) {
        if (selected)
            becomeTabStop();
    });
}

QList<OptionButton *> OptionButton::group() const
{
    if (!parentWidget())
        return {const_cast<OptionButton *>(this)};
    QList<OptionButton *> buttons;
    const auto siblings = parentWidget()->findChildren<OptionButton *>(Qt::FindDirectChildrenOnly);
    for (OptionButton *button : siblings) {
        // The button itself is always kept, even when disabled or hidden, so indexOf below never
        // returns -1.
        if (button == this || (button->isEnabled() && !button->isHidden()))
            buttons.append(button);
    }
    // Being stable, the sort keeps child order for buttons at the same position.
    std::stable_sort(buttons.begin(), buttons.end(), [](const OptionButton *a, const OptionButton *b) {
        const QPoint p = a->pos(), q = b->pos();
        return p.y() != q.y() ? p.y() < q.y() : p.x() < q.x();
    });
    return buttons;
}

void OptionButton::becomeTabStop()
{
    if (!parentWidget()) {
        setFocusPolicy(Qt::FocusPolicy(focusPolicy() | Qt::TabFocus));
        return;
    }
    const auto siblings = parentWidget()->findChildren<OptionButton *>(Qt::FindDirectChildrenOnly);
    for (OptionButton *button : siblings) {
        // Every direct sibling is changed, disabled or hidden ones included, so exactly one keeps
        // tab focus.
        const int policy = button == this ? button->focusPolicy() | Qt::TabFocus
                                          : button->focusPolicy() & ~Qt::TabFocus;
        button->setFocusPolicy(Qt::FocusPolicy(policy));
    }
}

void OptionButton::focusInEvent(QFocusEvent *event)
{
    // With a button selected, Tab enters the group there; with none, where
    // the focus was last.
    const auto buttons = group();
    // With none selected, the button that just took focus becomes the stop, so Tab returns to it.
    if (std::none_of(buttons.begin(), buttons.end(), [](const OptionButton *b) { return b->isChecked(); }))
        becomeTabStop();
    QRadioButton::focusInEvent(event);
}

void OptionButton::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        step = -1;
        break;
    default:
        QRadioButton::keyPressEvent(event);
        return;
    }
    // In a right-to-left layout Left moves forward and Right back; Up and Down are unchanged.
    if (isRightToLeft() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right))
        step = -step;

    const QList<OptionButton *> buttons = group();
    const qsizetype count = buttons.size();
    // Wraps at both ends: with three buttons and this at index 0, Up gives (0 - 1 + 3) % 3 = 2,
    // the last one.
    OptionButton *next = buttons.at((buttons.indexOf(this) + step + count) % count);
    // A group of one ignores the arrow keys.
    if (next == this)
        return;
    next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    next->click();
}

} // namespace qf
