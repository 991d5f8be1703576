#pragma once

#include <QAbstractItemView>
#include <QKeyEvent>

namespace qf {

// Shift+F10 asks for a list's context menu, as the Menu key does on keyboards
// that have one: the menu opens at the current row, or at the list's corner.
// True when the key was that request and the menu was asked for.
inline bool openContextMenuByKey(QAbstractItemView &view, const QKeyEvent *event)
{
    if (event->key() != Qt::Key_F10 || event->modifiers() != Qt::ShiftModifier
        || view.contextMenuPolicy() != Qt::CustomContextMenu)
        return false;
    const QRect row = view.visualRect(view.currentIndex());
    const QPoint at = row.isValid() && view.viewport()->rect().intersects(row) ? row.bottomLeft() : QPoint(0, 0);
    emit view.customContextMenuRequested(at);
    return true;
}

} // namespace qf
