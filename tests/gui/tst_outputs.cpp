// The window's outputs from their buttons: the text report with its save
// dialog and overwrite question, the clipboard, and the spreadsheet workbook
// with its presence test. Messages are answered through the window's message
// function; the spreadsheet application is never really started.
#include "FileSizeLimit.h"
#include "FormFixture.h"
#include "OfficeReadBack.h"
#include "TestFiles.h"
#include "base/ErrorReport.h"
#include "gui/OutputsController.h"
#include "gui/SaveReportDialog.h"
#include "gui/StatusProgressBar.h"
#include "gui/WindowTags.h"
#include "output/SpreadsheetApp.h"
#include "output/TextReport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace qf;

namespace {

// A small results table: headers, rows, and each row's check mark.
struct Table
{
    QStringList headers;
    QList<QStringList> rows;
    QList<bool> ticked; // missing entries count as ticked
};

// The worked example of the outputs: widths 13 (set by the unticked row 2) and 6.
Table workedExample()
{
    return {{"Filename", "Name"},
            {{"C:\\x.txt", "x.txt"}, {"C:\\long\\y.txt", "y.txt"}, {"C:\\zz.txt", "zz.txt"}},
            {true, false, true}};
}

const QByteArray WorkedExampleReport = "Filename     \tName  \t\r\n"
                                       "C:\\x.txt     \tx.txt \t\r\n"
                                       "C:\\zz.txt    \tzz.txt\t\r\n";

const QString CopiedText = QStringLiteral("Results have been copied to the clipboard.\r\rClick a text area where you "
                                          "normally type and press Ctrl+V to paste the clipboard.");
const QString NotInstalledForUse = QStringLiteral("Excel is not installed on this computer. You need to have it "
                                                  "installed to use this software without error.");
const QString NotInstalledForFeature = QStringLiteral("Excel is not installed on this computer. You need to have it "
                                                      "installed to use this feature.");

// Rows are cleared before columns, each header is added with the same 1440 value, and every row is
// appended with its tick, defaulting to true once the ticked list runs out. A single flush call
// follows all the rows.
void fill(ResultsModel &model, const Table &table)
{
    model.clearRows();
    model.clearColumns();
    for (const QString &header : table.headers)
        model.addColumn(header, 1440);
    for (qsizetype r = 0; r < table.rows.size(); ++r)
        model.appendRow(table.rows.at(r), r < table.ticked.size() ? table.ticked.at(r) : true);
    model.flush();
}

// Gives the marker "<missing>" when the file cannot be opened. An empty existing file gives an
// empty array instead, so a comparison can tell the two apart.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Looks the button up by the object name "PushButton<n>" and clicks it. The tests check the
// results right after this returns, so the output work and any answered messages finish inside the
// click.
void click(QWidget *form, int button)
{
    control<QPushButton>(form, QStringLiteral("PushButton%1").arg(button))->click();
}

// The save dialog the button opened. Anything else that is modal is closed,
// so that a failing test ends instead of waiting for a user.
QFileDialog *activeFileDialog()
{
    // A zero-delay timer started before a click fires inside the modal loop that the click opens,
    // so here the active modal widget is the one the button just showed.
    QWidget *modal = QApplication::activeModalWidget();
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    if (!dialog && modal)
        modal->close();
    return dialog;
}

// Where a check box of the view sits, in viewport coordinates.
QRect checkIndicatorRect(QTreeView *view, const QModelIndex &index)
{
    // The option is filled from the view's viewport and from the index's own check state and text,
    // so the style computes the indicator from the same inputs the item has.
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    option.text = index.data().toString();
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}

} // namespace

// QTest::addColumn<Table> and QFETCH(Table, ...) can carry a Table only once it is a declared
// metatype.
Q_DECLARE_METATYPE(Table)

class TestOutputs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init before each test function and each data row, and runs cleanup after it, so
    // every row gets fresh folders and a fresh fixture.
    void init();
    void cleanup();

    void questionBoxAnswersWithTheClickedButton_data();
    void questionBoxAnswersWithTheClickedButton();

    void saveReport_data();
    void saveReport();
    void saveReportShowsProgressAndHourglass();
    void saveReportFailureKeepsOldFile_data();
    void saveReportFailureKeepsOldFile();
    void saveDialogIsQtsOwn();

    void clipboard_data();
    void clipboard();
    void clipboardTableShrinkingIsReported();

    void spreadsheetMissing_data();
    void spreadsheetMissing();
    void spreadsheetEmptyTableDoesNothing();
    void spreadsheetWorkbookReadsBack();
    void spreadsheetFailedStep_data();
    void spreadsheetFailedStep();

    void resultRowsShowCheckBoxesAndUntickingExcludes();

private:
    // Every test builds its window here, so none of them can reach the real launcher by accident.
    std::unique_ptr<Form1> makeForm();
    QList<int> reportLines(const QString &tag) const { return m_fixture->reportLines(tag); }
    QString fakeSpreadsheetFolder();
    QStringList temporaryWorkbooks() const;

    // The fixture records each message request with the pointer state at that moment, and answers
    // through its answer function.
    std::unique_ptr<FormFixture> m_fixture;
    // The folder that TMPDIR points to while a test runs; temporaryWorkbooks looks only in here.
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<QTemporaryDir> m_work;
    // The value TMPDIR had before init, restored by cleanup.
    QByteArray m_savedTmpdir;
    // Kept apart from the saved value, because an unset variable and an empty one differ; cleanup
    // unsets it when it was not set before.
    bool m_hadTmpdir = false;
};

void TestOutputs::init()
{
    // The settings store and Qt's file dialog state go to a private folder.
    m_fixture = std::make_unique<FormFixture>();
    m_work = std::make_unique<QTemporaryDir>();
    // Created before TMPDIR is changed, so this folder itself lives in the usual temporary
    // location; only afterwards does TMPDIR point into it.
    m_temp = std::make_unique<QTemporaryDir>();
    // A failed QVERIFY in init fails the current test function before its body runs.
    QVERIFY(m_fixture->isValid() && m_work->isValid() && m_temp->isValid());
    // Temporary workbooks go to a private temporary folder, so a test sees
    // exactly what the export left there.
    m_hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
    m_savedTmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
}

void TestOutputs::cleanup()
{
    // The environment is restored before the folders are removed, so nothing that follows builds
    // paths inside a deleted folder.
    if (m_hadTmpdir)
        qputenv("TMPDIR", m_savedTmpdir);
    else
        qunsetenv("TMPDIR");
    m_temp.reset();
    m_work.reset();
    m_fixture.reset();
}

std::unique_ptr<Form1> TestOutputs::makeForm()
{
    auto form = m_fixture->makeForm();
    // Never the real application: tests that export set their own launcher.
    form->outputs().setSpreadsheetLauncher([](const SpreadsheetApp &, const QString &) {
        qWarning("the spreadsheet application was about to be started");
        return false;
    });
    return form;
}

// A folder holding an executable named soffice, so that the presence test
// finds an application; it is never run.
QString TestOutputs::fakeSpreadsheetFolder()
{
    // The folder goes under the work folder, so cleanup removes it together with everything else.
    const QString folder = m_work->filePath(QStringLiteral("bin"));
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/soffice");
    // Only the owner gets read, write and execute; a failure to make the file stops the whole run
    // with qFatal.
    if (!writeFile(program, "#!/bin/sh\nexit 3\n")
        || !QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qFatal("cannot make the stand-in %s", qPrintable(program));
    return folder;
}

// Lists files, hidden ones included, exactly one level down, as "sub/name". A plain file lying
// directly in the temporary folder, like the one the "folder taken" row writes, is never counted.
QStringList TestOutputs::temporaryWorkbooks() const
{
    QDir dir(m_temp->path());
    QStringList found;
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString &name : QDir(dir.filePath(sub)).entryList(QDir::Files | QDir::Hidden))
            found.append(sub + u'/' + name);
    return found;
}

void TestOutputs::questionBoxAnswersWithTheClickedButton_data()
{
    // When key is nonzero, that key is pressed on the box instead of clicking; the Escape row
    // expects No as the answer.
    QTest::addColumn<int>("key"); // 0: click the button named by `answer`
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("Yes clicked") << 0 << QMessageBox::Yes;
    QTest::newRow("No clicked") << 0 << QMessageBox::No;
    QTest::newRow("Escape answers No") << int(Qt::Key_Escape) << QMessageBox::No;
}

void TestOutputs::questionBoxAnswersWithTheClickedButton()
{
    QFETCH(int, key);
    QFETCH(QMessageBox::StandardButton, answer);
    MessageRequest request;
    request.title = QStringLiteral("Quillfacet");
    request.text = QStringLiteral("Are you sure you wish to overwrite /tmp/<b>x</b> ?");
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    bool seen = false;
    // Zero delay means the lambda runs inside the box's own modal loop, which showMessageBox
    // starts.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        // A failing QCOMPARE returns from the lambda early; the guard still rejects the box, so
        // showMessageBox returns and the test ends instead of hanging.
        auto closeAnyway = qScopeGuard([box] {
            if (box->isVisible())
                box->reject();
        });
        QCOMPARE(box->standardButtons().toInt(), (QMessageBox::Yes | QMessageBox::No).toInt());
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->windowTitle(), QStringLiteral("Quillfacet"));
        QCOMPARE(box->text(), request.text);
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            box->button(answer)->click();
    });
    const MessageAnswer got = showMessageBox(nullptr, request);
    // Proves the timer reached the box at all; otherwise the answer check alone could pass on a
    // default.
    QVERIFY(seen);
    QCOMPARE(got.button, answer);
}

void TestOutputs::saveReport_data()
{
    // An empty name makes the save function return an empty path, the same result as a cancelled
    // dialog.
    QTest::addColumn<QString>("name");        // in the work folder; empty: cancelled
    QTest::addColumn<QByteArray>("existing"); // null: no file there before
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QByteArray>("expected"); // the file afterwards; null: no file
    QTest::addColumn<bool>("asked");

    const QByteArray none;
    // Longer than the new report, so a write that left the old tail in place would show up in the
    // "replaces it whole" row.
    const QByteArray old = "old report, longer than the new one would be if it were only appended to......\r\n";
    QTest::newRow("cancelled") << "" << none << QMessageBox::NoButton << none << false;
    QTest::newRow("new file") << "report.txt" << none << QMessageBox::NoButton << WorkedExampleReport << false;
    QTest::newRow("no extension is added") << "report" << none << QMessageBox::NoButton << WorkedExampleReport << false;
    QTest::newRow("existing, No leaves it untouched") << "report.txt" << old << QMessageBox::No << old << true;
    // NoButton stands for a box closed without either button.
    QTest::newRow("existing, box closed otherwise counts as No")
            << "report.txt" << old << QMessageBox::NoButton << old << true;
    QTest::newRow("existing, Yes replaces it whole")
            << "report.txt" << old << QMessageBox::Yes << WorkedExampleReport << true;
    // QByteArray("") is empty but not null, so the file is created, and the question is still
    // asked for an existing zero-length file.
    QTest::newRow("existing empty file, Yes")
            << "a b.TXT" << QByteArray("") << QMessageBox::Yes << WorkedExampleReport << true;
}

void TestOutputs::saveReport()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, existing);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QByteArray, expected);
    QFETCH(bool, asked);

    // Relative names go into the work folder, so the file listing at the end sees only what the
    // save produced.
    const QString path = name.isEmpty() ? QString() : m_work->filePath(name);
    if (!existing.isNull())
        QVERIFY(writeFile(path, existing));
    auto form = makeForm();
    fill(form->results(), workedExample());
    int dialogs = 0;
    // Replaces the save dialog; the counter shows it is opened exactly once for each click.
    form->outputs().setSaveFileFunction([&] {
        ++dialogs;
        return path;
    });
    // Every message the window shows gets the row's button as its answer.
    m_fixture->answer = [&](const MessageRequest &) {
        MessageAnswer a;
        a.button = answer;
        return a;
    };

    click(form.get(), 6);

    QCOMPARE(dialogs, 1);
    if (asked) {
        QCOMPARE(m_fixture->messages.size(), 1);
        const MessageRequest &q = m_fixture->messages.first();
        QCOMPARE(q.text, QStringLiteral("Are you sure you wish to overwrite ") + path + QStringLiteral(" ?"));
        QCOMPARE(q.title, QStringLiteral("Quillfacet"));
        QCOMPARE(q.icon, QMessageBox::NoIcon);
        QCOMPARE(q.buttons.toInt(), (QMessageBox::Yes | QMessageBox::No).toInt());
        QVERIFY(q.checkBoxText.isEmpty());
        // Asked before the hourglass.
        QCOMPARE(m_fixture->pointerAtMessage.first(), 0);
    } else {
        QVERIFY(m_fixture->messages.isEmpty());
    }
    // A cancelled row has no path to read; the listing that follows still checks that no file
    // appeared.
    if (!path.isEmpty())
        QCOMPARE(readAll(path), expected.isNull() ? QByteArray("<missing>") : expected);
    // Only the chosen file: no ".txt" added, no partial file left beside it.
    const QStringList files = QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed too, so a hidden partial file left beside the report would fail
    // here.
    QCOMPARE(files, path.isEmpty() ? QStringList{} : QStringList{name});
    // Every path ends with the pointer back at 0 and the bar reset to its idle text.
    QCOMPARE(form->pointer().state(), 0);
    auto *bar = control<StatusProgressBar>(form.get(), QStringLiteral("ProgressBar1"));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->text(), QStringLiteral("Progress Bar"));
    // The table is only read.
    QCOMPARE(form->results().table().rowCount(), 3);
}

void TestOutputs::saveReportShowsProgressAndHourglass()
{
    auto form = makeForm();
    fill(form->results(), workedExample());
    const QString path = m_work->filePath(QStringLiteral("progress.txt"));
    form->outputs().setSaveFileFunction([&] { return path; });
    auto *bar = control<StatusProgressBar>(form.get(), QStringLiteral("ProgressBar1"));
    QList<QPair<int, QString>> seen;
    // Pairs each new value with the bar's text at that moment, so the order of text changes is
    // checked together with the values.
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) { seen.append({value, bar->text()}); });
    // Runs in the writer's first yield: the window's first yield of its life
    // always lets events through.
    int pointerDuringWrite = -1;
    // Zero delay makes the lambda run at the first moment the write lets events through, catching
    // the pointer state in the middle of the write.
    QTimer::singleShot(0, this, [&] { pointerDuringWrite = form->pointer().state(); });

    click(form.get(), 6);

    QCOMPARE(pointerDuringWrite, 11);
    QCOMPARE(form->pointer().state(), 0);
    const QString status = QStringLiteral("Writing file: progress.txt");
    // Rows 1 and 3 of 3 are ticked: 33.3 and 100; "Done." just before the rest.
    const QList<QPair<int, QString>> expected{
            {1, QStringLiteral("Progress Bar")}, {10, status}, {20, status}, {33, status}, {100, status},
            {0, QStringLiteral("Done.")}};
    QCOMPARE(seen, expected);
    QCOMPARE(bar->text(), QStringLiteral("Progress Bar"));
    QCOMPARE(readAll(path), WorkedExampleReport);
    QVERIFY(m_fixture->messages.isEmpty());
}

void TestOutputs::saveReportFailureKeepsOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("lines");
    // The worked example has two ticked rows: each of their lines fails too.
    QTest::newRow("folder missing") << "missing folder" << QList<int>{156, 170, 222, 222, 232};
    QTest::newRow("name is an existing folder") << "folder" << QList<int>{156, 170, 222, 222, 232};
    // Only one report is expected when the write itself fails against the size limit.
    QTest::newRow("write fails, old file stays") << "size limit" << QList<int>{232};
}

void TestOutputs::saveReportFailureKeepsOldFile()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, lines);

    const QByteArray old = "the old report\r\n";
    QString path;
    if (kind == QLatin1String("missing folder")) {
        path = m_work->filePath(QStringLiteral("no such folder/report.txt"));
    } else if (kind == QLatin1String("folder")) {
        path = m_work->filePath(QStringLiteral("report.txt"));
        // A directory at the report's path, so the path exists and the question is asked, yet no
        // file can be written there.
        QVERIFY(QDir().mkdir(path));
    } else {
        path = m_work->filePath(QStringLiteral("report.txt"));
        QVERIFY(writeFile(path, old));
    }
    auto form = makeForm();
    fill(form->results(), workedExample());
    form->outputs().setSaveFileFunction([&] { return path; });
    // Yes lets the write go ahead after the overwrite question, so the failure comes from the
    // write itself.
    m_fixture->answer = [](const MessageRequest &) {
        MessageAnswer a;
        a.button = QMessageBox::Yes;
        return a;
    };

    {
        // Ten bytes are fewer than the report's first line.
        std::unique_ptr<FileSizeLimit> limit;
        if (kind == QLatin1String("size limit")) {
            limit = std::make_unique<FileSizeLimit>(10);
            QVERIFY(limit->ok());
        }
        click(form.get(), 6);
    }

    QCOMPARE(reportLines(ReportWriterTag), lines);
    // Nothing is reported under the save report's own tag; the errors come from the writer.
    QCOMPARE(reportLines(Tag::SaveReport), QList<int>{});
    // Every report came while the hourglass was up.
    const bool asked = kind != QLatin1String("missing folder");
    // For the "folder" row that is 5 reports plus 1 question, 6 entries in all. The question's
    // entry is skipped by the loop below.
    QCOMPARE(m_fixture->pointerAtMessage.size(), lines.size() + (asked ? 1 : 0));
    for (qsizetype i = asked ? 1 : 0; i < m_fixture->pointerAtMessage.size(); ++i)
        QCOMPARE(m_fixture->pointerAtMessage.at(i), 11);
    QCOMPARE(form->pointer().state(), 0);
    auto *bar = control<StatusProgressBar>(form.get(), QStringLiteral("ProgressBar1"));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->text(), QStringLiteral("Progress Bar"));

    if (kind == QLatin1String("folder"))
        QVERIFY(QFileInfo(path).isDir());
    else if (kind == QLatin1String("size limit"))
        QCOMPARE(readAll(path), old);
    else
        QVERIFY(!QFileInfo::exists(path));
    // No partial file left behind.
    const QStringList left = QDir(m_work->path()).entryList(QDir::Files | QDir::Hidden);
    // Only the size-limit row had a file beforehand, and it alone leaves one.
    QCOMPARE(left, kind == QLatin1String("size limit") ? QStringList{QStringLiteral("report.txt")} : QStringList{});
}

void TestOutputs::saveDialogIsQtsOwn()
{
    // NOEXT has no dot, so only the "All Files" filter shows it; kept.txt is there to make the
    // overwrite question appear.
    QVERIFY(writeFile(m_work->filePath(QStringLiteral("NOEXT")), "x"));
    QVERIFY(writeFile(m_work->filePath(QStringLiteral("kept.txt")), "x"));
    auto form = makeForm();
    fill(form->results(), workedExample());
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = activeFileDialog();
        QVERIFY(dialog);
        seen = true;
        // A failed check returns early: the dialog must close all the same.
        auto closeAnyway = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Save"));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // Qt's own widget dialog, with no overwrite prompt of its own and no default suffix, so
        // the name is kept exactly as typed.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        QVERIFY(dialog->defaultSuffix().isEmpty());
        QCOMPARE(dialog->nameFilters(),
                 (QStringList{QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*.*)")}));
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("Text Files (*.txt)"));
        // Moves the dialog into the work folder so the chosen file lands where the test reads it.
        dialog->setDirectory(m_work->path());
        // These object names belong to the child widgets of Qt's widget-based dialog; the lookup
        // fails if a native dialog is used.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *model = dialog->findChild<QFileSystemModel *>();
        QVERIFY(name && types && model);
        QCOMPARE(model->nameFilters(), QStringList{QStringLiteral("*.txt")});
        // Choosing "All Files" offers every file, also one without a dot.
        name->setText(QStringLiteral("chosen.txt"));
        types->setFocus();
        // Down moves the type combo to its second entry, "All Files", and the model's filter
        // follows to "*".
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("All Files (*.*)"));
        QCOMPARE(model->nameFilters(), QStringList{QStringLiteral("*")});
        QCOMPARE(name->text(), QStringLiteral("chosen.txt"));
        name->setText(QStringLiteral("chosen"));
        // accept is a slot on QDialog, so it can be invoked by name; the dialog then returns the
        // typed name "chosen".
        QMetaObject::invokeMethod(dialog, "accept");
    });
    click(form.get(), 6);
    QVERIFY(seen);
    // Saved under the name exactly as typed, without a question.
    QCOMPARE(readAll(m_work->filePath(QStringLiteral("chosen"))), WorkedExampleReport);
    QVERIFY(m_fixture->messages.isEmpty());

    // An existing file: Qt's dialog asks nothing, the window asks its question.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = activeFileDialog();
        QVERIFY(dialog);
        dialog->setDirectory(m_work->path());
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("kept.txt"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    click(form.get(), 6);
    QCOMPARE(m_fixture->messages.size(), 1);
    QCOMPARE(m_fixture->messages.first().text, QStringLiteral("Are you sure you wish to overwrite ")
                                                       + m_work->filePath(QStringLiteral("kept.txt"))
                                                       + QStringLiteral(" ?"));
    // After the question, kept.txt still holds its old single byte.
    QCOMPARE(readAll(m_work->filePath(QStringLiteral("kept.txt"))), QByteArray("x"));

    // Cancel: nothing is written, nothing is asked.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = activeFileDialog();
        QVERIFY(dialog);
        dialog->reject();
    });
    click(form.get(), 6);
    QCOMPARE(m_fixture->messages.size(), 1);
    // NOEXT, kept.txt and chosen: the cancelled round added nothing.
    QCOMPARE(QDir(m_work->path()).entryList(QDir::Files).size(), 3);
}

void TestOutputs::clipboard_data()
{
    QTest::addColumn<Table>("table");
    QTest::addColumn<QString>("expected"); // what the clipboard holds afterwards

    QTest::newRow("worked example: no header, trailing blank trimmed")
            << workedExample() << QStringLiteral("C:\\x.txt     \tx.txt\r\nC:\\zz.txt    \tzz.txt\r\n");
    QTest::newRow("empty table: clipboard untouched")
            << Table{{"Filename", "Name"}, {}, {}} << QStringLiteral("previous content");
    QTest::newRow("before the first extraction") << Table{{"Filename"}, {}, {}} << QStringLiteral("previous content");
    // The clipboard ends empty; a null QString compares equal to the empty text read back.
    QTest::newRow("none ticked: emptied, empty text")
            << Table{{"Filename", "Name"}, {{"a", "b"}, {"c", "d"}}, {false, false}} << QString();
    QTest::newRow("single column: no tab at all")
            << Table{{"Filename"}, {{"/a"}, {"/longer "}, {"/b"}}, {}} << QStringLiteral("/a\r\n/longer\r\n/b\r\n");
    QTest::newRow("empty last column: lines end with a tab")
            << Table{{"Filename", "Version"}, {{"/a.txt", ""}, {"/bb.txt", ""}}, {}}
            << QStringLiteral("/a.txt \t\r\n/bb.txt\t\r\n");
    QTest::newRow("long header does not widen; inner trailing blanks stay")
            << Table{{"Filename", "A very long header", "Size"}, {{"/a", "x ", "1 "}, {"/b", "yy", "22"}}, {}}
            << QStringLiteral("/a\tx \t1\r\n/b\tyy\t22\r\n");
    // Names holding CR or LF are escaped (see the clipboard text's own
    // tests); any other cell keeps its text.
    QTest::newRow("tab and line break copied unchanged")
            << Table{{"Filename", "Type"}, {{"/a\tb", "c\r\nd"}}, {}} << QStringLiteral("/a\tb\tc\r\nd\r\n");
}

void TestOutputs::clipboard()
{
    QFETCH(Table, table);
    QFETCH(QString, expected);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Seeding the clipboard makes "untouched" visible as this exact text afterwards.
    clipboard->setText(QStringLiteral("previous content"));
    QCOMPARE(clipboard->text(), QStringLiteral("previous content"));

    auto form = makeForm();
    fill(form->results(), table);
    click(form.get(), 18);

    QCOMPARE(clipboard->text(), expected);
    // The message comes every time, before the pointer is restored.
    QCOMPARE(m_fixture->messages.size(), 1);
    const MessageRequest &m = m_fixture->messages.first();
    QCOMPARE(m.text, CopiedText);
    QCOMPARE(m.title, QStringLiteral("Quillfacet"));
    QCOMPARE(m.icon, QMessageBox::NoIcon);
    QCOMPARE(m.buttons.toInt(), int(QMessageBox::Ok));
    // The copied message is shown while the pointer is in state 11, not at rest.
    QCOMPARE(m_fixture->pointerAtMessage, QList<int>{11});
    QCOMPARE(form->pointer().state(), 0);
    // Copying only reads the table; its row count is unchanged.
    QCOMPARE(form->results().table().rowCount(), table.rows.size());
}

void TestOutputs::clipboardTableShrinkingIsReported()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("previous content"));
    auto form = makeForm();
    fill(form->results(), workedExample());
    // The rows are cleared in the first yield, while the text is built.
    QTimer::singleShot(0, this, [&] { form->results().clearRows(); });
    click(form.get(), 18);
    QCOMPARE(reportLines(Tag::Clipboard), QList<int>{110});
    QCOMPARE(m_fixture->messages.size(), 2);
    QCOMPARE(m_fixture->messages.last().text, CopiedText);
    // Two messages: the report, then the usual copied message, both shown with pointer state 11.
    // The clipboard keeps its previous text.
    QCOMPARE(m_fixture->pointerAtMessage, (QList<int>{11, 11}));
    QCOMPARE(clipboard->text(), QStringLiteral("previous content"));
    QCOMPARE(form->pointer().state(), 0);
}

void TestOutputs::spreadsheetMissing_data()
{
    QTest::addColumn<bool>("emptyFolder"); // false: no folder at all
    QTest::newRow("empty search path") << false;
    QTest::newRow("a folder without the application") << true;
}

void TestOutputs::spreadsheetMissing()
{
    QFETCH(bool, emptyFolder);
    auto form = makeForm();
    fill(form->results(), workedExample());
    // The work folder has no bin folder in this test, so both rows search without finding the
    // application.
    form->outputs().setSpreadsheetSearchPath(emptyFolder ? QStringList{m_work->path()} : QStringList{});
    int launches = 0;
    form->outputs().setSpreadsheetLauncher([&](const SpreadsheetApp &, const QString &) {
        ++launches;
        return true;
    });

    click(form.get(), 12);

    // Exactly the two messages, in this order, and nothing else.
    QCOMPARE(m_fixture->messages.size(), 2);
    QCOMPARE(m_fixture->messages.at(0).text, NotInstalledForUse);
    QCOMPARE(m_fixture->messages.at(1).text, NotInstalledForFeature);
    for (const MessageRequest &m : m_fixture->messages) {
        QCOMPARE(m.title, QStringLiteral("Quillfacet"));
        QCOMPARE(m.icon, QMessageBox::NoIcon);
        QCOMPARE(m.buttons.toInt(), int(QMessageBox::Ok));
    }
    // Both messages come at pointer state 0, before any export work starts.
    QCOMPARE(m_fixture->pointerAtMessage, (QList<int>{0, 0}));
    QCOMPARE(launches, 0);
    QCOMPARE(temporaryWorkbooks(), QStringList{});
    QCOMPARE(form->pointer().state(), 0);

    // The presence test alone: its message and false.
    m_fixture->messages.clear();
    // Called alone, the presence test shows only the first message and returns false.
    QVERIFY(!form->SaveResultsAsExcelFileIsExcelInstalled());
    QCOMPARE(m_fixture->messages.size(), 1);
    QCOMPARE(m_fixture->messages.first().text, NotInstalledForUse);
}

void TestOutputs::spreadsheetEmptyTableDoesNothing()
{
    auto form = makeForm();
    // Presence is satisfied by the executable named soffice, which is never run.
    form->outputs().setSpreadsheetSearchPath({fakeSpreadsheetFolder()});
    int launches = 0;
    form->outputs().setSpreadsheetLauncher([&](const SpreadsheetApp &, const QString &) {
        ++launches;
        return true;
    });
    // Before the first extraction: the single column "Filename", no rows.
    QVERIFY(form->SaveResultsAsExcelFileIsExcelInstalled());
    click(form.get(), 12);
    // With two headers but still no rows, a second click likewise does nothing.
    fill(form->results(), Table{{"Filename", "Name"}, {}, {}});
    click(form.get(), 12);
    // An empty table gives no message, no launch and no workbook.
    QVERIFY(m_fixture->messages.isEmpty());
    QCOMPARE(launches, 0);
    QCOMPARE(temporaryWorkbooks(), QStringList{});
    QCOMPARE(form->pointer().state(), 0);
}

void TestOutputs::spreadsheetWorkbookReadsBack()
{
    auto form = makeForm();
    const QString bin = fakeSpreadsheetFolder();
    form->outputs().setSpreadsheetSearchPath({bin});
    fill(form->results(), Table{{"Filename", "Name"},
                                {{"C:\\a=b.txt", "a=b.txt"}, {"C:\\long\\y.txt", "y.txt"}, {"C:\\c.txt", "c.txt"}},
                                {true, false, true}});
    QString workbook;
    QString program;
    int pointer = -1;
    int launches = 0;
    // Captures the file, the program and the pointer state at the moment the launch is requested.
    form->outputs().setSpreadsheetLauncher([&](const SpreadsheetApp &app, const QString &file) {
        ++launches;
        workbook = file;
        program = app.program();
        pointer = form->pointer().state();
        return true;
    });

    click(form.get(), 12);

    QVERIFY(m_fixture->messages.isEmpty());
    QCOMPARE(launches, 1);
    // The program is taken from the search path as the folder plus "/soffice".
    QCOMPARE(program, bin + QStringLiteral("/soffice"));
    QCOMPARE(pointer, 11);
    QCOMPARE(form->pointer().state(), 0);
    // A private file in our own temporary folder, kept for the application.
    const QFileInfo info(workbook);
    QVERIFY(info.isFile());
    // The workbook sits in a folder named after the user id, inside the folder that TMPDIR names,
    // which is m_temp.
    QCOMPARE(info.absolutePath(), m_temp->path() + QStringLiteral("/quillfacet-") + QString::number(getuid()));
    QVERIFY(info.fileName().startsWith(QLatin1String("quillfacet-"))
            && info.fileName().endsWith(QLatin1String(".xlsx")));
    // Group and other permission bits must all be clear.
    QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QCOMPARE(temporaryWorkbooks().size(), 1);

    QString why;
    // Reading the workbook back needs an external tool; with no lines, the test is skipped with
    // the reason it was given.
    const QStringList lines = readBackWithLibreOffice(workbook, &why);
    if (lines.isEmpty())
        QSKIP(qPrintable(why));
    // The unticked row 2 stays as an empty sheet row, ",", so the later rows keep their positions.
    const QStringList expected{QStringLiteral("\"Filename\",\"Name\""), QStringLiteral("\"C:\\a=b.txt\",\"ab.txt\""),
                               QStringLiteral(","), QStringLiteral("\"C:\\c.txt\",\"c.txt\"")};
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(lines.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("sheet row %1: %2 != %3").arg(i + 1).arg(lines.at(i), expected.at(i))));
}

void TestOutputs::spreadsheetFailedStep_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<int>("launches");
    // A plain file already occupies the user-id folder's name, so no workbook can be made and the
    // launcher is never called.
    QTest::newRow("temporary folder name taken by a file") << "folder taken" << QList<int>{112} << 0;
    // The launcher is called once and reports failure; no workbook is left afterwards.
    QTest::newRow("application does not start") << "no start" << QList<int>{168} << 1;
    // The executable is removed during the export's first yield, after the presence test has
    // passed, so no launch is attempted.
    QTest::newRow("application gone after the presence test") << "gone" << QList<int>{168} << 0;
}

void TestOutputs::spreadsheetFailedStep()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, lines);
    QFETCH(int, launches);

    auto form = makeForm();
    const QString bin = fakeSpreadsheetFolder();
    form->outputs().setSpreadsheetSearchPath({bin});
    fill(form->results(), workedExample());
    if (kind == QLatin1String("folder taken"))
        QVERIFY(writeFile(m_temp->filePath(QStringLiteral("quillfacet-") + QString::number(getuid())), "x"));
    int launched = 0;
    form->outputs().setSpreadsheetLauncher([&](const SpreadsheetApp &, const QString &) {
        ++launched;
        return false;
    });
    if (kind == QLatin1String("gone")) {
        // The application disappears after the presence test, in the
        // export's first yield.
        QTimer::singleShot(0, this, [&] { QFile::remove(bin + QStringLiteral("/soffice")); });
    }

    click(form.get(), 12);

    QCOMPARE(reportLines(Tag::Spreadsheet), lines);
    QCOMPARE(m_fixture->messages.size(), lines.size());
    // Every failure message comes while the pointer is in state 11.
    for (int pointer : m_fixture->pointerAtMessage)
        QCOMPARE(pointer, 11);
    QCOMPARE(launched, launches);
    QCOMPARE(form->pointer().state(), 0);
    // A workbook nobody will open is not left behind.
    QCOMPARE(temporaryWorkbooks(), QStringList{});
}

void TestOutputs::resultRowsShowCheckBoxesAndUntickingExcludes()
{
    auto form = makeForm();
    // The window is shown and exposed so that the mouse clicks land on real item geometry.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    fill(form->results(), Table{{"Filename", "Name"},
                                {{"C:\\x.txt", "x.txt"}, {"C:\\long\\y.txt", "y.txt"}, {"C:\\zz.txt", "zz.txt"}},
                                {}});
    auto *view = control<QTreeView>(form.get(), QStringLiteral("ListView2"));
    QAbstractItemModel *model = view->model();
    QCOMPARE(model->rowCount(), 3);
    // An empty ticked list makes every row start ticked and user-checkable in its first column.
    for (int r = 0; r < 3; ++r) {
        const QModelIndex index = model->index(r, 0);
        QCOMPARE(index.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(index.flags().testFlag(Qt::ItemIsUserCheckable));
        QVERIFY(index.flags().testFlag(Qt::ItemIsEnabled));
        // Only the first column carries a box.
        QVERIFY(!model->index(r, 1).data(Qt::CheckStateRole).isValid());
    }

    // A click on row 2's box unticks it, a second one ticks it again, a third
    // unticks it; a click beside the box leaves it alone.
    const QModelIndex row2 = model->index(1, 0);
    const QRect box = checkIndicatorRect(view, row2);
    // The indicator must lie inside row 2's rectangle, or the clicks would hit some other item.
    QVERIFY(view->visualRect(row2).contains(box));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(row2.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(row2.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    // After three clicks row 2 is unticked; the table itself is read here, not the view.
    QVERIFY(!form->results().table().isChecked(1));
    const QRect text = view->visualRect(model->index(0, 1));
    // A click on row 0's second-column text leaves row 0 ticked.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, text.center());
    QVERIFY(form->results().table().isChecked(0));

    // Text report: as the worked example, where row 2 is unticked.
    const QString report = m_work->filePath(QStringLiteral("report.txt"));
    form->outputs().setSaveFileFunction([&] { return report; });
    click(form.get(), 6);
    // With row 2 unticked by the clicks, the report matches the worked example.
    QCOMPARE(readAll(report), WorkedExampleReport);

    // Clipboard.
    click(form.get(), 18);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("C:\\x.txt     \tx.txt\r\nC:\\zz.txt    \tzz.txt\r\n"));
    // The fixture keeps every message: the report added none and the copy added one.
    QCOMPARE(m_fixture->messages.size(), 1);

    // Workbook: sheet row 3 stays empty.
    form->outputs().setSpreadsheetSearchPath({fakeSpreadsheetFolder()});
    QString workbook;
    form->outputs().setSpreadsheetLauncher([&](const SpreadsheetApp &, const QString &file) {
        workbook = file;
        return true;
    });
    click(form.get(), 12);
    // Still one message: the workbook export added none.
    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY(QFileInfo(workbook).isFile());
    QString why;
    const QStringList lines = readBackWithLibreOffice(workbook, &why);
    if (lines.isEmpty())
        QSKIP(qPrintable(why));
    QCOMPARE(lines, (QStringList{QStringLiteral("\"Filename\",\"Name\""), QStringLiteral("\"C:\\x.txt\",\"x.txt\""),
                                 QStringLiteral(","), QStringLiteral("\"C:\\zz.txt\",\"zz.txt\"")}));
}

// QTEST_MAIN creates the QApplication that the widgets, the clipboard and the modal loops need.
QTEST_MAIN(TestOutputs)
#include "tst_outputs.moc"
