/*
 * Builds the results table's context-menu actions and carries them out against the model, the
 * view's selection and current row, the clipboard and the desktop. The constructor registers each
 * action with a handler through ListMenuActions. buildMenu re-decides every action's enabled state
 * from the table's current rows, selection, current path and busy flag each time it is called. Row
 * numbers come from the view's selection, and cell text comes from the model's table. Column 0
 * holds each row's path.
 */
#include "gui/ResultsMenu.h"

#include "base/ErrorReport.h"
#include "gui/ClipboardExport.h"
#include "gui/ResultsModel.h"
#include "gui/ResultsView.h"
#include "gui/SelectedRow.h"
#include "gui/SelectionCopy.h"
#include "gui/WindowOperation.h"
#include "output/CsvWriter.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace qf {

// The object is parented to the view, so it is deleted with it. The URL opener and the CSV save
// dialog get defaults that the setters can replace before an action runs.
ResultsMenu::ResultsMenu(ResultsModel &results, ResultsView &view, WindowOperation &operation,
                         MessageBoxReporter &reporter, QAction &stop, QWidget &window)
    : QObject(&view),
      m_results(results),
      m_view(view),
      m_operation(operation),
      m_stop(stop),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      m_csvFile([&window] {
          return QFileDialog::getSaveFileName(&window, QStringLiteral("Export as CSV"), QString(),
                                              QStringLiteral("CSV files (*.csv);;All files (*)"));
      }),
      m_actions(*this, reporter, QStringLiteral("ListView2"))
{
    QAction *copy = m_actions.add(QStringLiteral("&Copy"), "actionCopy", [this] { copySelection(); });
    // Copy takes the platform's standard copy shortcut, so Ctrl+C works from the view as well as
    // from the menu.
    copy->setShortcut(QKeySequence::Copy);
    m_actions.add(QStringLiteral("Copy &Path"), "actionCopyPath", [this] { copyPaths(); });
    m_actions.add(QStringLiteral("&Open"), "actionOpen", [this] { openFile(); });
    m_actions.add(QStringLiteral("Open Containing &Folder"), "actionOpenContainingFolder", [this] { openFolder(); });
    m_actions.add(QStringLiteral("&Tick Selected"), "actionTickSelected", [this] { tickSelected(true); });
    m_actions.add(QStringLiteral("&Untick Selected"), "actionUntickSelected", [this] { tickSelected(false); });
    m_actions.add(QStringLiteral("Tick &All"), "actionTickAll", [this] { tickAll(true); });
    m_actions.add(QStringLiteral("Untick A&ll"), "actionUntickAll", [this] { tickAll(false); });
    m_actions.add(QStringLiteral("Select Fai&led Rows"), "actionSelectFailedRows", [this] { selectFailedRows(); });
    m_actions.add(QStringLiteral("&Export as CSV…"), "actionExportCsv", [this] { exportCsv(); });
    // Until setSummaryFunction has been called, this action does nothing when triggered.
    m_summary = m_actions.add(QStringLiteral("Su&mmary…"), "actionSummary", [this] {
        if (m_showSummary)
            m_showSummary();
    });
    m_summary->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
}

std::vector<qsizetype> ResultsMenu::selectedRows() const
{
    return qf::selectedRows(m_view);
}

std::vector<int> ResultsMenu::visibleColumns() const
{
    std::vector<int> columns;
    const QHeaderView *header = m_view.header();
    // Walks visual positions and maps each one to its logical column, skipping hidden ones. For
    // example, with four columns where the user dragged column 3 to the front and hid column 1,
    // the result is {3, 0, 2}.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

void ResultsMenu::copySelection()
{
    const std::vector<qsizetype> rows = selectedRows();
    if (rows.empty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // SelectionCopy returns an owning pointer; release hands the data to the clipboard, which
    // takes ownership of it.
    clipboard->setMimeData(SelectionCopy::mimeData(m_results.table(), rows, visibleColumns()).release());
}

void ResultsMenu::copyPaths()
{
    const std::vector<qsizetype> rows = selectedRows();
    if (rows.empty())
        return;
    QString text;
    // Every path, the last one included, is followed by a newline.
    for (const qsizetype r : rows)
        text += m_results.table().cell(r, 0) + u'\n';
    QGuiApplication::clipboard()->setText(text);
}

QString ResultsMenu::currentPath() const
{
    const QModelIndex current = m_view.currentIndex();
    // An invalid current index, or one past the table's rows, gives an empty path. That path
    // disables Open and Open Containing Folder in buildMenu and turns both actions into no-ops.
    if (!current.isValid() || current.row() >= m_results.totalRows())
        return QString();
    return m_results.table().cell(current.row(), 0);
}

void ResultsMenu::openFile()
{
    const QString path = currentPath();
    if (!path.isEmpty())
        m_openUrl(QUrl::fromLocalFile(path));
}

void ResultsMenu::openFolder()
{
    const QString path = currentPath();
    // absolutePath of the file's QFileInfo is the folder that contains it, not the file itself.
    if (!path.isEmpty())
        m_openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void ResultsMenu::tickSelected(bool ticked)
{
    m_results.setChecked(selectedRows(), ticked);
}

void ResultsMenu::tickAll(bool ticked)
{
    m_results.setAllChecked(ticked);
}

void ResultsMenu::selectFailedRows()
{
    m_results.flush(); // the failed rows named next are all in the view
    QItemSelectionModel *selection = m_view.selectionModel();
    if (!selection)
        return;
    QItemSelection failed;
    const std::vector<qsizetype> rows = m_results.failedRows();
    // Joins runs of consecutive row numbers into one selection range each, spanning every column.
    // For example, failed rows {2,3,4,9} give ranges 2–4 and 9–9. std::max keeps the last column
    // at 0 when the table has no columns.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        failed.select(m_results.index(int(rows[i]), 0),
                      m_results.index(int(rows[j]), std::max(0, m_results.columnCount() - 1)));
        i = j + 1;
    }
    // ClearAndSelect replaces the user's selection, so with no failed rows it simply clears it.
    selection->select(failed, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.empty()) {
        // NoUpdate moves the current row to the first failed row without disturbing the selection
        // just made.
        selection->setCurrentIndex(m_results.index(int(rows.front()), 0), QItemSelectionModel::NoUpdate);
        m_view.scrollTo(m_results.index(int(rows.front()), 0));
    }
}

void ResultsMenu::exportCsv()
{
    // An export is not started while another operation holds the window busy.
    if (m_operation.isBusy())
        return;
    const QString name = m_csvFile ? m_csvFile() : QString();
    if (name.isEmpty())
        return;
    m_results.flush();
    m_operation.setBusy(true);
    // If the save throws, the busy state is dropped before the exception travels on, so the window
    // is not left busy.
    try {
        csv::save(m_results.table(), name);
    } catch (...) {
        m_operation.setBusy(false);
        throw;
    }
    m_operation.setBusy(false);
}

// The menu is owned by the given parent, while the actions remain owned here and are reused by
// every menu built.
QMenu *ResultsMenu::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const bool hasRows = m_results.totalRows() > 0;
    const bool hasSelection = !selectedRows().empty();
    const bool hasCurrent = !currentPath().isEmpty();
    const bool busy = m_operation.isBusy();
    for (QAction *action : m_actions.all()) {
        const QString name = action->objectName();
        // The default rule is "has rows". Names ending in "Selected" are the tick and untick
        // actions for the selection.
        bool enabled = hasRows;
        if (name == QLatin1String("actionCopy") || name == QLatin1String("actionCopyPath")
            || name.endsWith(QLatin1String("Selected")))
            enabled = hasSelection;
        else if (name == QLatin1String("actionOpen") || name == QLatin1String("actionOpenContainingFolder"))
            enabled = hasCurrent;
        else if (name == QLatin1String("actionExportCsv"))
            enabled = hasRows && !busy;
        else if (name == QLatin1String("actionSummary"))
            enabled = true; // its key works at any time
        action->setEnabled(enabled);
        menu->addAction(action);
        // Separators split the menu into open, tick and remaining groups. The stop action always
        // comes last, after its own separator.
        if (name == QLatin1String("actionOpenContainingFolder") || name == QLatin1String("actionUntickAll"))
            menu->addSeparator();
    }
    menu->addSeparator();
    menu->addAction(&m_stop);
    return menu;
}

} // namespace qf
