/*
 * Connects the results header and keys to a ResultsModel. A header click asks the model to sort,
 * then the header indicator is set back to the model's own sort column and order. Column widths
 * come from the table in twips and are converted to pixels. The m_applyingWidths flag marks
 * resizes and moves the view makes itself, so only the user's changes raise columnsChangedByUser.
 * Keys, copy and double-clicks leave as signals.
 */
#include "gui/ResultsView.h"

#include "gui/ContextMenuKey.h"
#include "gui/ResultsModel.h"
#include "gui/Twips.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

namespace qf {

ResultsView::ResultsView(QWidget *parent) : QTreeView(parent)
{
    // A click on a header sorts by that column, a second click the other way.
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    // No indicator at first: the rows stand in the order they were made, matching the model's
    // sortColumn of -1.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header(), &QHeaderView::sortIndicatorChanged, this, &ResultsView::sortIndicatorChanged);
    auto changed = [this] {
        if (!m_applyingWidths)
            emit columnsChangedByUser();
    };
    connect(header(), &QHeaderView::sectionResized, this, changed);
    connect(header(), &QHeaderView::sectionMoved, this, changed);
}

void ResultsView::setResultsModel(ResultsModel *model)
{
    // Drops the old model's connections so its resets and rebuilds no longer reach this view.
    if (m_results)
        disconnect(m_results, nullptr, this, nullptr);
    m_results = model;
    setModel(model);
    if (model) {
        connect(model, &ResultsModel::columnsRebuilt, this, &ResultsView::applyColumnWidths);
        // A reset (rows cleared) gives the header default widths again.
        connect(model, &QAbstractItemModel::modelReset, this, &ResultsView::applyColumnWidths);
        connect(model, &QAbstractItemModel::modelReset, this, &ResultsView::showSortState);
    }
    showSortState();
}

void ResultsView::sortIndicatorChanged(int column, Qt::SortOrder order)
{
    if (!m_results || column < 0)
        return;
    // The header has already moved its indicator; showSortState puts it back to the model's
    // unchanged order.
    if (m_sortAllowed && !m_sortAllowed()) {
        showSortState();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_results->sort(column, order);
    QApplication::restoreOverrideCursor();
    showSortState();
}

void ResultsView::showSortState()
{
    // Blocked so that setting the indicator here does not re-enter sortIndicatorChanged and sort a
    // second time.
    const QSignalBlocker blocker(header());
    if (m_results)
        header()->setSortIndicator(m_results->sortColumn(), m_results->sortOrder());
    else
        header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void ResultsView::applyColumnWidths()
{
    if (!m_results)
        return;
    m_applyingWidths = true;
    for (int c = 0; c < m_results->columnCount(); ++c)
        setColumnWidth(c, twipsToPixels(m_results->columnWidthTwips(c)));
    m_applyingWidths = false;
    emit columnWidthsApplied();
}

void ResultsView::restoreListOrder()
{
    if (!m_results || (m_sortAllowed && !m_sortAllowed()))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_results->restoreAddedOrder();
    QApplication::restoreOverrideCursor();
    showSortState();
}

void ResultsView::resetColumns()
{
    QHeaderView *strip = header();
    m_applyingWidths = true;
    // Going through logical indexes upwards puts each one at its own place. For example, visual
    // order 2,0,1 becomes 0,2,1 and then 0,1,2.
    for (int logical = 0; logical < strip->count(); ++logical)
        strip->moveSection(strip->visualIndex(logical), logical);
    m_applyingWidths = false;
    emit columnsReset();
    applyColumnWidths();
}

void ResultsView::keyPressEvent(QKeyEvent *event)
{
    if (openContextMenuByKey(*this, event)) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        emit copyRequested();
        event->accept();
        return;
    }
    emit keyPressed(event->key());
    QTreeView::keyPressEvent(event);
}

void ResultsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click off every row gives an invalid index, so the row sent is -1.
    emit listDoubleClicked(indexAt(event->position().toPoint()).row());
    event->accept();
}

} // namespace qf
