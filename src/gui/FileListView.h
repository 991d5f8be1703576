#pragma once

#include <QCursor>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>
#include <optional>

namespace qf {

class FileListModel;

// The file list's view (ListView1). Besides showing the rows it lets the user
// reorder them by dragging: a left press arms the drag, a press on a row makes that
// row the dragged one and shows the drag pointer, and every move that reaches
// another row exchanges the two rows' texts, so the dragged path travels with
// the pointer and stays selected. The release ends it and shows the arrow; so
// do a context menu, a loss of focus and any move with the left button up.
// Rows are never offered to other programs as drag data; drops of files onto
// the list are left to whoever handles them.
class FileListView final : public QTreeView
{
    Q_OBJECT
public:
    explicit FileListView(QWidget *parent = nullptr);

    // Asked at each press on a row for the drag pointer; nothing keeps the
    // list's current pointer (dragging works all the same).
    using DragPointerSource = std::function<std::optional<QCursor>()>;
    void setDragPointerSource(DragPointerSource source) { m_dragPointer = std::move(source); }

signals:
    // Every pointer move over the list, before any exchange.
    void pointerMoved();
    // A double-click anywhere in the list, with the row under the pointer
    // (-1 over the blank area).
    void listDoubleClicked(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rowClicked(const QModelIndex &row);
    void endDrag();
    void dragOver(const QPoint &position);
    void scrollNearEdge(int hitRow, int pointerY);
    FileListModel *fileModel() const;

    DragPointerSource m_dragPointer;
    bool m_dragActive = false;
    QPersistentModelIndex m_dragItem;
};

} // namespace qf
