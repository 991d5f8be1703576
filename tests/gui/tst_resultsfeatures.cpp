// What the results table and the file list offer beyond the buttons: sorting
// by a header click, extended selection with copying and removing, stopping a
// run, failed rows, the context menus' actions, the totals, remembered
// columns, accessible names and the program's command line.
#include "FormFixture.h"
#include "TestFiles.h"
#include "gui/FileListController.h"
#include "gui/FileListMenu.h"
#include "gui/FileListModel.h"
#include "gui/ResultsMenu.h"
#include "gui/ResultsModel.h"
#include "gui/WindowTags.h"
#include "platform/FileNames.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <cstdio>
#include <memory>

using namespace qf;

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows that its
// namesake reads with QFETCH. init and cleanup run around every test and every data row, so each
// one gets a new fixture, temporary folder and form.
class TestResultsFeatures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headerClicksSortTheTableTheOutputsRead();
    void sortingWaitsWhileBusy();
    void newExtractionStartsUnsorted();
    void copySelection_data();
    void copySelection();
    void deleteRemovesSelectedRows_data();
    void deleteRemovesSelectedRows();
    void stopping_data();
    void stopping();
    void stoppingAListLoad();
    void rowIsInTheTableWhileItsReportsShow();
    void headerMenuLeadsBack();
    void escapeIsTheStopKey();
    void failedRowsShowAndCanBeSelected();
    void rowActions_data();
    void rowActions();
    void exportCsvWritesRawValues();
    void exportCsvIsTheBatchCommandsCsv();
    void totalsInTheHeaderToolTip();
    void addFolderScansAsADropDoes();
    void columnWidthsRememberedPerColumnSet();
    void everyControlHasAnAccessibleName();
    void helpAddressIsALink();
    void commandLine_data();
    void commandLine();

private:
    // The view is looked up by object name on every call, so it always belongs to whichever form
    // m_form holds at that moment.
    QTreeView *list2() const { return control<QTreeView>(m_form.get(), QStringLiteral("ListView2")); }
    // Rebuilds the results as exactly three columns: Filename, Name and Size. A row with one entry
    // gets an empty name, and a row past the end of sizes gets size 0.
    void fillResults(const QList<QStringList> &rows, const QList<qint64> &sizes = {});
    // Returns an empty string when the write fails, so a caller that doesn't check passes an empty
    // path on.
    QString file(const QString &name, const QByteArray &content = "x");
    // Tests read the results right after this returns, so they depend on the button click
    // finishing the whole run, its messages included, before it comes back.
    void runExtraction(const QStringList &paths);

    std::unique_ptr<FormFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<Form1> m_form;
};

void TestResultsFeatures::init()
{
    // The fixture comes first because it makes the form. If either check fails, the test stops
    // here with m_form still null.
    m_fixture = std::make_unique<FormFixture>();
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fixture->isValid() && m_files->isValid());
    m_form = m_fixture->makeForm();
}

void TestResultsFeatures::cleanup()
{
    // The form is released before the fixture that made it. Resetting the temporary folder removes
    // the files written into it.
    m_form.reset();
    m_files.reset();
    m_fixture.reset();
}

// Columns Filename, Name and Size; a row is {path, name}, its size raw.
void TestResultsFeatures::fillResults(const QList<QStringList> &rows, const QList<qint64> &sizes)
{
    // Rows are cleared before columns, and the columns are rebuilt, so rows or a column set left
    // by an earlier run in the same test never mix with these.
    ResultsModel &model = m_form->results();
    model.clearRows();
    model.clearColumns();
    model.addColumn(QStringLiteral("Filename"), 3500);
    model.addColumn(QStringLiteral("Name"), 2500, Property::Name);
    model.addColumn(QStringLiteral("Size"), 1800, Property::Size);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        RawValues raw;
        // Sizes are matched by position: sizes {30, 10, 20} give the first row 30 and the second
        // 10.
        raw.size = r < sizes.size() ? sizes[r] : 0;
        raw.setShown(Property::Size);
        // The shown Size text is "<n> bytes", so 30 becomes "30 bytes". raw.size keeps the number
        // itself, which the size sort, the totals and the export read in the tests below.
        const QString cells[] = {rows[r].value(0), rows[r].value(1), QStringLiteral("%1 bytes").arg(raw.size)};
        model.appendRow(cells, 3, raw);
    }
    model.flush();
}

QString TestResultsFeatures::file(const QString &name, const QByteArray &content)
{
    // Names are taken relative to the temporary folder, so "b.txt" lands inside it.
    const QString path = m_files->filePath(name);
    return writeFile(path, content) ? path : QString();
}

void TestResultsFeatures::runExtraction(const QStringList &paths)
{
    // The old list is cleared first, so a second call runs only these paths, in this order. The
    // results keep that order until they are sorted.
    m_form->fileList().clear();
    m_form->fileList().append(paths);
    m_form->fileList().flush();
    // Tests such as newExtractionStartsUnsorted and stopping call this twice in one test, each
    // time with a fresh list.
    control<QPushButton>(m_form.get(), QStringLiteral("PushButton4"))->click();
}

namespace {

QStringList clipboardLines()
{
    // Clipboard text may end its lines with CRLF. Both kinds of line end become plain newlines
    // before the split, so "a\r\nb\r\n" gives {"a", "b"}.
    QString text = QGuiApplication::clipboard()->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // Only trailing empty lines are dropped. A final line break adds no entry, while an empty line
    // in the middle is kept.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void clickHeader(QTreeView *view, int column)
{
    QHeaderView *header = view->header();
    // sectionViewportPosition follows moved and scrolled sections, so the click lands in the
    // middle of the logical column asked for. The header must be shown for these positions to be
    // real, which is why callers show the form first.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

} // namespace

void TestResultsFeatures::headerClicksSortTheTableTheOutputsRead()
{
    // Shows the form or skips the test, since header clicks need real geometry.
    QF_SHOW_OR_SKIP(m_form.get());
    // The names are b10, a2 and b9, with sizes 30, 10 and 20. Sorted by size, the order is a2, b9,
    // b10, the same as the name order checked below.
    fillResults({{"/d/b10", "b10"}, {"/d/a2", "a2"}, {"/d/b9", "b9"}}, {30, 10, 20});
    m_fixture->answer = [](const MessageRequest &) { return MessageAnswer{false, QMessageBox::Ok}; };
    // Each call clicks PushButton18 and keeps the first tab-separated field of each clipboard
    // line, trimmed, which is the path column.
    auto copyResults = [&] {
        control<QPushButton>(m_form.get(), QStringLiteral("PushButton18"))->click();
        QStringList firstFields;
        for (const QString &line : clipboardLines())
            firstFields.append(line.section(u'\t', 0, 0).trimmed());
        return firstFields;
    };

    // Ascending by name gives a2, b9, b10. b9 comes before b10 because numbers inside names are
    // compared by value; plain character order would put b10 first.
    clickHeader(list2(), 1);
    QCOMPARE(list2()->header()->sortIndicatorSection(), 1);
    QCOMPARE(list2()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(copyResults(), (QStringList{"/d/a2", "/d/b9", "/d/b10"}));

    // A second click on the same section reverses the order instead of starting over.
    clickHeader(list2(), 1);
    QCOMPARE(list2()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(copyResults(), (QStringList{"/d/b10", "/d/b9", "/d/a2"}));

    // Sizes by their bytes, whatever their texts say.
    clickHeader(list2(), 2);
    // Clicking another section starts again at ascending. Raw sizes 10, 20, 30 give a2, b9, b10.
    QCOMPARE(list2()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(copyResults(), (QStringList{"/d/a2", "/d/b9", "/d/b10"}));
}

// The header's menu puts sorted rows back in list order, and dragged or
// resized columns back as the table lays them out, forgetting what was kept.
void TestResultsFeatures::headerMenuLeadsBack()
{
    QF_SHOW_OR_SKIP(m_form.get());
    // The list order is b, a, c, so a descending sort on the path column gives c, b, a, that is
    // paths[2], paths[0], paths[1].
    const QStringList paths = {file(QStringLiteral("b.txt"), "bb"), file(QStringLiteral("a.txt"), "a"),
                               file(QStringLiteral("c.txt"), "ccc")};
    runExtraction(paths);
    ResultsModel &results = m_form->results();
    // Reads the first cell of every row up to totalRows, in the table's current row order.
    auto firstCells = [&] {
        QStringList cells;
        for (qsizetype r = 0; r < results.totalRows(); ++r)
            cells.append(results.table().cell(r, 0));
        return cells;
    };
    auto *listOrder = m_form->findChild<QAction *>(QStringLiteral("actionListOrder"));
    auto *reset = m_form->findChild<QAction *>(QStringLiteral("actionResetColumnWidths"));
    QVERIFY(listOrder && reset);

    // The menu opens on the header, with both; List Order only once sorted.
    QHeaderView *header = list2()->header();
    // The menu must still be open after the emit returns for activePopupWidget to find it. It is
    // closed at once so no popup is left open for the next step. An empty list means no menu
    // opened.
    auto openMenu = [&] {
        emit header->customContextMenuRequested(QPoint(10, 5));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu)
            menu->close();
        return menu ? menu->actions() : QList<QAction *>();
    };
    // Before any sort the menu already holds both actions, with List Order disabled.
    QCOMPARE(openMenu(), (QList<QAction *>{listOrder, reset}));
    QVERIFY(!listOrder->isEnabled());

    header->setSortIndicator(0, Qt::DescendingOrder);
    QCOMPARE(firstCells(), (QStringList{paths[2], paths[0], paths[1]}));
    results.setChecked({0}, false); // a mark travels with its row
    QCOMPARE(openMenu(), (QList<QAction *>{listOrder, reset}));
    QVERIFY(listOrder->isEnabled());
    listOrder->trigger();
    QCOMPARE(firstCells(), paths);
    // Row 0 after the sort was c.txt, and once list order is back that file is row 2. An unticked
    // row 2 therefore shows the tick moved with the file.
    QVERIFY(!results.table().isChecked(2));
    // -1 on both the model and the header means no sort column at all, not a sort on column 0.
    QCOMPARE(results.sortColumn(), -1);
    QCOMPARE(header->sortIndicatorSection(), -1);

    // Columns: one moved, one resized, both kept; the reset forgets them.
    const int nameColumn = 2, sizeColumn = 9;
    // These are logical section indices in the column set the extraction builds. A move changes
    // visualIndex, and a resize changes sectionSize.
    const int nameWidth = header->sectionSize(nameColumn);
    // Moves the size column to visual position 1, right after the first shown column.
    header->moveSection(header->visualIndex(sizeColumn), 1);
    header->resizeSection(nameColumn, nameWidth + 40);
    m_form->PushButton4_Click(); // the same columns again: what was kept comes back
    QCOMPARE(header->visualIndex(sizeColumn), 1);
    QCOMPARE(header->sectionSize(nameColumn), nameWidth + 40);
    // The reset puts every section back at its own visual index and gives the name column its
    // first width again.
    reset->trigger();
    for (int logical = 0; logical < header->count(); ++logical)
        QCOMPARE(header->visualIndex(logical), logical);
    QCOMPARE(header->sectionSize(nameColumn), nameWidth);
    // A further run shows that the reset also dropped what was kept, not only the view's current
    // layout.
    m_form->PushButton4_Click();
    QCOMPARE(header->visualIndex(sizeColumn), sizeColumn);
    QCOMPARE(header->sectionSize(nameColumn), nameWidth);
}

void TestResultsFeatures::sortingWaitsWhileBusy()
{
    // No click is used, so the form need not be shown. "/b" comes first in list order.
    fillResults({{"/b", "b"}, {"/a", "a"}});
    m_form->pointer().setState(WindowPointer::Busy);
    // While busy, the sort request is refused: the rows keep their order and the header drops the
    // indicator back to -1.
    list2()->header()->setSortIndicator(1, Qt::AscendingOrder);
    QCOMPARE(m_form->results().table().cell(0, 0), QStringLiteral("/b"));
    QCOMPARE(list2()->header()->sortIndicatorSection(), -1);
    m_form->pointer().setState(WindowPointer::Default);
    // The same request, made once the pointer is back to Default, sorts and puts "/a" first.
    list2()->header()->setSortIndicator(1, Qt::AscendingOrder);
    QCOMPARE(m_form->results().table().cell(0, 0), QStringLiteral("/a"));
}

void TestResultsFeatures::newExtractionStartsUnsorted()
{
    // b.txt goes first, so list order and sorted order differ.
    const QStringList paths = {file(QStringLiteral("b.txt")), file(QStringLiteral("a.txt"))};
    runExtraction(paths);
    list2()->header()->setSortIndicator(0, Qt::AscendingOrder);
    QCOMPARE(m_form->results().table().cell(0, 0), paths[1]);

    // A second run starts with no sort column and shows list order again, paths[0] first.
    runExtraction(paths);
    QCOMPARE(m_form->results().sortColumn(), -1);
    QCOMPARE(list2()->header()->sortIndicatorSection(), -1);
    QCOMPARE(m_form->results().table().cell(0, 0), paths[0]);
}

void TestResultsFeatures::copySelection_data()
{
    // Each row gives the expected plain-text clipboard lines, header line included, and the
    // expected last line of the CSV flavour.
    QTest::addColumn<int>("hidden"); // a column the view hides, -1: none
    QTest::addColumn<bool>("moveSizeFirst");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("csvLastLine");
    // The path "/x/b\tc" holds a tab, which is the plain text's separator, so there it is quoted.
    // The CSV separates with commas, and the same path goes unquoted.
    QTest::newRow("every column") << -1 << false
                                  << QStringList{"Filename\tName\tSize", "/x/a\ta\t5 bytes", "\"/x/b\tc\"\tb\t7 bytes"}
                                  << QString("/x/b\tc,b,7 bytes\r\n");
    // Column 1 is Name. When hidden, it is left out of the header line and every row.
    QTest::newRow("hidden column left out")
            << 1 << false << QStringList{"Filename\tSize", "/x/a\t5 bytes", "\"/x/b\tc\"\t7 bytes"}
            << QString("/x/b\tc,7 bytes\r\n");
    // Section 2, Size, is moved to visual position 0. Copies follow the shown order, not the
    // model's.
    QTest::newRow("columns in the order shown")
            << -1 << true << QStringList{"Size\tFilename\tName", "5 bytes\t/x/a\ta", "7 bytes\t\"/x/b\tc\"\tb"}
            << QString("7 bytes,/x/b\tc,b\r\n");
}

void TestResultsFeatures::copySelection()
{
    QFETCH(int, hidden);
    QFETCH(bool, moveSizeFirst);
    QFETCH(QStringList, expected);
    QFETCH(QString, csvLastLine);
    QF_SHOW_OR_SKIP(m_form.get());
    fillResults({{"/x/a", "a"}, {"/x/b\tc", "b"}}, {5, 7});
    if (hidden >= 0)
        list2()->header()->hideSection(hidden);
    if (moveSizeFirst)
        list2()->header()->moveSection(2, 0);
    list2()->setFocus();
    // The view has focus so the keys reach its shortcuts. Ctrl+A must select both rows for the
    // copy to cover them.
    QTest::keyClick(list2(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list2()->selectionModel()->selectedRows().size(), 2);
    // The clipboard is emptied first so that text left from an earlier data row can't pass the
    // comparison.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list2(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardLines(), expected);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    const QString csv = QString::fromUtf8(data->data(QStringLiteral("text/csv")));
    QVERIFY2(csv.endsWith(csvLastLine), qPrintable(csv));
    // Three CRLF line ends: one for the header line and one for each of the two rows.
    QCOMPARE(csv.count(QStringLiteral("\r\n")), 3);
    // The HTML flavour carries each cell in a td with this sdnum attribute. The test looks for the
    // first path's cell exactly.
    QVERIFY(data->html().contains(QStringLiteral("<td sdnum=\"1033;1033;@\">/x/a</td>")));
}

void TestResultsFeatures::deleteRemovesSelectedRows_data()
{
    // The rows are /a, /b, /c, /d. The select column lists row numbers to select as whole rows.
    QTest::addColumn<QList<int>>("select");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("left");
    // Selecting rows 0 and 2 removes /a and /c, which are not next to each other.
    QTest::newRow("two rows apart") << QList<int>{0, 2} << false << QStringList{"/b", "/d"};
    QTest::newRow("every row") << QList<int>{0, 1, 2, 3} << false << QStringList{};
    // While busy, Delete does nothing and all four rows stay.
    QTest::newRow("busy: nothing") << QList<int>{0, 2} << true << QStringList{"/a", "/b", "/c", "/d"};
}

void TestResultsFeatures::deleteRemovesSelectedRows()
{
    QFETCH(QList<int>, select);
    QFETCH(bool, busy);
    QFETCH(QStringList, left);
    fillResults({{"/a"}, {"/b"}, {"/c"}, {"/d"}});
    // Whole rows are selected through the selection model, so neither the mouse nor a shown form
    // is needed.
    for (const int row : select)
        list2()->selectionModel()->select(m_form->results().index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (busy)
        m_form->pointer().setState(WindowPointer::Busy);
    QTest::keyClick(list2(), Qt::Key_Delete);
    QStringList paths;
    for (qsizetype r = 0; r < m_form->results().totalRows(); ++r)
        paths.append(m_form->results().table().cell(r, 0));
    QCOMPARE(paths, left);
}

void TestResultsFeatures::stopping_data()
{
    // With stopBeforeStart the stop is triggered while nothing runs. Otherwise it is triggered
    // from inside the reports about the missing second file.
    QTest::addColumn<bool>("stopBeforeStart");
    QTest::addColumn<bool>("clearFirst"); // "Clear List" under the results at the first report
    QTest::addColumn<QString>("closing");
    QTest::addColumn<int>("rows");
    // The stop comes while the second file's failure is reported: that file
    // is finished, no further one is begun.
    QTest::newRow("stop during the second file") << false << false << "Stopped after 2 of 4 files." << 2;
    QTest::newRow("a stop asked while idle is not kept") << true << false << "Done." << 4;
    // The count is of files looked at, not of the rows left: the first row
    // went with the clearing, the second file's row came after it.
    QTest::newRow("results cleared, then stopped") << false << true << "Stopped after 2 of 4 files." << 1;
}

void TestResultsFeatures::stopping()
{
    QFETCH(bool, stopBeforeStart);
    QFETCH(bool, clearFirst);
    QFETCH(QString, closing);
    QFETCH(int, rows);
    // The second path is never written, so that file fails. The other three hold the default
    // content "x".
    const QStringList paths = {file(QStringLiteral("a")), m_files->filePath(QStringLiteral("missing")),
                               file(QStringLiteral("c")), file(QStringLiteral("d"))};
    // When the stop isn't asked for up front, the answer function triggers it at every report
    // carrying the reporter's title.
    if (stopBeforeStart)
        m_form->stopAction().trigger();
    else
        m_fixture->answer = [this, clearFirst, cleared = false](const MessageRequest &request) mutable {
            if (request.title == MessageBoxReporter::Title) {
                // The flag lives in the mutable lambda, so the results are cleared only at the
                // first report, even though one file can raise several.
                if (clearFirst && !cleared) {
                    cleared = true;
                    control<QPushButton>(m_form.get(), QStringLiteral("PushButton9"))->click();
                }
                m_form->stopAction().trigger();
            }
            return MessageAnswer{};
        };
    runExtraction(paths);
    // Only messages with the program's own title are read, and the run's closing message must be
    // the only one of them.
    const QStringList plain = m_fixture->messageTexts(QStringLiteral("Quillfacet"));
    QCOMPARE(plain, QStringList{closing});
    QCOMPARE(m_form->results().totalRows(), rows);
    auto *bar = control<QProgressBar>(m_form.get(), QStringLiteral("ProgressBar1"));
    // Whether stopped or not, the progress bar's text returns to its resting format and the
    // pointer returns to Default.
    QCOMPARE(bar->format(), QStringLiteral("Progress Bar"));
    QCOMPARE(m_form->pointer().state(), WindowPointer::Default);

    // The next run is not stopped.
    m_fixture->answer = nullptr;
    // With the messages cleared, the second run's closing message is the only one counted. "Done."
    // with all four rows shows the stop didn't carry over.
    m_fixture->clearMessages();
    runExtraction(paths);
    QCOMPARE(m_fixture->messageTexts(QStringLiteral("Quillfacet")), QStringList{QStringLiteral("Done.")});
    QCOMPARE(m_form->results().totalRows(), 4);
}

// A report about a file shows while that file's row is in the table, with
// the cells made so far; the lookup's own report comes before the row.
void TestResultsFeatures::rowIsInTheTableWhileItsReportsShow()
{
    // Two paths: a written file, then one that is never written and fails.
    const QString missing = m_files->filePath(QStringLiteral("missing"));
    const QStringList paths = {file(QStringLiteral("a")), missing};
    QStringList seen; // "line: rows on screen, last row's path"
    m_fixture->answer = [&](const MessageRequest &request) {
        if (request.title == MessageBoxReporter::Title) {
            const ResultsModel &model = m_form->results();
            // rows is the model's rowCount at the moment the report is raised, and the last row's
            // path is read from column 0.
            const int rows = model.rowCount();
            // Takes the number after "at line" in the report text, or an empty string when the
            // text has none.
            const QString line = QRegularExpression(QStringLiteral("at line (\\d+)")).match(request.text).captured(1);
            seen.append(QStringLiteral("%1: %2 %3")
                                .arg(line)
                                .arg(rows)
                                .arg(rows > 0 ? model.data(model.index(rows - 1, 0)).toString() : QString()));
        }
        return MessageAnswer{};
    };
    runExtraction(paths);
    QVERIFY(seen.size() >= 2);
    // The first report, raised by the lookup, comes while only the first file's row is there.
    QCOMPARE(seen.first(), QStringLiteral("206: 1 ") + paths[0]);
    // Every later report comes when the missing file's row is already second and last.
    for (qsizetype i = 1; i < seen.size(); ++i)
        QVERIFY2(seen[i].endsWith(QStringLiteral(": 2 ") + missing), qPrintable(seen[i]));
    // The row was completed in place, not added twice.
    QCOMPARE(m_form->results().totalRows(), 2);
    // The failed row keeps its path in the first cell.
    QVERIFY(m_form->results().table().isFailed(1));
    QCOMPARE(m_form->results().table().cell(1, 0), missing);
}

void TestResultsFeatures::stoppingAListLoad()
{
    // one.txt holds two paths and three.txt holds one. two.txt is never written, so loading it
    // fails.
    QVERIFY(writeFile(m_files->filePath(QStringLiteral("one.txt")), "/a\n/b"));
    QVERIFY(writeFile(m_files->filePath(QStringLiteral("three.txt")), "/c"));
    // The dialog's answer for three chosen list files: the folder, then the names.
    m_form->fileLists().setOpenListsFunction([this] {
        return QStringList{m_files->path(), QStringLiteral("one.txt"), QStringLiteral("two.txt"),
                           QStringLiteral("three.txt")};
    });
    // The second list file is missing; the stop comes while that is said.
    m_fixture->answer = [this](const MessageRequest &request) {
        // The text is compared exactly, so only that report triggers the stop.
        if (request.text == QLatin1String("File not found"))
            m_form->stopAction().trigger();
        return MessageAnswer{};
    };
    // PushButton3 loads the lists. The count "2 of 3" includes the missing file as looked at.
    // three.txt is never read, so only /a and /b are listed.
    control<QPushButton>(m_form.get(), QStringLiteral("PushButton3"))->click();
    QCOMPARE(m_fixture->messageTexts(QStringLiteral("Quillfacet")),
             (QStringList{"File not found", "Stopped after 2 of 3 files."}));
    QCOMPARE(m_form->fileList().rows(), (QStringList{"/a", "/b"}));
    QCOMPARE(m_form->pointer().state(), WindowPointer::Default);
}

void TestResultsFeatures::escapeIsTheStopKey()
{
    QF_SHOW_OR_SKIP(m_form.get());
    // The Escape shortcut reaches the form only once it is the active window. QTRY_VERIFY waits
    // for the window system to make it so.
    m_form->activateWindow();
    QTRY_VERIFY(m_form->isActiveWindow());
    QSignalSpy stops(&m_form->stopAction(), &QAction::triggered);
    list2()->setFocus();
    QTest::keyClick(list2(), Qt::Key_Escape);
    // The stop action is triggered exactly once per key press.
    QCOMPARE(stops.count(), 1);
}

void TestResultsFeatures::failedRowsShowAndCanBeSelected()
{
    // Three paths with the middle one never written, so row 1 fails and rows 0 and 2 don't.
    const QStringList paths = {file(QStringLiteral("a")), m_files->filePath(QStringLiteral("gone")),
                               file(QStringLiteral("c"))};
    runExtraction(paths);
    ResultsModel &model = m_form->results();
    QCOMPARE(model.rowCount(), 3);
    // Only the failed row gets an icon in its first cell.
    QVERIFY(model.index(0, 0).data(Qt::DecorationRole).isNull());
    QVERIFY(!model.index(1, 0).data(Qt::DecorationRole).isNull());
    const QString tip = model.index(1, 0).data(Qt::ToolTipRole).toString();
    // The tooltip starts with the failed path and names the line its report came from.
    QVERIFY2(tip.startsWith(paths[1]) && tip.contains(QStringLiteral("(at line 206)")), qPrintable(tip));
    // Every report of the row is listed, one per line.
    QCOMPARE(model.rowFailures(1).size(), m_fixture->reportLines(Tag::Extract).size());

    auto *bar = control<QProgressBar>(m_form.get(), QStringLiteral("ProgressBar1"));
    // After the run, the bar's tooltip begins with the number of failed rows out of all rows,
    // while its format is back to the resting text.
    QVERIFY2(bar->toolTip().startsWith(QStringLiteral("1 of 3 rows failed")), qPrintable(bar->toolTip()));
    QCOMPARE(bar->format(), QStringLiteral("Progress Bar"));

    // Row 0 is selected first, so the action must replace the selection rather than add to it.
    list2()->selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_form->findChild<QAction *>(QStringLiteral("actionSelectFailedRows"))->trigger();
    const QModelIndexList selected = list2()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 1);
}

void TestResultsFeatures::rowActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QList<bool>>("ticks");
    // Every row starts ticked, so the actions that change no ticks expect three trues.
    const QList<bool> allTicked{true, true, true};
    // The current row is row 1, /d/b.txt. Row 2 is selected as well, but Open uses only the
    // current row.
    QTest::newRow("Open: the current row's file")
            << "actionOpen" << QStringList{"file:///d/b.txt"} << QString() << allTicked;
    // Only the current row's folder is opened, given as a file URL.
    QTest::newRow("Open Containing Folder")
            << "actionOpenContainingFolder" << QStringList{"file:///d"} << QString() << allTicked;
    // Each selected row's path goes on its own line, the last one followed by a line break too.
    // Row 0 isn't selected and is left out.
    QTest::newRow("Copy Path: every selected row") << "actionCopyPath" << QStringList{} << "/d/b.txt\n/e/c.txt\n"
                                                   << allTicked;
    // Unticks rows 1 and 2, the selection, and leaves row 0 ticked.
    QTest::newRow("Untick Selected") << "actionUntickSelected" << QStringList{} << QString()
                                     << QList<bool>{true, false, false};
    QTest::newRow("Untick All") << "actionUntickAll" << QStringList{} << QString() << QList<bool>{false, false, false};
}

void TestResultsFeatures::rowActions()
{
    QFETCH(QString, action);
    QFETCH(QStringList, opened);
    QFETCH(QString, clipboard);
    QFETCH(QList<bool>, ticks);
    fillResults({{"/d/a.txt"}, {"/d/b.txt"}, {"/e/c.txt"}});
    QStringList urls;
    // Replaces the URL opener so nothing is launched. Each URL is recorded as text and reported as
    // opened.
    m_form->resultsMenu().setOpenUrlFunction([&](const QUrl &url) {
        urls.append(url.toString());
        return true;
    });
    QItemSelectionModel *selection = list2()->selectionModel();
    // ClearAndSelect makes row 1 current and the only selected row before row 2 is added.
    selection->setCurrentIndex(m_form->results().index(1, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->select(m_form->results().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QGuiApplication::clipboard()->clear();
    auto *item = m_form->resultsMenu().findChild<QAction *>(action);
    QVERIFY(item);
    item->trigger();
    QCOMPARE(urls, opened);
    // A null QString in the data row means the clipboard isn't checked.
    if (!clipboard.isNull())
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QList<bool> got;
    for (qsizetype r = 0; r < 3; ++r)
        got.append(m_form->results().table().isChecked(r));
    QCOMPARE(got, ticks);
}

void TestResultsFeatures::exportCsvWritesRawValues()
{
    // The path and name contain a comma and must be quoted. 5000000000 is more than a 32-bit int
    // holds, and it is written as the raw number, not as its "bytes" text.
    fillResults({{"/d/a, b.txt", "a, b.txt"}, {"/d/c.txt", "c.txt"}}, {5000000000, 7});
    // Row 1 is unticked and left out of the export, so only the first row is written.
    m_form->results().table().setChecked(1, false);
    const QString target = m_files->filePath(QStringLiteral("out.csv"));
    // The target holds "old" beforehand, and the expected bytes show the file is replaced, not
    // appended to.
    QVERIFY(writeFile(target, "old"));
    m_form->resultsMenu().setCsvFileFunction([&] { return target; });
    m_form->findChild<QAction *>(QStringLiteral("actionExportCsv"))->trigger();
    QCOMPARE(readFile(target),
             QByteArray("file,name,size,escaped\r\n\"/d/a, b.txt\",\"a, b.txt\",5000000000,false\r\n"));
    // A successful export raises no message.
    QVERIFY(m_fixture->messages.isEmpty());

    // A folder that does not exist: reported, nothing written.
    const QString nowhere = m_files->filePath(QStringLiteral("no/such/out.csv"));
    m_form->resultsMenu().setCsvFileFunction([&] { return nowhere; });
    m_form->findChild<QAction *>(QStringLiteral("actionExportCsv"))->trigger();
    QCOMPARE(m_fixture->reportLines(Tag::ofForm1(u"ListView2_ExportCsv")), QList<int>{0});
    QVERIFY(!QFile::exists(nowhere));
    QCOMPARE(m_form->pointer().state(), WindowPointer::Default);
}

void TestResultsFeatures::exportCsvIsTheBatchCommandsCsv()
{
    // The same files, every property: the window's export and the batch
    // command's CSV are the same bytes, odd names included.
    QStringList paths;
    // The names have a leading space, a comma and quotes, a line break, a leading equals sign and
    // a backslash. Each file gets the same content.
    for (const char *name : {"plain.txt", " lead", "a,\"b\"", "line\nbreak", "=1+1", "back\\slash.dll"})
        paths.append(file(QString::fromUtf8(name), "some content"));
    // The name is built from bytes and the file is created with fopen, so the name on disk is
    // exactly these bytes.
    const QByteArray odd = QFile::encodeName(m_files->path()) + "/caf\xe9.txt";
    FILE *f = std::fopen(odd.constData(), "w");
    QVERIFY(f != nullptr);
    std::fclose(f);
    // decodeFileName turns the bytes into the path the form is given.
    paths.append(platform::decodeFileName(odd));
    runExtraction(paths);
    QCOMPARE(m_form->results().totalRows(), paths.size());
    const QString target = m_files->filePath(QStringLiteral("window.csv"));
    m_form->resultsMenu().setCsvFileFunction([&] { return target; });
    m_form->findChild<QAction *>(QStringLiteral("actionExportCsv"))->trigger();

    // The paths go by their bytes, as find -print0 gives them.
    QProcess cli;
    // The paths are sent NUL-terminated on standard input with -0, and --format=csv asks for CSV
    // output.
    cli.start(QStringLiteral(QUILLFACET_CLI), {u"--format=csv"_qs, u"-0"_qs});
    // encodeFileName gives the path back as bytes, so the raw name reaches the CLI unchanged.
    for (const QString &path : std::as_const(paths))
        cli.write(platform::encodeFileName(path) + '\0');
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(60000));
    const QByteArray batch = cli.readAllStandardOutput();
    // The raw-named file is removed as soon as the CLI has finished, before any check can end the
    // test.
    std::remove(odd.constData());
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    // The batch CSV must show that byte as a backslash escape, not as the byte itself.
    QVERIFY2(batch.contains("/caf\\xe9.txt,"), batch.constData());
    const QList<QByteArray> window = readFile(target).split('\n');
    const QList<QByteArray> lines = batch.split('\n');
    // Lines are compared one by one first, so a mismatch names the first differing line. The size
    // check after that catches extra lines on either side.
    for (qsizetype i = 0; i < std::min(window.size(), lines.size()); ++i)
        QCOMPARE(window[i], lines[i]);
    QCOMPARE(window.size(), lines.size());
}

void TestResultsFeatures::totalsInTheHeaderToolTip()
{
    // Sizes are 1000, 24 and 5000. With row 2 unticked, the ticked total is 1000 + 24 = 1024.
    fillResults({{"/a"}, {"/b"}, {"/c"}}, {1000, 24, 5000});
    m_form->results().table().setChecked(2, false);
    QCOMPARE(m_form->results().headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("3 rows, 2 ticked, 1024 bytes in the ticked rows"));
    // The unit chosen now.
    control<QRadioButton>(m_form.get(), QStringLiteral("Option2"))->click();
    // After Option2 is clicked, the tooltip uses the new unit at once, without a new run, and 1024
    // bytes shows as "1 KB".
    QCOMPARE(m_form->results().headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("3 rows, 2 ticked, 1 KB in the ticked rows"));
}

void TestResultsFeatures::addFolderScansAsADropDoes()
{
    // top holds x.txt and its subfolder sub holds y.txt, so there are two files, one a level
    // deeper.
    QVERIFY(QDir(m_files->path()).mkpath(QStringLiteral("top/sub")));
    QVERIFY(writeFile(m_files->filePath(QStringLiteral("top/x.txt"))));
    QVERIFY(writeFile(m_files->filePath(QStringLiteral("top/sub/y.txt"))));
    const QString top = m_files->filePath(QStringLiteral("top"));

    m_form->ListView1_OLEDragDrop({top});
    const QStringList dropped = m_form->fileList().rows();
    // Dropping the folder adds both files, the nested one included.
    QCOMPARE(dropped.size(), 2);
    m_form->fileList().clear();

    // The folder chooser returns top without a dialog. Add Folder must give the same rows, in the
    // same order, as the drop.
    m_form->fileListMenu().setChooseFolderFunction([&] { return top; });
    m_form->findChild<QAction *>(QStringLiteral("actionAddFolder"))->trigger();
    QCOMPARE(m_form->fileList().rows(), dropped);
}

void TestResultsFeatures::columnWidthsRememberedPerColumnSet()
{
    // These are the same three columns fillResults builds, so section 1 is Name.
    fillResults({{"/a"}});
    list2()->header()->resizeSection(1, 333);
    list2()->header()->moveSection(2, 0);

    // A second form made by the same fixture gets what the first form kept.
    auto second = m_fixture->makeForm();
    auto *view = control<QTreeView>(second.get(), QStringLiteral("ListView2"));
    ResultsModel &model = second->results();
    model.clearColumns();
    model.addColumn(QStringLiteral("Filename"), 3500);
    model.addColumn(QStringLiteral("Name"), 2500, Property::Name);
    // With only two columns the set differs, so the Name width kept for the three-column set isn't
    // applied.
    QVERIFY(view->header()->sectionSize(1) != 333); // another set of columns
    model.addColumn(QStringLiteral("Size"), 1800, Property::Size);
    // Once Size is added, the set matches the first form's, and both the width and the move come
    // back.
    QCOMPARE(view->header()->sectionSize(1), 333);
    QCOMPARE(view->header()->logicalIndex(0), 2);
}

void TestResultsFeatures::everyControlHasAnAccessibleName()
{
    QStringList buttonNames;
    const auto widgets = m_form->findChildren<QWidget *>();
    int named = 0;
    for (QWidget *w : widgets) {
        const QString name = w->objectName();
        // Only widgets whose object name begins with one of these prefixes are counted and
        // checked.
        if (!name.contains(QRegularExpression(QStringLiteral("^(PushButton|Check|Option|ListView|Frame|ProgressBar)"))))
            continue;
        ++named;
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(name));
        QVERIFY2(!w->accessibleDescription().isEmpty(), qPrintable(name));
        if (name.startsWith(QLatin1String("PushButton")))
            buttonNames.append(w->accessibleName());
    }
    // 33 checked widgets in all.
    QCOMPARE(named, 10 + 14 + 4 + 2 + 2 + 1);
    buttonNames.removeDuplicates();
    // Ten names remain after removing duplicates, so no two push buttons share an accessible name.
    QCOMPARE(buttonNames.size(), 10); // the two "Clear List" buttons are told apart
}

void TestResultsFeatures::helpAddressIsALink()
{
    control<QPushButton>(m_form.get(), QStringLiteral("PushButton7"))->click();
    QCOMPARE(m_fixture->messages.size(), 1);
    const MessageRequest &help = m_fixture->messages.first();
    QVERIFY(help.links);
    QVERIFY(help.text.startsWith(QStringLiteral("Questions? Please contact Team Tarnwell at https://")));
}

void TestResultsFeatures::commandLine_data()
{
    // out and err are prefixes the program's output must start with. An empty one means that
    // stream must stay empty.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The version line is the program name, a space and the build's version macro, then a line
    // break.
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "quillfacet " QUILLFACET_VERSION "\n"
                               << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: quillfacet [FILE|FOLDER]..."
                            << "";
    // With no arguments and no display, the exit code is 1 and standard error holds a single line.
    QTest::newRow("no display: one line") << QStringList{} << 1 << ""
                                          << "quillfacet: no display to show the window on";
}

void TestResultsFeatures::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The program is looked for in the folder named by the environment variable. Without it the
    // test is skipped, not failed.
    const QString program = qEnvironmentVariable("QUILLFACET_BIN_DIR") + QStringLiteral("/quillfacet");
    if (!QFile::exists(program))
        QSKIP("the program is not built beside the tests");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing these three variables leaves the program no display. The no-display row needs that,
    // and the other rows must work without one.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Waits up to 30 seconds, so a program that hangs fails here.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), exitCode);
    const QString stdoutText = QString::fromUtf8(process.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    // Nothing at all where nothing is expected.
    QVERIFY2(out.isEmpty() ? stdoutText.isEmpty() : stdoutText.startsWith(out), qPrintable(stdoutText));
    QVERIFY2(err.isEmpty() ? stderrText.isEmpty() : stderrText.startsWith(err), qPrintable(stderrText));
    // Standard error must hold exactly one line break when an error is expected, and none
    // otherwise.
    QCOMPARE(stderrText.count(u'\n'), err.isEmpty() ? 0 : 1);
}

// Generates main, which makes the application object and runs every test slot of the class.
QTEST_MAIN(TestResultsFeatures)
#include "tst_resultsfeatures.moc"
