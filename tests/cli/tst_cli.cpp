/*
 * Runs the command-line program as a child process and checks its exit status and the bytes it
 * writes to standard output, standard error and output files. The checks cover argument parsing,
 * report and record formats, input lists, folder scans, comparisons, odd file names, concurrent
 * workers and streams that fail or are closed. Each slot builds its own files in a QTemporaryDir
 * and starts the program through runCli, or through a QProcess of its own where it must pipe,
 * trace or limit the child. It then compares what comes back with bytes rebuilt from the same
 * paths. Every run shares m_config as its settings folder, which initTestCase checks first.
 */
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/resource.h>

namespace {
// Exit status and the two captured streams of one finished run, as runCli returns them.
struct Result
{
    // The child's exit code, or -1 when it did not start or finish within a minute or was ended by
    // a signal, so a crash never passes as a status of 0.
    int exitCode;
    // Everything the child wrote to standard output; empty when runCli sent that stream to a file.
    QByteArray out;
    QByteArray err;
};

// Runs the batch command; with `stdoutFile`, its standard output goes there.
// `input` is written to its standard input; `env` adds variables.
Result runCli(const QStringList &args, const QByteArray &configHome, const QString &stdoutFile = QString(),
              const QByteArray &input = QByteArray(), const QStringList &env = {},
              const QString &program = QStringLiteral(QUILLFACET_CLI))
{
    // One process per call: nothing is shared between runs except the config folder handed in.
    QProcess p;
    // With a file named, the stream goes there (for example /dev/full to make writes fail), and
    // the returned `out` stays empty.
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    // Starts from the test's own environment so PATH and sanitizer options reach the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the program's settings lookup at the given folder, keeping runs apart from the user's
    // real settings.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromLocal8Bit(configHome));
    // A fixed UTF-8 locale makes messages and byte handling the same on every machine; an entry in
    // `env` may still replace it, since those are inserted after.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Each entry is split at its first '=': "A=B=C" sets A to "B=C", because section(…, 1) with no
    // end keeps the rest.
    for (const QString &variable : env)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    p.setProcessEnvironment(environment);
    // `program` defaults to the built command but may be a shell, strace, script or sqlite3
    // wrapping it.
    p.start(program, args);
    // A run that cannot start reports -1 and empty streams rather than blocking the test.
    if (!p.waitForStarted(60000))
        return {-1, {}, {}};
    // Writes all of `input` before closing, so the child sees end of file after the last byte;
    // with no input it sees end of file at once.
    p.write(input);
    p.closeWriteChannel();
    // The minute limit turns a hang (for instance, blocking on a FIFO) into a failed comparison
    // instead of a stuck test.
    if (!p.waitForFinished(60000))
        return {-1, {}, {}};
    // A crash yields -1 whatever exitCode() holds, since that value is only meaningful after a
    // normal exit.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// The first field of every report line after the header, blanks removed.
QStringList reportPaths(const QByteArray &report)
{
    QStringList paths;
    // Splitting on '\n' leaves the '\r' of each CRLF at the end of a line and an empty piece after
    // the final line end.
    const QList<QByteArray> lines = report.split('\n');
    // The empty piece after the last line end, or any blank line, is skipped.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            paths.append(QString::fromUtf8(lines[i].left(lines[i].indexOf('\t')).trimmed()));
    // Example: the line "/tmp/x/a.txt   \ta.txt\t\r" gives "/tmp/x/a.txt"; left(-1) on a line
    // without a tab keeps the whole line, and trimmed() drops the padding and the '\r'.
    return paths;
}

} // namespace

// Slots run in declaration order; each name_data slot declares the columns and rows that the
// following slot of the same name fetches with QFETCH, once per row.
class TestCli : public QObject
{
    Q_OBJECT
private slots:
    // Every run depends on the shared config folder, so a failure to create it stops the whole
    // test before any slot.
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
    void everyStandardOutputWriteChecked_data();
    void everyStandardOutputWriteChecked();
    void oneLinePerFailure_data();
    void oneLinePerFailure();
    void machineFormats_data();
    void machineFormats();
    void rawTimes_data();
    void rawTimes();
    void inputs_data();
    void inputs();
    void namesThatAreNotUtf8();
    void unwritableOutputIsSaidOnceFirst_data();
    void unwritableOutputIsSaidOnceFirst();
    void controlCharactersReachNoTerminal();
    void nameThatIsNotUtf8GetsItsFacts();
    void hostileNamesLoadWhole_data();
    void hostileNamesLoadWhole();
    void compareFindsWhatChanged_data();
    void compareFindsWhatChanged();
    void rowsOfSwappedFilesAreEachOfOneFile();
    void scannedFolderSwappedForLinkIsNotFollowed();
    void batchOnlyProperties();
    void scanOptions_data();
    void scanOptions();
    void hiddenFilesLeftOutWhereverJudged_data();
    void hiddenFilesLeftOutWhereverJudged();
    void scanSelection_data();
    void scanSelection();
    void selectedOutFoldersAreNeverRead_data();
    void selectedOutFoldersAreNeverRead();
    void unreadableFoldersAreNamedAndFail();
    void folderInAListIsScanned();
    void oneWorkerWalksAsMany();
    void runBesideTheWalkWritesAsAfterIt_data();
    void runBesideTheWalkWritesAsAfterIt();
    void closedOutputEndsTheWalk_data();
    void closedOutputEndsTheWalk();
    void progressOnRequest();
    void damagedMimeCacheNeverCrashes_data();
    void damagedMimeCacheNeverCrashes();
    void settingsStoreThatIsAFifo();
    void closedStandardStreams_data();
    void closedStandardStreams();
    void workersThatCannotStart();

private:
    // Shared XDG_CONFIG_HOME for most runs, created with the test object and removed with it;
    // slots that need particular contents there make their own folder.
    QTemporaryDir m_config;
};

void TestCli::usage_data()
{
    // Each row gives the arguments, the expected exit status, and the start of the first line on
    // standard output (status 0) or standard error (any other status).
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstLine");
    // Help and version exit 0 and write to standard output; "-h" with a path still prints help
    // only.
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: quillfacet-cli";
    QTest::newRow("-h") << QStringList{"-h", "/x"} << 0 << "Usage: quillfacet-cli";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "quillfacet-cli ";
    QTest::newRow("-V") << QStringList{"-V"} << 0 << "quillfacet-cli ";
    // Status 2 marks a usage error: nothing runs and the message is on standard error.
    QTest::newRow("no paths") << QStringList{} << 2 << "quillfacet-cli: no paths given";
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "/x"} << 2
                                    << "quillfacet-cli: Unknown option 'frobnicate'.";
    QTest::newRow("bad unit") << QStringList{"--unit", "tb", "/x"} << 2 << "quillfacet-cli: unknown unit 'tb'";
    QTest::newRow("bad property") << QStringList{"--properties", "name,colour", "/x"} << 2
                                  << "quillfacet-cli: unknown property 'colour'";
    QTest::newRow("workbook without output")
            << QStringList{"--format", "xlsx", "/x"} << 2 << "quillfacet-cli: --format xlsx needs --output FILE";
    QTest::newRow("bad format") << QStringList{"--format=html", "/x"} << 2 << "quillfacet-cli: unknown format 'html'";
    QTest::newRow("missing value") << QStringList{"--output"} << 2 << "quillfacet-cli: Missing value after '--output'.";
    // --raw is accepted only for the machine formats named in the message, so with the default
    // text report it is a usage error.
    QTest::newRow("raw with the text report")
            << QStringList{"--raw", "/x"} << 2
            << "quillfacet-cli: --raw and --no-raw apply to csv, tsv, json, jsonl and sqlite";
    QTest::newRow("bad error format") << QStringList{"--error-format=fancy", "/x"} << 2
                                      << "quillfacet-cli: unknown error format 'fancy'";
    // A date is the whole value: a bad time after it is no midnight.
    for (const char *when : {"2024-06-01T25:00", "2024-06-01x", "2024-06-01T12:00junk"})
        QTest::addRow("bad date %s", when)
                << QStringList{u"--newer="_qs + QLatin1String(when), "/x"} << 2
                << u"quillfacet-cli: --newer needs a file or a date such as 2024-05-31, not '%1'"_qs.arg(
                           QLatin1String(when));
}

// Checks only the program's argument handling: no files are made, and "/x" is never looked at
// because the error comes first.
void TestCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, firstLine);
    const Result r = runCli(args, m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, exitCode);
    // Success text is read from standard output, errors from standard error.
    const QByteArray &text = exitCode == 0 ? r.out : r.err;
    QVERIFY2(text.startsWith(firstLine.toUtf8()), text.constData());
    if (exitCode == 2) {
        // One line saying what is wrong, one pointing to the help.
        QCOMPARE(text, firstLine.toUtf8() + "\nTry 'quillfacet-cli --help'.\n");
        // A usage error writes no report, not even a header.
        QVERIFY(r.out.isEmpty());
    }
}

// The default text report: columns padded to their widest cell, each cell followed by a tab, and
// each line ending in CRLF.
void TestCli::reportOnStandardOutput()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(a, "12345"));
    const Result r = runCli({"--properties", "name,size", a}, m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // The Filename column is as wide as the longest cell, at least the 8 characters of "Filename".
    // Example: a path of 20 bytes pads "Filename" with 12 spaces.
    const int w = int(qMax<qsizetype>(a.toUtf8().size(), 8));
    // "Name " and "Size   " are padded to "a.txt" (5) and "5 bytes" (7); the 5-byte file is shown
    // in bytes.
    const QByteArray expected = QByteArray("Filename").leftJustified(w) + "\tName \tSize   \t\r\n"
                                + a.toUtf8().leftJustified(w) + "\ta.txt\t5 bytes\t\r\n";
    QCOMPARE(r.out, expected);
}

// Standard output and --output must carry the same bytes for a tree with a subfolder and a name
// with accented letters and an emoji.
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
    // Two files, one at each level, prove the folder was scanned into the subfolder.
    QCOMPARE(reportPaths(streamed.out).size(), 2);
    // Compared byte for byte, padding and line ends included.
    QCOMPARE(streamed.out, readFile(written));
}

void TestCli::failingStandardOutputSaysSoOnce_data()
{
    // Number of times the one file is listed, and so the number of report rows.
    QTest::addColumn<int>("rows");
    // The writer hands on blocks of 1 MiB: a short report fails when it ends,
    // a long one part-way, with every later line failing the same way.
    QTest::newRow("short report") << 1;
    // Each row holds the file's long path and its name, over 100 bytes, so 30000 rows pass several
    // MiB and the write fails part-way.
    QTest::newRow("report of several blocks") << 30000;
}

void TestCli::failingStandardOutputSaysSoOnce()
{
    QFETCH(int, rows);
    // /dev/full takes no data: every write to it fails with ENOSPC.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here to fail writes with");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("some-file-with-a-longer-name-to-fill-the-lines.txt"));
    QVERIFY(writeFile(file, "x"));
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    // The same path repeated `rows` times, each with CRLF, tests that a list file with CRLF
    // endings is read one path per line.
    QVERIFY(writeFile(list, (file.toUtf8() + "\r\n").repeated(rows)));
    const Result r = runCli({"--properties", "name,size,path", "--list", list}, m_config.path().toLocal8Bit(),
                            QStringLiteral("/dev/full"));
    // The failed write gives status 1 even though every file was looked up.
    QCOMPARE(r.exitCode, 1);
    // Exactly one line, with the system's text for ENOSPC, however many blocks or lines failed
    // after the first.
    QCOMPARE(QString::fromLocal8Bit(r.err), u"quillfacet-cli: the report could not be written to standard output: "_qs
                                                    + QString::fromLocal8Bit(std::strerror(ENOSPC)) + u'\n');
}

// A missing file in the box error form: the failure is shown in that form, and the report still
// holds a row for the file.
void TestCli::missingFileFailsButReportIsComplete()
{
    const Result r = runCli({"--error-format=box", "--properties", "name", "/nonexistent-quillfacet/gone.txt"},
                            m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 1);
    // The box form's fixed text is checked by its markers only, not as a whole.
    QVERIFY2(r.err.contains("in Quillfacet2021/08/31.Form1.PushButton4_Click at line 206"), r.err.constData());
    QVERIFY2(r.err.contains("at line 220"), r.err.constData());
    QVERIFY2(r.err.contains("Please email screenshot of this message to "), r.err.constData());
    QVERIFY(r.out.startsWith("Filename"));
    QVERIFY(r.out.contains("/nonexistent-quillfacet/gone.txt\t"));
    // Two CRLFs: the header and the one row of the missing file.
    QCOMPARE(r.out.count("\r\n"), 2);
}

// --unit=kb shows sizes in kilobytes, and --output leaves standard output empty.
void TestCli::outputFileAndUnit()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("k.bin"));
    // 1536 bytes over 1024 give 1.5, so the cell reads "1.5 KB".
    QVERIFY(writeFile(a, QByteArray(1536, 'x')));
    const QString out = dir.filePath(QStringLiteral("report"));
    const Result r = runCli({"--properties=size", "--unit=kb", "--output", out, a}, m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.isEmpty());
    QFile report(out);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = report.readAll().split('\n');
    // Header, one row, and the empty piece after the final line end.
    QCOMPARE(lines.size(), 3);
    // The row ends with the size cell, its tab and the '\r' left by the split on '\n'.
    QVERIFY2(lines[1].endsWith("\t1.5 KB\t\r"), lines[1].constData());
}

// Folders given as arguments are scanned, list files expand in place, and plain paths follow in
// argument order.
void TestCli::foldersAreScannedAndListsLoaded()
{
    QTemporaryDir dir;
    const QString docs = dir.filePath(QStringLiteral("Docs"));
    QVERIFY(QDir().mkpath(docs + QStringLiteral("/Sub")));
    QVERIFY(writeFile(docs + QStringLiteral("/a.txt"), "a"));
    // Names starting with '~' and dot files are both left out of the scan by default, so neither
    // appears among the paths.
    QVERIFY(writeFile(docs + QStringLiteral("/~tmp.txt"), "t"));
    QVERIFY(writeFile(docs + QStringLiteral("/.hidden"), "h"));
    QVERIFY(writeFile(docs + QStringLiteral("/Sub/b.txt"), "b"));
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    // The listed paths need not exist: they still get rows.
    QVERIFY(writeFile(list, "/one\r\n/two\r\n"));

    const Result r = runCli({"--properties", "none", docs + QStringLiteral("/"), "--list", list, "/three"},
                            m_config.path().toLocal8Bit());
    // Order: the folder's own files before its subfolder's, then the list in its order, then the
    // last argument. The trailing '/' on the folder gives no doubled slash in the paths.
    QCOMPARE(reportPaths(r.out),
             QStringList({docs + QStringLiteral("/a.txt"), docs + QStringLiteral("/Sub/b.txt"), QStringLiteral("/one"),
                          QStringLiteral("/two"), QStringLiteral("/three")}));
    QCOMPARE(r.exitCode, 1); // the listed paths do not exist
}

// A list that cannot be opened is one error naming it; the other arguments are still reported.
void TestCli::missingListFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x"));
    QVERIFY(writeFile(file, "x"));
    const Result r = runCli({"--properties", "name", "--list", "/nonexistent-quillfacet/list.txt", file},
                            m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 1);
    // The message is the program name, the list's path and the system's text for ENOENT, on one
    // line.
    QCOMPARE(r.err, "quillfacet-cli: /nonexistent-quillfacet/list.txt: " + QByteArray(std::strerror(ENOENT)) + '\n');
    QCOMPARE(reportPaths(r.out), QStringList{file});
}

// Checks a workbook is written as a zip container, then that with SOURCE_DATE_EPOCH its bytes do
// not depend on the worker count or the wall clock.
void TestCli::workbookOutput()
{
    QTemporaryDir dir;
    // A name with '=' checks that a cell starting plainly but holding '=' does not stop the
    // workbook from being written.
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

    // With SOURCE_DATE_EPOCH the workbook's bytes follow from the files
    // alone: a run on one worker and one on three write the same bytes.
    QStringList files;
    // Forty files of sizes 0, 7, 14 … 273 bytes; those with i divisible by 3 end in .txt, the rest
    // .dat, so several types appear.
    for (int i = 0; i < 40; ++i) {
        files.append(dir.filePath(QStringLiteral("f%1.%2").arg(i).arg(i % 3 == 0 ? u"txt" : u"dat")));
        QVERIFY(writeFile(files.last(), QByteArray(i * 7, char('a' + i % 26))));
    }
    QByteArray workbooks[2];
    // Run 0 uses one worker and run 1 three; any difference between the two workbooks fails the
    // final check.
    for (int run = 0; run < 2; ++run) {
        const QString path = dir.filePath(QStringLiteral("run%1.xlsx").arg(run));
        const Result again = runCli(QStringList{"--format", "xlsx", "--properties", "all", "--output", path} + files,
                                    m_config.path().toLocal8Bit(), QString(), QByteArray(),
                                    {u"SOURCE_DATE_EPOCH=1700000000"_qs,
                                     run == 0 ? u"QUILLFACET_WORKERS=1"_qs : u"QUILLFACET_WORKERS=3"_qs});
        QCOMPARE(again.exitCode, 0);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        workbooks[run] = written.readAll();
        QVERIFY(workbooks[run].startsWith("PK"));
        // The second run starts in another second, which the workbook
        // would otherwise record.
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        // Waits until the clock moves to the next second, so a timestamp taken from the clock
        // would make the two workbooks differ.
        while (run == 0 && QDateTime::currentSecsSinceEpoch() == second)
            QThread::msleep(20);
    }
    // A plain equality check rather than QCOMPARE avoids printing two binary blobs on failure.
    QVERIFY(workbooks[0] == workbooks[1]);
}

void TestCli::emptyFileList_data()
{
    // An empty string means no --format and no --output.
    QTest::addColumn<QString>("format"); // "" for the report on standard output
    QTest::newRow("report on standard output") << QString();
    QTest::newRow("report to a file") << u"text"_qs;
    QTest::newRow("workbook") << u"xlsx"_qs;
}

// An empty folder is a failure (status 1), but what is still written depends on the format.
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
    // No files added is a failure even though the output is written.
    QCOMPARE(r.exitCode, 1);
    const QList<QByteArray> messages = r.err.split('\n');
    // The first message line always ends with "No files added.", whatever prefix it has.
    QVERIFY2(messages.first().endsWith("No files added."), r.err.constData());
    if (format.isEmpty()) {
        // The table with one column and no rows: "Filename", its tab, CRLF.
        QCOMPARE(r.out, QByteArray("Filename\t\r\n"));
        // Only that one message: the split leaves the line and the empty piece after its end.
        QCOMPARE(messages, QList<QByteArray>({messages.first(), QByteArray()}));
    } else if (format == u"text") {
        QVERIFY(r.out.isEmpty());
        QCOMPARE(readFile(out), QByteArray("Filename\t\r\n"));
    } else {
        // No workbook, and a second line that says so.
        QVERIFY(r.out.isEmpty());
        // No workbook file is created when there are no rows.
        QVERIFY(!QFile::exists(out));
        // Two message lines and the empty piece after the last; the second names the workbook's
        // path.
        QCOMPARE(messages.size(), 3);
        QVERIFY2(messages[1].contains(out.toUtf8()), r.err.constData());
    }
}

// Rows cover the help text, the version line, CSV records (the same file twice) and JSON records;
// %F is replaced by a real file.
void TestCli::everyStandardOutputWriteChecked_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("version") << QStringList{"-V"};
    QTest::newRow("csv records") << QStringList{"--format=csv", "%F", "%F"};
    QTest::newRow("json records") << QStringList{"--format=json", "%F"};
}

// Uses the same /dev/full redirection as failingStandardOutputSaysSoOnce, but for output written
// outside the text report.
void TestCli::everyStandardOutputWriteChecked()
{
    // Every write to standard output is checked: a failed one is said once,
    // with its reason, and the exit status is 1.
    QFETCH(QStringList, args);
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here to fail writes with");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f"));
    // Only the file's existence matters here, not its contents.
    QVERIFY(writeFile(file));
    // Puts the file's path wherever %F stands.
    args.replaceInStrings(u"%F"_qs, file);
    const Result r = runCli(args, m_config.path().toLocal8Bit(), QStringLiteral("/dev/full"));
    QCOMPARE(r.exitCode, 1);
    // Here the message says "standard output" without the report wording used for the text report.
    QCOMPARE(QString::fromLocal8Bit(r.err),
             u"quillfacet-cli: standard output: "_qs + QString::fromLocal8Bit(std::strerror(ENOSPC)) + u'\n');
}

void TestCli::oneLinePerFailure_data()
{
    // Extra options before the two paths, and the exact expected standard error (empty when only
    // its shape is checked).
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("messages");
    // One line naming the missing file with the system's text for ENOENT.
    const QByteArray line = "quillfacet-cli: /nonexistent-quillfacet/gone.txt: " + QByteArray(std::strerror(ENOENT))
                            + '\n';
    QTest::newRow("text report") << QStringList{} << line;
    QTest::newRow("json") << QStringList{"--format=json"} << line;
    // With every property plus mode, the message text may differ, so the slot checks only its
    // start and that it is one line.
    QTest::newRow("with extras") << QStringList{"--properties=all,mode", "--format=csv"} << QByteArray();
    // --quiet removes even the failure line, yet the status is still 1.
    QTest::newRow("quiet") << QStringList{"--quiet"} << QByteArray();
}

void TestCli::oneLinePerFailure()
{
    // A file that cannot be looked up is one line naming it, whatever the
    // number of properties; the rest of the run goes on.
    QFETCH(QStringList, options);
    QFETCH(QByteArray, messages);
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(a, "x"));
    const Result r = runCli(options + QStringList{"/nonexistent-quillfacet/gone.txt", a},
                            m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 1);
    // The "with extras" row is told apart by its tag, since its text is not fixed.
    if (QTest::currentDataTag() == QByteArrayLiteral("with extras"))
        QVERIFY2(r.err.startsWith("quillfacet-cli: /nonexistent-quillfacet/gone.txt: ") && r.err.count('\n') == 1,
                 r.err.constData());
    else
        QCOMPARE(r.err, messages);
    // The existing file is still reported after the missing one fails.
    QVERIFY(r.out.contains(a.toUtf8()));
}

void TestCli::machineFormats_data()
{
    // Extra options that choose a format and line end.
    QTest::addColumn<QStringList>("options");
    // Expected output with %1 and %2 standing for the paths, filled in by the slot after escaping
    // %1 the way the format does.
    QTest::addColumn<QByteArray>("expected"); // %1: the odd file's path, %2: the plain file's
    // Header order is file, then the --properties order (size, name), then the escaped flag. CSV
    // quotes a field that holds a comma, quote or line end and doubles its inner quotes; the plain
    // path needs none.
    QTest::newRow("csv")
            << QStringList{"--format=csv"}
            << QByteArray("file,size,name,escaped\r\n\"%1\",12345,\"a,\"\"b\"\"\tc\nd.txt\",false\r\n%2,0,plain.txt,"
                          "false\r\n");
    // "CSV" in capitals is accepted, and --lf makes every line end in '\n' alone.
    QTest::newRow("csv, LF") << QStringList{"--format=CSV", "--lf"}
                             << QByteArray("file,size,name,escaped\n\"%1\",12345,\"a,\"\"b\"\"\tc\nd.txt\",false\n"
                                           "%2,0,plain.txt,false\n");
    // --no-raw writes display text: 12345 over 1024 is about 12.056, written "12.05 KB", and the
    // empty file "0 KB".
    QTest::newRow("csv, display texts")
            << QStringList{"--format=csv", "--no-raw", "--unit=kb"}
            << QByteArray("file,size,name,escaped\r\n\"%1\",12.05 KB,\"a,\"\"b\"\"\tc\nd.txt\",false\r\n"
                          "%2,0 KB,plain.txt,false\r\n");
    // TSV has no quoting: tab, newline and backslash-like sequences are written as \t and \n, and
    // quotes are left alone.
    QTest::newRow("tsv") << QStringList{"--format=tsv"}
                         << QByteArray("file\tsize\tname\tescaped\n%1\t12345\ta,\"b\"\\tc\\nd.txt\tfalse\n"
                                       "%2\t0\tplain.txt\tfalse\n");
    // A JSON array, one object per line with a comma after all but the last, and "\n]\n" closing
    // it.
    QTest::newRow("json") << QStringList{"--format=json"}
                          << QByteArray("[\n{\"file\":\"%1\",\"size\":12345,\"name\":\"a,\\\"b\\\"\\tc\\nd.txt\","
                                        "\"escaped\":false},\n"
                                        "{\"file\":\"%2\",\"size\":0,\"name\":\"plain.txt\",\"escaped\":false}\n]\n");
    // JSON Lines: the same objects without the array or commas between records.
    QTest::newRow("jsonl") << QStringList{"--format=jsonl"}
                           << QByteArray("{\"file\":\"%1\",\"size\":12345,\"name\":\"a,\\\"b\\\"\\tc\\nd.txt\","
                                         "\"escaped\":false}\n"
                                         "{\"file\":\"%2\",\"size\":0,\"name\":\"plain.txt\",\"escaped\":false}\n");
}

// Odd names test each format's escaping; the size of 12345 and the empty file test raw and display
// numbers.
void TestCli::machineFormats()
{
    // Fields in the order --properties gives them; names with the format's
    // separators, quotes and line ends stay one field.
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    // One name holding a comma, two quotes, a tab and a newline, which every format must keep as a
    // single field.
    const QString odd = dir.filePath(QStringLiteral("a,\"b\"\tc\nd.txt"));
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    QVERIFY(writeFile(odd, QByteArray(12345, 'x')));
    QVERIFY(writeFile(plain, QByteArray()));
    const Result r = runCli(options + QStringList{"--properties=size,name", odd, plain}, m_config.path().toLocal8Bit());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.exitCode, 0);
    const QByteArray dirBytes = dir.path().toUtf8();
    // The folder part of %1 is escaped too, the same way as the name.
    QByteArray oddField = odd.toUtf8();
    if (QTest::currentDataTag() == QByteArrayLiteral("tsv"))
        oddField.replace("\t", "\\t").replace("\n", "\\n");
    else if (QByteArray(QTest::currentDataTag()).startsWith("json"))
        oddField.replace("\"", "\\\"").replace("\t", "\\t").replace("\n", "\\n");
    else
        oddField.replace("\"", "\"\"");
    // QByteArray::replace changes `expected` in place and returns it, so the filled text is what
    // gets compared.
    QCOMPARE(r.out, expected.replace("%1", oddField).replace("%2", plain.toUtf8()));
}

void TestCli::rawTimes_data()
{
    // Time zone given to the child as TZ, so local-time cases get a known offset.
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QString>("expected");
    // The last second of the day in UTC; offsets east push it into the next day and month.
    const QDateTime leapDay(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC);
    // --utc writes the UTC time with a 'Z' and six fraction digits, whatever TZ says.
    QTest::newRow("UTC") << "Asia/Kolkata" << QStringList{"--utc"} << leapDay << "2024-02-29T23:59:59.000000Z";
    // +05:30 adds five and a half hours: 23:59:59 becomes 05:29:59 on the next day.
    QTest::newRow("east of UTC") << "Asia/Kolkata" << QStringList{} << leapDay << "2024-03-01T05:29:59.000000+05:30";
    // The -05:00 offset (no daylight saving at that time of year) takes five hours off: 23:59:59
    // becomes 18:59:59 on the same day.
    QTest::newRow("west of UTC") << "America/New_York" << QStringList{} << leapDay
                                 << "2024-02-29T18:59:59.000000-05:00";
    QTest::newRow("before 1970") << "UTC" << QStringList{"--utc"} << QDateTime(QDate(1935, 6, 1), QTime(12, 0), Qt::UTC)
                                 << "1935-06-01T12:00:00.000000Z";
    const QDateTime fraction(QDate(2024, 2, 29), QTime(23, 59, 59, 123), Qt::UTC);
    // 123 milliseconds become .123000; the ISO form keeps six digits.
    QTest::newRow("iso: microseconds, cut")
            << "UTC" << QStringList{"--utc"} << fraction << "2024-02-29T23:59:59.123000Z";
    // The name is matched without regard to case, and the nanosecond form keeps nine digits with
    // the local offset.
    QTest::newRow("iso-ns") << "Asia/Kolkata" << QStringList{"--time-format=ISO-NS"} << fraction
                            << "2024-03-01T05:29:59.123000000+05:30";
    // Seconds since the epoch do not depend on TZ; the 123 ms are cut off, giving 1709251199.
    QTest::newRow("epoch: seconds") << "Asia/Kolkata" << QStringList{"--time-format=epoch"} << fraction << "1709251199";
    // Two seconds before the epoch is -2, a negative count rather than an error.
    QTest::newRow("epoch: before 1970") << "UTC" << QStringList{"--time-format=epoch"}
                                        << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 58), Qt::UTC) << "-2";
    // 1709251199 seconds and 123000000 nanoseconds joined: 1709251199123000000.
    QTest::newRow("epoch-ns") << "UTC" << QStringList{"--time-format=epoch-ns"} << fraction << "1709251199123000000";
    // A '+' starts a strftime pattern, expanded in local time: %z gives -0500.
    QTest::newRow("strftime, local") << "America/New_York" << QStringList{"--time-format=+%d.%m.%Y %H:%M %z"} << leapDay
                                     << "29.02.2024 18:59 -0500";
    // 200 letters and 200 copies of %Y expand to 1000 characters, which must come out whole.
    QTest::newRow("strftime, a long text")
            << "UTC" << QStringList{u"--time-format=+"_qs + QString(200, u'x') + u"%Y"_qs.repeated(200)} << leapDay
            << QString(200, u'x') + u"2024"_qs.repeated(200);
}

// Sets the file's modification time, then reads it back as a raw CSV cell in the chosen zone and
// form.
void TestCli::rawTimes()
{
    // Raw times do not depend on the locale: ISO 8601 with the offset.
    QFETCH(QString, zone);
    QFETCH(QStringList, options);
    QFETCH(QDateTime, modified);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(a, "x"));
    QFile file(a);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The time is set through an open handle, so the file must be opened before setFileTime.
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    const Result r = runCli(options + QStringList{"--format=csv", "--lf", "--properties=modified", a},
                            m_config.path().toLocal8Bit(), QString(), QByteArray(),
                            {u"TZ="_qs + zone, u"LC_ALL=en_US.UTF-8"_qs});
    QCOMPARE(r.exitCode, 0);
    // One header and one row, both ending in '\n' because of --lf.
    QCOMPARE(QString::fromUtf8(r.out), u"file,modified,escaped\n"_qs + a + u',' + expected + u",false\n"_qs);
}

void TestCli::inputs_data()
{
    // Arguments naming the inputs; %1 and %L are replaced in the slot.
    QTest::addColumn<QStringList>("args"); // %1 is the folder, %L a list file holding `list`
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("input"); // standard input
    // A lone "-" reads paths from standard input, one per line.
    QTest::newRow("- reads lines") << QStringList{"-"} << QByteArray() << QByteArray("%1/a\n%1/b\n");
    // CRLF endings and a missing final line end are both accepted.
    QTest::newRow("--list - reads lines") << QStringList{"--list", "-"} << QByteArray() << QByteArray("%1/a\r\n%1/b");
    // The explicit length keeps the NULs: "%1/a" and its NUL are 5 bytes, twice is 10. -0 with no
    // other path reads standard input.
    QTest::newRow("-0 without paths reads standard input")
            << QStringList{"-0"} << QByteArray() << QByteArray("%1/a\0%1/b\0", 10);
    // Length 9 drops the final NUL, so the last name has no terminator and must still count.
    QTest::newRow("-0 with -") << QStringList{"--null", "-"} << QByteArray() << QByteArray("%1/a\0%1/b", 9);
    // Reads NUL-separated names from a file.
    QTest::newRow("--files0-from") << QStringList{"--files0-from=%L"} << QByteArray("%1/a\0%1/b\0", 10) << QByteArray();
    QTest::newRow("list written by find") << QStringList{"--list=%L"} << QByteArray("%1/a\n%1/b\n") << QByteArray();
    // Arguments keep their order: the list's a, then b, then c from standard input; "--" makes the
    // "-" after it a path, still read as standard input.
    QTest::newRow("list, path and stdin in order")
            << QStringList{"--list=%L", "%1/b", "--", "-"} << QByteArray("%1/a\n") << QByteArray("%1/c\n");
}

// Three one-byte files a, b, c are made; each row names a and b, and one row also names c.
void TestCli::inputs()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    QStringList expected;
    for (const char *name : {"a", "b", "c"})
        QVERIFY(writeFile(dir.filePath(QLatin1String(name))));
    const QByteArray folder = dir.path().toUtf8();
    const QString listFile = dir.filePath(QStringLiteral("list"));
    // The list file is written even when a row does not use it.
    QVERIFY(writeFile(listFile, list.replace("%1", folder)));
    for (QString &arg : args)
        arg.replace(u"%1"_qs, dir.path()).replace(u"%L"_qs, listFile);
    const Result r = runCli(QStringList{"--format=jsonl", "--properties=size"} + args, m_config.path().toLocal8Bit(),
                            QString(), input.replace("%1", folder));
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.exitCode, 0);
    QByteArray records;
    const char *const names = QTest::currentDataTag() == QByteArrayLiteral("list, path and stdin in order") ? "abc"
                                                                                                            : "ab";
    // Builds one JSON line per expected name from the same folder bytes.
    for (const char *n = names; *n; ++n)
        records += "{\"file\":\"" + folder + '/' + *n + "\",\"size\":1,\"escaped\":false}\n";
    QCOMPARE(r.out, records);
}

void TestCli::namesThatAreNotUtf8()
{
    // An argument's bytes are kept: a record writes those that are not UTF-8
    // as \xHH and says so, a message names them as given.
    QTemporaryDir dir;
    // The byte 0xFF is not valid UTF-8, so the name cannot be made through QString.
    const QByteArray name = dir.path().toUtf8() + "/x\xffy";
    FILE *f = std::fopen(name.constData(), "w");
    QVERIFY(f != nullptr);
    std::fputs("abc", f);
    std::fclose(f);
    // The shell builds the argument: printf '\377' gives the raw 0xFF byte, and exec hands it to
    // the program unchanged as an argument.
    const Result r = runCli({"-c", "exec \"$0\" --format=jsonl --properties=name \"$1/x$(printf '\\377')y\"",
                             QStringLiteral(QUILLFACET_CLI), dir.path()},
                            m_config.path().toLocal8Bit(), QString(), QByteArray(), {}, QStringLiteral("/bin/sh"));
    // Removed by its raw bytes, as Qt cannot name it when removing the folder.
    std::remove(name.constData());
    // The JSON text x\\xffy decodes to the characters x\xffy: the bad byte written as \xHH, its
    // backslash escaped once more for JSON.
    QVERIFY2(r.out.startsWith("{\"file\":\"" + dir.path().toUtf8() + "/x\\\\xffy\","), r.out.constData());
    // The record marks that it holds an escaped byte.
    QVERIFY2(r.out.endsWith(",\"escaped\":true}\n"), r.out.constData());
    // A message quotes such a name as ls and stat do.
    if (r.exitCode != 0)
        QVERIFY2(r.err.startsWith("quillfacet-cli: '" + dir.path().toUtf8() + "/x'$'\\377''y': "), r.err.constData());
}

void TestCli::unwritableOutputIsSaidOnceFirst_data()
{
    // Format of the run whose output cannot be made.
    QTest::addColumn<QString>("format");
    // true: --output names an existing folder; false: a file inside a folder that does not exist.
    QTest::addColumn<bool>("folder"); // the output names a folder; else a file in a missing folder
    // Each of three formats in both cases gives six rows.
    for (const char *format : {"text", "csv", "xlsx"}) {
        QTest::addRow("%s, missing folder", format) << QString::fromLatin1(format) << false;
        QTest::addRow("%s, a folder", format) << QString::fromLatin1(format) << true;
    }
}

// The failure to open the output is reported before any input is looked at, so the missing input
// never gets its own line.
void TestCli::unwritableOutputIsSaidOnceFirst()
{
    // Said once, naming the output, before any file is looked at: the
    // missing input is never reported.
    QFETCH(QString, format);
    QFETCH(bool, folder);
    QTemporaryDir dir;
    for (const char *name : {"a", "b", "c"})
        QVERIFY(writeFile(dir.filePath(QString::fromLatin1(name)), "x"));
    // Either the test folder itself or a path whose parent is missing.
    const QString output = folder ? dir.path() : dir.filePath(QStringLiteral("missing/out"));
    const Result r = runCli({"--properties=size", "--format=" + format, "--output=" + output, dir.path(),
                             "/nonexistent-quillfacet/gone.txt"},
                            m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    // Exactly one line.
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.startsWith("quillfacet-cli: " + output.toUtf8() + ": "), r.err.constData());
    if (!folder)
        QCOMPARE(r.err, "quillfacet-cli: " + output.toUtf8() + ": " + QByteArray(std::strerror(ENOENT)) + '\n');
    // The missing parent is not created.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

// Names with escape sequences: quoted in messages and on a terminal, passed unchanged to a pipe.
void TestCli::controlCharactersReachNoTerminal()
{
    QTemporaryDir dir;
    // ESC followed by "[2J" is the sequence that clears a terminal screen.
    const QString name = dir.filePath(QStringLiteral("x\x1b[2Jy"));
    QVERIFY(writeFile(name, "abc"));
    // How a name is expected to look on a terminal: the ESC byte as '$'\033'' between ordinary
    // quoted parts.
    const QByteArray quoted = "'" + dir.path().toUtf8() + "/x'$'\\033''[2Jy'";
    // Messages quote the name.
    const QString missing = dir.filePath(QStringLiteral("gone\x1b]0;title\x07"));
    Result r = runCli({"--properties=name", missing}, m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 1);
    // ESC is written '$'\033'' and BEL '$'\a'', so the message carries no control byte.
    QCOMPARE(r.err, "quillfacet-cli: '" + dir.path().toUtf8()
                            + "/gone'$'\\033'']0;title'$'\\a': " + QByteArray(std::strerror(ENOENT)) + '\n');
    // A pipe gets the name's bytes ...
    r = runCli({"--properties=name", name}, m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 0);
    // The raw bytes, ESC included, reach the pipe.
    QVERIFY(r.out.contains(name.toUtf8()));
    // ... a terminal the quoted form, and no escape sequence.
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("script(1) is not installed, so there is no terminal to run on");
    // The name is passed through the QF_NAME variable so the shell inside script does not parse
    // its bytes; --no-progress keeps progress text out of the copy.
    const QString command = QStringLiteral("exec '%1' --no-progress --properties=name \"$QF_NAME\"")
                                    .arg(QStringLiteral(QUILLFACET_CLI));
    // -q hides script's own notices, -e passes on the command's status, and /dev/null discards the
    // typescript file.
    r = runCli({"-q", "-e", "-c", command, "/dev/null"}, m_config.path().toLocal8Bit(), QString(), QByteArray(),
               {QStringLiteral("QF_NAME=") + name}, QStringLiteral("script"));
    QCOMPARE(r.exitCode, 0);
    // On the terminal the name appears in its quoted form.
    QVERIFY2(r.out.contains(quoted), r.out.constData());
    // No ESC byte at all in the terminal's copy.
    QVERIFY(!r.out.contains('\x1b'));
}

void TestCli::nameThatIsNotUtf8GetsItsFacts()
{
    // Looked up by its own bytes: the facts are that file's, never those of
    // its twin named with U+FFFD.
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // The twin holds 8 bytes and the other file 5, so the size shows which file was looked up.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("bad\uFFFDname")), QByteArray("the twin")));
    // Made with open() on raw bytes, as QFile would encode the name through UTF-8.
    const int fd = ::open((folder + "/bad\xffname").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "hello", 5), ssize_t(5));
    ::close(fd);
    // The shell places the raw 0xFF in the argument, as in namesThatAreNotUtf8.
    const Result r = runCli({"-c",
                             "exec \"$0\" --format=jsonl --properties=size,sha256 \"$1/bad$(printf '\\377')name\"",
                             QStringLiteral(QUILLFACET_CLI), dir.path()},
                            m_config.path().toLocal8Bit(), QString(), QByteArray(), {}, QStringLiteral("/bin/sh"));
    // A database keeps the bytes of its arguments too: its run row is
    // escaped as the record is.
    const QString database = dir.filePath(QStringLiteral("inventory.db"));
    // $2 is the database path; the run row stores the full argument list.
    const Result saved = runCli({"-c", "exec \"$0\" --format=sqlite --output=\"$2\" \"$1/bad$(printf '\\377')name\"",
                                 QStringLiteral(QUILLFACET_CLI), dir.path(), database},
                                m_config.path().toLocal8Bit(), QString(), QByteArray(), {}, QStringLiteral("/bin/sh"));
    // Qt cannot name this file to remove it with the folder.
    QCOMPARE(::unlink((folder + "/bad\xffname").constData()), 0);
    QCOMPARE(saved.exitCode, 0);
    // sqlite3 is optional; without it only the status of the database run is checked.
    if (!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        // sqlite3 prints the two columns joined by '|'.
        const Result run = runCli({database, "SELECT arguments, escaped FROM runs"}, m_config.path().toLocal8Bit(),
                                  QString(), QByteArray(), {}, QStringLiteral("sqlite3"));
        // The program path, then each argument, as a JSON array; the bad byte appears as \\xff
        // (escaped for JSON), and the escaped flag is 1.
        QCOMPARE(run.out, "[\"" QUILLFACET_CLI "\",\"--format=sqlite\",\"--output=" + QFile::encodeName(database)
                                  + "\",\"" + folder + "/bad\\\\xffname\"]|1\n");
    }
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QByteArray());
    // "hello" is the file made with the raw byte, so its digest proves which file was read.
    const QByteArray sha = QCryptographicHash::hash("hello", QCryptographicHash::Sha256).toHex();
    // Size 5 and the digest of "hello", not the twin's 8 bytes.
    QCOMPARE(r.out,
             "{\"file\":\"" + folder + "/bad\\\\xffname\",\"size\":5,\"sha256\":\"" + sha + "\",\"escaped\":true}\n");
}

void TestCli::hostileNamesLoadWhole_data()
{
    // One row per format readable by the loader script.
    QTest::addColumn<QString>("format");
    for (const char *format : {"csv", "tsv", "json", "jsonl", "sqlite"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void TestCli::hostileNamesLoadWhole()
{
    // Every record of a tree of odd names loads in Python's strict readers
    // and sqlite3, each name back to its exact bytes, and so does each name
    // cell (a leading U+FEFF kept).
    QFETCH(QString, format);
    // The loader is a Python script; without Python the slot is skipped.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("python3 is not installed");
    QTemporaryDir dir;
    // The tree folder's name in local encoding, to join with raw names.
    const QByteArray folder = QFile::encodeName(dir.filePath(QStringLiteral("tree")));
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    // Adjacent literals stop a hex escape from taking the letters after it: "\xaf" then "code" is
    // split because 'c' is a hex digit and would join the escape. The list holds 15 names.
    const QByteArray names[] = {"bad\xe9"
                                "name",
                                "\xff\xfe",
                                "ctl\x01\x1b[2J",
                                "q\"uo\"te",
                                "com,ma",
                                "tab\there",
                                "new\nline",
                                "cr\rhere",
                                "=1+1",
                                " lead",
                                "trail ",
                                "back\\slash",
                                "back\\x41",
                                "\xc3\xbc"
                                "n\xc3\xaf"
                                "code",
                                "\xef\xbb\xbf"
                                "bom"};
    for (const QByteArray &name : names) {
        // Made with open() on raw bytes so invalid UTF-8 and control bytes reach the file system
        // unchanged.
        const int fd = ::open((folder + '/' + name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY2(fd >= 0, name.constData());
        QCOMPARE(::write(fd, "x", 1), ssize_t(1));
        ::close(fd);
    }
    const QString output = dir.filePath(QStringLiteral("out.") + format);
    // Written to a file of the format's extension, then handed to the loader with the folder it
    // names.
    const Result r = runCli({u"--format="_qs + format, u"--properties=size,modified,name"_qs, u"--output="_qs + output,
                             QFile::decodeName(folder)},
                            m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 0);
    QProcess load;
    // The script gets the format, the output file and the tree folder.
    load.start(python, {QStringLiteral(QUILLFACET_LOAD_RECORDS), format, output, QFile::decodeName(folder)});
    QVERIFY(load.waitForFinished(60000));
    // Its standard error explains any record that did not load.
    QVERIFY2(load.exitCode() == 0, load.readAllStandardError().constData());
    // The script prints one number, the count of records that loaded and matched, which must equal
    // the 15 names.
    QCOMPARE(load.readAllStandardOutput().trimmed(), QByteArray::number(qsizetype(std::size(names))));
}

void TestCli::compareFindsWhatChanged_data()
{
    // Format of the earlier run's output used by --compare.
    QTest::addColumn<QString>("previousFormat");
    // true: the earlier output is sent to standard input and named as /dev/stdin, so it must be
    // read as a stream.
    QTest::addColumn<bool>("throughPipe"); // read as it comes, from standard input
    for (const char *format : {"jsonl", "csv", "sqlite"})
        QTest::newRow(format) << QString::fromLatin1(format) << false;
    QTest::newRow("jsonl through a pipe") << u"jsonl"_qs << true;
}

// The expected "change" of each file is computed by the test from two QFileInfo snapshots taken
// before and after the changes, so the expectation holds on any file system's timing.
void TestCli::compareFindsWhatChanged()
{
    // Files added, removed, resized, touched and renamed between two runs:
    // the "change" of each is what a diff of two stat snapshots says.
    QFETCH(QString, previousFormat);
    QFETCH(bool, throughPipe);
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree));
    // Six files of 4 bytes each, one with an accented name.
    for (const char *name : {"grows", "goes", "touched", "renamed", "kept", "odd\u00e9"})
        QVERIFY(writeFile(tree + u'/' + QString::fromUtf8(name), "data"));
    // Its name cell starts with U+FEFF, which every earlier output keeps.
    QVERIFY(writeFile(tree + u"/\uFEFFkept"_qs, "data"));
    using Snapshot = QMap<QString, QPair<qint64, qint64>>;
    auto snapshot = [&] {
        Snapshot s;
        for (const QFileInfo &info : QDir(tree).entryInfoList(QDir::Files))
            s.insert(info.fileName(), {info.size(), info.lastModified().toMSecsSinceEpoch()});
        return s;
    };
    const QStringList properties{u"--properties=size,modified,name"_qs, u"--sort=path"_qs};
    const QString previous = dir.filePath(QStringLiteral("before.") + previousFormat);
    // The earlier run, sorted by path, writes the file that later runs compare against.
    QCOMPARE(runCli(properties + QStringList{u"--format="_qs + previousFormat, u"--output="_qs + previous, tree},
                    m_config.path().toLocal8Bit())
                     .exitCode,
             0);
    const Snapshot before = snapshot();
    // 4 bytes become 13, and the write moves the modification time too, so this file is reported
    // as changed.
    QVERIFY(writeFile(tree + u"/grows"_qs, "data and more"));
    QVERIFY(QFile::remove(tree + u"/goes"_qs));
    QFile touched(tree + u"/touched"_qs);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // A time far in the past with the size unchanged gives "changed: modified" alone.
    QVERIFY(touched.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC), QFileDevice::FileModificationTime));
    touched.close();
    // A rename is not matched across names: "renamed" becomes removed and "moved" new.
    QVERIFY(QFile::rename(tree + u"/renamed"_qs, tree + u"/moved"_qs));
    QVERIFY(writeFile(tree + u"/added"_qs, "new"));
    const Snapshot after = snapshot();

    QMap<QString, QString> expected;
    // A file gone from the later snapshot is removed; otherwise each field that differs is listed
    // in the order size, modified.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key())) {
            expected.insert(it.key(), u"removed"_qs);
            continue;
        }
        QStringList changed;
        if (after[it.key()].first != it->first)
            changed.append(u"size"_qs);
        if (after[it.key()].second != it->second)
            changed.append(u"modified"_qs);
        // Example: size and time both differ → "changed: size modified"; neither → "same".
        expected.insert(it.key(), changed.isEmpty() ? u"same"_qs : u"changed: "_qs + changed.join(u' '));
    }
    // Names only in the later snapshot are new.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            expected.insert(it.key(), u"new"_qs);

    // Each row runs twice: every file, then with --changes-only.
    for (const bool changesOnly : {false, true}) {
        QFile previousFile(previous);
        QVERIFY(previousFile.open(QIODevice::ReadOnly));
        // The earlier output is read only to feed it through the pipe.
        const QByteArray input = throughPipe ? previousFile.readAll() : QByteArray();
        const QString compareWith = throughPipe ? u"/dev/stdin"_qs : previous;
        QStringList args = properties + QStringList{u"--format=jsonl"_qs, u"--compare="_qs + compareWith, tree};
        if (changesOnly)
            args.prepend(u"--changes-only"_qs);
        const Result r = runCli(args, m_config.path().toLocal8Bit(), QString(), input);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QMap<QString, QString> got;
        for (const QByteArray &line : r.out.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            // Records are keyed by file name so the comparison does not depend on order.
            got.insert(QFileInfo(record.value(u"file"_qs).toString()).fileName(),
                       record.value(u"change"_qs).toString());
        }
        QMap<QString, QString> want = expected;
        if (changesOnly)
            want.removeIf([](const auto &entry) { return entry.value() == u"same"; });
        QCOMPARE(got, want);
    }
}

// While the name a is looked up 4000 times, a thread keeps swapping a and b. Each record's size,
// stored word and digests must all come from one file, never a mix.
void TestCli::rowsOfSwappedFilesAreEachOfOneFile()
{
    // Two files that differ in size, content and stored attributes trade
    // places over and over while the command looks the name up again and
    // again: each record's size, attributes and hashes are of one of them.
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    // 3000 bytes against 2, so the size alone tells which file a record is about.
    const QByteArray aBytes(3000, 'a');
    const QByteArray bBytes("bb");
    QVERIFY(writeFile(a, aBytes));
    QVERIFY(writeFile(b, bBytes));
    const QByteArray aNative = QFile::encodeName(a);
    const QByteArray bNative = QFile::encodeName(b);
    // The stored word is set only on a; if the file system refuses it, the attribute check is
    // skipped.
    const bool stored = ::setxattr(aNative.constData(), "user.DOSATTRIB", "0x2", 3, 0) == 0;
    const QString aSha = QString::fromLatin1(QCryptographicHash::hash(aBytes, QCryptographicHash::Sha256).toHex());
    const QString bSha = QString::fromLatin1(QCryptographicHash::hash(bBytes, QCryptographicHash::Sha256).toHex());
    const QString aMd5 = QString::fromLatin1(QCryptographicHash::hash(aBytes, QCryptographicHash::Md5).toHex());
    const QString bMd5 = QString::fromLatin1(QCryptographicHash::hash(bBytes, QCryptographicHash::Md5).toHex());
    QByteArray list;
    // The same path 4000 times, read from standard input.
    for (int i = 0; i < 4000; ++i)
        list += aNative + '\n';

    std::atomic<int> swaps{0};
    // Stopped and joined however the test ends.
    std::jthread neighbour([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (::syscall(SYS_renameat2, AT_FDCWD, aNative.constData(), AT_FDCWD, bNative.constData(), RENAME_EXCHANGE)
                == 0)
                ++swaps;
        }
    });
    int ofA = 0;
    int ofB = 0;
    // Runs on while one of the two has not been seen: on a busy machine the
    // neighbour may not get to swap them during a run.
    for (int attempt = 0; attempt < 20 && (ofA == 0 || ofB == 0); ++attempt) {
        const Result r = runCli({"--format=jsonl", "--properties=size,attributes,sha256,md5", "-"},
                                m_config.path().toLocal8Bit(), QString(), list, {"QUILLFACET_WORKERS=2"});
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        // Every listed path gives exactly one record.
        QCOMPARE(lines.size(), 4000);
        for (const QByteArray &line : lines) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            // -1 when the size is missing, which matches neither file.
            const qint64 size = record.value(QLatin1String("size")).toInteger(-1);
            const bool isA = size == aBytes.size();
            // A size of either file is accepted; any other value fails.
            QVERIFY2(isA || size == bBytes.size(), line.constData());
            (isA ? ofA : ofB)++;
            // The digests must match the file the size names.
            QVERIFY2(record.value(QLatin1String("sha256")).toString() == (isA ? aSha : bSha), line.constData());
            QVERIFY2(record.value(QLatin1String("md5")).toString() == (isA ? aMd5 : bMd5), line.constData());
            if (stored)
                QVERIFY2(record.value(QLatin1String("attributes_bits")).toInt() == (isA ? 2 : 32), line.constData());
        }
    }
    neighbour.request_stop();
    neighbour.join();
    // Without a single swap the test proves nothing, so it fails.
    QVERIFY(swaps > 0);
    QVERIFY(ofA > 0);
    QVERIFY(ofB > 0);
}

// The scan must never descend into a link that has replaced a subfolder, or report files it found
// in the subfolder with the facts of the files behind the link.
void TestCli::scannedFolderSwappedForLinkIsNotFollowed()
{
    // A neighbour keeps trading a subfolder of the named folder for a link
    // to a private folder. The scan never enters the link; the files it
    // found there must never be reported with the private files' facts.
    QTemporaryDir dir;
    const QString top = dir.filePath(QStringLiteral("Top"));
    QVERIFY(QDir().mkpath(top + QStringLiteral("/Sub")));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Private"))));
    // 200 files of 3 bytes in Sub and 200 of 13 bytes in Private with the same names, so a size of
    // 13 means a private file was read.
    for (int i = 0; i < 200; ++i) {
        QVERIFY(writeFile(top + QStringLiteral("/Sub/f%1").arg(i), QByteArray("abc")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Private/f%1").arg(i)), QByteArray("private facts")));
    }
    const QByteArray sub = QFile::encodeName(top + QStringLiteral("/Sub"));
    const QByteArray link = QFile::encodeName(top + QStringLiteral("/Other"));
    // Other starts as the link; each swap trades it with Sub.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("Private")), QFile::decodeName(link)));

    std::atomic<int> swaps{0};
    // Stopped and joined however the test ends.
    std::jthread neighbour([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // Each swap moves the real folder to the link's name and the link to Sub's name in one
            // step.
            if (::syscall(SYS_renameat2, AT_FDCWD, sub.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    int rows = 0;
    // Twenty runs, and more while none has found a file yet: on a busy
    // machine the neighbour may win every race of the first ones.
    for (int run = 0; run < 200 && (run < 20 || rows == 0); ++run) {
        const Result r = runCli({"--format=jsonl", "--properties=size", "--", top}, m_config.path().toLocal8Bit(),
                                QString(), QByteArray(), {"QUILLFACET_WORKERS=2"});
        // Status 1 is allowed: a file that vanished during a swap fails its look-up.
        QVERIFY(r.exitCode == 0 || r.exitCode == 1);
        for (const QByteArray &line : r.out.trimmed().split('\n')) {
            if (line.isEmpty())
                continue;
            ++rows;
            const QJsonValue size = QJsonDocument::fromJson(line).object().value(QLatin1String("size"));
            // A null size is a failed look-up; any number other than 3 would come from a private
            // file.
            QVERIFY2(size.isNull() || size.toInteger() == 3, line.constData());
        }
    }
    neighbour.request_stop();
    neighbour.join();
    // Both a swap and at least one row are needed for the run to prove anything.
    QVERIFY(swaps > 0);
    QVERIFY(rows > 0);
}

// Properties only the batch command offers: mode, link count, MIME type, link target and digests,
// in JSON Lines and in the text report.
void TestCli::batchOnlyProperties()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(a, "hello"));
    // Owner read/write and group read give the mode -rw-r-----.
    QVERIFY(QFile::setPermissions(a, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QString link = dir.filePath(QStringLiteral("link"));
    // A relative link target; the target field reports "a.txt" as it is stored.
    QVERIFY(QFile::link(QStringLiteral("a.txt"), link));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QVERIFY(writeFile(empty, QByteArray()));
    const QStringList props{"--properties=mode,links,mime,target,sha256,md5"};
    const Result r = runCli(props + QStringList{"--format=jsonl", a, link, empty}, m_config.path().toLocal8Bit());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.exitCode, 0);
    // The digests of the five bytes "hello", which a and the link share.
    const QByteArray hello = "\"sha256\":\"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824\","
                             "\"md5\":\"5d41402abc4b2a76b9719d911017c592\",\"escaped\":false}\n";
    // The facts are those of what the path names, following a link.
    QCOMPARE(
            r.out,
            "{\"file\":\"" + a.toUtf8()
                    + "\",\"mode\":\"-rw-r-----\",\"links\":1,\"mime\":\"text/plain\","
                      "\"target\":null,"
                    + hello + "{\"file\":\"" + link.toUtf8()
                    + "\",\"mode\":\"-rw-r-----\",\"links\":1,\"mime\":\"text/plain\",\"target\":\"a.txt\"," + hello
                    + "{\"file\":\"" + empty.toUtf8()
                    + "\",\"mode\":\"-rw-r--r--\",\"links\":1,\"mime\":\"application/x-zerosize\","
                      "\"target\":null,\"sha256\":\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\","
                      "\"md5\":\"d41d8cd98f00b204e9800998ecf8427e\",\"escaped\":false}\n");
    // The text report shows them in columns after the window's.
    const Result text = runCli({"--properties=name,mode", a}, m_config.path().toLocal8Bit());
    QCOMPARE(text.exitCode, 0);
    const QList<QByteArray> lines = text.out.split('\n');
    // The Mode column is padded to the 10 characters of "-rw-r-----".
    QVERIFY2(lines[0].contains("\tName \tMode      \t"), text.out.constData());
    QVERIFY2(lines[1].endsWith("\ta.txt\t-rw-r-----\t\r"), text.out.constData());
}

void TestCli::scanOptions_data()
{
    // Extra options for the scan.
    QTest::addColumn<QStringList>("options");
    // Files expected, relative to the folder, in the order of the report.
    QTest::addColumn<QStringList>("files"); // below the folder
    // Expected standard error: the scan's summary.
    QTest::addColumn<QByteArray>("summary");
    // ".dot" is hidden and "~tmp" begins with '~'; each gives one count.
    const QByteArray skipped = "quillfacet-cli: the scan skipped 1 hidden (--hidden takes them in), 1 named \"~...\"";
    // Without sorting, depth order: top.txt, then a/one, then the two files two levels down.
    QTest::newRow("breadth first") << QStringList{} << QStringList{"top.txt", "a/one", "deps/x/y", "a/b/two"}
                                   << skipped + '\n';
    // --hidden takes in .dot, leaving only the '~' count.
    QTest::newRow("hidden") << QStringList{"--hidden"} << QStringList{"top.txt", ".dot", "a/one", "deps/x/y", "a/b/two"}
                            << QByteArray("quillfacet-cli: the scan skipped 1 named \"~...\"\n");
    // deps is left out as a folder and *.txt matches top.txt: two exclusions.
    QTest::newRow("exclude a folder and a pattern") << QStringList{"--exclude=deps", "--exclude", "*.txt"}
                                                    << QStringList{"a/one", "a/b/two"} << skipped + ", 2 excluded\n";
    // Depth 2 keeps the folder and one level below; a/b and deps/x are the two folders not
    // entered.
    QTest::newRow("max depth") << QStringList{"--max-depth=2"} << QStringList{"top.txt", "a/one"}
                               << skipped + ", 2 folders deeper than --max-depth\n";
    // Sorted by full path: "a/b/two" < "a/one" < "deps/x/y" < "top.txt"; the value is accepted in
    // capitals.
    QTest::newRow("sort by path") << QStringList{"--sort=PATH"}
                                  << QStringList{"a/b/two", "a/one", "deps/x/y", "top.txt"} << skipped + '\n';
    // Sorted by name alone: one < top.txt < two < y.
    QTest::newRow("sort by name") << QStringList{"--sort=name"}
                                  << QStringList{"a/one", "top.txt", "a/b/two", "deps/x/y"} << skipped + '\n';
    // -q removes the summary.
    QTest::newRow("quiet") << QStringList{"-q"} << QStringList{"top.txt", "a/one", "deps/x/y", "a/b/two"}
                           << QByteArray();
}

// Six files: ~tmp and .dot are left out unless an option takes them in.
void TestCli::scanOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, summary);
    QTemporaryDir dir;
    for (const char *folder : {"a/b", "deps/x"})
        QVERIFY(QDir().mkpath(dir.filePath(QLatin1String(folder))));
    for (const char *file : {"top.txt", "~tmp", ".dot", "a/one", "a/b/two", "deps/x/y"})
        QVERIFY(writeFile(dir.filePath(QLatin1String(file))));
    // No properties, so each row is the path and the escaped flag.
    const Result r = runCli(options + QStringList{"--format=tsv", "--properties=none", dir.path()},
                            m_config.path().toLocal8Bit());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, summary);
    QList<QByteArray> expected{"file\tescaped"};
    for (const QString &file : std::as_const(files))
        expected += dir.filePath(file).toUtf8() + "\tfalse";
    // The empty piece after the final line end.
    expected += QByteArray();
    QList<QByteArray> lines = r.out.split('\n');
    // Unsorted, files of one level come in the order the system lists them.
    if (!options.join(u' ').contains(u"--sort"_qs)) {
        std::sort(lines.begin(), lines.end());
        std::sort(expected.begin(), expected.end());
    }
    QCOMPARE(lines, expected);
}

void TestCli::hiddenFilesLeftOutWhereverJudged_data()
{
    // Extra options: the properties decide which step reads the stored word.
    QTest::addColumn<QStringList>("options");
    // Worker count passed as QUILLFACET_WORKERS.
    QTest::addColumn<QString>("workers");
    // true: every file carries the hidden word, so the scan adds none.
    QTest::addColumn<bool>("allHidden");
    // With a property, the run's look-up judges most files; without one, the walk does.
    QTest::newRow("judged by the look-up") << QStringList{"--properties=size"} << "2" << false;
    QTest::newRow("judged by the look-up, one worker") << QStringList{"--properties=size"} << "1" << false;
    QTest::newRow("judged by the look-up, sorted") << QStringList{"--properties=size", "--sort=path"} << "2" << false;
    QTest::newRow("digests only") << QStringList{"--properties=sha256"} << "2" << false;
    QTest::newRow("judged by the walk") << QStringList{"--properties=none"} << "2" << false;
    QTest::newRow("every file hidden, look-up") << QStringList{"--properties=size"} << "2" << true;
    QTest::newRow("every file hidden, walk") << QStringList{"--properties=none"} << "2" << true;
}

// Whichever step reads the stored word, the same files are left out and the same count is
// reported.
void TestCli::hiddenFilesLeftOutWhereverJudged()
{
    // Files whose stored attribute word makes their value exactly 34 are left
    // out of a scan and counted, whichever step reads the word: the walk, or
    // the look-up of a file the walk took as its folder listed it.
    QFETCH(QStringList, options);
    QFETCH(QString, workers);
    QFETCH(bool, allHidden);
    QTemporaryDir dir;
    QStringList kept;
    int hidden = 0;
    for (int i = 0; i < 30; ++i) {
        // Names padded to two digits, f00 to f29, so a plain string sort matches creation order.
        const QString path = dir.filePath(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(writeFile(path, "content"));
        // Hidden + archive, and two near misses: hidden alone, and the same
        // with the compressed bit.
        const char *word = allHidden || i % 5 == 0 ? "0x22" : i == 7 ? "0x2" : i == 8 ? "0x822" : nullptr;
        if (word && ::setxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", word, std::strlen(word), 0) != 0)
            QSKIP("no user attributes here");
        if (word && std::strcmp(word, "0x22") == 0)
            ++hidden;
        else
            kept.append(path);
    }
    // f00 always carries 0x22, so it must show 34 if the file system keeps the word.
    const Result probe = runCli({"--format=tsv", "--properties=attributes", dir.filePath(u"f00"_qs)},
                                m_config.path().toLocal8Bit());
    if (!probe.out.contains("\t34\t"))
        QSKIP("this file system keeps no DOS attribute words");

    const Result r = runCli(options + QStringList{"--format=tsv", dir.path()}, m_config.path().toLocal8Bit(), QString(),
                            QByteArray(), {u"QUILLFACET_WORKERS="_qs + workers});
    // The rows' first fields, sorted, must equal the kept paths, already in sorted order.
    QByteArrayList rows = r.out.split('\n');
    rows.removeFirst(); // the header
    rows.removeAll(QByteArray());
    QStringList found;
    for (const QByteArray &row : std::as_const(rows))
        found.append(QString::fromUtf8(row.left(row.indexOf('\t'))));
    std::sort(found.begin(), found.end());
    QCOMPARE(found, kept);
    // Six hidden in the mixed case, 30 when all are hidden.
    const QByteArray summary = "quillfacet-cli: the scan skipped " + QByteArray::number(hidden)
                               + " hidden (--hidden takes them in)\n";
    // With none left, "No files added." follows the summary and the status is 1.
    QCOMPARE(r.err, allHidden ? summary + "quillfacet-cli: No files added.\n" : summary);
    QCOMPARE(r.exitCode, allHidden ? 1 : 0);
}

void TestCli::scanSelection_data()
{
    // Extra options; %D stands for the tree's folder.
    QTest::addColumn<QStringList>("options"); // %D: the tree's folder
    QTest::addColumn<QStringList>("files");   // below the folder, in breadth-first order
    QTest::addColumn<QByteArray>("summary");
    // The tree: top.txt (10 bytes, 2020), a/one (1 byte, 2024), a/b/two.txt
    // (2000 bytes, 2024); the links "toA" (to a), "a/up" (to the tree's
    // folder) and "nowhere" (to nothing).
    const QByteArray links = "1 link to nothing";
    // toA and a/up both point at folders, so two are counted and not entered.
    const QByteArray unfollowed = "2 links to folders (--follow follows them), " + links;
    QTest::newRow("links to folders are counted, not followed")
            << QStringList{} << QStringList{"top.txt", "a/one", "a/b/two.txt"}
            << "quillfacet-cli: the scan skipped " + unfollowed + '\n';
    // A name is tested before the entry is looked up: links whose names do
    // not match are not selected either.
    QTest::newRow("name") << QStringList{"--name=*.txt"} << QStringList{"top.txt", "a/b/two.txt"}
                          << QByteArray("quillfacet-cli: the scan skipped 4 files not selected\n");
    // Any matching name is enough; adding "one" leaves 3 not selected.
    QTest::newRow("names: any of them") << QStringList{"--name=*.txt", "--name", "one"}
                                        << QStringList{"top.txt", "a/one", "a/b/two.txt"}
                                        << QByteArray("quillfacet-cli: the scan skipped 3 files not selected\n");
    // +1k means at least 1024 bytes: only the 2000-byte file; the 10- and 1-byte files are not
    // selected.
    QTest::newRow("size at least 1K") << QStringList{"--size=+1k"} << QStringList{"a/b/two.txt"}
                                      << "quillfacet-cli: the scan skipped 2 files not selected, " + unfollowed + '\n';
    // -10 means at most 10 bytes: top.txt and a/one; two.txt is the one not selected.
    QTest::newRow("size at most 10") << QStringList{"--size=-10"} << QStringList{"top.txt", "a/one"}
                                     << "quillfacet-cli: the scan skipped 1 file not selected, " + unfollowed + '\n';
    QTest::newRow("size exactly") << QStringList{"--size=2000"} << QStringList{"a/b/two.txt"}
                                  << "quillfacet-cli: the scan skipped 2 files not selected, " + unfollowed + '\n';
    // A date alone: the file from years before it is the one not selected.
    QTest::newRow("newer than a date") << QStringList{"--newer=2023-01-01"} << QStringList{"a/one", "a/b/two.txt"}
                                       << "quillfacet-cli: the scan skipped 1 file not selected, " + unfollowed + '\n';
    // a/one has midnight of that day, before the given noon, so it joins the oldest file; only
    // two.txt is newer.
    QTest::newRow("newer than a time") << QStringList{"--newer=2024-06-01T12:00Z"} << QStringList{"a/b/two.txt"}
                                       << "quillfacet-cli: the scan skipped 2 files not selected, " + unfollowed + '\n';
    // A file as reference: only top.txt is older than a/one; a/one itself is not older than
    // itself.
    QTest::newRow("older than a file") << QStringList{"--older=%D/a/one"} << QStringList{"top.txt"}
                                       << "quillfacet-cli: the scan skipped 2 files not selected, " + unfollowed + '\n';
    // --follow enters toA once, adding toA/one and toA/b/two.txt; a/up and toA/up point back above
    // themselves and are skipped.
    QTest::newRow("follow: each link once, the loop left out")
            << QStringList{"--follow"} << QStringList{"top.txt", "a/one", "toA/one", "a/b/two.txt", "toA/b/two.txt"}
            << "quillfacet-cli: the scan skipped " + links + ", 2 links back to a folder above them\n";
    // The whole tree is on one file system, so the option leaves out nothing.
    QTest::newRow("one file system") << QStringList{"--one-file-system"}
                                     << QStringList{"top.txt", "a/one", "a/b/two.txt"}
                                     << "quillfacet-cli: the scan skipped " + unfollowed + '\n';
}

// Three files with known sizes and times, and three links, scanned with each row's options.
void TestCli::scanSelection()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, summary);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"a/b"_qs)));
    QVERIFY(writeFile(dir.filePath(u"top.txt"_qs), "0123456789"));
    QVERIFY(writeFile(dir.filePath(u"a/one"_qs), "1"));
    QVERIFY(writeFile(dir.filePath(u"a/b/two.txt"_qs), QByteArray(2000, 't')));
    // Sets the modification time of a file relative to the tree, from an ISO text with 'Z'.
    auto setTime = [&](const char *file, const char *when) {
        QFile f(dir.filePath(QLatin1String(file)));
        return f.open(QIODevice::ReadWrite)
               && f.setFileTime(QDateTime::fromString(QLatin1String(when), Qt::ISODate),
                                QFileDevice::FileModificationTime);
    };
    QVERIFY(setTime("top.txt", "2020-01-01T00:00:00Z") && setTime("a/one", "2024-06-01T00:00:00Z")
            && setTime("a/b/two.txt", "2024-06-02T00:00:00Z"));
    // Relative targets: toA to a, a/up to its parent, nowhere to a name that does not exist.
    QVERIFY(::symlink("a", dir.filePath(u"toA"_qs).toLocal8Bit().constData()) == 0);
    QVERIFY(::symlink("..", dir.filePath(u"a/up"_qs).toLocal8Bit().constData()) == 0);
    QVERIFY(::symlink("missing", dir.filePath(u"nowhere"_qs).toLocal8Bit().constData()) == 0);
    for (QString &option : options)
        option.replace(u"%D"_qs, dir.path());
    const Result r = runCli(options + QStringList{"--format=tsv", "--properties=none", dir.path()},
                            m_config.path().toLocal8Bit());
    QCOMPARE(r.err, summary);
    QCOMPARE(r.exitCode, 0);
    QList<QByteArray> expected{"file\tescaped"};
    for (const QString &file : std::as_const(files))
        expected += dir.filePath(file).toUtf8() + "\tfalse";
    expected += QByteArray();
    QList<QByteArray> lines = r.out.split('\n');
    // Files of one folder come in the order the system lists them; levels
    // come in order.
    auto byLevel = [](const QByteArray &a, const QByteArray &b) {
        const qsizetype da = a.count('/'), db = b.count('/');
        return da != db ? da < db : a < b;
    };
    // The header and the trailing empty piece are left in place.
    std::stable_sort(lines.begin() + 1, lines.end() - 1, byLevel);
    std::stable_sort(expected.begin() + 1, expected.end() - 1, byLevel);
    QCOMPARE(lines, expected);
}

void TestCli::selectedOutFoldersAreNeverRead_data()
{
    // Options that keep folders out of the walk.
    QTest::addColumn<QStringList>("options");
    // Folders whose entries the trace shows read, relative to the tree; "" is the tree's folder.
    QTest::addColumn<QStringList>("read"); // folders whose entries were read, below the tree
    // Depth 1 reads the folder but enters none below it.
    QTest::newRow("max depth 1: the named folder alone") << QStringList{"--max-depth=1"} << QStringList{""};
    QTest::newRow("max depth 2") << QStringList{"--max-depth=2"} << QStringList{"", "a", "deps"};
    // Depth 0 reads no folder at all.
    QTest::newRow("max depth 0: nothing") << QStringList{"--max-depth=0"} << QStringList{};
    // deps is never read, nor is deps/x below it.
    QTest::newRow("excluded folder") << QStringList{"--exclude=deps"} << QStringList{"", "a", "a/b"};
}

// Traces the program's folder reads and compares the folders named in them with the row's list.
void TestCli::selectedOutFoldersAreNeverRead()
{
    // Counted by the system calls that read folders (strace -y names each
    // call's folder).
    QFETCH(QStringList, options);
    QFETCH(QStringList, read);
    const QString strace = QStandardPaths::findExecutable(u"strace"_qs);
    // Without strace the folder reads cannot be seen.
    if (strace.isEmpty())
        QSKIP("strace is not installed (make test-deps installs it)");
    QTemporaryDir dir;
    for (const char *folder : {"a/b", "deps/x"})
        QVERIFY(QDir().mkpath(dir.filePath(QLatin1String(folder))));
    for (const char *file : {"top.txt", "a/one", "a/b/two", "deps/x/y"})
        QVERIFY(writeFile(dir.filePath(QLatin1String(file))));
    const QString trace = dir.filePath(u"trace"_qs);
    // LeakSanitizer cannot work under ptrace; the command's other runs look
    // for leaks.
    QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    // Appends to any existing sanitizer options, joined by ':'.
    asan += asan.isEmpty() ? u"detect_leaks=0"_qs : u":detect_leaks=0"_qs;
    // -f follows threads, -y shows each descriptor's path in angle brackets, -e keeps only the
    // folder-reading calls and -o writes the trace to a file.
    const Result r = runCli(QStringList{u"-f"_qs, u"-y"_qs, u"-e"_qs, u"trace=getdents64,getdents"_qs, u"-o"_qs, trace,
                                        QStringLiteral(QUILLFACET_CLI), u"--properties=none"_qs, u"--format=tsv"_qs}
                                    + options + QStringList{dir.path()},
                            m_config.path().toLocal8Bit(), QString(), QByteArray(), {u"ASAN_OPTIONS="_qs + asan},
                            strace);
    QFile log(trace);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QSet<QString> seen;
    const QByteArray prefix = dir.path().toUtf8();
    for (const QByteArray &line : log.readAll().split('\n')) {
        // A call line looks like getdents64(3</tmp/x/a>, …); the path between '<' and '>' names
        // the folder.
        const qsizetype open = line.indexOf('<');
        const qsizetype close = line.indexOf('>', open);
        if (open < 0 || close < 0 || !line.contains("getdents"))
            continue;
        const QByteArray folder = line.mid(open + 1, close - open - 1);
        // Only folders inside the tree count; mid past the end gives an empty text for the tree's
        // own folder.
        if (folder.startsWith(prefix))
            seen.insert(QString::fromUtf8(folder.mid(prefix.size() + 1)));
    }
    QStringList folders = seen.values();
    folders.sort();
    QCOMPARE(folders, read);
    // With nothing read the status is not checked.
    QVERIFY2(r.exitCode == 0 || read.isEmpty(), r.err.constData());
}

// A folder with no permissions: named on standard error with EACCES, counted in the summary, and
// the status is 1.
void TestCli::unreadableFoldersAreNamedAndFail()
{
    // A folder the scan cannot read is named on standard error and fails
    // the command; the rest of the tree is scanned. Root reads any folder,
    // so the command then runs as nobody.
    QTemporaryDir dir;
    // Others may enter the temporary folder, so the unprivileged user reaches ok and denied.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                      | QFileDevice::ReadOther | QFileDevice::ExeOther));
    for (const char *folder : {"ok", "denied"})
        QVERIFY(QDir().mkpath(dir.filePath(QLatin1String(folder))));
    QVERIFY(writeFile(dir.filePath(u"ok/f"_qs)) && writeFile(dir.filePath(u"denied/g"_qs)));
    // The file is readable by others, so its size can be read.
    QVERIFY(QFile::setPermissions(dir.filePath(u"ok/f"_qs), QFileDevice::ReadOwner | QFileDevice::ReadOther));
    QVERIFY(QFile::setPermissions(dir.filePath(u"ok"_qs), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // No permission bits at all on denied.
    QVERIFY(QFile::setPermissions(dir.filePath(u"denied"_qs), QFileDevice::Permissions()));
    QStringList args{u"--format=tsv"_qs, u"--properties=size"_qs, dir.path()};
    QString program = QStringLiteral(QUILLFACET_CLI);
    // Root can read any folder, so the run drops to uid and gid 65534 with setpriv.
    if (::geteuid() == 0) {
        program = QStandardPaths::findExecutable(u"setpriv"_qs);
        if (program.isEmpty())
            QSKIP("running as root without setpriv to give it up");
        args = QStringList{u"--reuid=65534"_qs, u"--regid=65534"_qs, u"--clear-groups"_qs,
                           QStringLiteral(QUILLFACET_CLI)}
               + args;
    }
    QTemporaryDir config;
    // The config folder is made writable by anyone, so the unprivileged run can use it.
    QVERIFY(QFile::setPermissions(config.path(), QFileDevice::Permissions(0x7777)));
    const Result r = runCli(args, config.path().toLocal8Bit(), QString(), QByteArray(), {}, program);
    // Permissions are restored so the temporary folder can be removed.
    QFile::setPermissions(dir.filePath(u"denied"_qs),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only ok/f is reported, with size 1.
    QCOMPARE(r.out, "file\tsize\tescaped\n" + dir.filePath(u"ok/f"_qs).toUtf8() + "\t1\tfalse\n");
    // The folder's failure line comes first, then the summary.
    QCOMPARE(r.err, "quillfacet-cli: " + dir.filePath(u"denied"_qs).toUtf8() + ": " + QByteArray(std::strerror(EACCES))
                            + "\nquillfacet-cli: the scan skipped 1 folder that could not be read\n");
    QCOMPARE(r.exitCode, 1);
}

// A folder named in a list is scanned exactly as if it were given as an argument.
void TestCli::folderInAListIsScanned()
{
    // As tar -T does: the list's folder gives the same rows as the folder
    // given as an argument.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"docs/sub"_qs)));
    // docs/~skip makes the scan write a summary, which must match too.
    QVERIFY(writeFile(dir.filePath(u"docs/a"_qs)) && writeFile(dir.filePath(u"docs/sub/b"_qs))
            && writeFile(dir.filePath(u"docs/~skip"_qs)) && writeFile(dir.filePath(u"loose"_qs)));
    const QByteArray list = dir.filePath(u"loose"_qs).toUtf8() + '\n' + dir.filePath(u"docs"_qs).toUtf8();
    const QStringList args{u"--format=tsv"_qs, u"--properties=size"_qs};
    // The list arrives on standard input.
    const Result listed = runCli(args + QStringList{u"-"_qs}, m_config.path().toLocal8Bit(), QString(), list);
    const Result given = runCli(args + QStringList{dir.filePath(u"loose"_qs), dir.filePath(u"docs"_qs)},
                                m_config.path().toLocal8Bit());
    QCOMPARE(listed.out, given.out);
    QCOMPARE(listed.err, given.err);
    QCOMPARE(listed.exitCode, 0);
    // Checks the subfolder's file is really there, so equal outputs are not both empty.
    QVERIFY2(given.out.contains(dir.filePath(u"docs/sub/b"_qs).toUtf8()), given.out.constData());
}

// The output of many workers must match that of one, byte for byte, run after run.
void TestCli::oneWorkerWalksAsMany()
{
    // The walk read by many workers gives the rows, in order, and the
    // messages of the walk read by one; repeated, as the workers race. With
    // more workers than cores, the entries of the big folder are judged on
    // several threads.
    QTemporaryDir dir;
    const QString big = dir.filePath(u"big"_qs);
    QVERIFY(QDir().mkpath(big));
    // 300 files: k ending in 3 gives a '~' name, k ending in 7 a dot name, so 30 of each are left
    // out.
    for (int k = 0; k < 300; ++k)
        QVERIFY(writeFile(big + (k % 10 == 3 ? u"/~file%1"_qs : k % 10 == 7 ? u"/.file%1"_qs : u"/file%1"_qs).arg(k)));
    // 12 folders with 6 subfolders of 4 files each, and a '~' file in each of the 12.
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 6; ++j) {
            const QString folder = dir.filePath(QStringLiteral("f%1/g%2").arg(i).arg(j));
            QVERIFY(QDir().mkpath(folder));
            for (int k = 0; k < 4; ++k)
                QVERIFY(writeFile(folder + QStringLiteral("/file%1").arg(k)));
        }
        QVERIFY(writeFile(dir.filePath(QStringLiteral("f%1/~t").arg(i))));
    }
    const QStringList args{u"--format=tsv"_qs, u"--properties=name"_qs, dir.path()};
    const Result one = runCli(args, m_config.path().toLocal8Bit(), QString(), QByteArray(),
                              {u"QUILLFACET_WORKERS=1"_qs});
    // Header plus 12 × 6 × 4 = 288 plus 300 − 30 − 30 = 240 gives 529 lines.
    QCOMPARE(one.out.count('\n'), 1 + 12 * 6 * 4 + 300 - 30 - 30);
    // Alternates 16 workers (more than most machines' cores) with 3, five rounds in all.
    for (int round = 0; round < 5; ++round) {
        const Result many = runCli(args, m_config.path().toLocal8Bit(), QString(), QByteArray(),
                                   {u"QUILLFACET_WORKERS=%1"_qs.arg(round % 2 ? 3 : 16)});
        QCOMPARE(many.out, one.out);
        QCOMPARE(many.err, one.err);
        QCOMPARE(many.exitCode, one.exitCode);
    }
}

// Five formats, each with one and three workers.
void TestCli::runBesideTheWalkWritesAsAfterIt_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("workers");
    for (const char *format : {"text", "csv", "tsv", "json", "jsonl"})
        for (const char *workers : {"1", "3"})
            QTest::addRow("%s, %s workers", format, workers)
                    << QString::fromLatin1(format) << QString::fromLatin1(workers);
}

// The run overlaps the walk; its output and messages must equal those of a run that waits for the
// walk.
void TestCli::runBesideTheWalkWritesAsAfterIt()
{
    // The run starts on the first files while the walk goes on. Its output is
    // that of a run after the whole walk (as with reports in the box form,
    // which go out as they are made), and standard error keeps its order:
    // what the walk says, its summary, then the failures of the run.
    QTemporaryDir dir;
    // 10 × 4 × 5 = 200 files of 0 to 160 bytes, and a '~' file in each of the 10 top folders.
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 4; ++j) {
            const QString folder = dir.filePath(QStringLiteral("f%1/g%2").arg(i).arg(j));
            QVERIFY(QDir().mkpath(folder));
            for (int k = 0; k < 5; ++k)
                QVERIFY(writeFile(folder + QStringLiteral("/file%1.txt").arg(k), QByteArray(k * 40, 'x')));
        }
        QVERIFY(writeFile(dir.filePath(QStringLiteral("f%1/~t").arg(i))));
    }
    const QString gone = dir.filePath(QStringLiteral("gone.txt"));
    QFETCH(QString, format);
    QFETCH(QString, workers);
    // f3 is named again after the whole tree, so its files are scanned a second time.
    const QStringList args{u"--format="_qs + format, u"--properties=all"_qs, dir.path(), gone,
                           dir.filePath(QStringLiteral("f3"))};
    const QStringList env{u"QUILLFACET_WORKERS="_qs + workers, u"TZ=UTC"_qs};
    // The box error form shows reports as they are made; its standard output is the reference.
    const Result after = runCli(QStringList{u"--error-format=box"_qs} + args, m_config.path().toLocal8Bit(), QString(),
                                QByteArray(), env);
    QCOMPARE(after.exitCode, 1);
    // More lines than the 200 files prove the tree was reported.
    QVERIFY(after.out.count('\n') > 10 * 4 * 5);
    // What the scans skipped is said last, once the run has judged every file.
    const QByteArray expectedErr = "quillfacet-cli: " + gone.toUtf8()
                                   + ": No such file or directory\n"
                                     "quillfacet-cli: the scan skipped 11 named \"~...\"\n";
    // Four rounds without the box form, each matching the reference.
    for (int round = 0; round < 4; ++round) {
        const Result beside = runCli(args, m_config.path().toLocal8Bit(), QString(), QByteArray(), env);
        QCOMPARE(beside.out, after.out);
        QCOMPARE(beside.err, expectedErr);
        QCOMPARE(beside.exitCode, 1);
    }
}

void TestCli::closedOutputEndsTheWalk_data()
{
    // true: a pipe to head -1; false: --output=/dev/full.
    QTest::addColumn<bool>("closedPipe");
    QTest::newRow("reader of the pipe gone") << true;
    QTest::newRow("output that takes nothing") << false;
}

// An output that takes nothing more must stop the walk as well as the run; waitForFinished fails
// if the walk goes on.
void TestCli::closedOutputEndsTheWalk()
{
    // An output that takes no more (a reader such as `head -1` that has gone,
    // a full device) ends the run and the walk beside it: the command ends
    // well before the walk of a large tree would.
    QFETCH(bool, closedPipe);
    QTemporaryDir dir;
    // 300 folders of 30 files, 9000 in all.
    for (int i = 0; i < 300; ++i) {
        const QString folder = dir.filePath(QStringLiteral("f%1").arg(i));
        QVERIFY(QDir().mkpath(folder));
        for (int k = 0; k < 30; ++k)
            QVERIFY(writeFile(folder + QStringLiteral("/file%1").arg(k)));
    }
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    p.setProcessEnvironment(environment);
    QStringList args{u"--format=jsonl"_qs, u"--properties=size"_qs, dir.path()};
    // The command's output goes down a pipe to `head -1`, which reads one
    // record and goes.
    QProcess head;
    if (closedPipe) {
        // head reads the program's output through a pipe and exits after one line, closing the
        // pipe.
        p.setStandardOutputProcess(&head);
        head.start(QStringLiteral("head"), {u"-1"_qs});
        QVERIFY(head.waitForStarted(60000));
    } else {
        // Writing to /dev/full fails at the first write with ENOSPC.
        args.prepend(u"--output=/dev/full"_qs);
    }
    p.start(QStringLiteral(QUILLFACET_CLI), args);
    QVERIFY(p.waitForStarted(60000));
    QVERIFY2(p.waitForFinished(60000), "the command went on after its output was gone");
    if (closedPipe) {
        QVERIFY(head.waitForFinished(60000));
        QVERIFY(head.readAllStandardOutput().startsWith("{"));
        // A write to a closed pipe ends the program by SIGPIPE (a crash exit) or fails with status
        // 1; either is accepted.
        QVERIFY(p.exitStatus() == QProcess::CrashExit || p.exitCode() == 1);
    } else {
        QCOMPARE(p.exitCode(), 1);
        // Only the first line is fixed: the output's path and the ENOSPC text.
        QCOMPARE(p.readAllStandardError().split('\n').first(),
                 QByteArray("quillfacet-cli: /dev/full: No space left on device"));
    }
}

// Progress on standard error only with --progress, since that stream is a pipe here.
void TestCli::progressOnRequest()
{
    // Standard error is no terminal here, so progress shows only when asked
    // for; the last count is always shown, and the line is cleared after it.
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    QVERIFY(writeFile(a));
    // The same file twice, so the count reaches 2 of 2.
    const Result quiet = runCli({"--properties=size", a, a}, m_config.path().toLocal8Bit());
    QVERIFY(quiet.err.isEmpty());
    const Result shown = runCli({"--progress", "--properties=size", a, a}, m_config.path().toLocal8Bit());
    QCOMPARE(shown.exitCode, 0);
    // Each count starts with '\r' to overwrite the line before it.
    QVERIFY2(shown.err.contains("\r2/2 files"), shown.err.constData());
    // ESC [K clears to the end of the line after the last count.
    QVERIFY(shown.err.endsWith("\r\x1b[K"));
    // Progress does not change the report.
    QCOMPARE(shown.out, quiet.out);
}

// Rows of damaged MIME caches made from the system's own: one whole, eight cut short, and ones
// with single bits flipped.
void TestCli::damagedMimeCacheNeverCrashes_data()
{
    // Caches cut short or with one bit flipped, made from the system's.
    QTest::addColumn<QByteArray>("cache");
    QFile file(QStringLiteral("/usr/share/mime/mime.cache"));
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("no MIME cache on this system");
    const QByteArray cache = file.readAll();
    QTest::newRow("sound") << cache;
    // Cut to lengths from 0 up to 4 bytes short of the whole.
    for (const qsizetype length : {qsizetype(0), qsizetype(2), qsizetype(20), qsizetype(40), qsizetype(4096),
                                   cache.size() / 3, cache.size() / 2, cache.size() - 4})
        QTest::addRow("cut to %lld bytes", qlonglong(length)) << cache.left(length);
    // The high bit of each list offset of the header, then bits through
    // the lists themselves.
    for (qsizetype at = 4; at < 40; at += 4) {
        QByteArray flipped = cache;
        flipped[at] = char(flipped[at] ^ 0x80);
        QTest::addRow("bit 7 of byte %lld", qlonglong(at)) << flipped;
    }
    for (int i = 1; i <= 15; ++i) {
        // 15 points spread evenly past the first 40 bytes. Example: a 100040-byte cache gives, for
        // i = 8, 40 + 100000 × 8 / 16 = 50040.
        const qsizetype at = 40 + (cache.size() - 40) * i / 16;
        QByteArray flipped = cache;
        flipped[at] = char(flipped[at] ^ 0x40);
        QTest::addRow("bit 6 of byte %lld", qlonglong(at)) << flipped;
    }
}

// Each damaged cache sits in a copy of the system's MIME folder; the run must neither crash nor
// fail, and types must come out right whenever damage is reported.
void TestCli::damagedMimeCacheNeverCrashes()
{
    // The database beside the cache stays whole: its package files are what
    // types come from once the cache is found damaged.
    QFETCH(QByteArray, cache);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data/mime")) && QDir(dir.path()).mkpath(QStringLiteral("home")));
    const QString mime = dir.filePath(QStringLiteral("data/mime"));
    const QDir system(QStringLiteral("/usr/share/mime"));
    // Every other entry is a link to the system's, so only the cache differs.
    for (const QString &entry : system.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry != u"mime.cache")
            QVERIFY(QFile::link(system.filePath(entry), mime + u'/' + entry));
    QVERIFY(writeFile(mime + QStringLiteral("/mime.cache"), cache));
    QStringList files;
    for (const auto &[name, content] :
         {std::pair{"notes.txt", QByteArray("a few words\n")}, std::pair{"CMakeLists.txt", QByteArray("project(x)\n")},
          std::pair{"paper", QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")}, std::pair{"nothing", QByteArray()}}) {
        files.append(dir.filePath(QLatin1String(name)));
        QVERIFY(writeFile(files.last(), content));
    }
    const Result r = runCli(QStringList{"--format=csv", "--properties=name,mime"} + files,
                            m_config.path().toLocal8Bit(), QString(), QByteArray(),
                            {u"XDG_DATA_DIRS="_qs + dir.filePath(QStringLiteral("data")),
                             u"XDG_DATA_HOME="_qs + dir.filePath(QStringLiteral("home"))});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Said once, naming the file, where the cache is damaged; and the types
    // are those of the whole database.
    QVERIFY2(r.err.isEmpty()
                     || (r.err.count('\n') == 1
                         && r.err.startsWith("quillfacet-cli: " + QFile::encodeName(mime) + "/mime.cache: the MIME")),
             r.err.constData());
    // The types are checked for the whole cache and for every row that reported damage; other rows
    // need only not crash.
    if (QTest::currentDataTag() == QByteArrayLiteral("sound") || !r.err.isEmpty()) {
        QByteArray expected = "file,name,mime,escaped\r\n";
        const char *const types[] = {"text/plain", "text/x-cmake", "application/pdf", "application/x-zerosize"};
        for (qsizetype k = 0; k < files.size(); ++k)
            expected += files.at(k).toUtf8() + ',' + QFileInfo(files.at(k)).fileName().toUtf8() + ',' + types[k]
                        + ",false\r\n";
        QCOMPARE(r.out, expected);
    }
}

// A FIFO in place of the settings file: the run must not block on it, and the box form still shows
// its address.
void TestCli::settingsStoreThatIsAFifo()
{
    // The box format names the support address from the settings store. A
    // FIFO in the store's place holds no values: the command neither waits
    // for a writer (runCli gives up after a minute) nor reads from one.
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // The settings file's name in the config folder is replaced by a FIFO.
    QCOMPARE(::mkfifo(QFile::encodeName(config.filePath(QStringLiteral("Tarnwell.ini"))).constData(), 0600), 0);
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    const Result r = runCli({"--error-format=box", "--format=jsonl", "--properties=size", missing},
                            QFile::encodeName(config.path()));
    QCOMPARE(r.exitCode, 1);
    // The address shown is the one the program uses when the store holds no values.
    QVERIFY2(r.err.contains("support@tarnwell.example"), r.err.constData());
}

void TestCli::closedStandardStreams_data()
{
    // %F is a file of one byte, %O an output file beside it.
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("err");
    const QStringList records{"--format=jsonl", "--properties=size"};
    // The message when a closed standard output is written to.
    const QByteArray badOutput = "quillfacet-cli: standard output: Bad file descriptor\n";
    const QByteArray badInput = "quillfacet-cli: standard input: Bad file descriptor\n";
    QTest::newRow("stdout closed: report") << ">&-" << QStringList{"%F"} << 1 << badOutput;
    QTest::newRow("stdout closed: records") << ">&-" << records + QStringList{"%F"} << 1 << badOutput;
    QTest::newRow("stdout closed: help") << ">&-" << QStringList{"--help"} << 1 << badOutput;
    // With --output, a closed standard output is never written to, so the run succeeds.
    QTest::newRow("stdout closed: records to a file")
            << ">&-" << records + QStringList{"--output=%O", "%F"} << 0 << QByteArray();
    // Reading from a closed standard input fails, then "No files added." follows.
    QTest::newRow("stdin closed: -") << "<&-" << records + QStringList{"-"} << 1
                                     << badInput + "quillfacet-cli: No files added.\n";
    QTest::newRow("stdin closed: -0") << "<&-" << records + QStringList{"-0"} << 1
                                      << badInput + "quillfacet-cli: No files added.\n";
    // With a path given, standard input is not read, so its being closed does no harm.
    QTest::newRow("stdin closed: a path") << "<&-" << records + QStringList{"%F"} << 0 << QByteArray();
}

void TestCli::closedStandardStreams()
{
    // The stream is closed by the shell that then becomes the command, so
    // the command starts without it.
    QFETCH(QString, redirection);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, err);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a"));
    QVERIFY(writeFile(file));
    const QString output = dir.filePath(QStringLiteral("out.jsonl"));
    for (QString &arg : args)
        arg.replace(u"%F"_qs, file).replace(u"%O"_qs, output);
    // $0 is the program, "$@" the rest; exec replaces the shell, so the program starts with the
    // stream already closed.
    const Result r = runCli(QStringList{"-c", "exec \"$0\" \"$@\" " + redirection, QStringLiteral(QUILLFACET_CLI)}
                                    + args,
                            m_config.path().toLocal8Bit(), QString(), QByteArray(), {}, QStringLiteral("/bin/sh"));
    QCOMPARE(r.err, err);
    QCOMPARE(r.exitCode, exitCode);
    const QByteArray record = "{\"file\":\"" + file.toUtf8() + "\",\"size\":1,\"escaped\":false}\n";
    // With an output file the record must be there.
    if (args.contains(QStringLiteral("--output=") + output)) {
        QFile written(output);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), record);
    } else if (redirection == u"<&-" && exitCode == 0) {
        QCOMPARE(r.out, record);
    }
}

// With a stack limit too large for any thread, worker threads cannot start; the run goes on with
// those that do, even none.
void TestCli::workersThatCannotStart()
{
    // Threads that the system cannot start (here: each would need a stack
    // larger than the address space) leave the run to the ones that start,
    // down to none: the report is the same as with all of them.
#ifdef __SANITIZE_THREAD__
    QSKIP("ThreadSanitizer cannot lay out its memory under a stack limit this large");
#endif
    QTemporaryDir dir;
    QStringList args{u"--properties=name,size,type,version"_qs, u"--format=csv"_qs};
    for (int i = 0; i < 12; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1").arg(i) + (i % 3 == 0 ? u".txt"_qs : QString()));
        QVERIFY(writeFile(path, QByteArray("line ") + QByteArray::number(i) + '\n'));
        args.append(path);
    }
    // A run with eight workers and no limit is the reference.
    const Result reference = runCli(args, m_config.path().toLocal8Bit(), {}, {}, {u"QUILLFACET_WORKERS=8"_qs});
    QCOMPARE(reference.exitCode, 0);
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_qs, m_config.path());
    environment.insert(u"LC_ALL"_qs, u"C.UTF-8"_qs);
    environment.insert(u"QUILLFACET_WORKERS"_qs, u"8"_qs);
    p.setProcessEnvironment(environment);
    // Runs in the child before exec: raises the stack limit, which new threads take as their stack
    // size.
    p.setChildProcessModifier([] {
        struct rlimit stack
        { };
        ::getrlimit(RLIMIT_STACK, &stack);
        // 2 to the 48th is 256 TiB, beyond the address space, so no thread stack of that size
        // fits.
        stack.rlim_cur = rlim_t(1) << 48;
        // The soft limit cannot pass the hard limit, so it is capped there.
        if (stack.rlim_max != RLIM_INFINITY && stack.rlim_max < stack.rlim_cur)
            stack.rlim_cur = stack.rlim_max;
        ::setrlimit(RLIMIT_STACK, &stack);
    });
    p.start(QStringLiteral(QUILLFACET_CLI), args);
    QVERIFY(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit, err.constData());
    QCOMPARE(p.exitCode(), 0);
    // No message: threads that do not start are not reported.
    QCOMPARE(err, QByteArray());
    // Same bytes as the reference run.
    QCOMPARE(p.readAllStandardOutput(), reference.out);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
