#pragma once

#include <QTreeView>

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

signals:
    // Every key pressed while the view has the focus; the view goes on to
    // handle it as usual.
    void keyPressed(int key);
    // A double-click anywhere in the table. The view does not see it: it
    // would take the second press for one on the row that moved up into a
    // removed row's place.
    void listDoubleClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    ResultsModel *m_results = nullptr;
};

} // namespace qf
