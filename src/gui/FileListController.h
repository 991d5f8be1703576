#pragma once

#include <QCursor>
#include <QStringList>

#include <functional>
#include <optional>

class QAbstractItemView;
class QWidget;

namespace qf {

class FileListModel;
class MessageBoxReporter;
class WindowOperation;

// The file list's side of the main window (ListView1 and the buttons under
// it): adding files through the dialog, list files, drops and the sample
// files, and removing rows and clearing the list, which the window refuses
// while busy.
class FileListController
{
public:
    // The program folder is read at each use: it holds the samples and drag.ico.
    FileListController(FileListModel &list, QAbstractItemView &view, WindowOperation &operation,
                       MessageBoxReporter &reporter, QWidget &window, const QString &programFolder);

    // The add-files dialog: returns what addFiles splits (see
    // dialogResultParts); empty when cancelled (default: runAddFilesDialog).
    using OpenFilesFunction = std::function<QStringList()>;
    void setOpenFilesFunction(OpenFilesFunction open) { m_openFiles = std::move(open); }
    // The load-lists dialog, in the same shape (default: runLoadListsDialog).
    void setOpenListsFunction(OpenFilesFunction open) { m_openLists = std::move(open); }
    // Opens the sample folder in the file browser (default: QDesktopServices).
    using OpenFolderFunction = std::function<void(const QString &folder)>;
    void setOpenFolderFunction(OpenFolderFunction open) { m_openFolder = std::move(open); }

    // "Add Files To List".
    void addFiles();
    // "Load File List From Text File", with the hourglass while it loads. A
    // stop ends it between list files with "Stopped after N of M files.".
    void loadListFiles();
    // Files and folders dropped on the list (or named on the command line):
    // folders are scanned with all their subfolders. Has no guard of its own.
    void addDropped(const QStringList &paths);
    // "Load Sample/Example Files": LoadSampleFiles on the file list.
    void loadSamples();
    // Adds the recorded samples to the list, then offers to open their folder.
    void LoadSampleFiles(FileListModel &list);
    // The context menu's removal: the selected rows, unless the window is busy.
    void removeSelected();
    // Double-click: the row double-clicked (none over the blank area), unless
    // the window is busy.
    void removeRow(int row);
    // "Clear List" under the file list, unless the window is busy.
    void clear();

    // The pointer a press on a row shows while it drags: drag.ico from the
    // program folder; nothing when it is missing or unreadable.
    std::optional<QCursor> dragPointer() const;

private:
    FileListModel &m_list;
    QAbstractItemView &m_view;
    WindowOperation &m_operation;
    MessageBoxReporter &m_reporter;
    const QString &m_programFolder;
    OpenFilesFunction m_openFiles;
    OpenFilesFunction m_openLists;
    OpenFolderFunction m_openFolder;
};

} // namespace qf
