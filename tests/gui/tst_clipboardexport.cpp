#include "TableFixture.h"

#include "gui/ClipboardExport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace qf;

class TestClipboardExport : public QObject
{
    Q_OBJECT
private slots:
    void init() { QGuiApplication::clipboard()->setText(u"previous content"_qs); }

    void copiesTickedRows()
    {
        ResultsTable table;
        workedExample().fill(table);
        CopyListviewToClipboard(table);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"C:\\x.txt     \tx.txt\r\nC:\\zz.txt    \tzz.txt\r\n"_qs);
    }

    void emptyTableLeavesClipboardAlone()
    {
        ResultsTable table;
        table.addColumn(u"Filename"_qs, 1440);
        CopyListviewToClipboard(table);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"previous content"_qs);
    }

    void noneTickedEmptiesClipboard()
    {
        ResultsTable table;
        TableFixture{{u"Filename"_qs}, {{u"/a"_qs}}, {false}}.fill(table);
        CopyListviewToClipboard(table);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }

    void clearAndSet()
    {
        ClearClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QVERIFY(SetClipboardText(u"caf\u00e9 \U0001F600"_qs));
        QCOMPARE(QGuiApplication::clipboard()->text(), u"caf\u00e9 \U0001F600"_qs);
    }
};

QTEST_MAIN(TestClipboardExport)
#include "tst_clipboardexport.moc"
