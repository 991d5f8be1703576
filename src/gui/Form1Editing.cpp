// The main window's list editing: removing rows, clearing the lists,
// reordering the file list by dragging, and the pointer rules.
#include "gui/Form1.h"
#include "gui/WindowTags.h"

#include "gui/CursorFile.h"
#include "base/ErrorReport.h"
#include "gui/PointerRules.h"
#include "gui/FileListView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTreeView>

namespace qf {

namespace {

const QString DragPointerFile = QStringLiteral("drag.ico");

// The push buttons that show the hand.
constexpr int HandButtons[] = {3, 4, 5, 6, 7, 8, 9, 11, 12, 18};

// Runs a handler that has no guard of its own: a failure reaching it is still
// reported (with line 0) instead of ending the program.
template<typename F>
void runWithoutGuard(Reporter &reporter, const char *procedure, F &&handler)
{
    Guard guard(reporter, QStringLiteral("in Quillfacet2021/08/31.Form1.") + QLatin1String(procedure) + u' ');
    guard.run(0, std::forward<F>(handler));
}

// Double-clicks and keys of the results table reach the window's handlers.
class ResultsListEvents final : public QObject
{
public:
    ResultsListEvents(Form1 &form, QTreeView *view) : QObject(view), m_form(form), m_view(view)
    {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            runWithoutGuard(m_form.reporter(), "ListView2_KeyDown", [&] { m_form.ListView2_KeyDown(key); });
        } else if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            runWithoutGuard(m_form.reporter(), "ListView2_DblClick", [&] { m_form.ListView2_DblClick(); });
            // The view would take the second press for a press on whatever
            // row moved up into the removed row's place.
            return true;
        }
        return false;
    }

private:
    Form1 &m_form;
    QTreeView *m_view;
};

// The selected row of a list view, or -1.
int selectedRow(const QTreeView *view)
{
    const QItemSelectionModel *selection = view->selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace

void Form1::connectEditing()
{
    auto button = [this](int number) { return findChild<QPushButton *>(QStringLiteral("PushButton%1").arg(number)); };
    connect(button(8), &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(button(9), &QPushButton::clicked, this, &Form1::PushButton9_Click);
    connect(button(11), &QPushButton::clicked, this, &Form1::PushButton11_Click);

    auto *list1 = qobject_cast<FileListView *>(m_listView1);
    Q_ASSERT(list1);
    list1->setDragPointerSource([this] { return dragPointer(); });
    connect(list1, &FileListView::listDoubleClicked, this,
            [this] { runWithoutGuard(m_reporter, "ListView1_DblClick", [this] { ListView1_DblClick(); }); });
    new ResultsListEvents(*this, m_listView2);

    auto *rules = new PointerRules([this] { return pointerState(); }, [this](int state) { setPointerState(state); },
                                   this);
    for (int number : HandButtons)
        rules->add(button(number), PointerRules::Rule::Hand);
    rules->add(this, PointerRules::Rule::Arrow);
    rules->add(m_frame1, PointerRules::Rule::Arrow);
    rules->add(m_frame2, PointerRules::Rule::Arrow);
    rules->add(m_listView2, PointerRules::Rule::Arrow);
    rules->add(m_listView2->viewport(), PointerRules::Rule::Arrow);
    // The file list's own move handling starts with the arrow rule.
    connect(list1, &FileListView::pointerMoved, this, [rules] { rules->applyRule(PointerRules::Rule::Arrow); });
}

std::optional<QCursor> Form1::dragPointer() const
{
    // A missing or unreadable drag.ico leaves the list's pointer as it is.
    std::optional<QCursor> pointer;
    silently([&] {
        const CursorImage icon = readCursorFile(m_programFolder + u'/' + DragPointerFile);
        // An icon has no hot spot of its own; its middle points.
        pointer = QCursor(QPixmap::fromImage(icon.image));
    });
    return pointer;
}

void Form1::ListView1_DblClick()
{
    if (m_pointerState == PointerBusy || m_fileList.count() == 0)
        return;
    const int row = selectedRow(m_listView1);
    if (row >= 0)
        m_fileList.removeAt(row);
}

void Form1::ListView2_DblClick()
{
    if (m_pointerState == PointerBusy || m_results.totalRows() == 0)
        return;
    const int row = selectedRow(m_listView2);
    if (row >= 0)
        m_results.removeRowAt(row);
}

void Form1::ListView2_KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        ListView2_DblClick();
}

void Form1::PushButton11_Click()
{
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, Tag::ClearFileList);
    guard.run(100, [&] {
        if (m_pointerState != PointerBusy)
            m_fileList.clear();
    });
}

void Form1::PushButton9_Click()
{
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, Tag::ClearResults);
    guard.run(100, [&] { m_results.clearRows(); });
}

} // namespace qf
