// The file list's sources from the window: files and folders dropped on the
// list, and list files loaded through "Load File List From Text File".
#include "FormFixture.h"
#include "TestFiles.h"
#include "base/ErrorReport.h"
#include "base/SettingsStore.h"
#include "gui/FileListController.h"
#include "gui/WindowTags.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <memory>

using namespace qf;

// Each test gets a fresh form fixture and temporary folder from init(), and cleanup() destroys
// both, so no rows, messages or files carry over from one test to the next.
class TestLists : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dropOfFilesAndFolders();
    void dropWithoutLocalFilesChangesNothing_data();
    void dropWithoutLocalFilesChangesNothing();
    void loadListFiles();
    void loadListFileThatIsAFolderIsReported();
    void cancelledLoadChangesNothing();

private:
    std::unique_ptr<Form1> makeForm() { return m_fixture->makeForm(); }
    QStringList rows(Form1 &form) const { return form.fileList().rows(); }

    // Records each message box the form would show (messages) and the pointer state at that moment
    // (pointerAtMessage), so tests check messages without any dialog opening.
    std::unique_ptr<FormFixture> m_fixture;
    // The files and folders the tests drop and load.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLists::init()
{
    m_fixture = std::make_unique<FormFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init() skips the test function, so no test runs without a usable fixture
    // and folder.
    QVERIFY(m_fixture->isValid() && m_dir->isValid());
}

void TestLists::cleanup()
{
    m_dir.reset();
    m_fixture.reset();
}

namespace {
// Delivers a drag and a drop of `data` to the list's viewport, as a file
// manager's drop arrives. Returns whether the drag was accepted.
bool dropOn(QTreeView *list, QMimeData *data)
{
    QWidget *target = list->viewport();
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Acceptance is read from the drag-enter event, because a drop event is sent whatever the
    // answer; an enter that was accepted but left the action at IgnoreAction still counts as
    // refused.
    const bool accepted = enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
    // The drop goes out even after a refused enter, so later row checks show whether the list
    // would add anything from data it turned down.
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return accepted;
}
} // namespace

void TestLists::dropOfFilesAndFolders()
{
    // Docs: a.txt, ~tmp.txt (left out), .dot (left out), Sub/b.txt.
    const QString docs = m_dir->filePath(QStringLiteral("Docs"));
    QVERIFY(QDir().mkpath(docs + QStringLiteral("/Sub")));
    QVERIFY(writeFile(docs + QStringLiteral("/a.txt"), "a"));
    QVERIFY(writeFile(docs + QStringLiteral("/~tmp.txt"), "t"));
    QVERIFY(writeFile(docs + QStringLiteral("/.dot"), "d"));
    QVERIFY(writeFile(docs + QStringLiteral("/Sub/b.txt"), "b"));
    const QString loose = m_dir->filePath(QStringLiteral("loose.txt"));
    QVERIFY(writeFile(loose, "l"));

    auto form = makeForm();
    auto *list = form->findChild<QTreeView *>(QStringLiteral("ListView1"));
    QVERIFY(list);
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(loose), QUrl::fromLocalFile(docs),
                   QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("missing.txt")))});
    QVERIFY(dropOn(list, data));
    // The scan starts once the drop has completed.
    QTRY_COMPARE(rows(*form).size(), 4);
    // Rows follow the order of the URLs: the loose file, then the folder's files found by walking
    // into Sub, then missing.txt as given, though it does not exist; the names starting with ~ or
    // a dot are left out.
    QCOMPARE(rows(*form), QStringList({loose, docs + QStringLiteral("/a.txt"), docs + QStringLiteral("/Sub/b.txt"),
                                       m_dir->filePath(QStringLiteral("missing.txt"))}));
    // The view's model commits rows in batches, so its count can trail the plain list for a while;
    // hence the retrying compare.
    QTRY_COMPARE(list->model()->rowCount(), 4); // the view learns of them too
    QVERIFY(m_fixture->messages.isEmpty());
    delete data;
}

void TestLists::dropWithoutLocalFilesChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("plain text") << "text";
    QTest::newRow("web address") << "url";
}

void TestLists::dropWithoutLocalFilesChangesNothing()
{
    QFETCH(QString, kind);
    const QString later = m_dir->filePath(QStringLiteral("later.txt"));
    QVERIFY(writeFile(later, "l"));
    auto form = makeForm();
    // The row is appended straight to the list, so it need not exist on disk; it must survive the
    // refused drop.
    form->fileList().append(QStringLiteral("/kept"));
    auto *list = control<QTreeView>(form.get(), QStringLiteral("ListView1"));
    QMimeData data;
    // The text case carries a local folder path only as plain text, and the URL case carries a
    // non-local URL; neither gives the list a local file, so both drags must be refused.
    if (kind == QLatin1String("text"))
        data.setText(m_dir->path());
    else
        data.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    QVERIFY(!dropOn(list, &data));
    // A drop of a local file afterwards: its paths are handed on after
    // anything the refused drop could have set going, so once its row is
    // there the refused drop has had every chance to add one.
    QMimeData local;
    local.setUrls({QUrl::fromLocalFile(later)});
    QVERIFY(dropOn(list, &local));
    QTRY_COMPARE(rows(*form).size(), 2);
    QCOMPARE(rows(*form), (QStringList{"/kept", later}));
    QVERIFY(m_fixture->messages.isEmpty());
}

void TestLists::loadListFiles()
{
    const QString first = m_dir->filePath(QStringLiteral("first.txt"));
    const QString gone = m_dir->filePath(QStringLiteral("gone.txt"));
    const QString second = m_dir->filePath(QStringLiteral("second.txt"));
    // CRLF line ends are split off, but each line's spaces are kept, and the blank line becomes an
    // empty row.
    QVERIFY(writeFile(first, "/a.txt\r\n  /b c.txt \r\n\r\n/d.txt\r\n"));
    QVERIFY(writeFile(second, "/e.txt\n/f.txt\n")); // LF after the last entry: one empty row
    auto form = makeForm();
    form->fileList().append(QStringLiteral("/before"));
    form->fileLists().setOpenListsFunction([&] {
        // The first entry is the folder, ending in a slash, and the rest are names relative to it;
        // gone.txt does not exist and should give one "File not found" message without stopping
        // the files after it.
        return QStringList{m_dir->path() + u'/', QStringLiteral("first.txt"), QStringLiteral("gone.txt"),
                           QStringLiteral("second.txt")};
    });
    QVERIFY(!QFile::exists(gone));
    QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("PushButton3")), Qt::LeftButton);

    // The existing row stays first, and the rows of each readable file follow in the order chosen;
    // gone.txt adds nothing.
    QCOMPARE(rows(*form), QStringList({"/before", "/a.txt", "  /b c.txt ", "", "/d.txt", "/e.txt", "/f.txt", ""}));
    QCOMPARE(m_fixture->messages.size(), 1);
    QCOMPARE(m_fixture->messages[0].text, QStringLiteral("File not found"));
    QCOMPARE(m_fixture->messages[0].title, form->applicationTitle());
    QCOMPARE(m_fixture->messages[0].icon, QMessageBox::NoIcon);
    // The pointer showed Busy when the message appeared, and it is back to Default once the load
    // returns.
    QCOMPARE(m_fixture->pointerAtMessage, QList<int>{WindowPointer::Busy}); // the hourglass shows while loading
    QCOMPARE(form->pointer().state(), WindowPointer::Default);
}

void TestLists::loadListFileThatIsAFolderIsReported()
{
    const QString good = m_dir->filePath(QStringLiteral("good.txt"));
    QVERIFY(writeFile(good, "/x"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("folder"))));
    auto form = makeForm();
    // Both cases run on the same form, so messages and rows are cleared before each pass.
    for (const bool several : {false, true}) {
        m_fixture->messages.clear();
        form->fileList().clear();
        form->fileLists().setOpenListsFunction([&, several] {
            if (!several)
                return QStringList{m_dir->filePath(QStringLiteral("folder"))};
            return QStringList{m_dir->path(), QStringLiteral("folder"), QStringLiteral("good.txt")};
        });
        form->PushButton3_Click();
        QCOMPARE(m_fixture->messages.size(), 1);
        QCOMPARE(m_fixture->messages[0].title, QStringLiteral("Application Error"));
        // The error report names the load-lists tag and a line number, and the expected number
        // differs between the single-folder pass and the several-file pass.
        const QString where = Tag::LoadLists + QStringLiteral("at line ") + QString::number(several ? 132 : 118);
        QVERIFY2(m_fixture->messages[0].text.contains(where), qPrintable(m_fixture->messages[0].text));
        // A folder among several choices does not stop the later good.txt from loading its row.
        QCOMPARE(rows(*form), several ? QStringList{"/x"} : QStringList{});
        QCOMPARE(form->pointer().state(), WindowPointer::Default);
    }
}

void TestLists::cancelledLoadChangesNothing()
{
    auto form = makeForm();
    form->fileList().append(QStringLiteral("/kept"));
    // An empty selection, as from a cancelled chooser, must leave the list, the messages and the
    // pointer as they were.
    form->fileLists().setOpenListsFunction([] { return QStringList{}; });
    form->PushButton3_Click();
    QCOMPARE(rows(*form), QStringList{"/kept"});
    QVERIFY(m_fixture->messages.isEmpty());
    QCOMPARE(form->pointer().state(), WindowPointer::Default);
}

QTEST_MAIN(TestLists)
#include "tst_lists.moc"
