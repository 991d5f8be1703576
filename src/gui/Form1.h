#pragma once

#include "extract/Property.h"
#include "gui/FileListModel.h"
#include "gui/MessageBoxReporter.h"
#include "gui/MessageBoxes.h"
#include "gui/ResultsModel.h"
#include "gui/WindowPointer.h"

#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QGroupBox;
class QPushButton;

namespace qf {

class ExtractionController;
class FileDropTarget;
class FileListController;
class FileListMenu;
class FileListView;
class PointerRules;
class ResultsMenu;
class OptionButton;
class OutputsController;
class ResultsView;
class StatusProgressBar;
class SummaryWindow;
class WindowOperation;

// The main window: its fixed layout, the start-up sequence, Help and the end
// of the program. The rest of its work belongs to three controllers, one for
// the file list and the samples, one for the property and unit choices and
// the extraction, one for the results table and its outputs; the window's
// handlers keep their names here and hand each event to its controller.
// Object names of the controls equal their names in the layout (PushButton4,
// Check1, Option1, ListView1, ...).
class WindowLayout;

class Form1 final : public QWidget
{
    Q_OBJECT
public:
    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    // The start-up sequence; runs once, before the window is first shown.
    void Form_Load();
    // Shows the window centred on its screen.
    void showCentred();

    // The folder searched for HAND-M.CUR, drag.ico, Samples and x/o.cjs
    // (default: the executable's folder).
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    // Every message box of the window goes through this function.
    void setMessageFunction(MessageFunction show);

    const QString &applicationTitle() const;
    WindowPointer &pointer() { return m_pointer; }
    FileListModel &fileList() { return m_fileList; }
    ResultsModel &results() { return m_results; }
    FileListController &fileLists() { return *m_fileLists; }
    ExtractionController &extraction() { return *m_extraction; }
    OutputsController &outputs() { return *m_outputs; }
    ResultsMenu &resultsMenu() { return *m_resultsMenu; }
    FileListMenu &fileListMenu() { return *m_fileListMenu; }
    // Escape, or Stop on either list's menu: the long operation under way
    // ends after its file.
    QAction &stopAction() { return *m_stopAction; }
    // "Summary…" (on the results' menu, and Ctrl+I anywhere in the window):
    // opens the summary window beside this one. Null until first opened.
    void showSummary();
    SummaryWindow *summaryWindow() const { return m_summary; }

    bool SaveResultsAsExcelFileIsExcelInstalled();

public slots:
    void PushButton7_Click();
    // The file list.
    void PushButton5_Click();
    void PushButton3_Click();
    void ListView1_OLEDragDrop(const QStringList &paths);
    void PushButton8_Click();
    void ListView1_DblClick(int row);
    void PushButton11_Click();
    // The choices and the extraction; CheckN_Click is Check_Click(N),
    // OptionN_Click is Option_Click(N).
    void Check_Click(int number);
    void Check111_Click();
    void Option_Click(int number);
    void PushButton4_Click();
    // The results table and its outputs.
    void ListView2_DblClick(int row);
    void ListView2_KeyDown(int key);
    void PushButton9_Click();
    void PushButton6_Click();
    void PushButton12_Click();
    void PushButton18_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    static QSize designSize();
    void placeOnScreen(QSize wanted);
    void applyDesignColours();
    void connectHandlers();
    void connectClicks();
    void connectLists();
    void addPointerRules();
    void connectResultsMenus();
    void connectResultsHeader();
    void setTabOrderByIndex();
    void describeControls();
    // The results columns' widths and order, remembered per set of columns.
    QString columnStateKey() const;
    void restoreColumnState();
    void storeColumnState();
    // The unit code of the selected size-unit button.
    int16_t selectedUnit() const;

    QString m_programFolder;
    FileListModel m_fileList;
    ResultsModel m_results;
    WindowPointer m_pointer;
    MessageBoxReporter m_reporter;
    std::unique_ptr<WindowOperation> m_operation;
    std::unique_ptr<FileListController> m_fileLists;
    std::unique_ptr<ExtractionController> m_extraction;
    std::unique_ptr<OutputsController> m_outputs;
    QAction *m_stopAction = nullptr;
    ResultsMenu *m_resultsMenu = nullptr;
    FileListMenu *m_fileListMenu = nullptr;
    SummaryWindow *m_summary = nullptr;
    PointerRules *m_pointerRules = nullptr;
    FileDropTarget *m_dropTarget = nullptr;
    bool m_applyingColumnState = false;
    WindowLayout *m_layout = nullptr;
    QMetaObject::Connection m_focusConnection;

    std::array<QPushButton *, 19> m_pushButton{}; // PushButton3 .. PushButton18, by number
    FileListView *m_listView1 = nullptr;
    ResultsView *m_listView2 = nullptr;
    StatusProgressBar *m_progressBar1 = nullptr;
    QGroupBox *m_frame1 = nullptr;
    QGroupBox *m_frame2 = nullptr;
    std::array<QCheckBox *, PropertyCount> m_check{}; // Check1 .. Check13
    QCheckBox *m_check111 = nullptr;
    std::array<OptionButton *, 4> m_option{}; // Option1 .. Option4
};

} // namespace qf
