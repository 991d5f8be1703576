/*
 * Checks CopyListviewToClipboardText, which turns a ResultsTable into tab-separated, CRLF-ended
 * text. Each data row fills a table from a TableFixture and compares the whole text. Together they
 * show every column but the last padded to its widest cell (headers not measured) and trailing
 * blanks trimmed from the last one. Names holding CR or LF are escaped. A table with no rows gives
 * no value at all, and one cleared while the copy yields throws Failure.
 */
#include "FakeOperation.h"
#include "TableFixture.h"

#include "base/Failure.h"
#include "output/ClipboardText.h"

#include <QTest>

using namespace qf;

// The slots declared in TestClipboardText.h; QTEST_GUILESS_MAIN below runs them without a GUI.
class TestClipboardText : public QObject
{
    Q_OBJECT
private slots:
    void buildsText_data();
    void buildsText();
    void tableWithoutRowsLeavesClipboardAlone();
    void tableClearedDuringYieldFails();
};

void TestClipboardText::buildsText_data()
{
    QTest::addColumn<TableFixture>("item");
    QTest::addColumn<QString>("expected");

    // Both first cells are padded to the same 13 characters before the tab.
    QTest::newRow("worked example: header not measured, fill after x.txt trimmed")
            << workedExample()
            << QStringLiteral("C:\\x.txt     \tx.txt\r\n"
                              "C:\\zz.txt    \tzz.txt\r\n");
    // The third field marks which rows are ticked. With none ticked, the result is still a value,
    // an empty string, unlike a table with no rows.
    QTest::newRow("none ticked: empty text")
            << TableFixture{{QStringLiteral("F")}, {{QStringLiteral("a")}, {QStringLiteral("b")}}, {false, false}}
            << QString();
    QTest::newRow("single column: no tab, trailing blanks trimmed")
            << TableFixture{{QStringLiteral("Filename")}, {{QStringLiteral("/a")}, {QStringLiteral("/longer ")}}, {}}
            << QStringLiteral("/a\r\n/longer\r\n");
    // The first column's width is 4, from "/bbb", so "/a" gets two blanks. The empty last column
    // leaves each line ending in a tab.
    QTest::newRow("empty last column: line ends with a tab")
            << TableFixture{{QStringLiteral("F"), QStringLiteral("Version")},
                            {{QStringLiteral("/a"), QString()}, {QStringLiteral("/bbb"), QString()}},
                            {}}
            << QStringLiteral("/a  \t\r\n/bbb\t\r\n");
    QTest::newRow("header longer than cells does not widen")
            << TableFixture{{QStringLiteral("A very long header"), QStringLiteral("N")},
                            {{QStringLiteral("a"), QStringLiteral("1")}},
                            {}}
            << QStringLiteral("a\t1\r\n");
    // Only the last column is trimmed, so "a  " keeps its blanks and "b  " loses them.
    QTest::newRow("trailing blanks: kept in a middle column, lost in the last")
            << TableFixture{{QStringLiteral("F"), QStringLiteral("N")},
                            {{QStringLiteral("a  "), QStringLiteral("b  ")}},
                            {}}
            << QStringLiteral("a  \tb\r\n");
    // The all-blank last field is trimmed away, but the tab before it stays, and so does the blank
    // after "a".
    QTest::newRow("trimming stops at the tab: blank-only last field")
            << TableFixture{{QStringLiteral("F"), QStringLiteral("N")},
                            {{QStringLiteral("a "), QStringLiteral("   ")}},
                            {}}
            << QStringLiteral("a \t\r\n");
    // Under the headers F and N, nothing is escaped: the tab and CRLF go out as they are.
    QTest::newRow("tab and line break in a cell copied unchanged")
            << TableFixture{{QStringLiteral("F"), QStringLiteral("N")},
                            {{QStringLiteral("a\tb"), QStringLiteral("c\r\nd")}},
                            {}}
            << QStringLiteral("a\tb\tc\r\nd\r\n");
    // A name holding CR or LF would break its line and could pass for
    // further rows: it is escaped, its backslashes doubled; other names and
    // other columns keep their exact text.
    QTest::newRow("names holding CR or LF escaped")
            << TableFixture{{QStringLiteral("Filename"), QStringLiteral("Name"), QStringLiteral("Type")},
                            {{QStringLiteral("/x/a\r\nb\\c"), QStringLiteral("a\r\nb\\c"), QStringLiteral("t\r\nu")},
                             {QStringLiteral("/x/d\\e"), QStringLiteral("d\\e"), QStringLiteral("v")}},
                            {}}
            << QStringLiteral("/x/a\\r\\nb\\\\c\ta\\r\\nb\\\\c\tt\r\nu\r\n"
                              "/x/d\\e      \td\\e      \tv\r\n");
    // The emoji is one character but two UTF-16 units, so it is padded with one blank to the width
    // 3 of "abc".
    QTest::newRow("emoji counts two units")
            << TableFixture{{QStringLiteral("F"), QStringLiteral("N")},
                            {{QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("x")},
                             {QStringLiteral("abc"), QStringLiteral("y")}},
                            {}}
            << QString::fromUtf8("\xF0\x9F\x98\x80 \tx\r\nabc\ty\r\n");
    // Rows 1 and 3 are ticked, and each gives an empty line.
    QTest::newRow("rows but no columns: one empty line per ticked row")
            << TableFixture{{}, {{}, {}, {}}, {true, false, true}} << QStringLiteral("\r\n\r\n");
    // The blank cell trims to nothing, and "a\r\n" before it is untouched.
    QTest::newRow("blank-only single column never trims the line before")
            << TableFixture{{QStringLiteral("F")}, {{QStringLiteral("a")}, {QStringLiteral("  ")}}, {}}
            << QStringLiteral("a\r\n\r\n");
}

void TestClipboardText::buildsText()
{
    QFETCH(TableFixture, item);
    QFETCH(QString, expected);
    ResultsTable table;
    item.fill(table);
    // No value means there was nothing to copy.
    const std::optional<QString> text = CopyListviewToClipboardText(table);
    QVERIFY(text.has_value());
    QCOMPARE(*text, expected);
}

void TestClipboardText::tableWithoutRowsLeavesClipboardAlone()
{
    ResultsTable table;
    table.addColumn(QStringLiteral("Filename"), 1440);
    // A column but no rows gives no value at all, rather than an empty string.
    QVERIFY(!CopyListviewToClipboardText(table).has_value());
}

void TestClipboardText::tableClearedDuringYieldFails()
{
    ResultsTable table;
    workedExample().fill(table);
    FakeOperation operation;
    // Clearing the rows on the second yield pulls them away while the text is still being built.
    operation.onYield = [&] {
        if (operation.yields == 2)
            table.clearRows();
    };
    QVERIFY_THROWS_EXCEPTION(Failure, CopyListviewToClipboardText(table, &operation));
}

QTEST_GUILESS_MAIN(TestClipboardText)
#include "tst_clipboardtext.moc"
