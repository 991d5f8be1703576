/*
 * Tests for SaveListviewProperlySpaced, which writes a results table as a text report with only
 * ticked rows written. Each column is padded with blanks to its widest header or cell, measured
 * over every row including unticked ones, and each cell is followed by a tab and each line by CR
 * LF. Given a path, the finished report replaces the old file only when the whole save succeeds;
 * given a device, the report goes straight to it. A FakeOperation, when passed, records progress
 * values, statuses and yields. A RecordingReporter collects each failure's number, tag and
 * description; an empty list of numbers means success.
 */
#include "FakeOperation.h"
#include "FileSizeLimit.h"
#include "TableFixture.h"
#include "TestFiles.h"
#include "TestTree.h"

#include "base/ErrorReport.h"
#include "output/TextReport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace qf;

class TestTextReport : public QObject
{
    Q_OBJECT
private slots:
    void writesExactBytes_data();
    void writesExactBytes();
    void replacesExistingFileWhole();
    void stoppedSaveLeavesOldFile();
    void reportsProgress_data();
    void reportsProgress();
    void missingFolderReportsEveryDependentStatement();
    void failedWriteKeepsExistingFile_data();
    void failedWriteKeepsExistingFile();
    void tableClearedDuringYieldIsReportedNotRead();
    void devicesAndPipesAreWrittenNotReplaced();
    void linkedReportReplacesTheFileLinkedTo();
    void failingDeviceReportsItsCause_data();
    void failingDeviceReportsItsCause();
    void largeReportIsTheSameWithOrWithoutAWatcher();
};

namespace {

// A device that takes no bytes, as a full disk would.
class RefusingDevice final : public QIODevice
{
protected:
    // Reads fail, and every write fails with the description that failingDeviceReportsItsCause
    // expects.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override
    {
        setErrorString(QStringLiteral("No room on the device"));
        return -1;
    }
};

} // namespace

void TestTextReport::writesExactBytes_data()
{
    QTest::addColumn<TableFixture>("item");
    QTest::addColumn<QByteArray>("expected");

    // The worked example makes lines of 23 bytes each: 13 for the padded Filename column, 6 for
    // Name, two tabs and CR LF. That is why other tests expect 3 * 23 bytes, for its header and
    // two ticked rows.
    QTest::newRow("worked example: unticked row 2 still sets width 13") << workedExample()
                                                                        << QByteArray("Filename     \tName  \t\r\n"
                                                                                      "C:\\x.txt     \tx.txt \t\r\n"
                                                                                      "C:\\zz.txt    \tzz.txt\t\r\n");
    QTest::newRow("columns but no rows: header line only")
            << TableFixture{{QStringLiteral("Filename"), QStringLiteral("Size")}, {}, {}}
            << QByteArray("Filename\tSize\t\r\n");
    QTest::newRow("before the first extraction: Filename only")
            << TableFixture{{QStringLiteral("Filename")}, {}, {}} << QByteArray("Filename\t\r\n");
    // With no columns, a line is just CR LF.
    QTest::newRow("no columns, no rows: one empty line") << TableFixture{} << QByteArray("\r\n");
    // Widths come from long text (9) and wider (5), though neither row is written.
    QTest::newRow("none ticked: header only, widths from every row") << TableFixture{
            {QStringLiteral("A"), QStringLiteral("B")},
            {{QStringLiteral("long text"), QStringLiteral("x")}, {QStringLiteral("y"), QStringLiteral("wider")}},
            {false, false}} << QByteArray("A        \tB    \t\r\n");
    QTest::newRow("header longer than every cell sets the width")
            << TableFixture{{QStringLiteral("Filename"), QStringLiteral("Date Last Modified")},
                            {{QStringLiteral("a"), QStringLiteral("b")}},
                            {}}
            << QByteArray("Filename\tDate Last Modified\t\r\n"
                          "a       \tb                 \t\r\n");
    // Blanks are content: "  a" counts 3, so cc is padded to 3, and b with its two blanks makes N
    // 3 wide.
    QTest::newRow("leading and trailing blanks kept and counted")
            << TableFixture{{QStringLiteral("F"), QStringLiteral("N")},
                            {{QStringLiteral("  a"), QStringLiteral("b  ")},
                             {QStringLiteral("cc"), QStringLiteral("d")}},
                            {}}
            << QByteArray("F  \tN  \t\r\n"
                          "  a\tb  \t\r\n"
                          "cc \td  \t\r\n");
    // Width counts the raw characters: c, CR, LF, d is 4 units, so the header becomes F and three
    // blanks and a\tb gets one.
    QTest::newRow("tab and line break in a cell written unchanged")
            << TableFixture{{QStringLiteral("F")}, {{QStringLiteral("a\tb")}, {QStringLiteral("c\r\nd")}}, {}}
            << QByteArray("F   \t\r\n"
                          "a\tb \t\r\n"
                          "c\r\nd\t\r\n");
    // A name holding CR or LF would break its line and could pass for
    // further rows: it is escaped, its backslashes doubled, and measured so;
    // other names and other columns keep their exact bytes.
    QTest::newRow("names holding CR or LF escaped")
            << TableFixture{{QStringLiteral("Filename"), QStringLiteral("Name"), QStringLiteral("Type")},
                            {{QStringLiteral("/x/a\r\nb\\c"), QStringLiteral("a\r\nb\\c"), QStringLiteral("t\r\nu")},
                             {QStringLiteral("/x/d\\e"), QStringLiteral("d\\e"), QStringLiteral("v")}},
                            {}}
            << QByteArray("Filename    \tName     \tType\t\r\n"
                          "/x/a\\r\\nb\\\\c\ta\\r\\nb\\\\c\tt\r\nu\t\r\n"
                          "/x/d\\e      \td\\e      \tv   \t\r\n");
    // The emoji is a surrogate pair, so it counts 2 and gets one blank; é counts 1 and gets two;
    // abc sets the width to 3.
    QTest::newRow("non-ASCII measured in UTF-16 units: emoji 2, e-acute 1")
            << TableFixture{{QStringLiteral("F")},
                            {{QString::fromUtf8("\xF0\x9F\x98\x80")},
                             {QString::fromUtf8("\xC3\xA9")},
                             {QStringLiteral("abc")}},
                            {}}
            << QByteArray("F  \t\r\n"
                          "\xF0\x9F\x98\x80 \t\r\n"
                          "\xC3\xA9  \t\r\n"
                          "abc\t\r\n");
    // A short row is padded as if its missing cells were empty: /a gets five blanks under Size.
    QTest::newRow("row with fewer cells than columns: missing cells empty")
            << TableFixture{{QStringLiteral("F"), QStringLiteral("Size")},
                            {{QStringLiteral("/a")}, {QStringLiteral("/b"), QStringLiteral("12345")}},
                            {}}
            << QByteArray("F \tSize \t\r\n"
                          "/a\t     \t\r\n"
                          "/b\t12345\t\r\n");
}

void TestTextReport::writesExactBytes()
{
    QFETCH(TableFixture, item);
    QFETCH(QByteArray, expected);
    ResultsTable table;
    item.fill(table);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The bytes do not depend on whether a progress display is given.
    for (const bool withProgress : {false, true}) {
        // Each pass writes its own file, so the run with progress cannot read the bytes of the run
        // without it.
        const QString path = dir.filePath(withProgress ? QStringLiteral("with.txt") : QStringLiteral("without"));
        RecordingReporter reporter;
        FakeOperation progress;
        SaveListviewProperlySpaced(table, path, withProgress ? &progress : nullptr, reporter);
        // An empty list of numbers means nothing was reported.
        QCOMPARE(reporter.lines(), QList<int>());
        QCOMPARE(readFile(path), expected);
    }
    // Nor on whether they go to a file or to a device, which stays open.
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    RecordingReporter reporter;
    // The device overload writes into the open buffer and leaves it open for the caller.
    SaveListviewProperlySpaced(table, buffer, nullptr, reporter);
    QCOMPARE(reporter.lines(), QList<int>());
    QVERIFY(buffer.isOpen());
    QCOMPARE(buffer.data(), expected);
}

void TestTextReport::replacesExistingFileWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report"));
    QVERIFY(writeFile(path, QByteArray(5000, 'x')));
    ResultsTable table;
    workedExample().fill(table);
    RecordingReporter reporter;
    SaveListviewProperlySpaced(table, path, nullptr, reporter);
    QCOMPARE(reporter.lines(), QList<int>());
    // 69 bytes in all, written over a file of 5000: the old content is gone, not overwritten in
    // part.
    QCOMPARE(readFile(path).left(9), QByteArray("Filename "));
    QCOMPARE(readFile(path).size(), 3 * 23);
}

void TestTextReport::stoppedSaveLeavesOldFile()
{
    // Asked to stop part-way (Escape in the window): nothing is committed,
    // the old file stays whole, and "Done." is never shown.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report"));
    QVERIFY(writeFile(path, QByteArray("the old report\r\n")));
    TableFixture item = workedExample();
    // Fifty more rows give the fake operation enough yields to stop at the twentieth, part-way
    // through the rows.
    for (int i = 0; i < 50; ++i)
        item.rows.append({QStringLiteral("C:\\r%1.txt").arg(i), QStringLiteral("r%1.txt").arg(i)});
    ResultsTable table;
    item.fill(table);
    RecordingReporter reporter;
    FakeOperation progress;
    progress.stopAfterYields = 20;
    SaveListviewProperlySpaced(table, path, &progress, reporter);
    QCOMPARE(reporter.lines(), QList<int>());
    QCOMPARE(readFile(path), QByteArray("the old report\r\n"));
    QVERIFY(!progress.statuses.contains(QStringLiteral("Done.")));
    // The display still ends on its idle text, and the listing, hidden files included, shows no
    // partial file left behind.
    QCOMPARE(progress.statuses.last(), QStringLiteral("Progress Bar"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report")});
}

void TestTextReport::reportsProgress_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QList<int>>("untickedRows"); // 1-based
    QTest::newRow("3 rows, row 2 unticked") << 3 << QList<int>{2};
    // q is rowCount / 2000 in integer division: 2500 gives 1, and 1999 gives 0.
    QTest::newRow("2500 rows: values raised by q = 1, row 1000 unticked") << 2500 << QList<int>{1000, 2500};
    QTest::newRow("1999 rows: q = 0, last row gives exactly 100") << 1999 << QList<int>{};
}

void TestTextReport::reportsProgress()
{
    QFETCH(int, rowCount);
    QFETCH(QList<int>, untickedRows);
    ResultsTable table;
    table.addColumn(QStringLiteral("Filename"), 1440);
    for (int r = 1; r <= rowCount; ++r)
        table.appendRow({QStringLiteral("/f") + QString::number(r)}, !untickedRows.contains(r));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub.dir.report.txt"));
    const QString status = QStringLiteral("status Writing file: sub.dir.report.txt");
    RecordingReporter reporter;
    FakeOperation progress;
    SaveListviewProperlySpaced(table, path, &progress, reporter);
    QCOMPARE(reporter.lines(), QList<int>());

    // Seventeen significant digits print a double exactly, so each expected value must agree to
    // the last bit, not just round alike.
    auto value = [](double v) { return QStringLiteral("progress ") + QString::number(v, 'g', 17); };
    // Three fixed steps, at 1, 10 and 20, come before any row; each is followed by the status,
    // which names only the file, not its folder.
    QStringList expected{value(1), status, value(10), status, value(20), status};
    const int q = rowCount / 2000;
    for (int r = 1; r <= rowCount; ++r) {
        if (untickedRows.contains(r))
            continue;
        // For 3 rows, row 1 gives (0 + 1) / 3 * 100, about 33.33, and row 3 gives 100. For 2500
        // rows, row 1 gives 0.08 and row 2499 gives exactly 100. Unticked rows give no value.
        expected << value((double(q) + double(r)) / double(rowCount) * 100.0);
        // A count follows every thousandth row, by its place in the table, and only for a written
        // row: in the second case row 1000 adds none, while row 2000 does.
        if (r % 1000 == 0)
            expected << status + QStringLiteral(" (") + QString::number(r) + u')';
    }
    // After the rows come 100 and Done., then the display is reset to 0 and its idle text.
    expected << value(100) << QStringLiteral("status Done.") << value(0) << QStringLiteral("status Progress Bar");
    QCOMPARE(progress.events, expected);
    // At least once per row, so the window keeps answering.
    QVERIFY2(progress.yields >= rowCount, qPrintable(QString::number(progress.yields)));
}

void TestTextReport::missingFolderReportsEveryDependentStatement()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no-such-folder/report.txt"));
    ResultsTable table;
    workedExample().fill(table); // two ticked rows
    RecordingReporter reporter;
    FakeOperation progress;
    SaveListviewProperlySpaced(table, path, &progress, reporter);

    // The same five numbers appear here and again for a pipe with no reader and for a device that
    // is not open. Each entry carries the writer's tag and a description.
    QCOMPARE(reporter.lines(), (QList<int>{156, 170, 222, 222, 232}));
    for (const RecordingReporter::Entry &e : std::as_const(reporter.entries)) {
        QCOMPARE(e.tag, ReportWriterTag);
        QVERIFY(!e.description.isEmpty());
    }
    QVERIFY(!QFile::exists(path));
    // Never "Done." after a failure, but the display still ends idle.
    QVERIFY(!progress.events.contains(QStringLiteral("status Done.")));
    QCOMPARE(progress.events.mid(progress.events.size() - 2),
             (QStringList{QStringLiteral("progress 0"), QStringLiteral("status Progress Bar")}));
}

void TestTextReport::failedWriteKeepsExistingFile_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QList<int>>("expectedLines");
    // 40 short rows fit in one block: the failure shows when the file is closed.
    QTest::newRow("small report fails at the close") << 40 << QList<int>{232};
    // 60000 rows pass the block size: the first failing block write is
    // reported once, with the system's reason, and the writing stops.
    QTest::newRow("large report fails mid-way") << 60000 << QList<int>{222};
}

void TestTextReport::failedWriteKeepsExistingFile()
{
    QFETCH(int, rowCount);
    QFETCH(QList<int>, expectedLines);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    const QByteArray old("the old report\r\n");
    QVERIFY(writeFile(path, old));

    ResultsTable table;
    table.addColumn(QStringLiteral("Filename"), 1440);
    for (int r = 0; r < rowCount; ++r)
        table.appendRow({QStringLiteral("/some/folder/file-%1.txt").arg(r)});

    RecordingReporter reporter;
    {
        // The limit is held only inside this scope, around the save; the first reported
        // description must be the system's text for EFBIG.
        FileSizeLimit limit(256);
        QVERIFY(limit.ok());
        SaveListviewProperlySpaced(table, path, nullptr, reporter);
    }
    QCOMPARE(reporter.lines(), expectedLines);
    QCOMPARE(reporter.entries.first().description, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(readFile(path), old);
    // The partial file is gone as well.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.txt")});
}

void TestTextReport::tableClearedDuringYieldIsReportedNotRead()
{
    ResultsTable table;
    workedExample().fill(table);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    RecordingReporter reporter;
    FakeOperation progress;
    // Another handler clears the table while the first row is being written.
    progress.onYield = [&] {
        // With three rows, row 1's progress value prints as 33.33…, so the table is emptied at the
        // yield after row 1, before rows 2 and 3 are read.
        if (!progress.events.isEmpty() && progress.events.last().startsWith(u"progress 33"))
            table.clearRows();
    };
    SaveListviewProperlySpaced(table, path, &progress, reporter);
    // Rows 2 and 3 can no longer be read: reported, never read past the table.
    QCOMPARE(reporter.lines(), (QList<int>{188, 188}));
    // Widths were measured before the clearing, so row 1 keeps its 13-wide padding even though the
    // row that set it is gone.
    QCOMPARE(readFile(path), QByteArray("Filename     \tName  \t\r\n"
                                        "C:\\x.txt     \tx.txt \t\r\n"));
}

void TestTextReport::devicesAndPipesAreWrittenNotReplaced()
{
    // Renaming a finished report over /dev/null would swap the device for a
    // plain file: a device or a pipe is written directly instead.
    ResultsTable table;
    workedExample().fill(table);
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    // mkfifo makes a named pipe in the test folder, readable and writable by its owner.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);

    // Nobody reading: the report fails at once instead of waiting forever.
    RecordingReporter lonely;
    // With no reader, the save must fail at once rather than block in its open, and it reports the
    // same numbers as a missing folder.
    SaveListviewProperlySpaced(table, QFile::decodeName(fifo), nullptr, lonely);
    QCOMPARE(lonely.lines(), QList<int>({156, 170, 222, 222, 232}));

    // With a reader, the report goes through the pipe, which stays a pipe.
    QByteArray received;
    // The reader's blocking open waits for a writer, then reads until the writer closes and end of
    // file arrives.
    std::thread reader([&] {
        const int fd = ::open(fifo.constData(), O_RDONLY);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, n);
        ::close(fd);
    });
    RecordingReporter reporter;
    // The writer opens without waiting, so give the reader its open first.
    for (int tries = 0; tries < 500; ++tries) {
        // Entries are cleared on each try, so only the last attempt's failures count.
        reporter.entries.clear();
        SaveListviewProperlySpaced(table, QFile::decodeName(fifo), nullptr, reporter);
        if (reporter.entries.isEmpty())
            break;
        QThread::msleep(10);
    }
    if (!reporter.entries.isEmpty()) // never let the reader wait forever
        ::close(::open(fifo.constData(), O_WRONLY));
    reader.join();
    QCOMPARE(reporter.lines(), QList<int>());
    // 69 bytes: the worked example's three lines of 23.
    QCOMPARE(received.size(), 3 * 23);
    struct stat st
    { };
    QCOMPARE(::stat(fifo.constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));

    // A character device (the null device, made here) stays a device.
    const QByteArray null = QFile::encodeName(dir.filePath(QStringLiteral("null")));
    if (::mknod(null.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        QSKIP("making a device node needs root");
    RecordingReporter quiet;
    SaveListviewProperlySpaced(table, QFile::decodeName(null), nullptr, quiet);
    QCOMPARE(quiet.lines(), QList<int>());
    QCOMPARE(::stat(null.constData(), &st), 0);
    // The node is still a character device, not a plain file put in its place.
    QVERIFY(S_ISCHR(st.st_mode));
}

void TestTextReport::linkedReportReplacesTheFileLinkedTo()
{
    ResultsTable table;
    workedExample().fill(table);
    TestTree tree;
    // link.txt is a symbolic link to target.txt, which starts as three bytes.
    QVERIFY(tree.file("target.txt", "old") && tree.symlink(tree.nativeAt("target.txt"), "link.txt"));
    const QString target = tree.at(u"target.txt"_qs);
    const QString link = tree.at(u"link.txt"_qs);
    RecordingReporter reporter;
    SaveListviewProperlySpaced(table, link, nullptr, reporter);
    QCOMPARE(reporter.lines(), QList<int>());
    // The link stays a link, and the 69 bytes land in the file it points to.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(target).size(), 3 * 23);
}

void TestTextReport::failingDeviceReportsItsCause_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QString>("description");
    // Not open: the same five numbers as a missing folder, each described as File not open.
    QTest::newRow("device not open: every dependent statement")
            << false << QList<int>{156, 170, 222, 222, 232} << u"File not open"_qs;
    // The two lines fit in one block, which the end writes.
    QTest::newRow("device refusing the bytes: the end, with its reason")
            << true << QList<int>{232} << u"No room on the device"_qs;
}

void TestTextReport::failingDeviceReportsItsCause()
{
    QFETCH(bool, open);
    QFETCH(QList<int>, lines);
    QFETCH(QString, description);
    ResultsTable table;
    workedExample().fill(table); // two ticked rows
    RefusingDevice device;
    if (open)
        QVERIFY(device.open(QIODevice::WriteOnly));
    RecordingReporter reporter;
    SaveListviewProperlySpaced(table, device, nullptr, reporter);
    QCOMPARE(reporter.lines(), lines);
    for (const RecordingReporter::Entry &e : std::as_const(reporter.entries))
        QCOMPARE(e.description, description);
}

void TestTextReport::largeReportIsTheSameWithOrWithoutAWatcher()
{
    // Without a watcher, a report of many rows is measured and made on two
    // threads: the file, and every failure reported, must be what one
    // thread makes with a watcher. Three and a bit chunks of rows, the
    // widest cells in different halves and chunks, names to escape, wide
    // characters, unticked rows and rows with fewer cells; over 1 MiB, so
    // that the file is written in several blocks.
    ResultsTable table;
    table.addColumn(QLatin1StringView(PathColumnHeader), 0);
    table.addColumn(QStringLiteral("Size"), 0, Property::Size);
    table.addColumn(QStringLiteral("Name"), 0, Property::Name);
    // 3 * 4096 + 123 makes 12411 rows.
    const qsizetype rows = 3 * 4096 + 123;
    for (qsizetype i = 0; i < rows; ++i) {
        QString path = QStringLiteral("/data/folder/f%1").arg(i);
        // Every 997th path gets a line feed and a backslash to escape, and every 1001st gets an é
        // and a surrogate pair. Row 9000 has the widest path and row 5000 the widest size.
        if (i % 997 == 0)
            path += QStringLiteral("\nline\\");
        if (i % 1001 == 0)
            path += QStringLiteral("\u00e9\U0001F600");
        if (i == 9000)
            path += QString(120, u'w');
        QString size = QString::number(i * 7) + QStringLiteral(" bytes");
        if (i == 5000)
            size = QString(60, u'9');
        // /data/folder/ is 13 characters, so the Name cell is the path from the f onward.
        const QString cells[] = {path, size, path.mid(13)};
        // Every 17th row gives only its first cell, and every 13th is unticked; row 0 is both and
        // also carries both extra suffixes.
        table.appendRow(cells, i % 17 == 0 ? 1 : 3, i % 13 != 0);
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray one;
    for (const bool watched : {true, false}) {
        const QString path = dir.filePath(watched ? QStringLiteral("watched.txt") : QStringLiteral("alone.txt"));
        RecordingReporter reporter;
        FakeOperation progress;
        SaveListviewProperlySpaced(table, path, watched ? &progress : nullptr, reporter);
        QCOMPARE(reporter.lines(), QList<int>());
        const QByteArray bytes = readFile(path);
        if (watched)
            one = bytes;
        else
            QVERIFY(bytes == one); // QCOMPARE would print a megabyte
    }
    QVERIFY(one.size() > (1 << 20));
    // Row 997 is ticked and has all three cells; its line feed appears as a backslash and n, and
    // its backslash is doubled.
    QVERIFY(one.contains("f997\\nline\\\\"));
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    RecordingReporter toBuffer;
    // The buffer, written without a watcher, must hold the same bytes as both files.
    SaveListviewProperlySpaced(table, buffer, nullptr, toBuffer);
    QCOMPARE(toBuffer.lines(), QList<int>());
    QVERIFY(buffer.data() == one);

    // A device that takes nothing, open or not.
    for (const bool open : {true, false}) {
        // lines[0] holds the run without a watcher, lines[1] the run with one.
        QList<int> lines[2];
        for (const bool watched : {true, false}) {
            RefusingDevice device;
            if (open)
                QVERIFY(device.open(QIODevice::WriteOnly));
            RecordingReporter reporter;
            FakeOperation progress;
            SaveListviewProperlySpaced(table, device, watched ? &progress : nullptr, reporter);
            lines[watched ? 1 : 0] = reporter.lines();
        }
        // Both runs must report something, and the same numbers in the same order, whether or not
        // a watcher is given.
        QVERIFY(!lines[1].isEmpty());
        QCOMPARE(lines[0], lines[1]);
    }
}

QTEST_GUILESS_MAIN(TestTextReport)
#include "tst_textreport.moc"
