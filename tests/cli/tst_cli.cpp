#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

namespace {
struct Result
{
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Runs the batch command; with `stdoutFile`, its standard output goes there.
Result runCli(const QStringList &args, const QByteArray &configHome, const QString &stdoutFile = QString())
{
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromLocal8Bit(configHome));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUILLFACET_CLI), args);
    if (!p.waitForFinished(60000))
        return {-1, {}, {}};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// The first field of every report line after the header, blanks removed.
QStringList reportPaths(const QByteArray &report)
{
    QStringList paths;
    const QList<QByteArray> lines = report.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            paths.append(QString::fromUtf8(lines[i].left(lines[i].indexOf('\t')).trimmed()));
    return paths;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_config.isValid()); }
    void usage_data();
    void usage();
    void reportOnStandardOutput();
    void streamedReportEqualsWrittenReport();
    void failingStandardOutputSaysSoOnce_data();
    void failingStandardOutputSaysSoOnce();
    void missingFileFailsButReportIsComplete();
    void outputFileAndUnit();
    void foldersAreScannedAndListsLoaded();
    void missingListFile();
    void workbookOutput();
    void emptyFileList_data();
    void emptyFileList();

private:
    QTemporaryDir m_config;
};

void TestCli::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: quillfacet-cli";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "quillfacet-cli ";
    QTest::newRow("no paths") << QStringList{} << 2 << "quillfacet-cli: no paths given";
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "/x"} << 2
                                    << "quillfacet-cli: unknown option \"--frobnicate\"";
    QTest::newRow("bad unit") << QStringList{"--unit", "tb", "/x"} << 2 << "quillfacet-cli: unknown unit \"tb\"";
    QTest::newRow("bad property") << QStringList{"--properties", "name,colour", "/x"} << 2
                                  << "quillfacet-cli: unknown property \"colour\"";
    QTest::newRow("workbook without output")
            << QStringList{"--format", "xlsx", "/x"} << 2 << "quillfacet-cli: --format xlsx needs --output FILE";
    QTest::newRow("bad format") << QStringList{"--format=csv", "/x"} << 2 << "quillfacet-cli: unknown format \"csv\"";
    QTest::newRow("missing value") << QStringList{"--output"} << 2 << "quillfacet-cli: --output needs a file name";
}

void TestCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, firstLine);
    const Result r = runCli(args, m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, exitCode);
    const QByteArray &text = exitCode == 0 ? r.out : r.err;
    QVERIFY2(text.startsWith(firstLine.toUtf8()), text.constData());
    if (exitCode == 2)
        QVERIFY(text.contains("Usage: quillfacet-cli"));
}

void TestCli::reportOnStandardOutput()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(a, "12345"));
    const Result r = runCli({"--properties", "name,size", a}, m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    const int w = int(qMax<qsizetype>(a.toUtf8().size(), 8));
    const QByteArray expected = QByteArray("Filename").leftJustified(w) + "\tName \tSize   \t\r\n"
                                + a.toUtf8().leftJustified(w) + "\ta.txt\t5 bytes\t\r\n";
    QCOMPARE(r.out, expected);
}

void TestCli::streamedReportEqualsWrittenReport()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Docs/Sub"))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Docs/a.txt")), "12345"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Docs/Sub/\u00e9t\u00e9 \U0001F600.txt")), QByteArray(2000, 'x')));
    const QStringList args{"--properties", "all", dir.filePath(QStringLiteral("Docs"))};
    const QString written = dir.filePath(QStringLiteral("report.txt"));
    const Result toFile = runCli(QStringList{"--output", written} + args, m_config.path().toLocal8Bit());
    const Result streamed = runCli(args, m_config.path().toLocal8Bit());
    QCOMPARE(toFile.exitCode, 0);
    QCOMPARE(streamed.exitCode, 0);
    QVERIFY2(streamed.err.isEmpty(), streamed.err.constData());
    QCOMPARE(reportPaths(streamed.out).size(), 2);
    QCOMPARE(streamed.out, readFile(written));
}

void TestCli::failingStandardOutputSaysSoOnce_data()
{
    QTest::addColumn<int>("rows");
    // The writer hands on blocks of 1 MiB: a short report fails when it ends,
    // a long one part-way, with every later line failing the same way.
    QTest::newRow("short report") << 1;
    QTest::newRow("report of several blocks") << 30000;
}

void TestCli::failingStandardOutputSaysSoOnce()
{
    QFETCH(int, rows);
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here to fail writes with");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("some-file-with-a-longer-name-to-fill-the-lines.txt"));
    QVERIFY(writeFile(file, "x"));
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    QVERIFY(writeFile(list, (file.toUtf8() + "\r\n").repeated(rows)));
    const Result r = runCli({"--properties", "name,size,path", "--list", list}, m_config.path().toLocal8Bit(),
                            QStringLiteral("/dev/full"));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(QString::fromLocal8Bit(r.err), u"quillfacet-cli: the report could not be written to standard output: "_qs
                                                    + QString::fromLocal8Bit(std::strerror(ENOSPC)) + u'\n');
}

void TestCli::missingFileFailsButReportIsComplete()
{
    const Result r = runCli({"--properties", "name", "/nonexistent-quillfacet/gone.txt"},
                            m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("in Quillfacet2021/08/31.Form1.PushButton4_Click at line 206"), r.err.constData());
    QVERIFY2(r.err.contains("at line 220"), r.err.constData());
    QVERIFY2(r.err.contains("Please email screenshot of this message to "), r.err.constData());
    QVERIFY(r.out.startsWith("Filename"));
    QVERIFY(r.out.contains("/nonexistent-quillfacet/gone.txt\t"));
    QCOMPARE(r.out.count("\r\n"), 2);
}

void TestCli::outputFileAndUnit()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("k.bin"));
    QVERIFY(writeFile(a, QByteArray(1536, 'x')));
    const QString out = dir.filePath(QStringLiteral("report"));
    const Result r = runCli({"--properties=size", "--unit=kb", "--output", out, a}, m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.isEmpty());
    QFile report(out);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = report.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[1].endsWith("\t1.5 KB\t\r"), lines[1].constData());
}

void TestCli::foldersAreScannedAndListsLoaded()
{
    QTemporaryDir dir;
    const QString docs = dir.filePath(QStringLiteral("Docs"));
    QVERIFY(QDir().mkpath(docs + QStringLiteral("/Sub")));
    QVERIFY(writeFile(docs + QStringLiteral("/a.txt"), "a"));
    QVERIFY(writeFile(docs + QStringLiteral("/~tmp.txt"), "t"));
    QVERIFY(writeFile(docs + QStringLiteral("/.hidden"), "h"));
    QVERIFY(writeFile(docs + QStringLiteral("/Sub/b.txt"), "b"));
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    QVERIFY(writeFile(list, "/one\r\n/two\r\n"));

    const Result r = runCli({"--properties", "none", docs + QStringLiteral("/"), "--list", list, "/three"},
                            m_config.path().toLocal8Bit());
    QCOMPARE(reportPaths(r.out),
             QStringList({docs + QStringLiteral("/a.txt"), docs + QStringLiteral("/Sub/b.txt"), QStringLiteral("/one"),
                          QStringLiteral("/two"), QStringLiteral("/three")}));
    QCOMPARE(r.exitCode, 1); // the listed paths do not exist
}

void TestCli::missingListFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x"));
    QVERIFY(writeFile(file, "x"));
    const Result r = runCli({"--properties", "name", "--list", "/nonexistent-quillfacet/list.txt", file},
                            m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("/nonexistent-quillfacet/list.txt: File not found"), r.err.constData());
    QCOMPARE(reportPaths(r.out), QStringList{file});
}

void TestCli::workbookOutput()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a=b.txt"));
    QVERIFY(writeFile(a, "x"));
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    const Result r = runCli({"--format", "xlsx", "--properties", "name", "--output", out, a},
                            m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 0);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(2), QByteArray("PK")); // a zip container, as every workbook is
    QVERIFY2(r.err.isEmpty(), r.err.constData());
}

void TestCli::emptyFileList_data()
{
    QTest::addColumn<QString>("format"); // "" for the report on standard output
    QTest::newRow("report on standard output") << QString();
    QTest::newRow("report to a file") << u"text"_qs;
    QTest::newRow("workbook") << u"xlsx"_qs;
}

void TestCli::emptyFileList()
{
    // An empty folder adds no files: nothing is extracted, so the table is
    // the one the window starts with, its single column "Filename".
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("Empty"));
    QVERIFY(QDir().mkpath(empty));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QStringList args = format.isEmpty() ? QStringList{empty}
                                              : QStringList{"--format", format, "--output", out, empty};
    const Result r = runCli(args, m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 1);
    const QList<QByteArray> messages = r.err.split('\n');
    QVERIFY2(messages.first().endsWith("No files added."), r.err.constData());
    if (format.isEmpty()) {
        QCOMPARE(r.out, QByteArray("Filename\t\r\n"));
        QCOMPARE(messages, QList<QByteArray>({messages.first(), QByteArray()}));
    } else if (format == u"text") {
        QVERIFY(r.out.isEmpty());
        QCOMPARE(readFile(out), QByteArray("Filename\t\r\n"));
    } else {
        // No workbook, and a second line that says so.
        QVERIFY(r.out.isEmpty());
        QVERIFY(!QFile::exists(out));
        QCOMPARE(messages.size(), 3);
        QVERIFY2(messages[1].contains(out.toUtf8()), r.err.constData());
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
