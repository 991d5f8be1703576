#pragma once

#include <QTreeView>

#include <functional>

namespace qf {

class ResultsModel;

// The results table's view (ListView2). Its columns take the widths the
// table gives them whenever the columns are rebuilt or the rows cleared; its
// keys and double-clicks are handed to whoever edits the table.
class ResultsView final : public QTreeView
{
    Q_OBJECT
public:
    explicit ResultsView(QWidget *parent = nullptr);

    void setResultsModel(ResultsModel *model);
    // Sets every column to the table's width for it.
    void applyColumnWidths();
    // The ways back: the rows in the order they were made (when sorting is
    // allowed), and the columns in their own order at the table's widths.
    void restoreListOrder();
    void resetColumns();

    // Asked before a header click sorts the rows; while it says no (the
    // window is busy writing or filling the table) the click changes nothing.
    void setSortAllowed(std::function<bool()> allowed) { m_sortAllowed = std::move(allowed); }

signals:
    // Every key pressed while the view has the focus; the view goes on to
    // handle it as usual.
    void keyPressed(int key);
    // Ctrl+C (the platform's copy keys), instead of the view's copy of one cell.
    void copyRequested();
    // The user asked for the columns as the table lays them out.
    void columnsReset();
    // The columns just took the table's widths (after a rebuild or a reset).
    void columnWidthsApplied();
    // A column was resized or moved by anything but the view itself.
    void columnsChangedByUser();
    // A double-click anywhere in the table. The view does not see it: it
    // would take the second press for one on the row that moved up into a
    // removed row's place.
    void listDoubleClicked(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void sortIndicatorChanged(int column, Qt::SortOrder order);
    // The header shows the order the rows are in.
    void showSortState();

    ResultsModel *m_results = nullptr;
    std::function<bool()> m_sortAllowed;
    bool m_applyingWidths = false;
};

} // namespace qf
