/*
 * Tests for copying the results table and for the clipboard helpers. SelectionCopy::html's output
 * is written to a file and read back through readBackWithLibreOffice, which checks which cells a
 * spreadsheet import takes as numbers, dates or text. CopyListviewToClipboard, ClearClipboard and
 * SetClipboardText are checked against the application clipboard. init puts known text on the
 * clipboard before each test, so a test can tell a clipboard left alone from one that was emptied.
 */
#include "TableFixture.h"

#include "OfficeReadBack.h"
#include "base/ErrorReport.h"
#include "extract/Formatting.h"
#include "gui/ClipboardExport.h"
#include "gui/SelectionCopy.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace qf;

class TestClipboardExport : public QObject
{
    Q_OBJECT
private slots:
    // Known text that emptyTableLeavesClipboardAlone expects to find unchanged.
    void init() { QGuiApplication::clipboard()->setText(u"previous content"_qs); }

    // Ctrl+C's table for spreadsheets: a paste gives sizes as numbers and
    // dates as dates, shown as the table shows them; other cells stay text.
    void copiedTableReadsAsNumbersAndDates()
    {
        // The default locale is US English while the table is filled and written, so dates and
        // numbers have a fixed form. It goes back to C once the file is written.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QLocale::setDefault(english);
        const DateText dates(english);
        ResultsTable table;
        table.addColumn(u"Filename"_qs, 3500);
        table.addColumn(u"Date Last Modified"_qs, 2000, Property::DateLastModified);
        table.addColumn(u"Size"_qs, 1800, Property::Size);
        table.addColumn(u"Name"_qs, 2500, Property::Name);
        // One row per case: the modified time, the size in bytes and the unit index passed to
        // ConvertUnitTo. Unit 1 turns 1536 into 1.5, as the expected line shows.
        struct Case
        {
            QDateTime modified;
            int64_t size;
            int16_t unit;
        };
        const Case cases[] = {
                {QDateTime(QDate(2024, 3, 14), QTime(13, 5, 9)), 1221, 0},
                {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), 1536, 1},
                {QDateTime(QDate(2001, 2, 3), QTime(12, 0, 0)), 123456789, 2},
        };
        std::vector<qsizetype> rows;
        for (const Case &c : cases) {
            RawValues raw;
            // The time is given as whole seconds since the epoch.
            raw.modified = FileTime{c.modified.toSecsSinceEpoch(), 0, true};
            raw.size = c.size;
            raw.sizeUnit = c.unit;
            raw.setShown(Property::DateLastModified);
            raw.setShown(Property::Size);
            RecordingReporter quiet;
            // Four cells: a distinct path per row, the date as DateText shows it, the size as
            // ConvertUnitTo shows it, and the name "12", which is all digits and must still arrive
            // as text.
            const QStringList cells{u"/d/f"_qs + QString::number(rows.size()), dates.format(raw.modified),
                                    ConvertUnitTo(c.unit, double(c.size), quiet, QString()), u"12"_qs};
            table.appendRow(cells.constData(), int(cells.size()), raw);
            // The row indices are 0, 1 and 2, so every row is copied.
            rows.push_back(qsizetype(rows.size()));
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(u"copy.html"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(SelectionCopy::html(table, rows, {0, 1, 2, 3}).toUtf8());
        file.close();
        QLocale::setDefault(QLocale::c());

        QString why;
        // When the read-back cannot run, the test is skipped with the reason it gives.
        const QStringList lines = readBackWithLibreOffice(path, &why, u"HTML (StarCalc)"_qs);
        if (lines.isEmpty())
            QSKIP(qPrintable(why));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], u"\"Filename\",\"Date Last Modified\",\"Size\",\"Name\""_qs);
        // Numbers come bare, text quoted (the name "12" too): sizes in the
        // unit shown, dates in the ISO layout (the import keeps only its own
        // formats), at the local time the table shows.
        QCOMPARE(table.cell(0, 1), u"3/14/24 1:05:09 PM"_qs);
        QCOMPARE(lines[1], u"\"/d/f0\",2024-03-14 13:05:09,1221,\"12\""_qs);
        // At midnight only the date comes through, with no time part.
        QCOMPARE(lines[2], u"\"/d/f1\",2020-01-01,1.5,\"12\""_qs);
        // The third size is taken from the table's own cell minus its last three characters, so
        // the test does not fix the digits that unit 2 produces.
        QCOMPARE(lines[3], u"\"/d/f2\",2001-02-03 12:00:00,%1,\"12\""_qs.arg(table.cell(2, 2).chopped(3)));
    }

    void copiesTickedRows()
    {
        ResultsTable table;
        workedExample().fill(table);
        // Only ticked rows are copied. Cells are padded with blanks, columns are split by a tab
        // and every line ends in CR LF.
        CopyListviewToClipboard(table);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"C:\\x.txt     \tx.txt\r\nC:\\zz.txt    \tzz.txt\r\n"_qs);
    }

    void emptyTableLeavesClipboardAlone()
    {
        ResultsTable table;
        table.addColumn(u"Filename"_qs, 1440);
        // A column but no rows: the clipboard keeps init's text.
        CopyListviewToClipboard(table);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"previous content"_qs);
    }

    void noneTickedEmptiesClipboard()
    {
        ResultsTable table;
        // A single unticked row: the copy sets the clipboard to empty text instead of leaving it
        // alone.
        TableFixture{{u"Filename"_qs}, {{u"/a"_qs}}, {false}}.fill(table);
        CopyListviewToClipboard(table);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    void clearAndSet()
    {
        ClearClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        // An accented letter and a character outside the Basic Multilingual Plane must both
        // survive the round trip.
        QVERIFY(SetClipboardText(u"caf\u00e9 \U0001F600"_qs));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"caf\u00e9 \U0001F600"_qs);
    }
};

QTEST_MAIN(TestClipboardExport)
#include "tst_clipboardexport.moc"
