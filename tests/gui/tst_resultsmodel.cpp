#include "gui/ResultsModel.h"

#include <QTest>

#include <limits>

using namespace qf;

Q_DECLARE_METATYPE(qf::RawValues)

class TestResultsModel : public QObject
{
    Q_OBJECT
private slots:
    void rawValueRole_data();
    void rawValueRole();
};

namespace {

// A row whose cells were all made from its values: columns Filename,
// Attributes, Size, Date Created, Date Last Modified, Type, Name.
RawValues fileValues()
{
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

void TestResultsModel::rawValueRole_data()
{
    QTest::addColumn<RawValues>("raw");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("expected");
    const RawValues file = fileValues();
    QTest::newRow("path column: its text") << file << 0 << QVariant(QStringLiteral("/p"));
    QTest::newRow("attribute bits") << file << 1 << QVariant(uint(33));
    QTest::newRow("size in bytes, whatever the unit shown") << file << 2 << QVariant(qint64(5000000000));
    QTest::newRow("time before the epoch in nanoseconds") << file << 3 << QVariant(qint64(-1999999500));
    QTest::newRow("time in nanoseconds") << file << 4 << QVariant(qint64(1710421509999999999));
    QTest::newRow("MIME type name") << file << 5 << QVariant(QStringLiteral("text/plain"));
    QTest::newRow("name: its text") << file << 6 << QVariant(QStringLiteral("c6"));

    RawValues far = file;
    far.modified = FileTime{std::numeric_limits<int64_t>::max() / 2, 0, true};
    QTest::newRow("time past the nanosecond range held at the end")
            << far << 4 << QVariant(std::numeric_limits<qint64>::max());
    RawValues none = file;
    none.created = FileTime{};
    QTest::newRow("no birth time: no value") << none << 3 << QVariant();
    RawValues failed;
    failed.failed = true;
    QTest::newRow("failed file: no size") << failed << 2 << QVariant();
    QTest::newRow("failed file: text of a text column") << failed << 6 << QVariant(QStringLiteral("c6"));
    RawValues moved = file;
    moved.shown = 0;
    QTest::newRow("cell out of its column: no value") << moved << 2 << QVariant();
}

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
    model.appendRow(cells, 7, RawValues{}); // a row before it, without values
    model.appendRow(cells, 7, raw);
    model.flush();
    const QVariant value = model.index(1, column).data(ResultsModel::RawValueRole);
    QCOMPARE(value.metaType(), expected.metaType());
    QCOMPARE(value, expected);
    // The display text stays the cell's text.
    QCOMPARE(model.index(1, column).data().toString(), cells[column]);
}

QTEST_GUILESS_MAIN(TestResultsModel)
#include "tst_resultsmodel.moc"
