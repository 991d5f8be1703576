// Editing the lists in the main window: removing rows and clearing, the busy
// refusals, reordering the file list by dragging with its drag pointer, the
// skin file and the pointer rules over the window's surfaces.
#include "FormFixture.h"
#include "PaletteContrast.h"
#include "TestFiles.h"
#include "base/SettingsStore.h"
#include "gui/FileListModel.h"
#include "gui/ResultsModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <cmath>
#include <memory>
#include <sys/stat.h>

using namespace qf;

// Each test gets a fresh FormFixture from init. Files the form should pick up (drag.ico,
// HAND-M.CUR, the skin) are put in the fixture's program folder before makeForm builds the window.
class TestEditing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void removingAndClearing_data();
    void removingAndClearing();
    void removingFromEmptyOrUnselectedList_data();
    void removingFromEmptyOrUnselectedList();
    void doubleClickRemovesOnlyTheRowClicked_data();
    void doubleClickRemovesOnlyTheRowClicked();

    void dragReordersTheFileList_data();
    void dragReordersTheFileList();
    void dragTakesThePressedRowWithShift();
    void draggedRowOutlivesTheRelease();
    void onlyTheLeftButtonDrags_data();
    void onlyTheLeftButtonDrags();
    void removedDraggedRowTakesNoPart();
    void dragScrollsNearTheListEdges();
    void rowsAreNeverOfferedAsDragData();
    void dragPointer_data();
    void dragPointer();

    void skin_data();
    void skin();
    void pointerRules_data();
    void pointerRules();
    void everyPushButtonShowsTheHand();

    void framesTakeTheWindowColour_data();
    void framesTakeTheWindowColour();
    void skinLeavesButtonsAndListsAlone();
    void captionsContrastWithTheirBackground_data();
    void captionsContrastWithTheirBackground();
    void shiftF10OpensTheContextMenu_data();
    void shiftF10OpensTheContextMenu();

private:
    // ListView1 is the file list: fillFileList's rows show up in it.
    QTreeView *list1() const { return m_form->findChild<QTreeView *>(QStringLiteral("ListView1")); }
    // ListView2 shows the results table.
    QTreeView *list2() const { return m_form->findChild<QTreeView *>(QStringLiteral("ListView2")); }
    void fillFileList(const QStringList &rows);
    void copyFromSource(const QString &name);
    bool writeSkin(const QByteArray &sheet);

    std::unique_ptr<FormFixture> m_fixture;
    // The form is made by the fixture, and cleanup destroys it first.
    std::unique_ptr<Form1> m_form;
};

namespace {

// The centre of the row's first cell, in viewport coordinates. For a row scrolled out of view the
// point lies outside the viewport.
QPoint rowCentre(QTreeView *view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}

void doubleClick(QWidget *widget, QPoint pos)
{
    // A real double-click: press, release, the second press as a
    // double-click event, release.
    QTest::mousePress(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// A move without any button held, as the pointer passes over a widget.
void hover(QWidget *widget, QPoint pos)
{
    // Sent straight to the widget with no button down, so the receiver sees a plain hover and
    // never a drag.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Gives -1 when no row or several rows are selected.
int selectedRow(QTreeView *view)
{
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

// Only column 0 of each results row is read.
QStringList resultTexts(const ResultsModel &model)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts.append(model.data(model.index(r, 0)).toString());
    return texts;
}

} // namespace

void TestEditing::init()
{
    m_fixture = std::make_unique<FormFixture>();
    // An invalid fixture fails the test before any form is built.
    QVERIFY(m_fixture->isValid());
}

void TestEditing::cleanup()
{
    // The form goes first, while the fixture it came from still exists.
    m_form.reset();
    m_fixture.reset();
}

void TestEditing::fillFileList(const QStringList &rows)
{
    m_form->fileList().append(rows);
    // The tests press on rows right after this call, so the appended rows are flushed here.
    m_form->fileList().flush();
}

void TestEditing::copyFromSource(const QString &name)
{
    // The data files come from QUILLFACET_TEST_SOURCE_DIR. If it is unset, the copy fails and the
    // message shows the path that was tried.
    const QString source = qEnvironmentVariable("QUILLFACET_TEST_SOURCE_DIR") + QStringLiteral("/data/") + name;
    QVERIFY2(QFile::copy(source, m_fixture->program.filePath(name)), qPrintable(source));
}

bool TestEditing::writeSkin(const QByteArray &sheet)
{
    // The x folder is made first, and the && stops at the first step that fails.
    return QDir(m_fixture->program.path()).mkpath(QStringLiteral("x"))
           && writeFile(m_fixture->program.filePath(QStringLiteral("x/o.cjs")), sheet);
}

// Row 2 of both lists is selected and one removal or clearing action is applied, optionally while
// the window shows the busy pointer. Afterwards both lists are compared.
void TestEditing::removingAndClearing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("files");   // file list afterwards
    QTest::addColumn<QStringList>("results"); // results table afterwards

    const QStringList files{"A", "B", "C"}, results{"R1", "R2", "R3"};
    // Row 2 of both lists is selected beforehand.
    QTest::newRow("file list double-click") << "dblclick1" << false << QStringList{"A", "C"} << results;
    // While busy, a double-click removes nothing.
    QTest::newRow("file list double-click, busy") << "dblclick1" << true << files << results;
    QTest::newRow("results double-click") << "dblclick2" << false << files << QStringList{"R1", "R3"};
    QTest::newRow("results double-click, busy") << "dblclick2" << true << files << results;
    QTest::newRow("results Delete") << "delete2" << false << files << QStringList{"R1", "R3"};
    QTest::newRow("results Delete, busy") << "delete2" << true << files << results;
    // Qt's key code for "." is 46, the number of the Delete key elsewhere.
    QTest::newRow("results full stop") << "period2" << false << files << results;
    // Delete removes rows only from the results, not from the file list.
    QTest::newRow("file list Delete does nothing") << "delete1" << false << files << results;
    QTest::newRow("file list Clear List") << "clear1" << false << QStringList{} << results;
    // While busy, the file list's Clear List does nothing.
    QTest::newRow("file list Clear List, busy") << "clear1" << true << files << results;
    QTest::newRow("results Clear List") << "clear2" << false << files << QStringList{};
    // The results' Clear List still clears while busy, unlike the file list's.
    QTest::newRow("results Clear List, busy") << "clear2" << true << files << QStringList{};
}

void TestEditing::removingAndClearing()
{
    QFETCH(QString, action);
    QFETCH(bool, busy);
    QFETCH(QStringList, files);
    QFETCH(QStringList, results);

    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    fillFileList({"A", "B", "C"});
    for (const char *text : {"R1", "R2", "R3"})
        m_form->results().appendRow(QStringList{QString::fromLatin1(text)});
    m_form->results().flush();
    // Index 1 is the second row, B and R2, in both lists.
    list1()->setCurrentIndex(list1()->model()->index(1, 0));
    list2()->setCurrentIndex(list2()->model()->index(1, 0));
    if (busy)
        m_form->pointer().setState(WindowPointer::Busy);

    // PushButton11 clears the file list and PushButton9 the results, as the expected rows show.
    if (action == u"dblclick1")
        doubleClick(list1()->viewport(), rowCentre(list1(), 1));
    else if (action == u"dblclick2")
        doubleClick(list2()->viewport(), rowCentre(list2(), 1));
    else if (action == u"delete1")
        QTest::keyClick(list1(), Qt::Key_Delete);
    else if (action == u"delete2")
        QTest::keyClick(list2(), Qt::Key_Delete);
    else if (action == u"period2")
        QTest::keyClick(list2(), Qt::Key_Period);
    else if (action == u"clear1")
        QTest::mouseClick(m_form->findChild<QPushButton *>(QStringLiteral("PushButton11")), Qt::LeftButton);
    else if (action == u"clear2")
        QTest::mouseClick(m_form->findChild<QPushButton *>(QStringLiteral("PushButton9")), Qt::LeftButton);
    else
        QFAIL("unknown action");

    QCOMPARE(m_form->fileList().rows(), files);
    QCOMPARE(resultTexts(m_form->results()), results);
    // totalRows has to agree with the rows shown, so a removal updates the model's count as well
    // as its rows.
    QCOMPARE(m_form->results().totalRows(), results.size());
    // Refusals are silent, and the busy pointer stays.
    QVERIFY(m_fixture->messages.isEmpty());
    // Busy reads as state 11 and the normal pointer as 0.
    QCOMPARE(m_form->pointer().state(), busy ? 11 : 0);
}

void TestEditing::removingFromEmptyOrUnselectedList_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("empty lists") << QStringList{};
    QTest::newRow("rows, none selected") << QStringList{"A", "B"};
}

void TestEditing::removingFromEmptyOrUnselectedList()
{
    QFETCH(QStringList, rows);
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    fillFileList(rows);
    for (const QString &row : rows)
        m_form->results().appendRow(QStringList{row});
    m_form->results().flush();
    list1()->selectionModel()->clearSelection();
    list2()->selectionModel()->clearSelection();
    // Double-clicks on the blank area below the rows select nothing.
    const QPoint blank(20, list1()->viewport()->height() - 5);
    doubleClick(list1()->viewport(), blank);
    doubleClick(list2()->viewport(), blank);
    // Delete on the results with nothing selected removes nothing.
    QTest::keyClick(list2(), Qt::Key_Delete);
    QCOMPARE(m_form->fileList().rows(), rows);
    QCOMPARE(resultTexts(m_form->results()), rows);
    QVERIFY(m_fixture->messages.isEmpty());
}

void TestEditing::doubleClickRemovesOnlyTheRowClicked_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<QStringList>("left");
    // Rows 1 and 3 are selected; Ctrl+double-click on row 2.
    QTest::newRow("file list") << 1 << QStringList{"A", "C", "D"};
    QTest::newRow("results") << 2 << QStringList{"A", "C", "D"};
}

void TestEditing::doubleClickRemovesOnlyTheRowClicked()
{
    QFETCH(int, list);
    QFETCH(QStringList, left);
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    const QStringList rows{"A", "B", "C", "D"};
    fillFileList(rows);
    for (const QString &row : rows)
        m_form->results().appendRow(QStringList{row});
    m_form->results().flush();
    // Both lists hold A to D, so the test can check that the other list stays whole.
    QTreeView *view = list == 1 ? list1() : list2();
    // A and C are selected; the Ctrl+double-click lands on B.
    for (int row : {0, 2})
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);

    const QPoint at = rowCentre(view, 1);
    // Ctrl is held on all four events. Only B, the row under the pointer, goes, while A and C stay
    // even though they were selected.
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);

    QCOMPARE(list == 1 ? m_form->fileList().rows() : resultTexts(m_form->results()), left);
    QCOMPARE(list == 1 ? resultTexts(m_form->results()) : m_form->fileList().rows(), rows);
}

// A worked example: for A B C D, pressing row 2 (B) and moving over rows 3 then 4 swaps B with C,
// then with D, giving A C D B with row 4 selected. A jump from row 1 straight to row 3 swaps those
// two rows only, and rows whose texts are equal, case included, are not swapped.
void TestEditing::dragReordersTheFileList_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("pressRow");     // 1-based, as the rows are counted
    QTest::addColumn<QList<int>>("moves"); // rows moved over, in order; 0: blank area
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selected");

    QTest::newRow("down over rows 3 and 4")
            << QStringList{"A", "B", "C", "D"} << 2 << QList<int>{3, 4} << QStringList{"A", "C", "D", "B"} << 4;
    QTest::newRow("fast move from row 1 to row 3")
            << QStringList{"A", "B", "C"} << 1 << QList<int>{3} << QStringList{"C", "B", "A"} << 3;
    QTest::newRow("same text exchanges nothing")
            << QStringList{"X", "Y", "X"} << 1 << QList<int>{3} << QStringList{"X", "Y", "X"} << 1;
    QTest::newRow("letter case counts") << QStringList{"x", "Y", "X"} << 1 << QList<int>{3}
                                        << QStringList{"X", "Y", "x"} << 3;
    QTest::newRow("up to the top") << QStringList{"A", "B", "C", "D"} << 4 << QList<int>{3, 2, 1}
                                   << QStringList{"D", "A", "B", "C"} << 1;
    // Over row 2, A and B swap. The second move over row 2 finds A already there, and moving back
    // to row 1 swaps them back.
    QTest::newRow("there and back") << QStringList{"A", "B", "C"} << 1 << QList<int>{2, 2, 1}
                                    << QStringList{"A", "B", "C"} << 1;
    QTest::newRow("blank area below the rows")
            << QStringList{"A", "B"} << 1 << QList<int>{0, 0} << QStringList{"A", "B"} << 1;
    // No row was ever pressed, so there is no dragged row.
    QTest::newRow("press on the blank area first")
            << QStringList{"A", "B", "C"} << 0 << QList<int>{1, 2, 3, 0} << QStringList{"A", "B", "C"} << -1;
}

void TestEditing::dragReordersTheFileList()
{
    QFETCH(QStringList, rows);
    QFETCH(int, pressRow);
    QFETCH(QList<int>, moves);
    QFETCH(QStringList, expected);
    QFETCH(int, selected);

    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    fillFileList(rows);
    QWidget *viewport = list1()->viewport();
    const QPoint blank(20, viewport->height() - 5);
    QVERIFY(!list1()->indexAt(blank).isValid());
    // Row 0 stands for the blank area; other rows are 1-based and become 0-based here.
    auto at = [&](int row) { return row == 0 ? blank : rowCentre(list1(), row - 1); };

    QTest::mousePress(viewport, Qt::LeftButton, {}, at(pressRow));
    for (int row : moves)
        QTest::mouseMove(viewport, at(row));
    // The release comes at the last point moved over.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(moves.last()));

    QCOMPARE(m_form->fileList().rows(), expected);
    // selectedRow gives -1 for no selection, so both sides become 0 when no row is expected.
    QCOMPARE(selectedRow(list1()) + 1, selected < 0 ? 0 : selected);
    // Dragging is no removal: it works the same while busy, and only texts move.
    QCOMPARE(m_form->fileList().count(), rows.size());
}

void TestEditing::dragTakesThePressedRowWithShift()
{
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    fillFileList({"A", "B", "C", "D"});
    QWidget *viewport = list1()->viewport();
    // A plain click on row 1 anchors the Shift selection that follows.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(list1(), 0));
    // Shift selects rows 1 to 3; the row pressed, C, is the one dragged.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ShiftModifier, rowCentre(list1(), 2));
    QCOMPARE(list1()->selectionModel()->selectedRows().size(), 3);
    // Moving C over row 4 swaps it with D, while A and B stay put although they are selected.
    QTest::mouseMove(viewport, rowCentre(list1(), 3));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(list1(), 3));
    QCOMPARE(m_form->fileList().rows(), (QStringList{"A", "B", "D", "C"}));
}

void TestEditing::draggedRowOutlivesTheRelease()
{
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    fillFileList({"A", "B", "C"});
    QWidget *viewport = list1()->viewport();
    // Press on row 1 and let go without moving ...
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(list1(), 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(list1(), 0));
    QCOMPARE(m_form->fileList().rows(), (QStringList{"A", "B", "C"}));
    // ... then a press on the blank area drags that same path again, busy or not.
    m_form->pointer().setState(WindowPointer::Busy);
    const QPoint blank(20, viewport->height() - 5);
    QTest::mousePress(viewport, Qt::LeftButton, {}, blank);
    QTest::mouseMove(viewport, rowCentre(list1(), 1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(list1(), 1));
    QCOMPARE(m_form->fileList().rows(), (QStringList{"B", "A", "C"}));
    QCOMPARE(m_form->pointer().state(), 11);
    // Moves after the release change nothing.
    hover(viewport, rowCentre(list1(), 2));
    QCOMPARE(m_form->fileList().rows(), (QStringList{"B", "A", "C"}));
}

void TestEditing::onlyTheLeftButtonDrags_data()
{
    QTest::addColumn<QString>("how");
    // A right press on row 1 opens the context menu, which takes the release.
    QTest::newRow("context menu closed by Escape") << "menu";
    // A left press on row 1, then the window loses the focus before the release.
    QTest::newRow("focus lost while pressed") << "focus";
}

void TestEditing::onlyTheLeftButtonDrags()
{
    QFETCH(QString, how);
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    fillFileList({"A", "B", "C", "D"});
    QWidget *viewport = list1()->viewport();
    QWindow *window = m_form->windowHandle();
    // QTest events sent to a QWindow take window coordinates, so the row centre is mapped from the
    // viewport to the form.
    auto inWindow = [&](int row) { return viewport->mapTo(m_form.get(), rowCentre(list1(), row)); };

    if (how == u"menu") {
        // Through the window, as the platform delivers it: the press, then the
        // context menu it asks for.
        QTest::mousePress(window, Qt::RightButton, {}, inWindow(0));
        // The menu can open only after the event loop runs, so the check waits for it.
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget *menu = QApplication::activePopupWidget();
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    } else {
        QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(list1(), 0));
        // Sent to the list while the left button is still down and with no release, as when the
        // window loses activation mid-press.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(list1(), &out);
    }
    // The pointer then passes over the rows with no button held.
    for (int row : {1, 2, 3})
        hover(viewport, rowCentre(list1(), row));
    QCOMPARE(m_form->fileList().rows(), (QStringList{"A", "B", "C", "D"}));
    // No drag started, so the pointer is the plain arrow.
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);

    // A left-button drag still works afterwards.
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(list1(), 0));
    QTest::mouseMove(viewport, rowCentre(list1(), 1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(list1(), 1));
    QCOMPARE(m_form->fileList().rows(), (QStringList{"B", "A", "C", "D"}));
}

void TestEditing::removedDraggedRowTakesNoPart()
{
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    fillFileList({"A", "B", "C", "D"});
    QWidget *viewport = list1()->viewport();
    // Row 2 becomes the dragged row, then goes by double-click.
    doubleClick(viewport, rowCentre(list1(), 1));
    QCOMPARE(m_form->fileList().rows(), (QStringList{"A", "C", "D"}));
    const QPoint blank(20, viewport->height() - 5);
    // A press on the blank area normally drags the last dragged row again. B is gone, so nothing
    // moves.
    QTest::mousePress(viewport, Qt::LeftButton, {}, blank);
    QTest::mouseMove(viewport, rowCentre(list1(), 0));
    QTest::mouseMove(viewport, rowCentre(list1(), 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(list1(), 2));
    QCOMPARE(m_form->fileList().rows(), (QStringList{"A", "C", "D"}));

    // The same after "Clear List" and new rows.
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(list1(), 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(list1(), 0));
    m_form->PushButton11_Click();
    fillFileList({"E", "F"});
    // Neither new row may be taken for the cleared A.
    QTest::mousePress(viewport, Qt::LeftButton, {}, blank);
    QTest::mouseMove(viewport, rowCentre(list1(), 0));
    QTest::mouseMove(viewport, rowCentre(list1(), 1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(list1(), 1));
    QCOMPARE(m_form->fileList().rows(), (QStringList{"E", "F"}));
}

void TestEditing::dragScrollsNearTheListEdges()
{
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    QStringList rows;
    // Forty rows named "row 01" to "row 40", padded to two digits so that their texts sort and
    // compare plainly.
    for (int i = 1; i <= 40; ++i)
        rows.append(QStringLiteral("row %1").arg(i, 2, 10, QLatin1Char('0')));
    fillFileList(rows);
    QTreeView *view = list1();
    QWidget *viewport = view->viewport();
    QScrollBar *bar = view->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    const int height = viewport->height();
    const int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
    // At least four rows must fit in the viewport, or the middle-of-list moves below would already
    // reach the edge.
    QVERIFY(rowHeight > 0 && height > 4 * rowHeight);

    // Down through the middle of the list: no scrolling.
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(view, 0));
    QTest::mouseMove(viewport, rowCentre(view, 1));
    QTest::mouseMove(viewport, rowCentre(view, 2));
    QCOMPARE(bar->value(), 0);
    // Down to the row at the bottom edge: the row after it comes into view.
    const QModelIndex edge = view->indexAt(QPoint(20, height - 2));
    QVERIFY(edge.isValid());
    for (int row = 3; row <= edge.row(); ++row)
        QTest::mouseMove(viewport, QPoint(20, qMin(rowCentre(view, row).y(), height - 2)));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, height - 2));
    // The dragged "row 01" ends at the edge row's index. The list has then scrolled by enough to
    // show the next row fully, its bottom above the viewport's height.
    QCOMPARE(m_form->fileList().text(edge.row()), QStringLiteral("row 01"));
    const QRect next = view->visualRect(view->model()->index(edge.row() + 1, 0));
    QVERIFY2(bar->value() > 0 && next.bottom() < height,
             qPrintable(QStringLiteral("scroll %1, next row at %2..%3 of %4")
                                .arg(bar->value())
                                .arg(next.top())
                                .arg(next.bottom())
                                .arg(height)));

    // Up from the bottom of the list to the top edge: the row above comes into view.
    view->scrollToBottom();
    const int bottomValue = bar->value();
    QVERIFY(bottomValue > 0);
    const QModelIndex top = view->indexAt(QPoint(20, 1));
    // A row must lie above the topmost visible one, so that scrolling up is possible.
    QVERIFY(top.isValid() && top.row() >= 1);
    // The press is on the row just below the topmost visible one, and the pointer then moves to
    // one pixel below the viewport's top.
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(view, top.row() + 1));
    QTest::mouseMove(viewport, QPoint(20, 1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, 1));
    QVERIFY(bar->value() < bottomValue);
    const QRect above = view->visualRect(view->model()->index(top.row() - 1, 0));
    // The row above has come far enough into view that its top is inside the viewport.
    QVERIFY(above.top() >= 0);
}

void TestEditing::rowsAreNeverOfferedAsDragData()
{
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    // Reordering comes from the form's own mouse handling; Qt's item drag and drop stays off in
    // both lists, so no row data leaves the window.
    QVERIFY(!list1()->dragEnabled());
    QVERIFY(!list2()->dragEnabled());
}

void TestEditing::dragPointer_data()
{
    QTest::addColumn<QString>("icon"); // "real", "missing", "garbage"
    QTest::newRow("drag.ico of the program") << "real";
    QTest::newRow("no drag.ico") << "missing";
    QTest::newRow("drag.ico that is no icon") << "garbage";
}

void TestEditing::dragPointer()
{
    QFETCH(QString, icon);
    // real copies the program's icon from the test data, garbage writes plain text under the same
    // name, and missing writes nothing.
    if (icon == u"real")
        copyFromSource(QStringLiteral("drag.ico"));
    else if (icon == u"garbage")
        QVERIFY(writeFile(m_fixture->program.filePath(QStringLiteral("drag.ico")), "not an icon at all"));
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    fillFileList({"A", "B"});
    QWidget *viewport = list1()->viewport();
    // The cross is a marker for whatever pointer the list showed, so the test can see whether a
    // press changes it.
    viewport->setCursor(Qt::CrossCursor); // whatever the list showed before

    // A press on the blank area is no row click: the pointer stays.
    const QPoint blank(20, viewport->height() - 5);
    QTest::mousePress(viewport, Qt::LeftButton, {}, blank);
    QCOMPARE(viewport->cursor().shape(), Qt::CrossCursor);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, blank);
    // The release sets the arrow even after a press that started no drag.
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
    viewport->setCursor(Qt::CrossCursor);

    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(list1(), 0));
    if (icon == u"real") {
        // With a readable icon, a press on a row shows it as a 32 by 32 bitmap pointer with its
        // hot spot at the centre, 16,16.
        QCOMPARE(viewport->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(viewport->cursor().pixmap().size(), QSize(32, 32));
        QCOMPARE(viewport->cursor().hotSpot(), QPoint(16, 16));
    } else {
        // A missing or unreadable icon leaves the pointer unchanged, and no message is shown.
        QCOMPARE(viewport->cursor().shape(), Qt::CrossCursor);
    }
    QVERIFY(m_fixture->messages.isEmpty());
    // Dragging works either way; the release brings the arrow.
    QTest::mouseMove(viewport, rowCentre(list1(), 1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(list1(), 1));
    // The drag swaps A and B whatever the pointer showed.
    QCOMPARE(m_form->fileList().rows(), (QStringList{"B", "A"}));
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
}

void TestEditing::skin_data()
{
    QTest::addColumn<QString>("skin");       // "none", "file", "link", "folder", "fifo", "fifo url", "too large"
    QTest::addColumn<QByteArray>("content"); // of the file, or of the file the link names
    QTest::addColumn<bool>("applied");       // the colours
    QTest::addColumn<bool>("sheetSet");      // the window carries the content as its style sheet
    QTest::addColumn<QList<int>>("reported");

    const QByteArray sheet("QPushButton { color: #123456; }\n");
    // With no skin file, a folder named o.cjs or a FIFO named o.cjs, the window stays white, gets
    // no sheet and reports nothing.
    QTest::newRow("no skin file") << "none" << QByteArray() << false << false << QList<int>{};
    QTest::newRow("skin file") << "file" << sheet << true << true << QList<int>{};
    QTest::newRow("link to a skin file") << "link" << sheet << true << true << QList<int>{};
    QTest::newRow("several rules and a comment")
            << "file"
            << QByteArray("/* skin */\nQPushButton, QCheckBox { color: #123456 }\nQPushButton:hover { color: red }")
            << true << true << QList<int>{};
    QTest::newRow("folder named o.cjs") << "folder" << QByteArray() << false << false << QList<int>{};
    QTest::newRow("FIFO named o.cjs") << "fifo" << QByteArray() << false << false << QList<int>{};
    // A file the skin names is checked before Qt may load it: a FIFO would
    // hold start-up for good. The failure is start-up's, which goes on.
    QTest::newRow("url naming a FIFO") << "fifo url" << QByteArray("QPushButton { background-image: url(pipe); }")
                                       << true << false << QList<int>{100};
    // Colours are set before the skin is read; the failure is start-up's.
    QTest::newRow("skin too large to read") << "too large" << QByteArray() << true << false << QList<int>{100};
    // A skin that is no style sheet of rules is never applied.
    QTest::newRow("garbage text") << "file" << QByteArray("}} this { is no ; style sheet") << true << false
                                  << QList<int>{100};
    // Raw bytes, including bytes that are not valid text, must be refused like any other sheet
    // that is not made of rules.
    QTest::newRow("binary garbage") << "file" << QByteArray("\x7f\x45\x4c\x46\x02\x01\x01\x00{\xff\xfe:;}}\x00\x13", 16)
                                    << true << false << QList<int>{100};
    QTest::newRow("truncated sheet") << "file" << QByteArray("QPushButton { color: #123456; } QCheckBox {") << true
                                     << false << QList<int>{100};
    QTest::newRow("rule without a block")
            << "file" << QByteArray("QPushButton { color: #123456; } garbage") << true << false << QList<int>{100};
    QTest::newRow("link to garbage") << "link" << QByteArray("{{{{") << true << false << QList<int>{100};
    // Qt would read these as declarations for the window alone and drop
    // what it does not know: no rule, nothing a skin could mean.
    QTest::newRow("words without a rule")
            << "file" << QByteArray("this is not a skin\n") << true << false << QList<int>{100};
    QTest::newRow("bare declarations") << "file" << QByteArray("color: #123456;") << true << false << QList<int>{100};
}

void TestEditing::skin()
{
    QFETCH(QString, skin);
    QFETCH(QByteArray, content);
    QFETCH(bool, applied);
    QFETCH(bool, sheetSet);
    QFETCH(QList<int>, reported);

    const QString path = m_fixture->program.filePath(QStringLiteral("x/o.cjs"));
    // x is made in every case, so for "none" the only difference is the missing o.cjs.
    QVERIFY(QDir(m_fixture->program.path()).mkpath(QStringLiteral("x")));
    if (skin == u"file") {
        QVERIFY(writeFile(path, content));
    } else if (skin == u"link") {
        QVERIFY(writeFile(m_fixture->program.filePath(QStringLiteral("skin.qss")), content));
        // QFile::link makes o.cjs a symbolic link to skin.qss, which holds the content.
        QVERIFY(QFile::link(m_fixture->program.filePath(QStringLiteral("skin.qss")), path));
    } else if (skin == u"folder") {
        QVERIFY(QDir(m_fixture->program.path()).mkpath(QStringLiteral("x/o.cjs")));
    } else if (skin == u"fifo url") {
        // The FIFO is pipe in x, and the sheet names it as url(pipe).
        QCOMPARE(::mkfifo(QFile::encodeName(m_fixture->program.filePath(QStringLiteral("x/pipe"))).constData(), 0600),
                 0);
        QVERIFY(writeFile(path, content));
    } else if (skin == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (skin == u"too large") {
        // The skin holds 2097152 blank bytes.
        QVERIFY(writeFile(path, QByteArray(2 << 20, ' ')));
    }

    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    // With a white button colour, an applied skin could not be told from no skin.
    QVERIFY2(buttonFace != QColor(Qt::white), "the test needs a button colour that is not white");
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    // A skin colours the window, its frames, check boxes and option buttons with the button
    // colour; without one they stay white.
    const QColor expected = applied ? buttonFace : QColor(Qt::white);

    QList<QWidget *> coloured{m_form.get(), m_form->findChild<QWidget *>(QStringLiteral("Frame1")),
                              m_form->findChild<QWidget *>(QStringLiteral("Frame2"))};
    for (QCheckBox *box : m_form->findChildren<QCheckBox *>())
        coloured.append(box);
    for (QRadioButton *option : m_form->findChildren<QRadioButton *>())
        coloured.append(option);
    // The window, two frames, 14 check boxes and 4 option buttons: 21 widgets.
    QCOMPARE(coloured.size(), 3 + 14 + 4);
    for (QWidget *w : coloured) {
        QVERIFY2(w->palette().color(QPalette::Window) == expected, qPrintable(w->objectName()));
        // Without autoFillBackground the palette's window colour would never be painted.
        if (applied)
            QVERIFY2(w->autoFillBackground(), qPrintable(w->objectName()));
    }
    // Push buttons and list views keep their own colours.
    for (QPushButton *button : m_form->findChildren<QPushButton *>())
        QCOMPARE(button->palette().color(QPalette::Button), buttonFace);
    // The list either paints no background of its own or does not use the button colour for it.
    QVERIFY(!list1()->autoFillBackground() || list1()->palette().color(QPalette::Base) != buttonFace);

    // The sheet is set exactly as the file's text, decoded as UTF-8, or not at all.
    QCOMPARE(m_form->styleSheet(), sheetSet ? QString::fromUtf8(content) : QString());
    if (m_form->styleSheet().isEmpty() == false) {
        // The sheet reaches the controls.
        auto *start = m_form->findChild<QPushButton *>(QStringLiteral("PushButton4"));
        // The style sheet reaches a widget's palette only once the widget is polished.
        start->ensurePolished();
        QCOMPARE(start->palette().color(QPalette::ButtonText), QColor(0x12, 0x34, 0x56));
    }
    QList<int> lines;
    for (const MessageRequest &r : m_fixture->messages) {
        // "Form_Load at line " is 18 characters long, and the three characters after it are read
        // as the reported line number.
        const qsizetype at = r.text.indexOf(QStringLiteral("Form_Load at line "));
        if (at >= 0)
            lines.append(r.text.mid(at + 18, 3).toInt());
    }
    QCOMPARE(lines, reported);
    // The text is checked only when the skin had content, so the too-large case, whose content
    // column is empty, is left out. A named FIFO and an invalid sheet begin with different
    // messages.
    if (!reported.isEmpty() && !content.isEmpty()) {
        const QString why = skin == u"fifo url" ? QStringLiteral("The skin names pipe, which is no regular file")
                                                : QStringLiteral("The skin file is not a valid style sheet\r\n");
        QVERIFY2(m_fixture->messages.first().text.startsWith(why), qPrintable(m_fixture->messages.first().text));
    }
}

// Over push buttons, check boxes, option buttons and the progress bar the state is 99. Over
// frames, lists and the window's own background it is 0, and over Check111 it is 0 too. While busy
// every surface gives 11.
void TestEditing::pointerRules_data()
{
    QTest::addColumn<bool>("handFile");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QStringList>("path");  // surfaces the pointer passes over, in order
    QTest::addColumn<QList<int>>("states"); // the window's pointer state after each

    const QStringList buttonThenAll{"PushButton4", "Frame1",      "PushButton5",  "Check5",      "PushButton6",
                                    "Option2",     "PushButton7", "ProgressBar1", "PushButton8", "ListView2",
                                    "PushButton3", "Form1",       "PushButton9",  "ListView1",   "Check111"};
    const QList<int> expected{99, 0, 99, 99, 99, 99, 99, 99, 99, 0, 99, 0, 99, 0, 0};
    QTest::newRow("with hand cursor") << true << false << buttonThenAll << expected;
    QTest::newRow("without hand cursor") << false << false << buttonThenAll << expected;
    QTest::newRow("busy keeps the hourglass") << true << true << buttonThenAll << QList<int>(expected.size(), 11);
    // Inside Frame2 the state follows the widget under the pointer: 99 over the option box, then 0
    // again over the frame around it.
    QTest::newRow("frame title, then the check box inside")
            << true << false << QStringList{"PushButton12", "Frame2", "PushButton18", "Option4", "Frame2"}
            << QList<int>{99, 0, 99, 99, 0};
}

void TestEditing::pointerRules()
{
    QFETCH(bool, handFile);
    QFETCH(bool, busy);
    QFETCH(QStringList, path);
    QFETCH(QList<int>, states);
    if (handFile)
        copyFromSource(QStringLiteral("HAND-M.CUR"));
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    // Copying HAND-M.CUR beforehand is what makes hasHandCursor true.
    QCOMPARE(m_form->pointer().hasHandCursor(), handFile);
    if (busy)
        m_form->pointer().setState(WindowPointer::Busy);

    for (qsizetype i = 0; i < path.size(); ++i) {
        // findChild searches only the window's children, not the window itself, so Form1 is taken
        // directly.
        QWidget *surface = path[i] == u"Form1" ? m_form.get() : m_form->findChild<QWidget *>(path[i]);
        QVERIFY2(surface, qPrintable(path[i]));
        QPoint pos = surface->rect().center();
        if (auto *view = qobject_cast<QTreeView *>(surface)) {
            // A tree view gets its mouse events on its viewport, so the viewport is the surface
            // hovered.
            surface = view->viewport();
            pos = surface->rect().center();
        } else if (surface == m_form.get()) {
            pos = QPoint(2, 2); // the window's own background
        } else if (qobject_cast<QGroupBox *>(surface)) {
            // Four pixels from the frame's bottom-right corner, clear of the boxes inside it.
            pos = QPoint(surface->width() - 4, surface->height() - 4); // inside the frame, beside its boxes
        }
        // The point must hit the surface itself and no child, or the hover would test a different
        // widget.
        QVERIFY2(!surface->childAt(pos), qPrintable(path[i]));
        hover(surface, pos);
        QVERIFY2(m_form->pointer().state() == states[i],
                 qPrintable(QStringLiteral("over %1: %2").arg(path[i]).arg(m_form->pointer().state())));
        const Qt::CursorShape shape = m_form->cursor().shape();
        // State 11 must show the wait pointer, and 99 the loaded hand as a bitmap, or the arrow
        // when no hand file was copied. Every other state shows the arrow.
        switch (states[i]) {
        case 11:
            QCOMPARE(shape, Qt::WaitCursor);
            break;
        case 99:
            QCOMPARE(shape, handFile ? Qt::BitmapCursor : Qt::ArrowCursor);
            break;
        default:
            QCOMPARE(shape, Qt::ArrowCursor);
        }
    }
}

void TestEditing::everyPushButtonShowsTheHand()
{
    // The form loads HAND-M.CUR only if it is there before makeForm.
    copyFromSource(QStringLiteral("HAND-M.CUR"));
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    const auto buttons = m_form->findChildren<QPushButton *>();
    // Ten push buttons, the same ones skinLeavesButtonsAndListsAlone lists by number.
    QCOMPARE(buttons.size(), 10);
    auto *frame = m_form->findChild<QWidget *>(QStringLiteral("Frame1"));
    for (QPushButton *button : buttons) {
        // Hovering Frame1 first sets state 0, so each button has to bring state 99 back by itself.
        hover(frame, QPoint(frame->width() - 4, frame->height() - 4));
        QCOMPARE(m_form->pointer().state(), 0);
        hover(button, button->rect().center());
        QVERIFY2(m_form->pointer().state() == 99, qPrintable(button->objectName()));
        // The hand pointer's hot spot is 12,1.
        QCOMPARE(m_form->cursor().hotSpot(), QPoint(12, 1));
    }
}

void TestEditing::framesTakeTheWindowColour_data()
{
    QTest::addColumn<bool>("skin");
    QTest::newRow("no skin: white") << false;
    QTest::newRow("skin: button face") << true;
}

void TestEditing::framesTakeTheWindowColour()
{
    QFETCH(bool, skin);
    if (skin)
        QVERIFY(writeSkin("QRadioButton { color: #123456; }"));
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    const QColor window = skin ? QApplication::palette().color(QPalette::Button) : QColor(Qt::white);
    const QImage image = m_form->grab().toImage();
    QCOMPARE(image.pixelColor(2, 2), window);

    // Every pixel inside a frame that no box covers shows the window's colour.
    for (const char *name : {"Frame1", "Frame2"}) {
        auto *frame = m_form->findChild<QWidget *>(QString::fromLatin1(name));
        // The frame's contents area in window coordinates, minus each direct child's rectangle:
        // what is left is bare frame background.
        QRegion inside(frame->contentsRect().translated(frame->pos()));
        for (QWidget *child : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            inside -= child->geometry().translated(frame->pos());
        QVERIFY(!inside.isEmpty());
        qsizetype wrong = 0;
        QString first;
        for (const QRect &r : inside) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor seen = image.pixelColor(x, y);
                    // The post-increment records only the first wrong pixel while every wrong
                    // pixel is counted.
                    if (seen != window && wrong++ == 0)
                        first = QStringLiteral("%1 at %2,%3").arg(seen.name()).arg(x).arg(y);
                }
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1: %2 pixels are not the window's colour, the first %3")
                                                .arg(QString::fromLatin1(name))
                                                .arg(wrong)
                                                .arg(first)));
    }
}

void TestEditing::captionsContrastWithTheirBackground_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

void TestEditing::captionsContrastWithTheirBackground()
{
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    // The guard puts the palette back on every exit, including a failed check.
    auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    const QImage image = m_form->grab().toImage();
    // Only the light palette is checked for the white design colour; under the dark palette the
    // background is not fixed.
    if (!dark)
        QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white)); // the design colour stays

    int captions = 0;
    for (QAbstractButton *box : m_form->findChildren<QAbstractButton *>()) {
        if (qobject_cast<QPushButton *>(box))
            continue; // buttons paint their own face with the palette's button text
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const bool radio = qobject_cast<QRadioButton *>(box) != nullptr;
        // The style's contents rectangle for the caption text, cut to the box and moved into
        // window coordinates to match the grabbed image.
        QRect text = box->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                                  &option, box);
        text = text.intersected(box->rect()).translated(box->mapTo(m_form.get(), QPoint(0, 0)));
        const double ratio = captionContrast(image, text);
        // Each caption must reach a contrast of at least 4.5 against the pixels behind it, as
        // captionContrast measures it.
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: contrast %2").arg(box->objectName()).arg(ratio)));
        ++captions;
    }
    for (QGroupBox *frame : m_form->findChildren<QGroupBox *>()) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title();
        // The label's rectangle is computed only when the label and frame sub-controls are asked
        // for.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = frame->style()
                                    ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame)
                                    .translated(frame->mapTo(m_form.get(), QPoint(0, 0)));
        const double ratio = captionContrast(image, label);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: contrast %2").arg(frame->objectName()).arg(ratio)));
        ++captions;
    }
    QCOMPARE(captions, 13 + 1 + 4 + 2); // property boxes, Select All, units, frames
}

void TestEditing::shiftF10OpensTheContextMenu_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("file list") << "ListView1";
    QTest::newRow("results") << "ListView2";
}

void TestEditing::shiftF10OpensTheContextMenu()
{
    QFETCH(QString, list);
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    fillFileList({"A", "B"});
    m_form->results().appendRow(QStringList{"R1"});
    m_form->results().flush();
    auto *view = m_form->findChild<QTreeView *>(list);
    // The current row is row 1, where the menu must open.
    view->setCurrentIndex(view->model()->index(0, 0));
    QVERIFY(!QApplication::activePopupWidget());
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(!menu->actions().isEmpty());
    // It opens at the current row: on its line or right under it (a screen
    // without room below moves it up over the row).
    const QRect row = view->visualRect(view->currentIndex());
    const int rowTop = view->viewport()->mapToGlobal(row.topLeft()).y();
    const int rowBottom = view->viewport()->mapToGlobal(row.bottomLeft()).y();
    // The menu's top may lie at most one pixel below the row's bottom, and its bottom may not lie
    // above the row's top. This accepts a menu under the row as well as one moved up over it.
    QVERIFY2(menu->geometry().top() <= rowBottom + 1 && menu->geometry().bottom() >= rowTop,
             qPrintable(QStringLiteral("menu %1..%2, row %3..%4")
                                .arg(menu->geometry().top())
                                .arg(menu->geometry().bottom())
                                .arg(rowTop)
                                .arg(rowBottom)));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // F10 alone is no such request.
    QTest::keyClick(view, Qt::Key_F10);
    QVERIFY(!QApplication::activePopupWidget());
    // Opening and closing the menu left the file list unchanged.
    QCOMPARE(m_form->fileList().rows(), (QStringList{"A", "B"}));
}

void TestEditing::skinLeavesButtonsAndListsAlone()
{
    // The window without a skin, then with one that styles none of these
    // controls: each looks exactly as before, header strips included.
    QStringList names{"ListView1", "ListView2", "ProgressBar1"};
    // The ten push buttons by number.
    for (int n : {3, 4, 5, 6, 7, 8, 9, 11, 12, 18})
        names.append(QStringLiteral("PushButton%1").arg(n));
    const auto grabAll = [&] {
        QList<QImage> images;
        for (const QString &name : names)
            images.append(m_form->findChild<QWidget *>(name)->grab().toImage());
        return images;
    };
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    const QList<QImage> plain = grabAll();
    // The first form goes before the skin is written, so the second one reads the skin when it is
    // built.
    m_form.reset();

    QVERIFY(writeSkin("QRadioButton { color: #123456; }"));
    m_form = m_fixture->makeForm();
    QF_SHOW_OR_SKIP(m_form.get());
    // Proof that the skin was applied: the window took the button colour.
    QCOMPARE(m_form->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    const QList<QImage> skinned = grabAll();
    for (qsizetype i = 0; i < names.size(); ++i)
        QVERIFY2(plain[i] == skinned[i], qPrintable(names[i]));
}

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
