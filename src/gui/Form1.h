#pragma once

#include "base/Operation.h"
#include "gui/MessageBoxReporter.h"
#include "gui/MessageBoxes.h"
#include "extract/ExtractionRun.h"
#include "gui/ResultsModel.h"
#include "gui/FileListModel.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QTreeView;

namespace qf {

class OptionButton;
class SpreadsheetApp;
class StatusProgressBar;

// The main window. Object names of the controls equal their names in the
// layout (PushButton4, Check1, Option1, ListView1, ...), so that tests and
// later parts find them with findChild.
class Form1 final : public QWidget, public ExtractionChoices, public Operation
{
    Q_OBJECT
public:
    // Window pointer states: default arrow, hourglass, the hand cursor.
    static constexpr int PointerDefault = 0;
    static constexpr int PointerBusy = 11;
    static constexpr int PointerCustom = 99;

    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    // The start-up sequence; runs once, before the window is first shown.
    void Form_Load();
    // Shows the window centred on its screen.
    void showCentred();

    // The folder searched for HAND-M.CUR and x/o.cjs (default: the
    // executable's folder).
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    const QString &programFolder() const { return m_programFolder; }

    // Every message box of the window goes through this function.
    void setMessageFunction(MessageFunction show);
    // The add-files dialog: returns what the handler splits (see
    // dialogResultParts); empty when cancelled.
    using OpenFilesFunction = std::function<QStringList()>;
    void setOpenFilesFunction(OpenFilesFunction open) { m_openFiles = std::move(open); }
    // The load-lists dialog, in the same shape.
    void setOpenListsFunction(OpenFilesFunction open) { m_openLists = std::move(open); }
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
    // Opens the sample folder in the file browser (default: QDesktopServices).
    using OpenFolderFunction = std::function<void(const QString &folder)>;
    void setOpenFolderFunction(OpenFolderFunction open) { m_openFolder = std::move(open); }

    FileListModel &fileList() { return m_fileList; }
    ResultsModel &results() { return m_results; }
    MessageBoxReporter &reporter() { return m_reporter; }
    const QString &applicationTitle() const { return m_applicationTitle; }

    // The window's pointer: 0, 11 or 99. The window counts as busy while 11.
    int pointerState() const { return m_pointerState; }
    void setPointerState(int state);
    bool hasHandCursor() const { return m_handCursor.has_value(); }
    QCursor handCursor() const { return m_handCursor.value_or(QCursor(Qt::ArrowCursor)); }

    // Click handlers. CheckN_Click is Check_Click(N).
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton3_Click();
    // Files and folders dropped on the file list (or named on the command
    // line): folders are scanned with all their subfolders.
    void ListView1_OLEDragDrop(const QStringList &paths);
    void PushButton7_Click();
    // List editing (Form1Editing.cpp): double-click and Delete remove the
    // selected row, each "Clear List" empties its own list.
    void ListView1_DblClick();
    void ListView2_DblClick();
    void ListView2_KeyDown(int key);
    void PushButton9_Click();
    void PushButton11_Click();
    // Sample files (Form1Samples.cpp).
    void PushButton8_Click();
    void LoadSampleFiles(FileListModel &list);
    // The outputs: text report, workbook, clipboard (Form1Outputs.cpp).
    void PushButton6_Click();
    void PushButton12_Click();
    void PushButton18_Click();
    // Silent presence test of the spreadsheet application; when there is
    // none it says so and gives false.
    bool SaveResultsAsExcelFileIsExcelInstalled();
    void Check_Click(int number);
    void Check111_Click();
    void Option_Click();

    // ExtractionChoices
    bool isTicked(Property property) const override;
    bool isUnitSelected(int unitCode) const override;
    // Operation: the busy pointer, the progress bar and its status line,
    // yields on a time slice, and a stop once the window is closing.
    void setBusy(bool busy) override;
    void setProgress(double value) override;
    void setStatus(const QString &text) override;
    void yield() override;
    void message(const QString &text) override;
    bool stopRequested() const override { return m_closing; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void setTabOrderByIndex();
    void ApplyAppearance();
    void CaptureSampleList();
    void loadHandCursor(const QString &path);
    void connectEditing();
    std::optional<QCursor> dragPointer() const;
    void applyResultColumnWidths();

    // A change made by the program runs the box's or button's handler, as a
    // click would, exactly when the value changes.
    void setCheckValue(int number, bool ticked);
    void setOptionValue(int index, bool selected);
    void optionClicked(int index);

    // Runs a handler that has no guard of its own; a failure reaching it is
    // still reported (with line 0) instead of ending the program.
    template<typename F>
    void runUnguarded(const QString &procedure, F &&handler);

    MessageAnswer showMessage(const MessageRequest &request);

    FileListModel m_fileList;
    ResultsModel m_results;
    MessageFunction m_showMessage;
    MessageBoxReporter m_reporter;
    ExtractionRun m_run;
    OpenFilesFunction m_openFiles;
    OpenFilesFunction m_openLists;
    OpenFolderFunction m_openFolder;
    SaveFileFunction m_saveFile;
    std::optional<QStringList> m_spreadsheetSearchPath;
    SpreadsheetLauncher m_launchSpreadsheet;

    QString m_programFolder;
    QString m_applicationTitle;
    std::optional<QCursor> m_handCursor;
    int m_pointerState = PointerDefault;
    QElapsedTimer m_sinceYield;
    bool m_closing = false;

    QTreeView *m_listView1 = nullptr;
    QTreeView *m_listView2 = nullptr;
    StatusProgressBar *m_progressBar = nullptr;
    QGroupBox *m_frame1 = nullptr;
    QGroupBox *m_frame2 = nullptr;
    std::array<QCheckBox *, PropertyCount> m_checks{}; // Check1 .. Check13
    QCheckBox *m_check111 = nullptr;
    std::array<OptionButton *, 4> m_options{}; // Option1 .. Option4
};

} // namespace qf
