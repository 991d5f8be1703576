#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAbstractItemView;
class QWidget;

namespace qf {

class MessageBoxReporter;
class ResultsModel;
class SpreadsheetApp;
class WindowOperation;

// The results table's side of the main window (ListView2 and the buttons
// under it): removing rows and clearing the table, and its three outputs,
// the text report, the spreadsheet workbook and the clipboard. The outputs
// write only the rows whose check mark is set, with the hourglass up.
class OutputsController
{
public:
    OutputsController(ResultsModel &results, QAbstractItemView &view, WindowOperation &operation,
                      MessageBoxReporter &reporter, QWidget &window);

    // The text report's save dialog: the chosen name, empty when cancelled
    // (default: runSaveReportDialog).
    using SaveFileFunction = std::function<QString()>;
    void setSaveFileFunction(SaveFileFunction save) { m_saveFile = std::move(save); }
    // The folders searched for the spreadsheet application (default:
    // SpreadsheetApp::defaultSearchPath()) and how it is started on a finished
    // workbook (default: openAsNewDocument); true when it started.
    void setSpreadsheetSearchPath(const QStringList &folders) { m_spreadsheetSearchPath = folders; }
    using SpreadsheetLauncher = std::function<bool(const SpreadsheetApp &, const QString &workbook)>;
    void setSpreadsheetLauncher(SpreadsheetLauncher launch) { m_launchSpreadsheet = std::move(launch); }

    // "Save Results As Text File", after asking before it replaces a file.
    void saveTextReport();
    // "Save Results As Excel File".
    void saveWorkbook();
    // "Copy Results To Clipboard".
    void copyToClipboard();
    // Silent presence test of the spreadsheet application; when there is
    // none it says so and gives false.
    bool isSpreadsheetInstalled();

    // The Delete key: removes the selected rows unless the window is busy.
    void removeSelected();
    // Double-click: removes the row double-clicked (none over the blank
    // area) unless the window is busy.
    void removeRow(int row);
    void keyPressed(int key);
    // "Clear List" under the results table, busy or not.
    void clear();

private:
    QStringList spreadsheetSearchPath() const;

    ResultsModel &m_results;
    QAbstractItemView &m_view;
    WindowOperation &m_operation;
    MessageBoxReporter &m_reporter;
    SaveFileFunction m_saveFile;
    std::optional<QStringList> m_spreadsheetSearchPath;
    SpreadsheetLauncher m_launchSpreadsheet;
};

} // namespace qf
