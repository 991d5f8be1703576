// The summary window: its figures against sums made apart from it, a click
// on a chart's row selecting exactly that group's rows, following removals,
// new runs and clearing, saving as PNG and SVG, and where it opens.
#include "FormFixture.h"
#include "PaletteContrast.h"
#include "TestFiles.h"
#include "TestTree.h"
#include "gui/OutputsController.h"
#include "gui/ResultsMenu.h"
#include "gui/ResultsModel.h"
#include "gui/SelectedRow.h"
#include "gui/SummaryWindow.h"
#include "platform/FileNames.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <QXmlStreamReader>

#include <memory>
#include <numeric>

using namespace qf;
using Chart = ResultsSummary::Chart;

// Each test function starts from the fresh fixture, tree and form that init makes. openOverTree
// fills the shared state (m_paths, m_sizes, m_summary) that the checks then compare against. Each
// slot ending in _data feeds rows to the slot of the same name without it.
class TestSummary : public QObject
{
    Q_OBJECT

private slots:
    // Clearing m_summary, m_paths and m_sizes here keeps one data row's tree or window from
    // leaking into the next.
    void init();
    // Releases the form first, then the tree and fixture, the reverse of the order init made them
    // in.
    void cleanup();

    void figuresAgreeWithTheBatchCommandsRecords();
    void clickingARowSelectsExactlyItsRows_data();
    void clickingARowSelectsExactlyItsRows();
    void followsRemovalsNewRunsAndClearing();
    void savesPngAndSvg_data();
    void savesPngAndSvg();
    void aFailedSaveSaysSoOnceAndLosesNothing_data();
    void aFailedSaveSaysSoOnceAndLosesNothing();
    void readsUnderLightAndDarkPalettes_data();
    void readsUnderLightAndDarkPalettes();
    void opensBesideTheWindowWithItsKey();
    void placeBeside_data();
    void placeBeside();

private:
    // A small tree: files in folders, many extensions (more than a chart
    // shows), two years, and one listed file that is not there.
    void makeTree();
    // Every path, the missing one included, must come back as one result row, so a run over N
    // paths always leaves N rows.
    void run(const QStringList &paths);
    // qFatal ends the whole program when no window opened, because a reference cannot be made from
    // a null pointer.
    SummaryWindow &openSummary();
    // The tree, a run over it, and the summary open with its figures (m_summary).
    void openOverTree();
    QTreeView *list2() const { return control<QTreeView>(m_form.get(), QStringLiteral("ListView2")); }

    std::unique_ptr<FormFixture> m_fixture;
    std::unique_ptr<TestTree> m_tree;
    std::unique_ptr<Form1> m_form;
    // Stays null until openOverTree has opened the summary.
    SummaryWindow *m_summary = nullptr;
    // Holds the listed paths in makeTree's order, with docs/gone.txt always last.
    QStringList m_paths;
    QHash<QString, qint64> m_sizes; // by path, files that exist
};

namespace {

// Takes the text after the last dot of the file name, lowercased so that B.TXT and a.txt fall in
// one group. For example, "top.tar.gz" gives "gz" and ".hidden" gives "hidden" (the dot is at 0).
// A name with no dot, or one ending in a dot, gives "(none)".
QString extensionOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 || dot + 1 == name.size() ? QStringLiteral("(none)") : name.mid(dot + 1).toLower();
}

// The first folder below `root` on the way to the path.
QString topFolderOf(const QString &path, const QString &root)
{
    // Skipping root.size() + 1 drops the root and its separator, so the path must start with the
    // root. For example, root "/r" and "/r/docs/deep/B.TXT" give rest "docs/deep/B.TXT", which
    // yields "docs". "/r/top.tar.gz" has no slash left, so it falls under the folder-itself label.
    const QString rest = path.mid(root.size() + 1);
    const qsizetype slash = rest.indexOf(u'/');
    return slash < 0 ? QStringLiteral("(files in the folder itself)") : rest.left(slash);
}

// Gives the drawn row's index, or -1 when no drawn row has that label, as with a group folded into
// Other or one whose files were removed.
int rowLabelled(const SummaryPicture &picture, Chart chart, const QString &label)
{
    const std::vector<SummaryPicture::Row> &rows = picture.rows(chart);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].label == label)
            return int(i);
    }
    return -1;
}

using Sums = QMap<QString, QPair<qint64, qint64>>; // label: bytes, files

// A map by label lets two charts compare regardless of their bar order. If a label repeats,
// QMap::insert keeps only the last bar's values.
Sums sumsOf(const std::vector<ResultsSummary::Bar> &bars)
{
    Sums sums;
    for (const ResultsSummary::Bar &bar : bars)
        sums.insert(bar.label, {bar.bytes, bar.files});
    return sums;
}

} // namespace

void TestSummary::init()
{
    m_fixture = std::make_unique<FormFixture>();
    m_tree = std::make_unique<TestTree>();
    QVERIFY(m_fixture->isValid() && m_tree->isValid());
    m_form = m_fixture->makeForm();
    m_summary = nullptr;
    m_paths.clear();
    m_sizes.clear();
}

void TestSummary::cleanup()
{
    m_form.reset();
    m_tree.reset();
    m_fixture.reset();
}

// Writes five named files, then fourteen under many/ with extensions e0 to e13 and sizes 1 to 14.
// This gives more extension groups than a chart draws.
void TestSummary::makeTree()
{
    struct File
    {
        const char *path;
        int size;
        int year; // of the modification time; 0: now
    };
    QList<File> files = {
            {"docs/a.txt", 100, 2020}, {"docs/deep/B.TXT", 50, 2021}, {"pics/c.jpg", 1000, 2021},
            {"top.tar.gz", 7, 0},      {".hidden", 3, 2020},
    };
    // Each File only points at these bytes through constData, so the list must stay unchanged and
    // alive while files is used.
    QList<QByteArray> many;
    for (int i = 0; i < 14; ++i)
        many.append("many/f" + QByteArray::number(i) + ".e" + QByteArray::number(i));
    for (int i = 0; i < many.size(); ++i)
        files.append({many[i].constData(), i + 1, 0});
    for (const char *folder : {"docs", "docs/deep", "pics", "many"})
        QVERIFY(m_tree->folder(folder));
    for (const File &f : files) {
        const QString path = m_tree->at(QString::fromUtf8(f.path));
        // The content is size copies of 'q', so the byte count equals the listed size.
        // aFailedSaveSaysSoOnceAndLosesNothing later reads those exact bytes back.
        QVERIFY(m_tree->file(f.path, QByteArray(f.size, 'q')));
        // A year of 0 leaves the modification time as the write set it, which is the current year.
        if (f.year) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime(QDate(f.year, 6, 15), QTime(12, 0)), QFileDevice::FileModificationTime));
        }
        m_paths.append(path);
        m_sizes.insert(path, f.size);
    }
    // The file is listed but never written, so it has no m_sizes entry, and every lookup on it
    // defaults to 0 bytes.
    m_paths.append(m_tree->at(QStringLiteral("docs/gone.txt")));
}

void TestSummary::run(const QStringList &paths)
{
    m_form->fileList().clear();
    m_form->fileList().append(paths);
    m_form->fileList().flush();
    // PushButton4 starts the run over the file list just flushed.
    control<QPushButton>(m_form.get(), QStringLiteral("PushButton4"))->click();
    QCOMPARE(m_form->results().totalRows(), paths.size());
}

SummaryWindow &TestSummary::openSummary()
{
    m_form->findChild<QAction *>(QStringLiteral("actionSummary"))->trigger();
    SummaryWindow *summary = m_form->summaryWindow();
    if (!summary)
        qFatal("the summary did not open");
    return *summary;
}

void TestSummary::openOverTree()
{
    makeTree();
    // A failing QVERIFY inside makeTree only returns from makeTree, so the test has to check for
    // failure itself and stop here.
    if (QTest::currentTestFailed())
        return;
    run(m_paths);
    if (QTest::currentTestFailed())
        return;
    m_summary = &openSummary();
    // QTRY_VERIFY polls until the summary's figures are computed or the timeout passes.
    QTRY_VERIFY(!m_summary->isWorking());
}

void TestSummary::figuresAgreeWithTheBatchCommandsRecords()
{
    openOverTree();
    if (QTest::currentTestFailed())
        return;
    SummaryWindow &summary = *m_summary;
    const ResultsSummary::Figures &f = summary.picture().figures();

    // The batch command's raw records of the same files.
    QProcess cli;
    // The paths go in on standard input, each ended by a NUL byte, and each record comes back as
    // one JSON line.
    cli.start(QStringLiteral(QUILLFACET_CLI), {u"--format=jsonl"_qs, u"-0"_qs});
    for (const QString &path : std::as_const(m_paths))
        cli.write(platform::encodeFileName(path) + '\0');
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(60000));
    qint64 bytes = 0, records = 0, unread = 0;
    Sums byType;
    // Blank lines are skipped, including the one left by the split after the final newline.
    for (const QByteArray &line : cli.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        ++records;
        // A record whose size is null is counted as unread. It adds one file and no bytes to
        // "(could not be read)", as with docs/gone.txt.
        if (record.value(u"size"_qs).isNull()) {
            ++unread;
            ++byType[QStringLiteral("(could not be read)")].second;
            continue;
        }
        // JSON numbers arrive as doubles, so the size is read as a double and cast back.
        const qint64 size = qint64(record.value(u"size"_qs).toDouble());
        bytes += size;
        auto &type = byType[record.value(u"type_description"_qs).toString()];
        type.first += size;
        ++type.second;
    }
    // There is one record per listed path, unread ones included.
    QCOMPARE(records, qint64(m_paths.size()));
    QCOMPARE(f.files, records);
    QCOMPARE(f.bytes, bytes);
    QCOMPARE(f.failed, unread);
    QCOMPARE(sumsOf(f.charts[ResultsSummary::ByType]), byType);

    // And sums over the tree itself.
    Sums byExtension, byFolder;
    for (const QString &path : std::as_const(m_paths)) {
        // The missing file adds 0 bytes but still one file to its extension group (txt) and its
        // folder group (docs).
        const qint64 size = m_sizes.value(path, 0);
        // The same size and count go into both the extension map and the folder map.
        for (auto [sums, key] :
             {std::pair{&byExtension, extensionOf(path)}, std::pair{&byFolder, topFolderOf(path, m_tree->root())}}) {
            (*sums)[key].first += size;
            ++(*sums)[key].second;
        }
    }
    // The batch command's total must equal the sum of the sizes makeTree wrote.
    QCOMPARE(bytes, std::accumulate(m_sizes.cbegin(), m_sizes.cend(), qint64(0)));
    QCOMPARE(f.commonFolder, m_tree->root());
    QCOMPARE(sumsOf(f.charts[ResultsSummary::ByExtension]), byExtension);
    QCOMPARE(sumsOf(f.charts[ResultsSummary::ByFolder]), byFolder);

    // The chart draws the largest groups and one "Other" for the rest.
    const std::vector<SummaryPicture::Row> &rows = summary.picture().rows(ResultsSummary::ByExtension);
    // There are 18 extension groups, so the chart fills all MaxBars rows and its last row is
    // Other.
    QCOMPARE(int(rows.size()), SummaryPicture::MaxBars);
    QVERIFY(rows.back().other);
    Sums rest = byExtension;
    // remove returns 1 only for a label present once, so a drawn row the sums lack, or one drawn
    // twice, fails here. What remains is exactly what Other must hold.
    for (const SummaryPicture::Row &row : rows) {
        if (!row.other)
            QVERIFY2(rest.remove(row.label) == 1, qPrintable(row.label));
    }
    qint64 restBytes = 0, restFiles = 0;
    for (const auto &[groupBytes, groupFiles] : std::as_const(rest)) {
        restBytes += groupBytes;
        restFiles += groupFiles;
    }
    QCOMPARE(rows.back().bytes, restBytes);
    QCOMPARE(rows.back().files, restFiles);
}

// In the tree, "txt" covers a.txt, B.TXT and the missing gone.txt. "2021" covers B.TXT and c.jpg.
// "Other" covers the extensions not drawn.
void TestSummary::clickingARowSelectsExactlyItsRows_data()
{
    QTest::addColumn<int>("chart");
    QTest::addColumn<QString>("label");
    QTest::newRow("extension txt, any case, the missing file too") << int(ResultsSummary::ByExtension) << "txt";
    QTest::newRow("top-level folder") << int(ResultsSummary::ByFolder) << "docs";
    QTest::newRow("files in the folder itself") << int(ResultsSummary::ByFolder) << "(files in the folder itself)";
    QTest::newRow("a year") << int(ResultsSummary::ByYear) << "2021";
    QTest::newRow("the other extensions") << int(ResultsSummary::ByExtension) << "Other";
}

void TestSummary::clickingARowSelectsExactlyItsRows()
{
    QFETCH(int, chart);
    QFETCH(QString, label);
    openOverTree();
    if (QTest::currentTestFailed())
        return;
    SummaryWindow &summary = *m_summary;
    // Sorted by a column, the rows stand apart from the list's order.
    m_form->results().sort(m_form->results().columnCount() - 1, Qt::DescendingOrder);
    const SummaryPicture &picture = summary.picture();
    const int row = rowLabelled(picture, Chart(chart), label);
    QVERIFY2(row >= 0, qPrintable(label));

    // Clicks the centre of the chosen row's rectangle in the summary's view.
    QTest::mouseClick(&summary.view(), Qt::LeftButton, {}, picture.rowRect(Chart(chart), row).center());
    QTRY_VERIFY(!summary.isWorking());

    QSet<QString> shownExtensions;
    for (const SummaryPicture::Row &r : picture.rows(ResultsSummary::ByExtension))
        shownExtensions.insert(r.label);
    // For Other, a path belongs when its extension is not among the drawn labels. The default
    // branch handles ByYear: a file that does not exist has no year and never belongs.
    auto belongs = [&](const QString &path) {
        switch (Chart(chart)) {
        case ResultsSummary::ByExtension:
            return label == SummaryPicture::OtherLabel ? !shownExtensions.contains(extensionOf(path))
                                                       : extensionOf(path) == label;
        case ResultsSummary::ByFolder:
            return topFolderOf(path, m_tree->root()) == label;
        default:
            return QFileInfo(path).exists() && QString::number(QFileInfo(path).lastModified().date().year()) == label;
        }
    };
    QStringList expected, selected;
    for (const QString &path : std::as_const(m_paths)) {
        if (belongs(path))
            expected.append(path);
    }
    // Column 0 of the table holds each row's path.
    for (const qsizetype r : selectedRows(*list2()))
        selected.append(m_form->results().table().cell(r, 0));
    // Both lists are sorted so that the comparison ignores order.
    expected.sort();
    selected.sort();
    // Guards against an empty selection matching an empty expectation.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(selected, expected);
}

void TestSummary::followsRemovalsNewRunsAndClearing()
{
    openOverTree();
    if (QTest::currentTestFailed())
        return;
    SummaryWindow &summary = *m_summary;
    // Sums the sizes of the rows still present by looking up the path in column 0. The missing
    // file adds 0.
    auto sizeOfRows = [&] {
        qint64 bytes = 0;
        for (qsizetype r = 0; r < m_form->results().totalRows(); ++r)
            bytes += m_sizes.value(m_form->results().table().cell(r, 0), 0);
        return bytes;
    };

    // Two rows removed, the largest file among them.
    const int jpeg = int(m_paths.indexOf(m_tree->at(QStringLiteral("pics/c.jpg"))));
    list2()->selectionModel()->select(m_form->results().index(jpeg, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Select, unlike the ClearAndSelect above it, adds row 0 and keeps c.jpg selected, so exactly
    // two rows go.
    list2()->selectionModel()->select(m_form->results().index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_form->outputs().removeSelected();
    QCOMPARE(m_form->results().totalRows(), m_paths.size() - 2);
    QTRY_VERIFY(!summary.isWorking());
    QCOMPARE(summary.picture().figures().files, qint64(m_paths.size() - 2));
    QCOMPARE(summary.picture().figures().bytes, sizeOfRows());
    // c.jpg was the only jpg, so its group has to vanish from the chart.
    QCOMPARE(rowLabelled(summary.picture(), ResultsSummary::ByExtension, QStringLiteral("jpg")), -1);

    // A new run over fewer files.
    const QStringList some = m_paths.mid(0, 3);
    run(some);
    QTRY_VERIFY(!summary.isWorking());
    QCOMPARE(summary.picture().figures().files, qint64(some.size()));
    QCOMPARE(summary.picture().figures().bytes, sizeOfRows());

    // Cleared results leave nothing to draw.
    control<QPushButton>(m_form.get(), QStringLiteral("PushButton9"))->click();
    QTRY_VERIFY(!summary.isWorking());
    QCOMPARE(summary.picture().figures().files, qint64(0));
    QCOMPARE(summary.picture().figures().bytes, qint64(0));
    // No chart may keep any row once the results are empty.
    for (int c = 0; c < ResultsSummary::ChartCount; ++c)
        QVERIFY(summary.picture().rows(Chart(c)).empty());
}

void TestSummary::savesPngAndSvg_data()
{
    QTest::addColumn<bool>("svg");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("png") << false << "summary.png"
                         << "summary.png";
    QTest::newRow("svg") << true << "summary.svg"
                         << "summary.svg";
    // The chosen name has no suffix, so .svg is added to it.
    QTest::newRow("svg, the suffix added") << true << "picture"
                                           << "picture.svg";
}

void TestSummary::savesPngAndSvg()
{
    QFETCH(bool, svg);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    openOverTree();
    if (QTest::currentTestFailed())
        return;
    SummaryWindow &summary = *m_summary;
    // Only messages from the save itself are left to count.
    m_fixture->clearMessages(); // the run's own
    // Stands in for asking the user: whatever it is asked, it returns the chosen name inside the
    // tree.
    summary.setSaveFileFunction([&](const QString &, const QString &) { return m_tree->at(chosen); });
    control<QPushButton>(&summary, svg ? QStringLiteral("SaveSummarySvg") : QStringLiteral("SaveSummaryPng"))->click();
    const QByteArray bytes = readFile(m_tree->at(written));
    QVERIFY(!bytes.isEmpty());
    // A successful save shows no message.
    QVERIFY(m_fixture->messages.isEmpty());

    if (!svg) {
        const QImage image = QImage::fromData(bytes, "PNG");
        QVERIFY(!image.isNull());
        // The image's pixel size is the picture size times the view's device pixel ratio; for
        // example, 400x300 at a ratio of 2 gives 800x600.
        QCOMPARE(image.size(), summary.picture().size() * summary.view().devicePixelRatioF());
        return;
    }
    // Joins every text node of the SVG, one per line, so that labels can be searched for as plain
    // text.
    QXmlStreamReader xml(bytes);
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters())
            text += xml.text().toString() + u'\n';
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The title, drawn labels from several charts, and the size text for 1000 bytes (c.jpg) must
    // all appear as text in the SVG.
    for (const QString &label : {u"Summary of the results"_qs, u"docs"_qs, u"txt"_qs, u"2021"_qs, u"Other"_qs,
                                 summary.picture().sizeText(1000)})
        QVERIFY2(text.contains(label), qPrintable(label));
}

void TestSummary::aFailedSaveSaysSoOnceAndLosesNothing_data()
{
    QTest::addColumn<QString>("target");
    // The path runs through a regular file as if it were a folder.
    QTest::newRow("a folder that is a file") << "top.tar.gz/summary.png";
    // The name is an existing folder that holds docs/a.txt.
    QTest::newRow("a name that is a folder") << "docs";
}

void TestSummary::aFailedSaveSaysSoOnceAndLosesNothing()
{
    QFETCH(QString, target);
    openOverTree();
    if (QTest::currentTestFailed())
        return;
    SummaryWindow &summary = *m_summary;
    const ResultsSummary::Figures before = summary.picture().figures();
    m_fixture->clearMessages(); // the run's own
    const QString path = m_tree->at(target);
    // Saves directly to the path, with no dialog.
    summary.savePng(path);
    // Exactly one message, and it names the path.
    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(m_fixture->messages.first().text.contains(path), qPrintable(m_fixture->messages.first().text));
    // What was there stays, and so does the summary.
    QCOMPARE(readFile(m_tree->at(QStringLiteral("top.tar.gz"))), QByteArray(7, 'q'));
    QCOMPARE(readFile(m_tree->at(QStringLiteral("docs/a.txt"))), QByteArray(100, 'q'));
    QCOMPARE(summary.picture().figures().files, before.files);
    QCOMPARE(summary.picture().figures().bytes, before.bytes);
}

void TestSummary::readsUnderLightAndDarkPalettes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

void TestSummary::readsUnderLightAndDarkPalettes()
{
    QFETCH(bool, dark);
    // The scope guard below restores this palette even when the test fails or returns early.
    const QPalette before = QApplication::palette();
    const QPalette palette = dark ? darkPalette() : QApplication::style()->standardPalette();
    QApplication::setPalette(palette);
    auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    openOverTree();
    if (QTest::currentTestFailed())
        return;
    SummaryWindow &summary = *m_summary;
    const QImage image = QImage::fromData(summary.pngBytes(), "PNG");
    QVERIFY(!image.isNull());
    const qreal ratio = summary.view().devicePixelRatioF();
    // Maps picture coordinates to image pixels; at a ratio of 1.5, QRect(10, 20, 100, 30) becomes
    // a rectangle at 15,30 of size 150x45.
    auto scaled = [ratio](const QRect &r) {
        return QRect((QPointF(r.topLeft()) * ratio).toPoint(), (QSizeF(r.size()) * ratio).toSize());
    };
    // Pixel (1, 1) lies in the background, which must be the palette's Window colour.
    QCOMPARE(image.pixelColor(1, 1), palette.color(QPalette::Window));
    // A chart's row: its label and values against the window, and its bars.
    const QRect row = scaled(summary.picture().rowRect(ResultsSummary::ByFolder, 0));
    const double text = captionContrast(image, row);
    QVERIFY2(text >= 4.5, qPrintable(QString::number(text)));
    bool barSeen = false;
    // Scans the middle line of the row until some pixel is exactly the Highlight colour, meaning a
    // bar was drawn with it.
    for (int x = row.left(); x <= row.right() && !barSeen; ++x)
        barSeen = image.pixelColor(x, row.center().y()) == palette.color(QPalette::Highlight);
    QVERIFY(barSeen);
    QVERIFY(contrast(palette.color(QPalette::Highlight), palette.color(QPalette::Window)) >= 3);
}

void TestSummary::opensBesideTheWindowWithItsKey()
{
    QF_SHOW_OR_SKIP(m_form.get());
    m_form->activateWindow();
    QTRY_VERIFY(m_form->isActiveWindow());
    list2()->setFocus();
    QTest::keyClick(list2(), Qt::Key_I, Qt::ControlModifier);
    SummaryWindow *summary = m_form->summaryWindow();
    QVERIFY(summary != nullptr);
    QTRY_VERIFY(summary->isVisible());
    const QRect screen = m_form->screen()->availableGeometry();
    // The whole window must lie within the screen's available area; on failure the message shows
    // its position and size.
    QVERIFY2(screen.contains(summary->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                      .arg(summary->x())
                                                                      .arg(summary->y())
                                                                      .arg(summary->width())
                                                                      .arg(summary->height())));
    // On the menu too, and enabled with no rows at all.
    QMenu *menu = m_form->resultsMenu().buildMenu(m_form.get());
    auto dropMenu = qScopeGuard([menu] { delete menu; });
    QVERIFY(menu->actions().contains(&m_form->resultsMenu().summaryAction()));
    QVERIFY(m_form->resultsMenu().summaryAction().isEnabled());
}

void TestSummary::placeBeside_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    // In each row, `expected` is traced from `main` on a 1600x1000 screen. With room on the right,
    // x = 100 + 600 = 700. With room only on the left, x = 1000 - 500 = 500. With 350 free on each
    // side, the right side is used, narrowed to 350. With 100 free on each side, the window lies
    // over the main window at 1600 - 500 = 1100. A height of 1400 is cut to 1000. On the second
    // screen, x = 2100, and y moves up from 600 to 1024 - 700 = 324.
    const QRect screen(0, 0, 1600, 1000);
    QTest::newRow("room on the right") << QRect(100, 50, 600, 800) << QSize(500, 800) << screen
                                       << QRect(700, 50, 500, 800);
    QTest::newRow("room on the left only")
            << QRect(1000, 50, 550, 800) << QSize(500, 800) << screen << QRect(500, 50, 500, 800);
    QTest::newRow("narrowed into the larger side")
            << QRect(350, 50, 900, 800) << QSize(500, 800) << screen << QRect(1250, 50, 350, 800);
    QTest::newRow("no room: over the window, on the screen")
            << QRect(100, 0, 1400, 1000) << QSize(500, 800) << screen << QRect(1100, 0, 500, 800);
    QTest::newRow("taller than the screen")
            << QRect(0, 0, 600, 700) << QSize(500, 1400) << screen << QRect(600, 0, 500, 1000);
    QTest::newRow("main window low on a second screen") << QRect(1700, 600, 400, 500) << QSize(500, 700)
                                                        << QRect(1600, 0, 1280, 1024) << QRect(2100, 324, 500, 700);
}

void TestSummary::placeBeside()
{
    QFETCH(QRect, main);
    QFETCH(QSize, wanted);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    // The third argument is 300: in the rows above, a side 350 wide is used after narrowing, while
    // sides only 100 wide are not.
    const QRect placed = qf::placeBeside(main, wanted, 300, available);
    QCOMPARE(placed, expected);
    // Whatever the case, the result must lie within the available area.
    QVERIFY(available.contains(placed));
}

QTEST_MAIN(TestSummary)
#include "tst_summary.moc"
