/*
 * Maps the window's pointer state onto the widget's cursor, and turns a cursor file into the hand
 * cursor that the custom state shows.
 */
#include "gui/WindowPointer.h"

#include "gui/CursorFile.h"

#include <QPixmap>
#include <QWidget>

namespace qf {

void WindowPointer::setState(int state)
{
    m_state = state;
    switch (state) {
    case Busy:
        m_window.setCursor(Qt::WaitCursor);
        break;
    case Custom:
        if (m_handCursor)
            m_window.setCursor(*m_handCursor);
        else
            m_window.unsetCursor();
        break;
    default:
        // Stored as Default, so state() and isBusy() agree with the arrow that shows.
        m_state = Default;
        m_window.unsetCursor();
        break;
    }
}

void WindowPointer::loadHandCursor(const QString &path)
{
    const CursorImage cursor = readCursorFile(path);
    m_handCursor = QCursor(QPixmap::fromImage(cursor.image), cursor.hotSpot.x(), cursor.hotSpot.y());
}

} // namespace qf
