#include "FakeOperation.h"
#include "OfficeReadBack.h"
#include "TableFixture.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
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

#include <sys/stat.h>

using namespace qf;

class TestWorkbook : public QObject
{
    Q_OBJECT
private slots:
    void readsBackCellByCell_data();
    void readsBackCellByCell();
    void columnsSizedToContent();
    void refusedCellReportedAndOthersKept();
    void refusedCellWithoutReporterKeepsExistingFile();
    void missingFolderThrows();
    void newWorkbookTakesTheUsersPermissions();
    void pipeIsRefusedAndLinkFollowed();
    void tableClearedWhileYieldingThrows();
    void tooManyRowsThrowsBeforeWriting();
};

namespace {

QByteArray sheetXml(const QString &workbook)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, QStringLiteral("xl/worksheets/sheet1.xml")});
    if (!unzip.waitForFinished(30000))
        return {};
    return unzip.readAllStandardOutput();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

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
    // a date column and some awkward texts beside it.
    ResultsTable table;
    TableFixture{{u"Filename"_qs, u"Name"_qs, u"Date Last Modified"_qs, u"Size"_qs, u"Note=1"_qs},
              {{u"C:\\a=b.txt"_qs, u"a=b.txt"_qs, modified1, u"1024"_qs, u" lead and trail "_qs},
               {u"C:\\long\\y.txt"_qs, u"y.txt"_qs, modified1, u"1"_qs, u"x"_qs},
               {u"C:\\c.txt"_qs, u"c.txt"_qs, modified3, u"a=b=c"_qs, u"==="_qs}},
              {true, false, true}}
            .fill(table);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    writeWorkbook(table, path, nullptr, QLocale(locale));

    QString why;
    const QStringList lines = readBackWithLibreOffice(path, &why);
    if (lines.isEmpty())
        QSKIP(qPrintable(why));
    const QStringList expected{
            u"\"Filename\",\"Name\",\"Date Last Modified\",\"Size\",\"Note=1\""_qs,
            u"\"C:\\a=b.txt\",\"ab.txt\","_qs + modified1 + u",\"1024\",\" lead and trail \""_qs,
            u",,,,"_qs,
            u"\"C:\\c.txt\",\"c.txt\","_qs + modified3 + u",\"abc\","_qs,
    };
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
    TableFixture{{u"Filename"_qs, u"N"_qs, u"Empty"_qs},
              {{u"/a/rather/long/path/name.txt"_qs, u"ab"_qs, QString()}},
              {}}
            .fill(table);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.xlsx"));
    writeWorkbook(table, path);
    const QString xml = QString::fromUtf8(sheetXml(path));
    QRegularExpression col(QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\""));
    QMap<int, double> widths;
    for (const QRegularExpressionMatch &m : col.globalMatch(xml))
        widths[m.captured(1).toInt()] = m.captured(2).toDouble();
    QVERIFY2(widths.contains(1) && widths.contains(2) && widths.contains(3), qPrintable(xml.left(600)));
    QVERIFY(widths[1] > 28); // the path's 28 characters
    QVERIFY(widths[2] < widths[3]); // "N"/"ab" narrower than the header "Empty"
    QVERIFY(widths[3] >= 5 && widths[3] < widths[1]);
}

void TestWorkbook::refusedCellReportedAndOthersKept()
{
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        QSKIP("unzip is not installed");
    ResultsTable table;
    TableFixture{{u"Filename"_qs, u"Name"_qs},
              {{u"/a"_qs, QString(40000, u'x')}, {u"/b"_qs, u"kept-b"_qs}},
              {}}
            .fill(table);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.xlsx"));
    RecordingReporter reporter;
    const QString tag = QStringLiteral("in Test.Workbook ");
    Guard guard(reporter, tag);
    writeWorkbook(table, path, &guard);
    QCOMPARE(reporter.lines(), QList<int>{156});
    QCOMPARE(reporter.entries.first().tag, tag);
    const QByteArray xml = sheetXml(path);
    QVERIFY(xml.contains("kept-b"));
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
    QVERIFY_THROWS_EXCEPTION(Failure, writeWorkbook(table, path));
    QCOMPARE(fileBytes(path), QByteArray("old workbook"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"w.xlsx"_qs});
}

void TestWorkbook::missingFolderThrows()
{
    ResultsTable table;
    workedExample().fill(table);
    QTemporaryDir dir;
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
    QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner));
    const mode_t previous = ::umask(022);
    writeWorkbook(table, fresh);
    writeWorkbook(table, kept);
    ::umask(previous);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0644));
    QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
}

void TestWorkbook::pipeIsRefusedAndLinkFollowed()
{
    ResultsTable table;
    workedExample().fill(table);
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe.xlsx")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY_THROWS_EXCEPTION(Failure, writeWorkbook(table, QFile::decodeName(fifo)));
    struct stat st {};
    QCOMPARE(::stat(fifo.constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));

    const QString target = dir.filePath(QStringLiteral("target.xlsx"));
    const QString link = dir.filePath(QStringLiteral("link.xlsx"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(target, link));
    writeWorkbook(table, link);
    QVERIFY(QFileInfo(link).isSymLink());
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
    operation.onYield = [&] {
        if (operation.yields == 2)
            table.clearRows();
    };
    QVERIFY_THROWS_EXCEPTION(Failure, writeWorkbook(table, path, nullptr, QLocale::c(), &operation));
    QCOMPARE(operation.yields, 2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void TestWorkbook::tooManyRowsThrowsBeforeWriting()
{
    // One row more than a sheet holds below its header row.
    ResultsTable table;
    table.addColumn(u"Filename"_qs, 1440);
    const QString none;
    for (int r = 0; r < 1048576; ++r)
        table.appendRow(&none, 0, false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.xlsx"));
    QVERIFY_THROWS_EXCEPTION(Failure, writeWorkbook(table, path));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
