// The window's three outputs: the text report, the clipboard and the
// spreadsheet workbook. Each writes only the rows whose check mark is set.
#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "gui/Form1.h"
#include "gui/WindowTags.h"
#include "platform/PathExists.h"
#include "gui/ProgressBarDisplay.h"
#include "gui/SaveReportDialog.h"
#include "gui/StatusProgressBar.h"
#include "gui/ClipboardExport.h"
#include "output/SpreadsheetApp.h"
#include "output/TextReport.h"
#include "output/WorkbookWriter.h"

#include <QFile>

namespace qf {

namespace {

// The code of a program object that cannot be created.
constexpr int CannotCreateObject = 429;

const QString CopiedMessage = QStringLiteral("Results have been copied to the clipboard.") + QStringLiteral("\r\r")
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

void Form1::PushButton6_Click()
{
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, Tag::SaveReport);

    // Statements 106 to 112 set the dialog up; the dialog function does that
    // itself, so their failures surface with the dialog at 114.
    QString name;
    guard.run(114, [&] { name = m_saveFile ? m_saveFile() : runSaveReportDialog(this); });
    bool cancelled = true;
    guard.run(118, [&] { cancelled = name.isEmpty(); });
    if (cancelled)
        return;

    bool exists = false;
    bool replace = false;
    guard.run(120, [&] { exists = PathExists(name); });
    if (exists) {
        guard.run(122, [&] {
            MessageRequest question;
            question.title = m_applicationTitle;
            question.text = QStringLiteral("Are you sure you wish to overwrite ") + name + QStringLiteral(" ?");
            question.buttons = QMessageBox::Yes | QMessageBox::No;
            replace = showMessage(question).button == QMessageBox::Yes;
        });
    } else {
        guard.run(124, [&] { replace = true; });
    }
    if (!replace)
        return;

    guard.run(128, [&] { setPointerState(PointerBusy); });
    guard.run(130, [&] {
        m_results.flush();
        ProgressBarDisplay display(*m_progressBar, [this] { yield(); });
        SaveListviewProperlySpaced(m_results.table(), name, &display, m_reporter);
    });
    guard.run(132, [&] { setPointerState(PointerDefault); });
}

void Form1::PushButton18_Click()
{
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, Tag::Clipboard);

    guard.run(108, [&] { setPointerState(PointerBusy); });
    guard.run(110, [&] {
        m_results.flush();
        CopyListviewToClipboard(m_results.table(), this);
    });
    // Shown every time: also after an empty table or a reported failure.
    guard.run(112, [&] {
        MessageRequest request;
        request.title = m_applicationTitle;
        request.text = CopiedMessage;
        showMessage(request);
    });
    guard.run(114, [&] { setPointerState(PointerDefault); });
}

bool Form1::SaveResultsAsExcelFileIsExcelInstalled()
{
    bool installed = true;
    const int code = silently([&] {
        if (!SpreadsheetApp::find(m_spreadsheetSearchPath.value_or(SpreadsheetApp::defaultSearchPath())))
            throw noSpreadsheetApplication();
    });
    if (code != 0) {
        silently([&] {
            MessageRequest request;
            request.title = m_applicationTitle;
            request.text = NotInstalledForUse;
            showMessage(request);
        });
        installed = false;
    }
    return installed;
}

void Form1::PushButton12_Click()
{
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, Tag::Spreadsheet);

    bool installed = false;
    guard.run(100, [&] { installed = SaveResultsAsExcelFileIsExcelInstalled(); });
    if (!installed) {
        guard.run(172, [&] {
            MessageRequest request;
            request.title = m_applicationTitle;
            request.text = NotInstalledForFeature;
            showMessage(request);
        });
        return;
    }

    bool empty = true;
    guard.run(108, [&] {
        m_results.flush();
        empty = m_results.table().rowCount() == 0;
    });
    if (empty)
        return;

    guard.run(110, [&] { setPointerState(PointerBusy); });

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
            yield(); // lets the hourglass show before the work starts
            writeWorkbook(m_results.table(), workbook, &guard, QLocale::system(), this);
        });
    }
    if (written) {
        const bool opened = guard.run(168, [&] {
            // A second look, as at the presence test: it may have gone since.
            const std::optional<SpreadsheetApp> app =
                    SpreadsheetApp::find(m_spreadsheetSearchPath.value_or(SpreadsheetApp::defaultSearchPath()));
            if (!app)
                throw noSpreadsheetApplication();
            const bool started = m_launchSpreadsheet ? m_launchSpreadsheet(*app, workbook)
                                                     : app->openAsNewDocument(workbook);
            if (!started)
                throw Failure(CannotCreateObject, app->program() + QStringLiteral(" could not be started"));
        });
        if (!opened)
            QFile::remove(workbook);
    } else if (!workbook.isEmpty()) {
        QFile::remove(workbook);
    }

    guard.run(170, [&] { setPointerState(PointerDefault); });
}

} // namespace qf
