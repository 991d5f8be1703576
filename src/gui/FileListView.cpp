#include "gui/FileListView.h"

#include "gui/ContextMenuKey.h"
#include "gui/FileListModel.h"

#include <QMouseEvent>

namespace qf {

FileListView::FileListView(QWidget *parent) : QTreeView(parent)
{
    // Dragging reorders the list; it never starts an outgoing drag.
    setDragEnabled(false);
    // Moves without a button count too: they reset the window's pointer.
    viewport()->setMouseTracking(true);
    // A context menu takes the release that would have ended a drag.
    connect(this, &QWidget::customContextMenuRequested, this, &FileListView::endDrag);
}

FileListModel *FileListView::fileModel() const
{
    return qobject_cast<FileListModel *>(model());
}

void FileListView::mousePressEvent(QMouseEvent *event)
{
    // The view selects the row under the pointer first.
    QTreeView::mousePressEvent(event);
    // Only the left button drags: a right press opens the context menu,
    // which takes the release, so a drag armed by it would stay armed.
    if (event->button() != Qt::LeftButton)
        return;
    m_dragActive = true;
    const QModelIndex row = indexAt(event->position().toPoint());
    if (row.isValid())
        rowClicked(row);
}

void FileListView::endDrag()
{
    m_dragActive = false;
    viewport()->setCursor(Qt::ArrowCursor);
}

void FileListView::rowClicked(const QModelIndex &row)
{
    if (m_dragPointer) {
        if (const std::optional<QCursor> pointer = m_dragPointer())
            viewport()->setCursor(*pointer);
    }
    // The row pressed is the one dragged, whichever other rows Shift or Ctrl
    // have selected with it.
    m_dragItem = row.siblingAtColumn(0);
}

void FileListView::mouseMoveEvent(QMouseEvent *event)
{
    emit pointerMoved();
    // A release the list never saw (taken by a menu, or outside the window
    // after a grab was lost) ends the drag all the same.
    if (m_dragActive && !(event->buttons() & Qt::LeftButton))
        endDrag();
    if (!m_dragActive) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // While armed the move belongs to the reordering: the view's own
    // drag-selection and automatic scrolling stay out of it.
    dragOver(event->position().toPoint());
    event->accept();
}

void FileListView::dragOver(const QPoint &position)
{
    FileListModel *list = fileModel();
    const QModelIndex hit = indexAt(position);
    if (!list || !hit.isValid() || !m_dragItem.isValid() || m_dragItem.model() != list)
        return;
    const int dragRow = m_dragItem.row();
    const int hitRow = hit.row();
    const QString dragged = list->text(dragRow);
    const QString reached = list->text(hitRow);
    if (dragRow == hitRow || dragged == reached)
        return;
    list->setText(dragRow, reached);
    list->setText(hitRow, dragged);
    const QModelIndex hitIndex = list->index(hitRow);
    selectionModel()->setCurrentIndex(hitIndex, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_dragItem = hitIndex;
    scrollNearEdge(hitRow, position.y());
}

// After an exchange near the top or bottom edge of the list, the row beyond
// the reached one is brought into view, so a drag can travel past the visible
// rows. "Near" is within one row's height of the edge.
void FileListView::scrollNearEdge(int hitRow, int pointerY)
{
    FileListModel *list = fileModel();
    const QModelIndex hitIndex = list->index(hitRow);
    const int margin = qMax(1, visualRect(hitIndex).height());
    if (pointerY < margin && hitRow >= 1)
        scrollTo(list->index(hitRow - 1));
    else if (pointerY >= viewport()->height() - margin && hitRow + 1 < list->rowCount())
        scrollTo(list->index(hitRow + 1));
}

void FileListView::mouseReleaseEvent(QMouseEvent *event)
{
    endDrag();
    QTreeView::mouseReleaseEvent(event);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double-click: a left one arms the drag as any
    // left press does, and the release that follows ends it.
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        m_dragActive = true;
    emit listDoubleClicked(indexAt(event->position().toPoint()).row());
}

void FileListView::keyPressEvent(QKeyEvent *event)
{
    if (openContextMenuByKey(*this, event)) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FileListView::focusOutEvent(QFocusEvent *event)
{
    endDrag();
    QTreeView::focusOutEvent(event);
}

} // namespace qf
