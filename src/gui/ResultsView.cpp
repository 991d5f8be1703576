#include "gui/ResultsView.h"

#include "gui/ResultsModel.h"
#include "gui/Twips.h"

#include <QKeyEvent>

namespace qf {

ResultsView::ResultsView(QWidget *parent) : QTreeView(parent) { }

void ResultsView::setResultsModel(ResultsModel *model)
{
    if (m_results)
        disconnect(m_results, nullptr, this, nullptr);
    m_results = model;
    setModel(model);
    if (model) {
        connect(model, &ResultsModel::columnsRebuilt, this, &ResultsView::applyColumnWidths);
        // A reset (rows cleared) gives the header default widths again.
        connect(model, &QAbstractItemModel::modelReset, this, &ResultsView::applyColumnWidths);
    }
}

void ResultsView::applyColumnWidths()
{
    if (!m_results)
        return;
    for (int c = 0; c < m_results->columnCount(); ++c)
        setColumnWidth(c, twipsToPixels(m_results->columnWidthTwips(c)));
}

void ResultsView::keyPressEvent(QKeyEvent *event)
{
    emit keyPressed(event->key());
    QTreeView::keyPressEvent(event);
}

void ResultsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit listDoubleClicked();
    event->accept();
}

} // namespace qf
