/*
 * Checks that ResultsSort::order puts a text column in exactly the order a stable sort with
 * ResultsSort::collator gives. Each data row names an alphabet, a direction, a shared prefix and a
 * maximum length. From these the test draws 3000 random texts with a fixed seed and loads them
 * into a one-column ResultsTable. It then compares the returned row indices, place by place, with
 * the expected ones.
 */
#include "extract/ResultsSort.h"
#include "extract/ResultsTable.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace qf;

class TestResultsSort : public QObject
{
    Q_OBJECT
private slots:
    void textSortIsTheCollatorsOrder_data();
    void textSortIsTheCollatorsOrder();
};

void TestResultsSort::textSortIsTheCollatorsOrder_data()
{
    QTest::addColumn<QString>("alphabet");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("prefix"); // every text starts with it
    QTest::addColumn<int>("maxLength");
    // Texts the quick first pass orders differently from the collator
    // (punctuation, case, accents, leading zeros, other scripts) must still
    // come out in the collator's order.
    const QString tricky = QStringLiteral("aAbB09 _-./~éÉzZ\u00e4\u00df\u0416\u4e2d");
    QTest::newRow("tricky characters") << tricky << int(Qt::AscendingOrder) << QString() << 8;
    QTest::newRow("tricky characters, descending") << tricky << int(Qt::DescendingOrder) << QString() << 8;
    QTest::newRow("digits and letters") << QStringLiteral("0123ab") << int(Qt::AscendingOrder) << QString() << 8;
    // Every printable ASCII character: where the quick pass trusts itself
    // (letters, numbers, punctuation against letters or digits) it must
    // agree with the collator.
    QString ascii;
    // Runs from 0x20 to 0x7e, space through tilde, so no control characters or DEL are included.
    for (char c = 0x20; c < 0x7f; ++c)
        ascii += QLatin1Char(c);
    // The appended vowels and digits are drawn more often than any single punctuation mark.
    QTest::newRow("printable ASCII") << ascii + QStringLiteral("aaeeoo0011") << int(Qt::AscendingOrder) << QString()
                                     << 8;
    QTest::newRow("printable ASCII, descending") << ascii << int(Qt::DescendingOrder) << QString() << 8;
    // With a shared folder prefix and up to 40 more characters, every comparison must get past the
    // prefix before two texts differ.
    QTest::newRow("long texts after a shared folder")
            << QStringLiteral("ab0129/._-") << int(Qt::AscendingOrder) << QStringLiteral("/home/user/d1") << 40;
    QTest::newRow("shared prefix beyond ASCII")
            << QStringLiteral("ab019.") << int(Qt::DescendingOrder) << QStringLiteral("/h\u00e9/") << 30;
    QTest::newRow("controls and ASCII") << QStringLiteral("\u0001\u0009ab1.-") << int(Qt::AscendingOrder) << QString()
                                        << 8;
}

void TestResultsSort::textSortIsTheCollatorsOrder()
{
    QFETCH(QString, alphabet);
    QFETCH(int, order);
    QFETCH(QString, prefix);
    QFETCH(int, maxLength);
    // A fixed seed draws the same texts on every run, so a failing place can be reproduced.
    QRandomGenerator random(20261213);
    QStringList texts;
    for (int i = 0; i < 3000; ++i) {
        QString text = prefix;
        // The upper bound of bounded is exclusive, so lengths run from 1 to maxLength; with 8,
        // each text holds 1 to 8 characters after the prefix.
        const int length = int(random.bounded(1, maxLength + 1));
        for (int k = 0; k < length; ++k)
            text += alphabet.at(int(random.bounded(int(alphabet.size()))));
        texts.append(text);
    }
    ResultsTable table;
    table.addColumn(QStringLiteral("Filename"), 1440);
    for (const QString &text : texts)
        table.appendRow({text});
    const QCollator collator = ResultsSort::collator();
    // In numeric mode the collator compares digit runs as numbers, so the expected order puts "2"
    // before "10".
    QVERIFY(collator.numericMode());
    const bool descending = order == Qt::DescendingOrder;
    const std::vector<uint32_t> got = ResultsSort::order(table, 0, descending, collator);

    std::vector<uint32_t> expected(size_t(texts.size()));
    for (uint32_t i = 0; i < expected.size(); ++i)
        expected[i] = i;
    // Among 3000 short draws, equal texts are likely; stable_sort keeps them in row order, so
    // ResultsSort::order must break ties the same way to match.
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
        const int c = collator.compare(texts[a], texts[b]);
        // Descending puts a row first only when it is strictly greater, so equal texts still keep
        // ascending row order instead of reversing.
        return descending ? c > 0 : c < 0;
    });
    for (size_t i = 0; i < expected.size(); ++i)
        QVERIFY2(got[i] == expected[i], qPrintable(QStringLiteral("place %1: got \"%2\", expected \"%3\"")
                                                           .arg(i)
                                                           .arg(texts[got[i]], texts[expected[i]])));
}

QTEST_GUILESS_MAIN(TestResultsSort)
#include "tst_resultssort.moc"
