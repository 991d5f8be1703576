#pragma once

#include "gui/ListMenuActions.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QUrl;

namespace qf {

class MessageBoxReporter;
class ResultsModel;
class ResultsView;
class WindowOperation;

// What the results table (ListView2) offers beyond its buttons: copying the
// selected rows (Ctrl+C), their paths, opening a row's file or its folder
// with the desktop's handlers, ticking, selecting the failed rows, exporting
// as CSV, and stopping the operation under way, all on the table's context
// menu. Each action's object name is "action" and its words ("actionCopy").
class ResultsMenu final : public QObject
{
    Q_OBJECT
public:
    ResultsMenu(ResultsModel &results, ResultsView &view, WindowOperation &operation, MessageBoxReporter &reporter,
                QAction &stop, QWidget &window);

    // Hands a file or folder to the desktop (default: QDesktopServices).
    using OpenUrlFunction = std::function<bool(const QUrl &)>;
    void setOpenUrlFunction(OpenUrlFunction open) { m_openUrl = std::move(open); }
    // The CSV export's save dialog: the chosen name, empty when cancelled.
    using SaveFileFunction = std::function<QString()>;
    void setCsvFileFunction(SaveFileFunction save) { m_csvFile = std::move(save); }
    // Opens the summary window ("Summary…", Ctrl+I).
    void setSummaryFunction(std::function<void()> show) { m_showSummary = std::move(show); }
    QAction &summaryAction() const { return *m_summary; }

    // The selected rows, in the table's order, and the columns the view
    // shows, in the order it shows them.
    std::vector<qsizetype> selectedRows() const;
    std::vector<int> visibleColumns() const;

    // The selected rows as text with a header line (also as CSV and HTML).
    void copySelection();
    // The selected rows' paths, one per line.
    void copyPaths();
    // The current row's file, or the folder that holds it.
    void openFile();
    void openFolder();
    void tickSelected(bool ticked);
    void tickAll(bool ticked);
    void selectFailedRows();
    // Every ticked row with the values its cells were made from, replacing
    // the chosen file atomically.
    void exportCsv();

    // A menu of the actions, as the context menu shows it.
    QMenu *buildMenu(QWidget *parent);

private:
    QString currentPath() const;

    ResultsModel &m_results;
    ResultsView &m_view;
    WindowOperation &m_operation;
    QAction &m_stop;
    OpenUrlFunction m_openUrl;
    SaveFileFunction m_csvFile;
    std::function<void()> m_showSummary;
    QAction *m_summary = nullptr;
    ListMenuActions m_actions;
};

} // namespace qf
