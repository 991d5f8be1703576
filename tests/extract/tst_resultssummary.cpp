/*
 * Checks ResultsSummary's totals and charts on small tables of files. fill builds a two-column
 * ResultsTable whose raw values carry size, MIME type, failure and modification year, while the
 * shown size cell is a constant text. The test steps the summary two rows at a time until step
 * reports it is done. It then compares the file, byte and failure totals, the common folder and
 * the extension, folder and year bars with the expected ones. For every chart it also checks that
 * the bars add up to the totals, that barOf puts exactly each bar's file count under its key, and
 * that the non-year bars fall by bytes.
 */
#include "extract/ResultsSummary.h"

#include <QDateTime>
#include <QTest>

using namespace qf;

class TestResultsSummary : public QObject
{
    Q_OBJECT
private slots:
    void figures_data();
    void figures();
};

namespace {

struct Row
{
    QString path;
    qint64 size; // -1: the file could not be read
    QString mimeType;
    int year; // of the modification time; 0: none
};

// Noon on 15 June keeps the local time well inside the given year in any time zone.
int64_t secondsIn(int year)
{
    return QDateTime(QDate(year, 6, 15), QTime(12, 0)).toSecsSinceEpoch();
}

void fill(ResultsTable &table, const QList<Row> &rows)
{
    table.addColumn(QStringLiteral("Filename"), 1440);
    table.addColumn(QStringLiteral("Size"), 1440, Property::Size);
    for (const Row &row : rows) {
        RawValues raw;
        // A negative size marks an unread row, which gets no size, type or time; it still counts
        // as a file and a failure, but adds no bytes.
        raw.failed = row.size < 0;
        if (!raw.failed) {
            raw.size = row.size;
            raw.mimeType = row.mimeType;
            // Year 0 leaves modified unset, which puts the row under "(no date)".
            if (row.year)
                raw.modified = FileTime{secondsIn(row.year), 0, true};
        }
        // The shown text says nothing true: the figures must not read it.
        const QString cells[] = {row.path, QStringLiteral("12 bytes")};
        table.appendRow(cells, 2, raw);
    }
}

using Bars = QMap<QString, QPair<qint64, qint64>>; // label: bytes, files

// Keyed by label, so the comparison ignores bar order, which is checked on its own below.
Bars barsOf(const std::vector<ResultsSummary::Bar> &bars)
{
    Bars map;
    for (const ResultsSummary::Bar &bar : bars)
        map.insert(bar.label, {bar.bytes, bar.files});
    return map;
}

} // namespace

Q_DECLARE_METATYPE(QList<Row>)

void TestResultsSummary::figures_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QString>("commonFolder");
    QTest::addColumn<Bars>("byExtension");
    QTest::addColumn<Bars>("byFolder");
    QTest::addColumn<Bars>("byYear");

    const QList<Row> tree = {
            {"/home/u/docs/a.txt", 100, "text/plain", 2020},
            {"/home/u/docs/deep/B.TXT", 50, "text/plain", 2021},
            {"/home/u/pics/c.jpg", 1000, "image/jpeg", 2021},
            {"/home/u/top.tar.gz", 7, "application/gzip", 0},
            {"/home/u/docs/gone.txt", -1, "", 0},
            {"/home/u/.hidden", 3, "", 2020},
    };
    // txt gathers a.txt, B.TXT and the unread gone.txt for 100+50+0 bytes and 3 files, so
    // extensions match regardless of case. The files directly in /home/u give 7+3=10 bytes, and
    // the years give 100+3=103 for 2020 and 50+1000=1050 for 2021.
    QTest::newRow("a tree") << tree << "/home/u"
                            << Bars{{"txt", {150, 3}}, {"jpg", {1000, 1}}, {"gz", {7, 1}}, {"hidden", {3, 1}}}
                            << Bars{{"docs", {150, 3}}, {"pics", {1000, 1}}, {"(files in the folder itself)", {10, 2}}}
                            << Bars{{"2020", {103, 2}}, {"2021", {1050, 2}}, {"(no date)", {7, 2}}};
    // x has no dot and y. ends in one, so both count under "(none)".
    QTest::newRow("one folder") << QList<Row>{{"/d/x", 1, "", 1999}, {"/d/y.", 2, "", 1999}} << "/d"
                                << Bars{{"(none)", {3, 2}}} << Bars{{"(files in the folder itself)", {3, 2}}}
                                << Bars{{"1999", {3, 2}}};
    // /a and /ab share the text "/a", yet the common folder is "/", so it is found by whole path
    // parts.
    QTest::newRow("folders that share only the root")
            << QList<Row>{{"/a/x.c", 1, "", 2000}, {"/ab/y.c", 2, "", 2000}} << "/" << Bars{{"c", {3, 2}}}
            << Bars{{"a", {1, 1}}, {"ab", {2, 1}}} << Bars{{"2000", {3, 2}}};
    QTest::newRow("no rows") << QList<Row>{} << "" << Bars{} << Bars{} << Bars{};
}

void TestResultsSummary::figures()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QString, commonFolder);
    QFETCH(Bars, byExtension);
    QFETCH(Bars, byFolder);
    QFETCH(Bars, byYear);
    ResultsTable table;
    fill(table, rows);
    ResultsSummary summary(table);
    // A slice at a time, as the window counts.
    int steps = 0;
    while (!summary.step(2))
        ++steps;
    // step(2) returns true on the call that finishes, so the loop counts one call fewer than
    // ceil(n/2). Six rows give 2, and zero rows give 0.
    QCOMPARE(steps, std::max(0, int((rows.size() + 1) / 2) - 1));
    const ResultsSummary::Figures f = summary.figures();

    qint64 bytes = 0;
    qint64 failed = 0;
    for (const Row &row : rows) {
        bytes += std::max<qint64>(row.size, 0);
        failed += row.size < 0 ? 1 : 0;
    }
    QCOMPARE(f.files, qint64(rows.size()));
    QCOMPARE(f.bytes, bytes);
    QCOMPARE(f.failed, failed);
    QCOMPARE(f.commonFolder, commonFolder);
    QCOMPARE(barsOf(f.charts[ResultsSummary::ByExtension]), byExtension);
    QCOMPARE(barsOf(f.charts[ResultsSummary::ByFolder]), byFolder);
    QCOMPARE(barsOf(f.charts[ResultsSummary::ByYear]), byYear);

    // Every chart adds up to the totals, bars by size (years by year), and
    // each bar holds exactly the rows barOf puts in it.
    for (int c = 0; c < ResultsSummary::ChartCount; ++c) {
        const auto chart = ResultsSummary::Chart(c);
        qint64 chartBytes = 0;
        qint64 chartFiles = 0;
        for (const ResultsSummary::Bar &bar : f.charts[size_t(c)]) {
            chartBytes += bar.bytes;
            chartFiles += bar.files;
            qint64 rowsInBar = 0;
            for (qsizetype r = 0; r < table.rowCount(); ++r)
                rowsInBar += summary.barOf(r, chart, f.commonFolder) == bar.key ? 1 : 0;
            QVERIFY2(rowsInBar == bar.files, qPrintable(QStringLiteral("chart %1, bar %2").arg(c).arg(bar.label)));
        }
        QCOMPARE(chartBytes, bytes);
        QCOMPARE(chartFiles, qint64(rows.size()));
        // Only the year chart is exempt from the falling-bytes order.
        if (chart != ResultsSummary::ByYear) {
            const auto &bars = f.charts[size_t(c)];
            for (size_t i = 1; i < bars.size(); ++i)
                QVERIFY(bars[i - 1].bytes >= bars[i].bytes);
        }
    }
    // Types by their description; unread rows apart.
    if (!rows.isEmpty() && rows.first().path == u"/home/u/docs/a.txt") {
        // In the tree data, the unread gone.txt gets its own type bar at 0 bytes, and .hidden,
        // read but with no MIME type, gets another at 3 bytes.
        const Bars types = barsOf(f.charts[ResultsSummary::ByType]);
        QCOMPARE(types.value(QStringLiteral("(could not be read)")), (QPair<qint64, qint64>{0, 1}));
        QCOMPARE(types.value(QStringLiteral("(type not looked up)")), (QPair<qint64, qint64>{3, 1}));
        // image/jpeg, at 1000 bytes, leads the type chart; its key is the MIME name, but its label
        // is a different text.
        QCOMPARE(f.charts[ResultsSummary::ByType].front().key, QStringLiteral("image/jpeg"));
        QVERIFY(f.charts[ResultsSummary::ByType].front().label != u"image/jpeg");
    }
}

QTEST_GUILESS_MAIN(TestResultsSummary)
#include "tst_resultssummary.moc"
