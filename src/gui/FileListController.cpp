/*
 * Carries out the file-list commands of the main window. Each command opens a reporter Operation
 * scope, and most also open a Guard with their tag, so every step runs under the statement number
 * its failure is reported with. The dialogs and the folder opener are stored functions that the
 * setters can replace. loadListFiles and addDropped hold a WindowOperation::Run and watch for stop
 * requests. Both flush the model at the end, so a view sees every row added. The removal commands
 * do nothing while the window is busy.
 */
#include "gui/FileListController.h"

#include "base/ErrorReport.h"
#include "filelist/FolderScan.h"
#include "filelist/ListFileLoader.h"
#include "filelist/PathSlashes.h"
#include "filelist/Samples.h"
#include "gui/AddFilesDialog.h"
#include "gui/CursorFile.h"
#include "gui/FileListModel.h"
#include "gui/LoadListsDialog.h"
#include "gui/MessageBoxReporter.h"
#include "gui/SelectedRow.h"
#include "gui/WindowOperation.h"
#include "gui/WindowTags.h"

#include <QDesktopServices>
#include <QPixmap>
#include <QUrl>

namespace qf {

namespace {

const QString DragPointerFile = QStringLiteral("drag.ico");
const QString OpenFolderQuestion = QStringLiteral(
        "Would you like this software to open the folder where these sample files are stored (so that you can "
        "view them before working with them)?");

} // namespace

// Only a reference to programFolder is kept, so that string must outlive the controller. The
// default dialogs capture the window by reference under the same rule.
FileListController::FileListController(FileListModel &list, QAbstractItemView &view, WindowOperation &operation,
                                       MessageBoxReporter &reporter, QWidget &window, const QString &programFolder)
    : m_list(list),
      m_view(view),
      m_operation(operation),
      m_reporter(reporter),
      m_programFolder(programFolder),
      m_openFiles([&window] { return runAddFilesDialog(&window); }),
      m_openLists([&window] { return runLoadListsDialog(&window); }),
      m_openFolder([](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); })
{
}

void FileListController::addFiles()
{
    MessageBoxReporter::Operation scope(m_reporter);
    Guard guard(m_reporter, Tag::AddFiles);
    // Statements 100 to 106 configure the dialog; the dialog function does
    // that itself, so their failures surface with the dialog at 108.
    QStringList parts;
    guard.run(108, [&] { parts = m_openFiles(); });
    // Starts as true, so nothing is added unless the emptiness check completes and finds parts.
    bool cancelled = true;
    guard.run(110, [&] { cancelled = parts.isEmpty(); });
    if (cancelled)
        return;
    // A single part is a complete path. With more parts, the first is the folder and the rest are
    // names in it. {"/a", "x.txt", "y.txt"} gives n = 2 and adds "/a/x.txt" and then "/a/y.txt".
    const qsizetype n = parts.size() - 1;
    if (n == 0) {
        QString path;
        guard.run(116, [&] { path = parts.at(0); });
        guard.run(118, [&] { m_list.append(path); });
        return;
    }
    for (qsizetype i = 1; i <= n; ++i) {
        QString path;
        guard.run(128, [&] { path = parts.at(0) + u'/' + parts.at(i); });
        guard.run(130, [&] { path = FixPathSlashes(path); });
        guard.run(132, [&] { m_list.append(path); });
    }
}

void FileListController::loadListFiles()
{
    MessageBoxReporter::Operation scope(m_reporter);
    Guard guard(m_reporter, Tag::LoadLists);
    // Statements 100 to 106 configure the dialog; the dialog function does
    // that itself, so their failures surface with the dialog at 108.
    QStringList parts;
    guard.run(108, [&] { parts = m_openLists(); });
    // A cancelled dialog gives n = -1: neither branch runs, but the busy state is still set and
    // then cleared.
    const qsizetype n = parts.size() - 1;
    WindowOperation::Run run(m_operation);
    guard.run(112, [&] { m_operation.setBusy(true); });
    auto load = [&](const QString &path) {
        // Only NotFound is answered here, with a message; any other result passes silently.
        if (LoadFileToListview(m_list.paths(), path) == ListFileResult::NotFound)
            m_operation.message(QStringLiteral("File not found"));
    };
    if (n == 0) {
        QString path;
        guard.run(116, [&] { path = parts.at(0); });
        guard.run(118, [&] { load(path); });
    } else if (n > 0) {
        for (qsizetype i = 1; i <= n; ++i) {
            // A stop ends the loading between list files.
            m_operation.yield();
            // A stop before the third of four list files gives i = 3 and "Stopped after 2 of 4
            // files." A stop that is not the user's, such as the one closing the window requests,
            // ends the loading without a message. The flush shows the rows loaded so far.
            if (m_operation.stopRequested()) {
                m_list.flush();
                if (m_operation.userStopRequested())
                    m_operation.message(stoppedMessage(i - 1, n));
                break;
            }
            QString path;
            guard.run(128, [&] { path = parts.at(0) + u'/' + parts.at(i); });
            guard.run(130, [&] { path = FixPathSlashes(path); });
            guard.run(132, [&] { load(path); });
        }
    }
    m_list.flush();
    guard.run(136, [&] { m_operation.setBusy(false); });
}

void FileListController::addDropped(const QStringList &paths)
{
    // The folder walk reports its failures under its own tag; anything else
    // that fails is reported as the drop handler's.
    MessageBoxReporter::Operation scope(m_reporter);
    WindowOperation::Run running(m_operation); // Escape stops the scan
    // This is the count before the drop, for the stop message. With 10 rows before and 250 after a
    // stop, the message reads "Stopped after adding 240 files."
    const qsizetype before = m_list.paths().count();
    runWithoutGuard(m_reporter, u"ListView1_OLEDragDrop",
                    [&] { AddDroppedPaths(paths, m_list.paths(), m_reporter, m_operation); });
    m_list.flush();
    if (m_operation.userStopRequested())
        m_operation.message(QStringLiteral("Stopped after adding %1 files.").arg(m_list.paths().count() - before));
}

void FileListController::loadSamples()
{
    MessageBoxReporter::Operation scope(m_reporter);
    Guard guard(m_reporter, Tag::LoadSamples);
    guard.run(100, [&] { LoadSampleFiles(m_list); });
}

void FileListController::LoadSampleFiles(FileListModel &list)
{
    addRecordedSamples(list.paths());
    // The question shows over the rows just added.
    list.flush();
    if (!m_operation.ask(OpenFolderQuestion))
        return;
    // The file browser opens it; what it answers is not examined.
    if (m_openFolder)
        m_openFolder(sampleFolder(m_programFolder));
}

void FileListController::removeSelected()
{
    if (m_operation.isBusy() || m_list.count() == 0)
        return;
    const std::vector<qsizetype> rows = selectedRows(m_view);
    // When every row is selected, one clear replaces the row-by-row removals.
    if (qsizetype(rows.size()) == m_list.count()) {
        m_list.clear();
        return;
    }
    // Walking from the back means that, with the rows in ascending order, each removal leaves the
    // rows still to be removed at their indexes. Rows past the current count are skipped.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it < m_list.count())
            m_list.removeAt(*it);
    }
}

void FileListController::removeRow(int row)
{
    // A double-click over the blank area arrives as -1 and is ignored here.
    if (m_operation.isBusy() || row < 0 || row >= m_list.count())
        return;
    m_list.removeAt(row);
}

void FileListController::clear()
{
    MessageBoxReporter::Operation scope(m_reporter);
    Guard guard(m_reporter, Tag::ClearFileList);
    guard.run(100, [&] {
        if (!m_operation.isBusy())
            m_list.clear();
    });
}

std::optional<QCursor> FileListController::dragPointer() const
{
    std::optional<QCursor> pointer;
    // A missing or unreadable drag.ico leaves the result empty, and no message is shown.
    silently([&] {
        const CursorImage icon = readCursorFile(m_programFolder + u'/' + DragPointerFile);
        // An icon has no hot spot of its own; its middle points.
        pointer = QCursor(QPixmap::fromImage(icon.image));
    });
    return pointer;
}

} // namespace qf
