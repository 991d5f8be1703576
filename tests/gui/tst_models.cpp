// The window's item models over the plain file list and results table. Rows
// appended to the table count at once for every reader of the table, but a
// view learns of them in batches: one insert, with the exact range, when the
// commit timer fires or flush() is called. Removing a row the view never saw
// tells the view nothing; clearing resets. Every case runs on both models.
#include "gui/FileListModel.h"
#include "gui/ResultsModel.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qf;

namespace {

// One of the two models with its plain table, driven the same way.
class ModelUnderTest
{
public:
    virtual ~ModelUnderTest() = default;
    virtual QAbstractItemModel &model() = 0;
    // Appends rows "row <n>" to the plain table, in one call.
    virtual void append(int count) = 0;
    virtual void remove(qsizetype row) = 0;
    virtual void clear() = 0;
    virtual void flush() = 0;
    // Rows of the plain table, committed or not.
    virtual qsizetype total() const = 0;

protected:
    QStringList nextRows(int count)
    {
        QStringList rows;
        for (int i = 0; i < count; ++i)
            rows.append(QStringLiteral("row %1").arg(m_next++));
        return rows;
    }

private:
    int m_next = 1;
};

class FileListUnderTest final : public ModelUnderTest
{
public:
    QAbstractItemModel &model() override { return m_model; }
    void append(int count) override { m_model.paths().append(nextRows(count)); }
    void remove(qsizetype row) override { m_model.paths().removeAt(row); }
    void clear() override { m_model.paths().clear(); }
    void flush() override { m_model.flush(); }
    qsizetype total() const override { return m_model.paths().count(); }

private:
    FileListModel m_model;
};

class ResultsUnderTest final : public ModelUnderTest
{
public:
    ResultsUnderTest() { m_model.table().addColumn(QStringLiteral("Filename"), 7000); }
    QAbstractItemModel &model() override { return m_model; }
    void append(int count) override
    {
        for (const QString &row : nextRows(count))
            m_model.table().appendRow({row});
    }
    void remove(qsizetype row) override { m_model.removeRowAt(row); }
    void clear() override { m_model.table().clearRows(); }
    void flush() override { m_model.flush(); }
    qsizetype total() const override { return m_model.table().rowCount(); }

private:
    ResultsModel m_model;
};

std::unique_ptr<ModelUnderTest> makeModel(const QString &kind)
{
    if (kind == QLatin1String("file list"))
        return std::make_unique<FileListUnderTest>();
    return std::make_unique<ResultsUnderTest>();
}

// "first-last" of each rowsInserted or rowsRemoved a spy caught.
QStringList ranges(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &arguments : spy) {
        if (arguments.at(0).value<QModelIndex>().isValid())
            list.append(QStringLiteral("child rows"));
        else
            list.append(QStringLiteral("%1-%2").arg(arguments.at(1).toInt()).arg(arguments.at(2).toInt()));
    }
    return list;
}

} // namespace

class TestModels : public QObject
{
    Q_OBJECT

private slots:
    void appendedRowsWaitForFlush_data() { models(); }
    void appendedRowsWaitForFlush();
    void timerCommitsEachBatchInOneInsert_data() { models(); }
    void timerCommitsEachBatchInOneInsert();
    void removingRows_data();
    void removingRows();
    void clearResetsAndDropsPendingRows_data() { models(); }
    void clearResetsAndDropsPendingRows();

private:
    static void models()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file list") << QStringLiteral("file list");
        QTest::newRow("results") << QStringLiteral("results");
    }
};

void TestModels::appendedRowsWaitForFlush()
{
    QFETCH(QString, kind);
    auto m = makeModel(kind);
    QSignalSpy inserted(&m->model(), &QAbstractItemModel::rowsInserted);

    m->append(3);
    m->append(2);
    QCOMPARE(m->total(), 5);
    QCOMPARE(m->model().rowCount(), 0);
    QVERIFY(!m->model().index(0, 0).isValid());
    QCOMPARE(inserted.count(), 0);

    m->flush();
    QCOMPARE(ranges(inserted), QStringList{"0-4"});
    QCOMPARE(m->model().rowCount(), 5);
    QCOMPARE(m->model().index(4, 0).data().toString(), QStringLiteral("row 5"));
    // Nothing pending: nothing to tell.
    m->flush();
    QCOMPARE(inserted.count(), 1);

    m->append(2);
    QCOMPARE(m->model().rowCount(), 5);
    m->flush();
    QCOMPARE(ranges(inserted), (QStringList{"0-4", "5-6"}));
    QCOMPARE(m->model().rowCount(), 7);
}

void TestModels::timerCommitsEachBatchInOneInsert()
{
    QFETCH(QString, kind);
    auto m = makeModel(kind);
    QSignalSpy inserted(&m->model(), &QAbstractItemModel::rowsInserted);

    // Three appends before the timer fires make one batch.
    m->append(1);
    m->append(1);
    m->append(1);
    QCOMPARE(m->model().rowCount(), 0);
    QVERIFY(inserted.wait());
    QCOMPARE(ranges(inserted), QStringList{"0-2"});
    QCOMPARE(m->model().rowCount(), 3);

    // The next append starts the timer again.
    m->append(2);
    QVERIFY(inserted.wait());
    QCOMPARE(ranges(inserted), (QStringList{"0-2", "3-4"}));
    QCOMPARE(m->model().rowCount(), 5);
}

void TestModels::removingRows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("row");              // removed from 2 committed and 2 pending rows
    QTest::addColumn<QStringList>("removed");  // rowsRemoved ranges
    QTest::addColumn<int>("visible");          // rows the view has afterwards
    QTest::addColumn<QStringList>("inserted"); // the next flush's insert
    QTest::addColumn<QString>("firstText");    // the first row's text at the end

    for (const char *kind : {"file list", "results"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::addRow("%s: pending row", kind) << k << 3 << QStringList{} << 2 << QStringList{"2-2"} << "row 1";
        QTest::addRow("%s: first pending row", kind) << k << 2 << QStringList{} << 2 << QStringList{"2-2"} << "row 1";
        QTest::addRow("%s: last committed row", kind)
                << k << 1 << QStringList{"1-1"} << 1 << QStringList{"1-2"} << "row 1";
        QTest::addRow("%s: first committed row", kind)
                << k << 0 << QStringList{"0-0"} << 1 << QStringList{"1-2"} << "row 2";
        QTest::addRow("%s: no such row", kind) << k << 4 << QStringList{} << 2 << QStringList{"2-3"} << "row 1";
    }
}

void TestModels::removingRows()
{
    QFETCH(QString, kind);
    QFETCH(int, row);
    QFETCH(QStringList, removed);
    QFETCH(int, visible);
    QFETCH(QStringList, inserted);
    QFETCH(QString, firstText);

    auto m = makeModel(kind);
    m->append(2);
    m->flush();
    m->append(2);
    QSignalSpy removedSpy(&m->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy insertedSpy(&m->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resetSpy(&m->model(), &QAbstractItemModel::modelReset);

    m->remove(row);
    QCOMPARE(ranges(removedSpy), removed);
    QCOMPARE(m->model().rowCount(), visible);
    QCOMPARE(insertedSpy.count(), 0);
    QCOMPARE(resetSpy.count(), 0);

    // The rows still pending follow the ones the view has, with no gap.
    m->flush();
    QCOMPARE(ranges(insertedSpy), inserted);
    QCOMPARE(m->model().rowCount(), m->total());
    QCOMPARE(m->model().index(0, 0).data().toString(), firstText);
}

void TestModels::clearResetsAndDropsPendingRows()
{
    QFETCH(QString, kind);
    auto m = makeModel(kind);
    m->append(2);
    m->flush();
    m->append(2);
    QSignalSpy reset(&m->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&m->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m->model(), &QAbstractItemModel::rowsRemoved);

    m->clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(m->total(), 0);
    QCOMPARE(m->model().rowCount(), 0);

    // The rows pending before the clear are gone for good: the next batch
    // holds only the new row, at the top.
    m->append(1);
    QVERIFY(inserted.wait());
    QCOMPARE(ranges(inserted), QStringList{"0-0"});
    QCOMPARE(m->model().rowCount(), 1);
    QCOMPARE(m->model().index(0, 0).data().toString(), QStringLiteral("row 5"));
}

QTEST_MAIN(TestModels)
#include "tst_models.moc"
