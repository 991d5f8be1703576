
/*
 * Tests for SpreadsheetApp: finding a program to open a workbook on a given search path, passing
 * the file to it as one argument with no shell, and making and removing private temporary
 * workbooks. LibreOffice's soffice or localc is preferred; otherwise the desktop default is used
 * through xdg-mime and xdg-open. The search tests put small shell scripts with those names in a
 * temporary folder and pass only that folder, so programs installed on the machine play no part.
 * The temporary-workbook tests point TMPDIR at a fresh folder through TempLocation for the span of
 * one test.
 */
#include "base/Failure.h"
#include "output/SpreadsheetApp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace qf;

class TestSpreadsheetApp : public QObject
{
    Q_OBJECT
private slots:
    void findsNothingOnEmptySearchPath();
    void findsLibreOfficeFirst_data();
    void findsLibreOfficeFirst();
    void desktopDefaultNeedsAnAnswer_data();
    void desktopDefaultNeedsAnAnswer();
    void opensWithArgumentListNotShell();
    void temporaryWorkbookIsPrivate();
    void refusesForeignTemporaryFolder_data();
    void refusesForeignTemporaryFolder();
    void removesOnlyOldTemporaryWorkbooks();
};

namespace {

// Writes a /bin/sh script with the given body and makes it executable by its owner only; the
// result is false if the file cannot be opened or its permissions cannot be set.
bool writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

mode_t modeOf(const QString &path)
{
    struct stat st
    { };
    // lstat is used so that a symbolic link reports its own mode instead of its target's. The mask
    // keeps the permission, setuid, setgid and sticky bits, and a failed call gives 0, which
    // matches none of the modes the tests expect.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0);
}

// Points the temporary location at a fresh folder for one test.
class TempLocation
{
public:
    // m_dir is declared first, so it already exists when the constructor body reads its path. It
    // is itself created under the TMPDIR in force before the change.
    TempLocation() : m_saved(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(m_dir.path())); }
    // The destructor body runs before m_dir is destroyed, so TMPDIR is restored while the folder
    // still exists, and later tests see the original location.
    ~TempLocation() { qputenv("TMPDIR", m_saved); }
    QString path() const { return m_dir.path(); }
    // The per-user folder is expected directly inside the temporary location, named quillfacet-
    // followed by the numeric user id.
    QString privateFolder() const { return m_dir.path() + u"/quillfacet-"_qs + QString::number(::getuid()); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

} // namespace

void TestSpreadsheetApp::findsNothingOnEmptySearchPath()
{
    // An empty search path, and a folder holding no matching program, both give no application.
    QVERIFY(!SpreadsheetApp::find(QStringList{}).has_value());
    QTemporaryDir empty;
    QVERIFY(!SpreadsheetApp::find({empty.path()}).has_value());
}

void TestSpreadsheetApp::findsLibreOfficeFirst_data()
{
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QString>("expected");
    // Each row lists the scripts placed on the path; soffice wins over the desktop default even
    // when xdg-mime would answer.
    QTest::newRow("soffice") << QStringList{u"soffice"_qs} << u"soffice"_qs;
    QTest::newRow("localc alone") << QStringList{u"localc"_qs} << u"localc"_qs;
    QTest::newRow("soffice before the desktop default")
            << QStringList{u"soffice"_qs, u"xdg-mime"_qs, u"xdg-open"_qs} << u"soffice"_qs;
}

void TestSpreadsheetApp::findsLibreOfficeFirst()
{
    QFETCH(QStringList, programs);
    QFETCH(QString, expected);
    QTemporaryDir bin;
    for (const QString &p : std::as_const(programs))
        QVERIFY(writeScript(bin.filePath(p), "echo calc.desktop"));
    const std::optional<SpreadsheetApp> app = SpreadsheetApp::find({bin.path()});
    QVERIFY(app.has_value());
    QCOMPARE(app->kind(), SpreadsheetApp::Kind::LibreOffice);
    QCOMPARE(app->program(), bin.filePath(expected));
    // The path with a blank stays one argument after --calc and -n.
    QCOMPARE(app->arguments(u"/tmp/a b.xlsx"_qs), (QStringList{u"--calc"_qs, u"-n"_qs, u"/tmp/a b.xlsx"_qs}));
}

void TestSpreadsheetApp::desktopDefaultNeedsAnAnswer_data()
{
    QTest::addColumn<QByteArray>("xdgMime");
    QTest::addColumn<bool>("found");
    // The desktop default counts only when xdg-mime prints a name and exits with 0. Printing
    // nothing, a non-zero exit despite output, or no end in time each give no application. exec
    // turns the script into the sleep itself, so the process being waited on is the one that
    // hangs.
    QTest::newRow("a default application") << QByteArray("echo libreoffice-calc.desktop") << true;
    QTest::newRow("no default application") << QByteArray("exit 0") << false;
    QTest::newRow("query fails") << QByteArray("echo x.desktop; exit 3") << false;
    QTest::newRow("query hangs: given up") << QByteArray("exec sleep 30") << false;
}

void TestSpreadsheetApp::desktopDefaultNeedsAnAnswer()
{
    QFETCH(QByteArray, xdgMime);
    QFETCH(bool, found);
    QTemporaryDir bin;
    QVERIFY(writeScript(bin.filePath(u"xdg-mime"_qs), xdgMime));
    QVERIFY(writeScript(bin.filePath(u"xdg-open"_qs), "exit 0"));
    const std::optional<SpreadsheetApp> app = SpreadsheetApp::find({bin.path()});
    QCOMPARE(app.has_value(), found);
    if (found) {
        QCOMPARE(app->kind(), SpreadsheetApp::Kind::DesktopDefault);
        QCOMPARE(app->program(), bin.filePath(u"xdg-open"_qs));
        // For the desktop default, the workbook path is the only argument given to xdg-open.
        QCOMPARE(app->arguments(u"/tmp/w.xlsx"_qs), QStringList{u"/tmp/w.xlsx"_qs});
    }
}

void TestSpreadsheetApp::opensWithArgumentListNotShell()
{
    QTemporaryDir bin;
    const QString log = bin.filePath(u"args.log"_qs);
    // Each argument on a line of its own, exactly as received.
    QVERIFY(writeScript(bin.filePath(u"soffice"_qs), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                                                             + QFile::encodeName(log) + ".part\" && mv \""
                                                             + QFile::encodeName(log) + ".part\" \""
                                                             + QFile::encodeName(log) + "\""));
    const std::optional<SpreadsheetApp> app = SpreadsheetApp::find({bin.path()});
    QVERIFY(app.has_value());
    // The name holds a blank, a semicolon, a command substitution and backquotes; passed as one
    // item of an argument list, none of them is interpreted.
    const QString file = bin.filePath(u"a b;$(touch pwned)`id`.xlsx"_qs);
    QVERIFY(app->openAsNewDocument(file));
    // The log is polled for up to 20 seconds, since the script may still be running when
    // openAsNewDocument returns.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 20000);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), u"--calc\n-n\n"_qs + file + u'\n');
    // Neither the test folder nor the working directory may hold the file that the substitution
    // would have created, had a shell read the name.
    QVERIFY(!QFile::exists(bin.filePath(u"pwned"_qs)));
    QVERIFY(!QFile::exists(u"pwned"_qs));
}

void TestSpreadsheetApp::temporaryWorkbookIsPrivate()
{
    TempLocation temp;
    const QString path = SpreadsheetApp::createTemporaryWorkbook();
    QCOMPARE(QFileInfo(path).absolutePath(), temp.privateFolder());
    QVERIFY2(QFileInfo(path).fileName().startsWith(u"quillfacet-"_qs) && path.endsWith(u".xlsx"_qs), qPrintable(path));
    // The folder must be 0700 and the workbook 0600, both read without following links.
    QCOMPARE(modeOf(temp.privateFolder()), mode_t(0700));
    QCOMPARE(modeOf(path), mode_t(0600));
    // A second export gets a file of its own; the first stays for the application.
    const QString second = SpreadsheetApp::createTemporaryWorkbook();
    // Two calls give different names, and making the second leaves the first in place.
    QVERIFY(second != path);
    QVERIFY(QFile::exists(path));
}

void TestSpreadsheetApp::refusesForeignTemporaryFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("symbolic link to another folder") << u"link"_qs;
    QTest::newRow("a plain file") << u"file"_qs;
}

void TestSpreadsheetApp::refusesForeignTemporaryFolder()
{
    QFETCH(QString, kind);
    TempLocation temp;
    QTemporaryDir elsewhere;
    // The private folder's name is taken in advance, either by a link to another folder or by a
    // plain file. Creating a workbook must then throw Failure and must put nothing in the folder
    // the link points to.
    if (kind == u"link")
        QVERIFY(QFile::link(elsewhere.path(), temp.privateFolder()));
    else
        QVERIFY(QFile(temp.privateFolder()).open(QIODevice::WriteOnly));
    QVERIFY_THROWS_EXCEPTION(Failure, SpreadsheetApp::createTemporaryWorkbook());
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestSpreadsheetApp::removesOnlyOldTemporaryWorkbooks()
{
    TempLocation temp;
    const QString old = SpreadsheetApp::createTemporaryWorkbook();
    const QString fresh = SpreadsheetApp::createTemporaryWorkbook();
    const QString other = temp.privateFolder() + u"/notes.txt"_qs;
    QVERIFY(QFile(other).open(QIODevice::WriteOnly));
    {
        QFile f(old);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // QFile::setFileTime works on an open file, hence the ReadWrite open; each inner scope
        // closes its file before the cleanup runs. Setting the time two days back makes the file
        // old.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }
    {
        QFile f(other);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }
    // Only the backdated workbook goes, so the count is 1. The fresh workbook is too new, and
    // notes.txt, though just as old, lacks the quillfacet- name and .xlsx ending of a workbook.
    QCOMPARE(SpreadsheetApp::removeOldTemporaryWorkbooks(), 1);
    QVERIFY(!QFile::exists(old));
    QVERIFY(QFile::exists(fresh));
    QVERIFY(QFile::exists(other));
}

QTEST_GUILESS_MAIN(TestSpreadsheetApp)
#include "tst_spreadsheetapp.moc"
