// The type look-up with a user MIME folder beside the system's, as desktops
// have one as soon as any program installs a type. The folder is made and
// named in XDG_DATA_HOME before anything in this process asks the database,
// which reads its folders once.
#include "TestTree.h"

#include "platform/FileService.h"
#include "platform/MimeGlobs.h"
#include "platform/MimeMagic.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace qf;

namespace {

// Types the user folder adds, and types of the system's it overrides: a
// higher-priority rule for GIF pictures and PDF documents, whole names and
// beginnings, a clash with "*.txt", and C sources whose patterns it replaces.
const QByteArray UserPackage =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-qf-notes\">\n"
        "    <comment>Quillfacet test notes</comment>\n"
        "    <glob pattern=\"*.qfnote\"/>\n"
        "    <magic priority=\"60\"><match type=\"string\" value=\"QFNOTE\" offset=\"0\"/></magic>\n"
        "  </mime-type>\n"
        "  <mime-type type=\"application/x-qf-late\">\n"
        "    <comment>Quillfacet test late marker</comment>\n"
        "    <magic priority=\"70\"><match type=\"string\" value=\"LATE\" offset=\"8:64\"/></magic>\n"
        "  </mime-type>\n"
        "  <mime-type type=\"application/x-qf-picture\">\n"
        "    <comment>Quillfacet test picture</comment>\n"
        "    <magic priority=\"90\"><match type=\"string\" value=\"GIF8\" offset=\"0\"/></magic>\n"
        "  </mime-type>\n"
        "  <mime-type type=\"application/x-qf-paper\">\n"
        "    <comment>Quillfacet test paper</comment>\n"
        "    <glob pattern=\"*.qfpdf\"/>\n"
        "    <magic priority=\"80\"><match type=\"string\" value=\"%PDF-\" offset=\"0\"/></magic>\n"
        "  </mime-type>\n"
        "  <mime-type type=\"text/x-qf-recipe\">\n"
        "    <comment>Quillfacet test recipe</comment>\n"
        "    <sub-class-of type=\"text/plain\"/>\n"
        "    <glob pattern=\"RECIPE*\"/>\n"
        "    <glob pattern=\"Cookfile\"/>\n"
        "  </mime-type>\n"
        "  <mime-type type=\"text/x-qf-words\">\n"
        "    <comment>Quillfacet test words</comment>\n"
        "    <sub-class-of type=\"text/plain\"/>\n"
        "    <glob pattern=\"*.txt\"/>\n"
        "  </mime-type>\n"
        "  <mime-type type=\"text/x-csrc\">\n"
        "    <glob-deleteall/>\n"
        "    <glob pattern=\"*.qfc\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";

// The literal is split because "\x7fELF" would read E and F as more hex digits of one escape; the
// length 7 keeps the bytes as given, and 57 zero bytes pad the head to 64.
const QByteArray Elf = QByteArray("\x7f"
                                  "ELF\x02\x01\x01",
                                  7)
                       + QByteArray(57, '\0');

} // namespace

// Compares the project's type look-up (the MimeGlobs and MimeMagic matchers and FileService::type)
// with QMimeDatabase while a user MIME folder exists; QMimeDatabase supplies every expected
// answer, so the rows choose cases, not results.
class TestUserMime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void matchersReadEveryFolder();
    void sameAsTheDatabase_data();
    void sameAsTheDatabase();

private:
    TestTree *m_tree = nullptr;
    FileService *m_service = nullptr; // one for every row: what it learns of one name must not change another
};

void TestUserMime::initTestCase()
{
    const QString update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (update.isEmpty())
        QSKIP("update-mime-database (shared-mime-info) is not installed");
    m_tree = new TestTree;
    QVERIFY(m_tree->isValid());
    QVERIFY(m_tree->folder("home") && m_tree->folder("home/mime") && m_tree->folder("home/mime/packages"));
    QVERIFY(m_tree->file("home/mime/packages/quillfacet-test.xml", UserPackage));
    QProcess process;
    // update-mime-database compiles the packages folder under home/mime into the files the
    // matchers and QMimeDatabase read, mime.cache among them.
    process.start(update, {m_tree->at(QStringLiteral("home/mime"))});
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QVERIFY(QFileInfo::exists(m_tree->at(QStringLiteral("home/mime/mime.cache"))));
    // Set after the cache exists and before FileService or any QMimeDatabase is made, so each sees
    // home as the user data folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_tree->at(QStringLiteral("home"))));
    QVERIFY(m_tree->folder("files"));
    m_service = new FileService;
}

void TestUserMime::cleanupTestCase()
{
    // Both pointers stay null if initTestCase skipped or failed early, and deleting a null pointer
    // does nothing.
    delete m_service;
    delete m_tree;
}

void TestUserMime::matchersReadEveryFolder()
{
    // Neither fast matcher stands aside because a user folder exists.
    QVERIFY(platform::MimeGlobs::fromSystem().isUsable());
    const platform::MimeMagic &magic = platform::MimeMagic::system();
    QVERIFY(magic.isUsable());
    QCOMPARE(magic.typeOfUnnamed("QFNOTE 1\n"), QStringLiteral("application/x-qf-notes"));
    const QMimeDatabase db;
    // The heads cover a user-only type, user rules with higher priority on GIF and PDF beginnings,
    // LATE at byte 8 inside the 8:64 range, an ELF head and plain text.
    for (const QByteArray &head : {QByteArray("QFNOTE 1\n"), QByteArray("GIF89a\x01\0\x01\0", 10),
                                   QByteArray("%PDF-1.4\n"), QByteArray("12345678LATE"), Elf, QByteArray("words\n")})
        QCOMPARE(magic.typeOfUnnamed(head), db.mimeTypeForData(head).name());
}

void TestUserMime::sameAsTheDatabase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // The length is given because the GIF head contains zero bytes; the PDF literal has none, so
    // its length comes from the terminator.
    const QByteArray gif("GIF89a\x01\0\x01\0\x80\0\0", 13);
    const QByteArray pdf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    // Rows set names against contents: user globs with matching or conflicting magic, unnamed
    // files left to magic, a user "*.txt" against the system's, prefix and whole-name globs, C
    // sources whose globs the package replaced, and empty or unknown content.
    const QList<std::pair<const char *, QByteArray>> rows = {
            {"notes.qfnote", "QFNOTE 1\n"},
            {"unnamed-notes", "QFNOTE 2\n"},
            {"notes.txt", "QFNOTE 3\n"},
            {"late-marker", "12345678LATE\n"},
            {"picture.gif", gif},
            {"picture", gif},
            {"paper.pdf", pdf},
            {"paper", pdf},
            {"paper.qfpdf", "plain words\n"},
            {"other.qfpdf", pdf},
            {"RECIPE", "flour\n"},
            {"RECIPE.md", "flour\n"},
            {"Cookfile", "sugar\n"},
            {"words.txt", "a few words\n"},
            {"more.txt", "more words\n"},
            {"binary.txt", Elf},
            {"main.c", "int main(void) { return 0; }\n"},
            {"main.qfc", "int main(void) { return 0; }\n"},
            {"program", Elf},
            {"empty", QByteArray()},
            {"empty.qfnote", QByteArray()},
            {"noise", QByteArray("\x01\x02\x03\x04", 4)},
            {"README", "Read me first.\n"},
            {"CMakeLists.txt", "project(x)\n"},
    };
    // The file name is also the row tag.
    for (const auto &[name, content] : rows)
        QTest::newRow(name) << QString::fromUtf8(name) << content;
}

void TestUserMime::sameAsTheDatabase()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QVERIFY(m_tree->file("files/" + name.toUtf8(), content));
    const QString path = m_tree->at(u"files/"_qs + name);
    const QMimeType expected = QMimeDatabase().mimeTypeForFile(path);
    // getFile then type is the route a FileService caller takes; the service is shared, so names
    // learned in earlier rows are still in it when this row runs.
    const FileType found = m_service->type(m_service->getFile(path));
    QCOMPARE(found.name, expected.name());
    // The description must match the database comment too, so the package's comment text must come
    // through, not only the type name.
    QCOMPARE(found.description, expected.comment());
}

QTEST_GUILESS_MAIN(TestUserMime)
#include "tst_usermime.moc"
