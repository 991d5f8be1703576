#include "gui/OutputsController.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/Operation.h"
#include "gui/ClipboardExport.h"
#include "gui/ForwardingOperation.h"
#include "gui/MessageBoxReporter.h"
#include "gui/ResultsModel.h"
#include "gui/SaveReportDialog.h"
#include "gui/SelectedRow.h"
#include "gui/WindowOperation.h"
#include "gui/WindowTags.h"
#include "output/SpreadsheetApp.h"
#include "output/TextReport.h"
#include "output/WorkbookWriter.h"
#include "platform/PathExists.h"

#include <QFile>
#include <QLocale>

namespace qf {

namespace {

// The code of a program object that cannot be created.
constexpr int CannotCreateObject = 429;

const QString CopiedMessage =
        QStringLiteral("Results have been copied to the clipboard.") + QStringLiteral("\r\r")
        + QStringLiteral("Click a text area where you normally type and press Ctrl+V to paste the clipboard.");
const QString NotInstalledForUse = QStringLiteral(
        "Excel is not installed on this computer. You need to have it installed to use this software without error.");
const QString NotInstalledForFeature = QStringLiteral(
        "Excel is not installed on this computer. You need to have it installed to use this feature.");

Failure noSpreadsheetApplication()
{
    return Failure(CannotCreateObject, QStringLiteral("No spreadsheet application was found"));
}

} // namespace

OutputsController::OutputsController(ResultsModel &results, QAbstractItemView &view, WindowOperation &operation,
                                     MessageBoxReporter &reporter, QWidget &window)
    : m_results(results),
      m_view(view),
      m_operation(operation),
      m_reporter(reporter),
      m_saveFile([&window] { return runSaveReportDialog(&window); }),
      m_launchSpreadsheet(
              [](const SpreadsheetApp &app, const QString &workbook) { return app.openAsNewDocument(workbook); })
{
}

QStringList OutputsController::spreadsheetSearchPath() const
{
    return m_spreadsheetSearchPath.value_or(SpreadsheetApp::defaultSearchPath());
}

void OutputsController::saveTextReport()
{
    MessageBoxReporter::Operation scope(m_reporter);
    Guard guard(m_reporter, Tag::SaveReport);

    // Statements 106 to 112 set the dialog up; the dialog function does that
    // itself, so their failures surface with the dialog at 114.
    QString name;
    guard.run(114, [&] { name = m_saveFile(); });
    bool cancelled = true;
    guard.run(118, [&] { cancelled = name.isEmpty(); });
    if (cancelled)
        return;

    bool exists = false;
    bool replace = false;
    guard.run(120, [&] { exists = PathExists(name); });
    if (exists) {
        guard.run(122, [&] {
            replace = m_operation.ask(QStringLiteral("Are you sure you wish to overwrite ") + name
                                      + QStringLiteral(" ?"));
        });
    } else {
        guard.run(124, [&] { replace = true; });
    }
    if (!replace)
        return;

    // Escape stops the save: the old file stays. Closing the window does
    // not: the report the user asked for is still written.
    class SaveOperation final : public ForwardingOperation
    {
    public:
        using ForwardingOperation::ForwardingOperation;
        bool stopRequested() const override { return window().userStopRequested(); }
    };
    WindowOperation::Run running(m_operation);
    SaveOperation saving(m_operation);
    guard.run(128, [&] { m_operation.setBusy(true); });
    guard.run(130, [&] {
        m_results.flush();
        SaveListviewProperlySpaced(m_results.table(), name, &saving, m_reporter);
    });
    guard.run(132, [&] { m_operation.setBusy(false); });
    if (m_operation.userStopRequested())
        m_operation.message(QStringLiteral("Stopped: the report was not saved, and ") + name
                            + QStringLiteral(" is as it was."));
}

void OutputsController::copyToClipboard()
{
    MessageBoxReporter::Operation scope(m_reporter);
    Guard guard(m_reporter, Tag::Clipboard);

    guard.run(108, [&] { m_operation.setBusy(true); });
    guard.run(110, [&] {
        m_results.flush();
        CopyListviewToClipboard(m_results.table(), &m_operation);
    });
    // Shown every time: also after an empty table or a reported failure.
    guard.run(112, [&] { m_operation.message(CopiedMessage); });
    guard.run(114, [&] { m_operation.setBusy(false); });
}

bool OutputsController::isSpreadsheetInstalled()
{
    bool installed = true;
    const int code = silently([&] {
        if (!SpreadsheetApp::find(spreadsheetSearchPath()))
            throw noSpreadsheetApplication();
    });
    if (code != 0) {
        silently([&] { m_operation.message(NotInstalledForUse); });
        installed = false;
    }
    return installed;
}

void OutputsController::saveWorkbook()
{
    MessageBoxReporter::Operation scope(m_reporter);
    Guard guard(m_reporter, Tag::Spreadsheet);

    bool installed = false;
    guard.run(100, [&] { installed = isSpreadsheetInstalled(); });
    if (!installed) {
        guard.run(172, [&] { m_operation.message(NotInstalledForFeature); });
        return;
    }

    bool empty = true;
    guard.run(108, [&] {
        m_results.flush();
        empty = m_results.table().rowCount() == 0;
    });
    if (empty)
        return;

    guard.run(110, [&] { m_operation.setBusy(true); });

    // The workbook goes to a private temporary file that the application
    // opens as a new, untitled document; workbooks of earlier exports that
    // the application has long read are cleared first.
    QString workbook;
    const bool created = guard.run(112, [&] {
        SpreadsheetApp::removeOldTemporaryWorkbooks();
        workbook = SpreadsheetApp::createTemporaryWorkbook();
    });
    // Header, rows and column widths in one pass; a cell the sheet refuses is
    // reported (124, 152, 156) and left empty. What depends on a step that
    // failed is not attempted: a workbook that was never written is not
    // opened, so no empty or partial sheet is shown as the result.
    bool written = false;
    if (created) {
        written = guard.run(114, [&] {
            m_operation.yield(); // lets the hourglass show before the work starts
            writeWorkbook(m_results.table(), workbook, &guard, QLocale::system(), &m_operation);
        });
    }
    if (written) {
        const bool opened = guard.run(168, [&] {
            // A second look, as at the presence test: it may have gone since.
            const std::optional<SpreadsheetApp> app = SpreadsheetApp::find(spreadsheetSearchPath());
            if (!app)
                throw noSpreadsheetApplication();
            if (!m_launchSpreadsheet(*app, workbook))
                throw Failure(CannotCreateObject, app->program() + QStringLiteral(" could not be started"));
        });
        if (!opened)
            QFile::remove(workbook);
    } else if (!workbook.isEmpty()) {
        QFile::remove(workbook);
    }

    guard.run(170, [&] { m_operation.setBusy(false); });
}

void OutputsController::removeSelected()
{
    if (m_operation.isBusy() || m_results.totalRows() == 0)
        return;
    m_results.removeRowsAt(selectedRows(m_view));
}

void OutputsController::removeRow(int row)
{
    if (m_operation.isBusy() || row < 0 || row >= m_results.totalRows())
        return;
    m_results.removeRowsAt({row});
}

void OutputsController::keyPressed(int key)
{
    if (key == Qt::Key_Delete)
        removeSelected();
}

void OutputsController::clear()
{
    MessageBoxReporter::Operation scope(m_reporter);
    Guard guard(m_reporter, Tag::ClearResults);
    guard.run(100, [&] { m_results.clearRows(); });
}

} // namespace qf
