/*
 * Checks the results table model: what the raw-value role yields for each kind of column, how
 * sorting by a column orders rows and carries selections, check marks and failures along, and how
 * removing rows at given positions behaves. Each test builds a fresh ResultsModel by adding
 * columns first, then appending rows with their cell texts and optional RawValues, then calling
 * flush before reading. Sorting tests read the order back through the table's cells and through
 * the model's index data, so both views of the rows are checked.
 */
#include "extract/ResultsSort.h"
#include "gui/ResultsModel.h"

#include <QCollator>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace qf;

// Lets QTest data columns and QFETCH carry RawValues and lists of row positions.
Q_DECLARE_METATYPE(qf::RawValues)
Q_DECLARE_METATYPE(QList<qsizetype>)

class TestResultsModel : public QObject
{
    Q_OBJECT
private slots:
    void rawValueRole_data();
    void rawValueRole();
    void sortOrder_data();
    void sortOrder();
    void sortMovesTheRowsWithWhatFollowsThem();
    void sortAfterSortsAndRemovals();
    void removeRowsAt_data();
    void removeRowsAt();
};

namespace {

// A row whose cells were all made from its values: columns Filename,
// Attributes, Size, Date Created, Date Last Modified, Type, Name.
RawValues fileValues()
{
    // Every property the test columns read is set here, so each cell can yield a raw value unless
    // a data row clears it.
    RawValues raw;
    raw.size = 5000000000;
    raw.sizeUnit = 3;
    raw.created = FileTime{-2, 500, true};
    raw.modified = FileTime{1710421509, 999999999, true};
    raw.attributes = 33;
    raw.mimeType = QStringLiteral("text/plain");
    for (Property p :
         {Property::Attributes, Property::Size, Property::DateCreated, Property::DateLastModified, Property::Type})
        raw.setShown(p);
    return raw;
}

} // namespace

// Each row gives a RawValues, a column from 0 to 6 and the variant expected under RawValueRole,
// type included.
void TestResultsModel::rawValueRole_data()
{
    QTest::addColumn<RawValues>("raw");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("expected");
    const RawValues file = fileValues();
    QTest::newRow("path column: its text") << file << 0 << QVariant(QStringLiteral("/p"));
    QTest::newRow("attribute bits") << file << 1 << QVariant(uint(33));
    QTest::newRow("size in bytes, whatever the unit shown") << file << 2 << QVariant(qint64(5000000000));
    // Two seconds before the epoch plus 500 ns: -2 * 1,000,000,000 + 500 = -1,999,999,500 ns.
    QTest::newRow("time before the epoch in nanoseconds") << file << 3 << QVariant(qint64(-1999999500));
    // 1710421509 s * 1e9 + 999999999 ns = 1710421509999999999, which still fits in a qint64.
    QTest::newRow("time in nanoseconds") << file << 4 << QVariant(qint64(1710421509999999999));
    QTest::newRow("MIME type name") << file << 5 << QVariant(QStringLiteral("text/plain"));
    QTest::newRow("name: its text") << file << 6 << QVariant(QStringLiteral("c6"));

    RawValues far = file;
    // Half the int64 range in seconds, times 1e9, is far beyond what qint64 nanoseconds can hold,
    // so the value is expected to saturate at the maximum.
    far.modified = FileTime{std::numeric_limits<int64_t>::max() / 2, 0, true};
    QTest::newRow("time past the nanosecond range held at the end")
            << far << 4 << QVariant(std::numeric_limits<qint64>::max());
    // A default FileTime marks the time as absent, so the cell gets an invalid variant rather than
    // zero.
    RawValues none = file;
    none.created = FileTime{};
    QTest::newRow("no birth time: no value") << none << 3 << QVariant();
    RawValues failed;
    failed.failed = true;
    QTest::newRow("failed file: no size") << failed << 2 << QVariant();
    QTest::newRow("failed file: text of a text column") << failed << 6 << QVariant(QStringLiteral("c6"));
    // With no property flagged as shown, even the size column has nothing to report.
    RawValues moved = file;
    moved.shown = 0;
    QTest::newRow("cell out of its column: no value") << moved << 2 << QVariant();
}

// Column 0 has no property; the other six are bound to properties in the same order as the cells'
// texts.
void TestResultsModel::rawValueRole()
{
    QFETCH(RawValues, raw);
    QFETCH(int, column);
    QFETCH(QVariant, expected);
    ResultsModel model;
    model.addColumn(QStringLiteral("Filename"), 1440);
    for (Property p : {Property::Attributes, Property::Size, Property::DateCreated, Property::DateLastModified,
                       Property::Type, Property::Name})
        model.addColumn(propertyInfo(p).headerText(), 1440, p);
    const QString cells[] = {QStringLiteral("/p"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"),
                             QStringLiteral("c4"), QStringLiteral("c5"), QStringLiteral("c6")};
    // The empty row 0 makes sure row 1's values are looked up by its own row and not by the first
    // one stored.
    model.appendRow(cells, 7, RawValues{}); // a row before it, without values
    model.appendRow(cells, 7, raw);
    model.flush();
    const QVariant value = model.index(1, column).data(ResultsModel::RawValueRole);
    // Comparing metaType first catches a right number in the wrong type, such as int against
    // qint64.
    QCOMPARE(value.metaType(), expected.metaType());
    QCOMPARE(value, expected);
    // The display text stays the cell's text.
    QCOMPARE(model.index(1, column).data().toString(), cells[column]);
}

namespace {

// A model with the columns Filename, Name, Size and Date Last Modified; each
// row is {path, name, size text} with raw size and time (a negative size:
// the row's file failed).
struct SortRow
{
    QString path;
    QString name;
    // A negative size marks a failed file; such a row gets no raw values at all.
    qint64 size;
    qint64 modified;
};

// Adds the four columns, then one row per SortRow, and flushes so the rows are visible to the
// view.
void fillSortModel(ResultsModel &model, const QList<SortRow> &rows)
{
    model.addColumn(QStringLiteral("Filename"), 1440);
    model.addColumn(QStringLiteral("Name"), 1440, Property::Name);
    model.addColumn(QStringLiteral("Size"), 1440, Property::Size);
    model.addColumn(QStringLiteral("Date Last Modified"), 1440, Property::DateLastModified);
    for (const SortRow &row : rows) {
        RawValues raw;
        // A failed row keeps empty size text and no shown properties, so sorts must place it by
        // failure and not by value.
        raw.failed = row.size < 0;
        if (!raw.failed) {
            raw.size = row.size;
            raw.modified = FileTime{row.modified, 0, true};
            raw.setShown(Property::Size);
            raw.setShown(Property::DateLastModified);
        }
        // The size text is deliberately not in byte order: the raw value decides.
        const QString cells[] = {row.path, row.name, raw.failed ? QString() : QStringLiteral("size %1").arg(-row.size),
                                 QString()};
        // With the size text "size -2048" and the like, sorting by text would give another order
        // than sorting by bytes.
        model.appendRow(cells, 4, raw);
    }
    model.flush();
}

// Reads column 0 straight from the table, bypassing the view's indexes.
QStringList pathsInOrder(const ResultsModel &model)
{
    QStringList paths;
    for (qsizetype r = 0; r < model.table().rowCount(); ++r)
        paths.append(model.table().cell(r, 0));
    return paths;
}

} // namespace

Q_DECLARE_METATYPE(QList<SortRow>)

void TestResultsModel::sortOrder_data()
{
    QTest::addColumn<QList<SortRow>>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");

    // Rows /b and /d are identical but for their paths, so they show whether equal keys keep their
    // input order.
    const QList<SortRow> files = {
            {"/a", "file10.txt", 2048, 300}, {"/b", "file9.txt", 900, 100}, {"/c", "File2.txt", 1048576, 200},
            {"/d", "file9.txt", 900, 100},   {"/e", "missing", -1, 0},
    };
    // File2 < file9 < file10 compares digits by value and ignores case; "missing" sorts after the
    // "file" names.
    QTest::newRow("names: numbers by value, case aside")
            << files << 1 << int(Qt::AscendingOrder) << QStringList{"/c", "/b", "/d", "/a", "/e"};
    // Descending reverses the keys, yet /b stays before /d because equal names are not swapped.
    QTest::newRow("names descending: equal names keep their order")
            << files << 1 << int(Qt::DescendingOrder) << QStringList{"/e", "/a", "/b", "/d", "/c"};
    // 900 (/b, /d) < 2048 (/a) < 1048576 (/c); the failed /e comes before all of them.
    QTest::newRow("sizes by bytes, failed rows first")
            << files << 2 << int(Qt::AscendingOrder) << QStringList{"/e", "/b", "/d", "/a", "/c"};
    QTest::newRow("sizes descending, failed rows last")
            << files << 2 << int(Qt::DescendingOrder) << QStringList{"/c", "/a", "/b", "/d", "/e"};
    // The failed /e has no time and comes first; then 100 (/b, /d), 200 (/c), 300 (/a).
    QTest::newRow("dates by time") << files << 3 << int(Qt::AscendingOrder)
                                   << QStringList{"/e", "/b", "/d", "/c", "/a"};
    // "/W/1" comes first despite the capital letter, and "/x/9" precedes "/x/10" by number.
    QTest::newRow("paths") << QList<SortRow>{{"/x/10", "", 0, 0}, {"/x/9", "", 0, 0}, {"/W/1", "", 0, 0}} << 0
                           << int(Qt::AscendingOrder) << QStringList{"/W/1", "/x/9", "/x/10"};
    QTest::newRow("no rows") << QList<SortRow>{} << 1 << int(Qt::AscendingOrder) << QStringList{};
}

void TestResultsModel::sortOrder()
{
    QFETCH(QList<SortRow>, rows);
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    ResultsModel model;
    fillSortModel(model, rows);
    // The order arrives as an int from the data table and is cast back to Qt::SortOrder.
    model.sort(column, Qt::SortOrder(order));
    QCOMPARE(pathsInOrder(model), expected);
    QCOMPARE(model.sortColumn(), column);
    // The view reads the same order.
    for (int r = 0; r < model.rowCount(); ++r)
        QCOMPARE(model.index(r, 0).data().toString(), expected.at(r));
}

void TestResultsModel::sortMovesTheRowsWithWhatFollowsThem()
{
    ResultsModel model;
    // Row 2 (/b) is the failed one, since its size is negative.
    fillSortModel(model, {{"/c", "c", 3, 0}, {"/a", "a", 1, 0}, {"/b", "b", -1, 0}});
    model.setRowFailures(2, {QStringLiteral("File not found (at line 206)")});
    // Row 0 holds /c, so after sorting by name the unchecked mark must be found on row 2.
    model.table().setChecked(0, false);
    QItemSelectionModel selection(&model);
    // Selects the whole of row 0 (/c) through a selection model watching the model.
    selection.select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    model.sort(1, Qt::AscendingOrder);
    QCOMPARE(pathsInOrder(model), (QStringList{"/a", "/b", "/c"}));
    // The selection, the check mark and the failures went with their rows.
    const QModelIndexList selected = selection.selectedRows();
    QCOMPARE(selected.size(), 1);
    // /c moved from row 0 to row 2, and the selection followed it.
    QCOMPARE(selected.first().row(), 2);
    QVERIFY(!model.table().isChecked(2));
    QVERIFY(model.table().isChecked(0));
    QCOMPARE(model.rowFailures(1), QStringList{QStringLiteral("File not found (at line 206)")});
    QVERIFY(model.rowFailures(2).isEmpty());
    QVERIFY(model.index(1, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("at line 206")));
    QVERIFY(!model.index(1, 0).data(Qt::DecorationRole).isNull());
    QVERIFY(model.index(0, 0).data(Qt::DecorationRole).isNull());

    // Clearing the rows starts unsorted again.
    model.clearRows();
    // -1 means no sort column is set.
    QCOMPARE(model.sortColumn(), -1);
}

// Rows that were sorted, removed and replaced stand apart from the order
// their texts were stored in: a sort still gives the collator's order with
// equal texts in the order they stood, and the list order leaves out the
// removed rows.
void TestResultsModel::sortAfterSortsAndRemovals()
{
    // A fixed seed keeps the 2000 generated names the same on every run.
    QRandomGenerator random(20261214);
    const QString alphabet = QStringLiteral("aB0 1.\u00e9");
    ResultsModel model;
    model.addColumn(QStringLiteral("Filename"), 1440);
    model.addColumn(QStringLiteral("Name"), 1440, Property::Name);
    QStringList added;
    // Names of 1 to 4 characters from a small alphabet give many duplicates, so stability under
    // equal keys gets exercised.
    for (int i = 0; i < 2000; ++i) {
        QString name;
        for (int k = int(random.bounded(1, 5)); k > 0; --k)
            name += alphabet.at(int(random.bounded(int(alphabet.size()))));
        const QString cells[] = {QStringLiteral("/r%1").arg(i), name};
        model.appendRow(cells, 2);
        added.append(cells[0]);
    }
    // The last row is completed after it was shown, as a run does.
    const QString last[] = {added.last(), QStringLiteral("01")};
    // Changes the last row's name to "01" after it was appended, before flush.
    model.table().replaceLastRow(last, 2, RawValues());
    model.flush();
    model.sort(1, Qt::DescendingOrder);
    std::vector<qsizetype> remove;
    // Marks rows 0, 3, 6 and so on, a third of the rows, for removal in the sorted order.
    for (qsizetype r = 0; r < model.totalRows(); r += 3)
        remove.push_back(r);
    model.removeRowsAt(remove);

    // The expected order is a stable sort of the current rows with the model's own collator, so
    // ties must stay where the previous sort put them.
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        QList<QPair<QString, QString>> before; // name, path
        for (qsizetype r = 0; r < model.totalRows(); ++r)
            before.append({model.table().cell(r, 1), model.table().cell(r, 0)});
        const QCollator collator = ResultsSort::collator();
        std::stable_sort(before.begin(), before.end(), [&](const auto &a, const auto &b) {
            const int c = collator.compare(a.first, b.first);
            return order == Qt::DescendingOrder ? c > 0 : c < 0;
        });
        model.sort(1, order);
        for (qsizetype r = 0; r < model.totalRows(); ++r)
            QCOMPARE(model.table().cell(r, 0), before.at(r).second);
    }

    // The survivors ordered by their index in the list of appended paths are what restoring the
    // added order must give.
    QStringList kept = pathsInOrder(model);
    std::sort(kept.begin(), kept.end(),
              [&](const QString &a, const QString &b) { return added.indexOf(a) < added.indexOf(b); });
    model.restoreAddedOrder();
    QCOMPARE(pathsInOrder(model), kept);
}

// Rows /a to /e with /d (row 3) failed; failedLeft is where /d's failure ends up.
void TestResultsModel::removeRowsAt_data()
{
    QTest::addColumn<QList<qsizetype>>("remove");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("failedLeft"); // the row now holding /d's failure, -1: gone
    QTest::newRow("one row") << QList<qsizetype>{1} << QStringList{"/a", "/c", "/d", "/e"} << 2;
    // Positions come unsorted and removing 0, 1 and 4 leaves /c at 0 and /d at 1.
    QTest::newRow("neighbours and a gap, any order") << QList<qsizetype>{4, 0, 1} << QStringList{"/c", "/d"} << 1;
    QTest::newRow("the failed row itself") << QList<qsizetype>{3} << QStringList{"/a", "/b", "/c", "/e"} << -1;
    // Duplicates and positions outside 0..4 are ignored; all five valid rows go.
    QTest::newRow("every row, repeated and out of range")
            << QList<qsizetype>{0, 1, 2, 3, 4, 4, 9, -1} << QStringList{} << -1;
}

void TestResultsModel::removeRowsAt()
{
    QFETCH(QList<qsizetype>, remove);
    QFETCH(QStringList, left);
    QFETCH(int, failedLeft);
    ResultsModel model;
    fillSortModel(model, {{"/a", "", 1, 0}, {"/b", "", 1, 0}, {"/c", "", 1, 0}, {"/d", "", 1, 0}, {"/e", "", 1, 0}});
    // Row 3 holds /d.
    model.setRowFailures(3, {QStringLiteral("Overflow (at line 214)")});
    model.removeRowsAt(std::vector<qsizetype>(remove.begin(), remove.end()));
    QCOMPARE(pathsInOrder(model), left);
    QCOMPARE(model.rowCount(), int(left.size()));
    const std::vector<qsizetype> failed = model.failedRows();
    // Only one row ever fails, so the first failed row, or -1 when none is left, is enough to
    // check.
    QCOMPARE(failed.empty() ? -1 : int(failed.front()), failedLeft);
}

QTEST_MAIN(TestResultsModel)
#include "tst_resultsmodel.moc"
