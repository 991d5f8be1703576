/*
 * Unit tests for the CSV output: how one text becomes a CSV field, how a results table becomes a
 * header plus one line per ticked row, and how saving replaces a file. Values in property columns
 * come from the raw values stored beside each row, not from the displayed cell text. initTestCase
 * must run first, because the expected times are rendered in the zone it sets. Lines end in CR LF
 * and text is written as UTF-8.
 */
#include "TestFiles.h"
#include "extract/ResultsTable.h"
#include "output/CsvWriter.h"

#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace qf;

Q_DECLARE_METATYPE(qf::RawValues)

class TestCsvWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void field_data();
    void field();
    void tableWritesRawValues_data();
    void tableWritesRawValues();
    void saveReplacesTheFile();
};

void TestCsvWriter::initTestCase()
{
    // A zone with a half-hour offset and no daylight saving time.
    qputenv("TZ", "Asia/Kolkata");
    // tzset makes the C library re-read TZ after qputenv; without it the local offset could stay
    // at the process's earlier zone, and the +05:30 in the expected rows would not match.
    tzset();
}

// Quoting is needed for a comma, a double quote, CR, LF or a blank at an end, and a quote inside
// is doubled: say "hi" becomes "say ""hi""" inside quotes. A tab alone, or an empty text, is
// written as it stands.
void TestCsvWriter::field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "a b"
                           << "a b";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma") << "a,b"
                           << "\"a,b\"";
    QTest::newRow("quote doubled") << "say \"hi\""
                                   << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed") << "a\nb"
                               << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb"
                                     << "\"a\rb\"";
    QTest::newRow("blank at an end kept by quoting") << " a"
                                                     << "\" a\"";
    QTest::newRow("tab needs nothing") << "a\tb"
                                       << "a\tb";
}

void TestCsvWriter::field()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(csv::field(text), expected);
}

void TestCsvWriter::tableWritesRawValues_data()
{
    QTest::addColumn<RawValues>("raw");
    QTest::addColumn<QString>("expectedRow");
    // Only properties marked with setShown produce values. The size of five billion is beyond 32
    // bits and must come out as the exact byte count, not the displayed 4.65 GB.
    RawValues shown;
    shown.size = 5000000000;
    // Traced against the expected row: the first member counts seconds from the epoch and the
    // second is cut down to whole microseconds. So {0, 5} prints 05:30:00.000000 and {-2, 1500}
    // prints 05:29:58.000001 in the +05:30 zone.
    shown.modified = FileTime{0, 5, true};
    shown.created = FileTime{-2, 1500, true};
    shown.mimeType = QStringLiteral("text/plain");
    // The comma in the description forces quoting, while the MIME type beside it stays bare; the
    // one Type column feeds both the type and type_description fields.
    shown.typeDescription = QStringLiteral("Type, kind");
    for (Property p : {Property::Size, Property::DateLastModified, Property::DateCreated, Property::Type})
        shown.setShown(p);
    QTest::newRow("bytes and local times to the microsecond with their offset")
            << shown
            << "/p,5000000000,1970-01-01T05:30:00.000000+05:30,1970-01-01T05:29:58.000001+05:30,text/plain,"
               "\"Type, kind\",false\r\n";
    RawValues noBirth = shown;
    noBirth.created = FileTime{};
    QTest::newRow("a time the file system does not keep: empty")
            << noBirth << "/p,5000000000,1970-01-01T05:30:00.000000+05:30,,text/plain,\"Type, kind\",false\r\n";
    RawValues moved = shown;
    // Clearing shown leaves every property field empty although the raw values are still set. Only
    // the file name, taken from the cell text, and the escaped flag remain.
    moved.shown = 0;
    QTest::newRow("cells out of their columns: no value, never a text in a number column")
            << moved << "/p,,,,,,false\r\n";
}

void TestCsvWriter::tableWritesRawValues()
{
    QFETCH(RawValues, raw);
    QFETCH(QString, expectedRow);
    ResultsTable table;
    table.addColumn(QStringLiteral("Filename"), 1440);
    table.addColumn(QStringLiteral("Size"), 1440, Property::Size);
    table.addColumn(QStringLiteral("Date Last Modified"), 1440, Property::DateLastModified);
    table.addColumn(QStringLiteral("Date Created"), 1440, Property::DateCreated);
    table.addColumn(QStringLiteral("Type"), 1440, Property::Type);
    const QString cells[] = {QStringLiteral("/p"), QStringLiteral("4.65 GB"), QStringLiteral("1/1/70 5:30 AM"),
                             QStringLiteral("1/1/70 5:29 AM"), QStringLiteral("Type, kind")};
    table.appendRow(cells, 5, raw);
    table.appendRow(cells, 5, raw, false); // unticked: left out
    const QByteArray out = csv::table(table);
    // Header names follow the columns' properties rather than their titles, with escaped after
    // them.
    QCOMPARE(QString::fromUtf8(out),
             QStringLiteral("file,size,modified,created,type,type_description,escaped\r\n") + expectedRow);
}

void TestCsvWriter::saveReplacesTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    // The old content is longer than the new output, so any bytes left past the new end would show
    // in the comparison.
    QVERIFY(writeFile(path, "old content that is longer"));
    ResultsTable table;
    table.addColumn(QStringLiteral("Filename"), 1440);
    table.appendRow({QStringLiteral("/ä")});
    csv::save(table, path);
    // The ä is written as its two UTF-8 bytes, and the file equals the new output alone.
    QCOMPARE(readFile(path), QByteArray("file,escaped\r\n/\xc3\xa4,false\r\n"));
}

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
