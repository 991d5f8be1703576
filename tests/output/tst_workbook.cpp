/*
 * Tests the spreadsheet export. Each test builds a ResultsTable, either by hand or through the
 * same date and size formatting the extraction uses, and writes it with writeWorkbook. It then
 * checks the result in one of three ways: reading the sheet back through LibreOffice as CSV,
 * unpacking the sheet XML with unzip, or inspecting the file system. Tests that depend on an
 * external tool skip when the tool is absent or the read-back yields nothing. initTestCase fixes
 * the time zone for the whole run, so every date comparison depends on it running first. Failure
 * cases expect a Failure and check that the target keeps its old bytes with nothing left beside
 * it, even when a forked child is killed mid-export.
 */
#include "FakeOperation.h"
#include "OfficeReadBack.h"
#include "TableFixture.h"
#include "TestTree.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "extract/Formatting.h"
#include "output/WorkbookWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qf;

// QTest runs the private slots in declaration order, and a slot with a _data partner runs once for
// each row that partner adds.
class TestWorkbook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsBackCellByCell_data();
    void readsBackCellByCell();
    void datesAndSizesAreRealCells_data();
    void datesAndSizesAreRealCells();
    void columnsSizedToContent();
    void refusedCellReportedAndOthersKept();
    void refusedCellWithoutReporterKeepsExistingFile();
    void missingFolderThrows();
    void newWorkbookTakesTheUsersPermissions();
    void pipeIsRefusedAndLinkFollowed();
    void tableClearedWhileYieldingThrows();
    void tooManyRowsThrowsBeforeWriting();
    void killedExportLeavesNothingBehind_data();
    void killedExportLeavesNothingBehind();
};

namespace {

// Pipes the first worksheet's XML out of the workbook with unzip -p. If unzip does not finish
// within 30 seconds the result is empty, so the caller's checks fail instead of blocking.
QByteArray sheetXml(const QString &workbook)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, QStringLiteral("xl/worksheets/sheet1.xml")});
    if (!unzip.waitForFinished(30000))
        return {};
    return unzip.readAllStandardOutput();
}

// On a file that cannot be opened this returns the marker "<missing>", so a comparison with
// expected bytes fails visibly instead of matching an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The date and time are taken as wall-clock time in the zone set by initTestCase and turned into
// seconds since the epoch. The other two FileTime fields are the same for every row.
FileTime localTime(QDate date, QTime time)
{
    return FileTime{QDateTime(date, time).toSecsSinceEpoch(), 250000000, true};
}

// One row as the extraction makes it: the date and size texts written by
// DateText and ConvertUnitTo from the raw values stored beside them.
void appendExtracted(ResultsTable &table, const QLocale &locale, const QString &path, const FileTime &modified,
                     int64_t size, int16_t unit)
{
    const DateText dates(locale);
    RecordingReporter reporter;
    // ConvertUnitTo runs with `locale` as the default locale, and the default goes back to C right
    // after, so the rest of the test keeps C formatting.
    QLocale::setDefault(locale);
    // The three texts follow the column order callers add: Filename, Date Last Modified, Size.
    const QString cells[] = {path, dates.format(modified),
                             ConvertUnitTo(unit, double(size), reporter, QStringLiteral("in Test "))};
    QLocale::setDefault(QLocale::c());
    RawValues raw;
    raw.size = size;
    raw.sizeUnit = unit;
    raw.modified = modified;
    raw.setShown(Property::DateLastModified);
    raw.setShown(Property::Size);
    table.appendRow(cells, 3, raw);
}

// What a spreadsheet in the C/en-US locale shows for a date or size text of
// `locale`: English AM/PM words, its decimal point and digits. As a CSV field,
// quoted where it holds the separator.
QString shownInEnglish(QString text, const QLocale &locale, bool size)
{
    // A size text with the locale's decimal comma, as in sq_AL, gets a point instead. Date texts
    // only get their AM/PM words swapped, case-insensitively.
    if (size) {
        text.replace(locale.decimalPoint(), QStringLiteral("."));
    } else {
        text.replace(locale.amText(), QStringLiteral("AM"), Qt::CaseInsensitive);
        text.replace(locale.pmText(), QStringLiteral("PM"), Qt::CaseInsensitive);
    }
    // Digits of other scripts, such as those of as_IN, are mapped through their digit value to
    // ASCII 0 to 9.
    for (QChar &ch : text) {
        if (ch.isDigit())
            ch = QChar(u'0' + ch.digitValue());
    }
    // A text holding a comma is wrapped in quotes, as it appears in the CSV read back.
    return text.contains(u',') ? u'"' + text + u'"' : text;
}

// The sheet read back by LibreOffice in the C locale, so that what it shows
// does not depend on the locale the tests run under.
QStringList readBackInCLocale(const QString &workbook, QString *why)
{
    const QByteArray lcAll = qgetenv("LC_ALL");
    // Both the value and whether LC_ALL was set are kept, so an unset LC_ALL is unset again
    // afterwards instead of being left set to an empty value.
    const bool hadLcAll = qEnvironmentVariableIsSet("LC_ALL");
    qputenv("LC_ALL", "C.UTF-8");
    const QStringList lines = readBackWithLibreOffice(workbook, why);
    if (hadLcAll)
        qputenv("LC_ALL", lcAll);
    else
        qunsetenv("LC_ALL");
    // Callers treat an empty list as a reason, given in `why`, to skip.
    return lines;
}

} // namespace

// Runs once before all other slots, so every FileTime made by localTime and every date formatted
// by the code under test use this zone.
void TestWorkbook::initTestCase()
{
    // Half-hour offset: a date written in UTC instead of local time shows.
    qputenv("TZ", "Asia/Kolkata");
    // tzset makes the C library reread TZ now; without it, local-time conversions could keep the
    // zone read at start-up.
    tzset();
}

// C gives day, month name and year with a 24-hour clock; en_US gives short numeric dates with
// AM/PM. The midnight date has no time part in either.
void TestWorkbook::readsBackCellByCell_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("modified1");
    QTest::addColumn<QString>("modified3");

    QTest::newRow("C locale dates") << u"C"_qs << u"14 Mar 2024 13:05:09"_qs << u"1 Jan 2020"_qs;
    QTest::newRow("en_US dates, 12-hour clock") << u"en_US"_qs << u"3/14/24 1:05:09 PM"_qs << u"1/1/20"_qs;
}

void TestWorkbook::readsBackCellByCell()
{
    QFETCH(QString, locale);
    QFETCH(QString, modified1);
    QFETCH(QString, modified3);

    // The worked example (rows 1 and 3 ticked, a=b.txt loses its "="), with
    // a date column made from raw values and some awkward texts beside it:
    // the "Size" texts here were not made from sizes and stay text.
    const DateText dates{QLocale(locale)};
    const FileTime afternoon = localTime(QDate(2024, 3, 14), QTime(13, 5, 9));
    const FileTime midnight = localTime(QDate(2020, 1, 1), QTime(0, 0));
    ResultsTable table;
    table.addColumn(u"Filename"_qs, 1440);
    table.addColumn(u"Name"_qs, 1440, Property::Name);
    table.addColumn(u"Date Last Modified"_qs, 1440, Property::DateLastModified);
    table.addColumn(u"Size"_qs, 1440);
    table.addColumn(u"Note=1"_qs, 1440);
    // The formatted date is inserted at index 2, between Name and Size, so each four-text list
    // becomes the five cells in column order. Only the date's raw value is set.
    auto append = [&](QStringList cells, const FileTime &modified, bool ticked) {
        cells.insert(2, dates.format(modified));
        RawValues raw;
        raw.modified = modified;
        raw.setShown(Property::DateLastModified);
        table.appendRow(cells.constData(), int(cells.size()), raw, ticked);
    };
    append({u"C:\\a=b.txt"_qs, u"a=b.txt"_qs, u"1024"_qs, u" lead and trail "_qs}, afternoon, true);
    append({u"C:\\long\\y.txt"_qs, u"y.txt"_qs, u"1"_qs, u"x"_qs}, afternoon, false);
    // The same "=" rule turns "a=b=c" into "abc" and "===" into an empty cell, while the Filename
    // "C:\a=b.txt" and the header "Note=1" keep theirs.
    append({u"C:\\c.txt"_qs, u"c.txt"_qs, u"a=b=c"_qs, u"==="_qs}, midnight, true);
    // The formatting is checked before exporting, so a mismatch here points at DateText and not at
    // the workbook.
    QCOMPARE(table.cell(0, 2), modified1);
    QCOMPARE(table.cell(2, 2), modified3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    // No reporter is given, and the writer gets the same locale the dates were formatted in.
    writeWorkbook(table, path, nullptr, QLocale(locale));

    QString why;
    const QStringList lines = readBackInCLocale(path, &why);
    if (lines.isEmpty())
        QSKIP(qPrintable(why));
    // Date cells come back unquoted while every text is quoted. The unticked second row reads back
    // as five empty cells.
    const QStringList expected{
            u"\"Filename\",\"Name\",\"Date Last Modified\",\"Size\",\"Note=1\""_qs,
            u"\"C:\\a=b.txt\",\"ab.txt\","_qs + modified1 + u",\"1024\",\" lead and trail \""_qs,
            u",,,,"_qs,
            u"\"C:\\c.txt\",\"c.txt\","_qs + modified3 + u",\"abc\","_qs,
    };
    QCOMPARE(lines.size(), expected.size());
    // The message gives a 1-based sheet row with both lines, so a failure shows which row differs.
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(lines.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("sheet row %1: %2 != %3").arg(i + 1).arg(lines.at(i), expected.at(i))));
}

void TestWorkbook::datesAndSizesAreRealCells_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("en_US") << u"en_US"_qs;
    QTest::newRow("sq_AL: AM/PM words, decimal comma") << u"sq_AL"_qs;
    QTest::newRow("ee_GH: AM/PM first, quoted word") << u"ee_GH"_qs;
    QTest::newRow("as_IN: own digits, dotted time") << u"as_IN"_qs;
    QTest::newRow("de_DE: day and month with leading zeros") << u"de_DE"_qs;
}

void TestWorkbook::datesAndSizesAreRealCells()
{
    QFETCH(QString, locale);
    const QLocale language(locale);

    // Every unit with whole numbers and with one and two decimals; dates with
    // and without their time, in both halves of the day.
    ResultsTable table;
    table.addColumn(u"Filename"_qs, 1440);
    table.addColumn(u"Date Last Modified"_qs, 1440, Property::DateLastModified);
    table.addColumn(u"Size"_qs, 1440, Property::Size);
    struct Case
    {
        FileTime modified;
        int64_t size;
        int16_t unit;
    };
    // As the row comments show, units 0 to 3 are bytes, KB, MB and GB. For example, 445 / 1024 =
    // 0.4346 shows as 0.43 KB and 1536 / 1024 as 1.5 KB.
    const Case numeric[] = {
            {localTime(QDate(2024, 3, 14), QTime(13, 5, 9)), 1221, 0},        // 1221 bytes
            {localTime(QDate(2020, 1, 1), QTime(0, 0)), 445, 1},              // 0.43 KB
            {localTime(QDate(2024, 11, 5), QTime(9, 7, 3)), 2048, 1},         // 2 KB
            {localTime(QDate(1999, 12, 31), QTime(23, 59, 59)), 1536, 1},     // 1.5 KB
            {localTime(QDate(2001, 2, 3), QTime(12, 0, 0)), 123456789, 2},    // 117.73 MB
            {localTime(QDate(2038, 1, 19), QTime(0, 0, 1)), 2097152, 2},      // 2 MB
            {localTime(QDate(1970, 1, 2), QTime(11, 59, 59)), 1610612736, 3}, // 1.5GB
            {localTime(QDate(2010, 6, 30), QTime(18, 30, 0)), 1073741824, 3}, // 1GB
            {localTime(QDate(2010, 7, 1), QTime(0, 0)), 0, 0},                // 0 bytes
    };
    for (const Case &c : numeric)
        appendExtracted(table, language, u"/n"_qs, c.modified, c.size, c.unit);
    // Kept as they are: no time at all (an empty cell), a date before the
    // sheet's calendar and a size in exponent form (text), and a row whose
    // file failed (only its path).
    appendExtracted(table, language, u"/none"_qs, FileTime{}, 1000000000000000, 0);
    appendExtracted(table, language, u"/old"_qs, localTime(QDate(1899, 12, 31), QTime(12, 0)), 5, 0);
    RawValues failed;
    failed.failed = true;
    const QString gone[] = {u"/gone"_qs, QString(), QString()};
    // A failed row carries only its path; the date and size texts are empty.
    table.appendRow(gone, 3, failed);
    // Row index 9 is "/none", because the nine numeric rows take indices 0 to 8.
    QCOMPARE(table.cell(9, 1), QString());
    QVERIFY(table.cell(9, 2).contains(u"E+15"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.xlsx"));
    writeWorkbook(table, path, nullptr, language);
    QString why;
    const QStringList lines = readBackInCLocale(path, &why);
    if (lines.isEmpty())
        QSKIP(qPrintable(why));

    // Text cells come back quoted, numbers and dates bare.
    QStringList expected{u"\"Filename\",\"Date Last Modified\",\"Size\""_qs};
    // Each numeric row expects the locale's own text turned into what the C-locale read-back
    // shows, so dates and sizes come back as real cells, not copies of the text.
    for (qsizetype r = 0; r < qsizetype(std::size(numeric)); ++r)
        expected << u"\"/n\","_qs + shownInEnglish(table.cell(r, 1), language, false) + u','
                            + shownInEnglish(table.cell(r, 2), language, true);
    // The row with no time reads back an empty date, and its exponent-form size is kept as quoted
    // text.
    expected << u"\"/none\",,\""_qs + table.cell(9, 2) + u'"';
    // The date before the sheet's calendar stays quoted text. The size 5 comes back unquoted as "5
    // bytes", a number shown with its unit.
    expected << u"\"/old\",\""_qs + table.cell(10, 1) + u"\",5 bytes"_qs;
    // The failed row has its path and two empty cells.
    expected << u"\"/gone\",,"_qs;
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(lines.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("sheet row %1: %2 != %3").arg(i + 1).arg(lines.at(i), expected.at(i))));
}

void TestWorkbook::columnsSizedToContent()
{
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        QSKIP("unzip is not installed");
    ResultsTable table;
    // One header, one data row and an empty third argument. The third column's only cell is empty,
    // so its width can come only from the header.
    TableFixture{
            {u"Filename"_qs, u"N"_qs, u"Empty"_qs}, {{u"/a/rather/long/path/name.txt"_qs, u"ab"_qs, QString()}}, {}}
            .fill(table);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.xlsx"));
    writeWorkbook(table, path);
    const QString xml = QString::fromUtf8(sheetXml(path));
    // Captures the first column index and the width of each <col> element; the max attribute is
    // matched but ignored.
    QRegularExpression col(QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\""));
    QMap<int, double> widths;
    for (const QRegularExpressionMatch &m : col.globalMatch(xml))
        widths[m.captured(1).toInt()] = m.captured(2).toDouble();
    QVERIFY2(widths.contains(1) && widths.contains(2) && widths.contains(3), qPrintable(xml.left(600)));
    QVERIFY(widths[1] > 28);        // the path's 28 characters
    QVERIFY(widths[2] < widths[3]); // "N"/"ab" narrower than the header "Empty"
    // The empty column is at least as wide as its 5-character header yet narrower than the long
    // path.
    QVERIFY(widths[3] >= 5 && widths[3] < widths[1]);
}

void TestWorkbook::refusedCellReportedAndOthersKept()
{
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        QSKIP("unzip is not installed");
    ResultsTable table;
    // The 40000-character Name in the first row is refused by the writer, while the second row is
    // ordinary.
    TableFixture{{u"Filename"_qs, u"Name"_qs}, {{u"/a"_qs, QString(40000, u'x')}, {u"/b"_qs, u"kept-b"_qs}}, {}}.fill(
            table);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.xlsx"));
    RecordingReporter reporter;
    const QString tag = QStringLiteral("in Test.Workbook ");
    // Passing a Guard makes the refused cell a report; the next test passes none and gets a throw.
    Guard guard(reporter, tag);
    writeWorkbook(table, path, &guard);
    // Exactly one entry is recorded, and it carries the guard's tag.
    QCOMPARE(reporter.lines(), QList<int>{156});
    QCOMPARE(reporter.entries.first().tag, tag);
    const QByteArray xml = sheetXml(path);
    QVERIFY(xml.contains("kept-b"));
    // No run of ten x's means no part of the refused text longer than nine characters reached the
    // sheet.
    QVERIFY(!xml.contains("xxxxxxxxxx"));
}

void TestWorkbook::refusedCellWithoutReporterKeepsExistingFile()
{
    ResultsTable table;
    TableFixture{{u"Filename"_qs, u"Name"_qs}, {{u"/a"_qs, QString(40000, u'x')}}, {}}.fill(table);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.xlsx"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old workbook");
    }
    // Without a reporter the same refused cell aborts the whole export.
    QVERIFY_THROWS_EXCEPTION(Failure, writeWorkbook(table, path));
    QCOMPARE(fileBytes(path), QByteArray("old workbook"));
    // Hidden entries are listed too, so a leftover temporary file would show here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"w.xlsx"_qs});
}

void TestWorkbook::missingFolderThrows()
{
    ResultsTable table;
    workedExample().fill(table);
    QTemporaryDir dir;
    // The "missing" folder is never created, so the target's parent does not exist.
    QVERIFY_THROWS_EXCEPTION(Failure, writeWorkbook(table, dir.filePath(QStringLiteral("missing/w.xlsx"))));
}

void TestWorkbook::newWorkbookTakesTheUsersPermissions()
{
    // Written as a private temporary file, a new workbook still ends up with
    // what the umask gives any new file; a replaced one keeps its own.
    ResultsTable table;
    workedExample().fill(table);
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new.xlsx"));
    const QString kept = dir.filePath(QStringLiteral("kept.xlsx"));
    {
        QFile old(kept);
        QVERIFY(old.open(QIODevice::WriteOnly));
    }
    // The existing file is made 0600 so that keeping its own mode differs from what the umask
    // would give.
    QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner));
    // With umask 022 a new file gets 0666 & ~022 = 0644, which is checked below.
    const mode_t previous = ::umask(022);
    writeWorkbook(table, fresh);
    writeWorkbook(table, kept);
    ::umask(previous);
    struct stat st
    { };
    QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0644));
    QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void TestWorkbook::pipeIsRefusedAndLinkFollowed()
{
    ResultsTable table;
    workedExample().fill(table);
    TestTree tree;
    QVERIFY(tree.fifo("pipe.xlsx"));
    // A FIFO is refused as a workbook target.
    QVERIFY_THROWS_EXCEPTION(Failure, writeWorkbook(table, tree.at(u"pipe.xlsx"_qs)));
    struct stat st
    { };
    QCOMPARE(::stat(tree.nativeAt("pipe.xlsx").constData(), &st), 0);
    // The refused FIFO must still be a FIFO, not replaced by a regular file.
    QVERIFY(S_ISFIFO(st.st_mode));

    // link.xlsx points at the empty target.xlsx.
    QVERIFY(tree.file("target.xlsx", "") && tree.symlink(tree.nativeAt("target.xlsx"), "link.xlsx"));
    const QString target = tree.at(u"target.xlsx"_qs);
    const QString link = tree.at(u"link.xlsx"_qs);
    writeWorkbook(table, link);
    // Writing through the link replaces its target and leaves the link itself in place.
    QVERIFY(QFileInfo(link).isSymLink());
    // An xlsx file is a zip archive, and zip archives start with "PK".
    QCOMPARE(fileBytes(target).left(2), QByteArray("PK"));
}

void TestWorkbook::tableClearedWhileYieldingThrows()
{
    // The window clears its results while the workbook yields: no read past
    // the table, no workbook left behind.
    ResultsTable table;
    workedExample().fill(table);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.xlsx"));
    FakeOperation operation;
    // FakeOperation counts its yields and calls onYield at each one, so the rows vanish at the
    // second yield.
    operation.onYield = [&] {
        if (operation.yields == 2)
            table.clearRows();
    };
    QVERIFY_THROWS_EXCEPTION(Failure, writeWorkbook(table, path, nullptr, QLocale::c(), &operation));
    // Exactly two yields show the writer stopped at the clear instead of going on.
    QCOMPARE(operation.yields, 2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void TestWorkbook::tooManyRowsThrowsBeforeWriting()
{
    // One row more than a sheet holds below its header row.
    ResultsTable table;
    table.addColumn(u"Filename"_qs, 1440);
    const QString none;
    // With 1048576 data rows plus the header, the sheet would need 1048577 rows, one past its
    // 1048576.
    for (int r = 0; r < 1048576; ++r)
        table.appendRow(&none, 0, false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.xlsx"));
    QVERIFY_THROWS_EXCEPTION(Failure, writeWorkbook(table, path));
    // The throw comes before any file is created at the target.
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestWorkbook)
void TestWorkbook::killedExportLeavesNothingBehind_data()
{
    QTest::addColumn<int>("killAt");
    QTest::newRow("before the first row") << 1;
    // The three points are relative to the 3000 rows added below.
    QTest::newRow("half-way") << 1500;
    QTest::newRow("at the last row") << 3000;
}

void TestWorkbook::killedExportLeavesNothingBehind()
{
    QFETCH(int, killAt);
    ResultsTable table;
    table.addColumn(QStringLiteral("Filename"), 1440);
    for (int r = 0; r < 3000; ++r)
        table.appendRow({QStringLiteral("/some/folder/file-%1.txt").arg(r)});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    {
        QFile old(path);
        // 12 is the length of "the old book", so the whole old content is on disk before the
        // export.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("the old book") == 12);
    }
    // The child is killed with SIGKILL during its export: no unwinding, no
    // clean-up of any kind.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        FakeOperation operation;
        operation.onYield = [&] {
            // SIGKILL is sent on the killAt-th yield, so the writer dies with its temporary data
            // in whatever state it has reached.
            if (operation.yields == killAt)
                ::kill(::getpid(), SIGKILL);
        };
        // Any throw is swallowed and _exit skips destructors and QTest, so the child never
        // continues the test run. Exit code 3 means the kill did not happen, and the checks below
        // then fail.
        try {
            writeWorkbook(table, path, nullptr, QLocale::c(), &operation);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Only death by SIGKILL counts; a normal exit of the child fails the test.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QCOMPARE(fileBytes(path), QByteArray("the old book"));
    // System and hidden entries are listed too, so any leftover temporary entry of any kind would
    // fail this.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("book.xlsx")});
}

#include "tst_workbook.moc"
