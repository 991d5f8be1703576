/*
 * Unit tests for the extraction code: size and attribute texts, file names taken from paths, date
 * texts and spreadsheet date formats, the results table's storage, and whole ExtractionRun passes
 * over files on disk. Each run is driven through FakeHost, which supplies the path list and the
 * ticked properties and records what the run shows through its FakeOperation. A run is finished
 * when start returns, so its table and RecordingReporter are checked afterwards. HangingFile and
 * ThreadedSupply replace the run's fact source or its input with one that blocks or that arrives
 * from another thread, to test stops, worker pools and late input. runOutcome and everythingShown
 * flatten a run into text, so that two runs compare with one QCOMPARE.
 */
#include "FakeOperation.h"
#include "TestFiles.h"
#include "TestTree.h"

#include "base/ErrorReport.h"
#include "extract/ExtractionRun.h"
#include "extract/Formatting.h"
#include "extract/LookAhead.h"
#include "extract/ResultsTable.h"
#include "filelist/FolderScan.h"
#include "filelist/PathList.h"
#include "platform/FileNames.h"
#include "platform/FileService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <QCryptographicHash>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace qf;

// Lets RawValues be a QTest data column, as rawValuesStoredPerRow_data uses it.
Q_DECLARE_METATYPE(qf::RawValues)

namespace {

// Stands in for the window: a file list and a selection, with an operation
// that records what the run shows.
class FakeHost final : public ExtractionChoices
{
public:
    PathList files;
    // Every property is ticked by default; a test that wants fewer calls reset() first.
    std::bitset<PropertyCount> ticked = std::bitset<PropertyCount>().set();
    // The size unit code the run finds selected. The tests show 0 giving cells such as "5 bytes"
    // and 1 giving KB, as in convertUnit_data.
    int unit = 0;
    FakeOperation op;

    void setFiles(const QStringList &paths)
    {
        files.clear();
        files.append(paths);
    }
    // The bitset is read live on each call, so a test that flips a bit while the run goes
    // (boxChangedDuringRun) changes what the later rows get.
    bool isTicked(Property p) const override { return ticked.test(size_t(p)); }
    bool isUnitSelected(int code) const override { return code == unit; }
};

// Run reports carry RunTag and size conversion reports carry ConvertTag. runOutcome and
// everythingShown print the tag, so a report with the wrong tag makes two runs differ.
const QString RunTag = QStringLiteral("in Test.Extract ");
const QString ConvertTag = QStringLiteral("in Test.ConvertUnitTo ");

// The rows of a run over `paths` with only `ticked` ticked.
void runTicking(const QStringList &paths, std::initializer_list<Property> ticked, ResultsTable &results)
{
    // The run is a temporary that finishes inside start, so `results` is complete on return; the
    // reports are dropped.
    FakeHost host;
    host.ticked.reset();
    for (const Property p : ticked)
        host.ticked.set(size_t(p));
    host.setFiles(paths);
    RecordingReporter reporter;
    ExtractionRun(host.files, host, results, reporter, {RunTag, ConvertTag}).start(host.op);
}

// A source of facts for the look-ahead's workers that gathers every file as
// a file service does, except one file whose look-up hangs, as on a server
// that stopped answering, until the test lets it go. It also tells when the
// pool that used it has freed everything its workers shared.
class HangingFile
{
public:
    // State is held through a shared pointer, so the closures given to workers keep it alive after
    // the HangingFile or the pool is gone.
    explicit HangingFile(QString path) : m_state(std::make_shared<State>()) { m_state->path = std::move(path); }

    // For one pool (or one run) only: the pool's shared state holds it.
    LookAhead::GatherMaker source() const
    {
        // This aliasing pointer owns nothing: its deleter only marks `freed` and wakes waiters,
        // and its capture keeps State alive. It is copied into the maker below, so `freed` turns
        // true when the last copy of that maker is destroyed.
        auto freed = std::shared_ptr<State>(m_state.get(), [state = m_state](State *) {
            std::lock_guard lock(state->mutex);
            state->freed = true;
            state->changed.notify_all();
        });
        // Each call of the maker builds a gatherer with its own FileService. Only the named path
        // waits; every other path is gathered at once.
        return [state = m_state, freed] {
            auto service = std::make_shared<FileService>();
            return [state, service](FileFacts &facts, const QString &path, PropertySet wanted) {
                if (path == state->path) {
                    std::unique_lock lock(state->mutex);
                    // `begun` is set and announced before the wait, so hasBegun turns true while
                    // the worker is still blocked here.
                    state->begun = true;
                    state->changed.notify_all();
                    // Bounded, so that a pool that waits for its workers
                    // fails the test instead of hanging it.
                    if (!state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->released; }))
                        state->gaveUp = true;
                }
                // After a release, or after 30 s without one, the hung file is gathered like the
                // others, so the facts the worker finally holds are real.
                facts.gather(*service, path, wanted);
            };
        };
    }
    bool hasBegun() const
    {
        // The lock is needed because `begun` is written by a worker thread.
        std::lock_guard lock(m_state->mutex);
        return m_state->begun;
    }
    // A worker is in the look-up now, and has not been let go.
    bool isStillWaiting() const
    {
        std::lock_guard lock(m_state->mutex);
        // This is false once the worker was released or gave up after 30 s. A test that checks it
        // therefore proves the pool or run returned while the worker was still blocked.
        return m_state->begun && !m_state->released && !m_state->gaveUp;
    }
    void release()
    {
        // Sets `released` under the lock, so the worker waiting in the look-up sees it when it is
        // woken.
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    // Waits (at most a generous while) until the source is freed.
    bool waitUntilFreed()
    {
        std::unique_lock lock(m_state->mutex);
        // One condition variable serves every change of State. The predicate form makes an earlier
        // notification or a spurious wake harmless. Returns false after 30 s without the freeing.
        return m_state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_state->freed; });
    }

private:
    // One mutex guards all four flags, and `changed` is notified after each of them is set.
    struct State
    {
        QString path;
        std::mutex mutex;
        std::condition_variable changed;
        bool begun = false;
        bool released = false;
        bool gaveUp = false;
        bool freed = false;
    };
    std::shared_ptr<State> m_state;
};

// Hands a run its files from another thread, a chunk at a time, as the batch
// command's folder walk does, and then marks the end of the input.
class ThreadedSupply final : public FileSupply
{
public:
    // `chunk` must be above zero, since the feeding loop steps by it. With `ends` false the input
    // is never marked ended, so fetchMore keeps answering true, and a waiting fetch blocks once
    // nothing is pending.
    ThreadedSupply(PathList &list, QStringList paths, qsizetype chunk, bool ends = true)
        : m_list(list), m_paths(std::move(paths)), m_chunk(chunk), m_ends(ends)
    {
    }
    // Joins the feeding thread, which uses this object's members, before those members are
    // destroyed.
    ~ThreadedSupply() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void start()
    {
        // The thread writes only to m_pending under the lock and never touches the run's list.
        m_thread = std::thread([this] {
            // The last chunk may be short: the 43 paths of suppliedRunMatchesListedRun, in chunks
            // of 7, arrive as six chunks of 7 and one of 1.
            for (qsizetype at = 0; at < m_paths.size(); at += m_chunk) {
                // The lock is taken per chunk, so fetchMore can take chunks while others are still
                // coming.
                std::lock_guard lock(m_mutex);
                m_pending.append(m_paths.mid(at, m_chunk));
                m_changed.notify_one();
            }
            // The end is set in a step of its own, so a fetch may see the last paths before the
            // end, or both together.
            std::lock_guard lock(m_mutex);
            m_ended = m_ends;
            m_changed.notify_one();
        });
    }
    bool fetchMore(bool wait) override
    {
        std::unique_lock lock(m_mutex);
        // With `wait` false it takes whatever is pending, possibly nothing. The paths are appended
        // to the run's list on the caller's thread.
        if (wait)
            m_changed.wait(lock, [&] { return !m_pending.isEmpty() || m_ended; });
        m_list.append(std::move(m_pending));
        // The moved-from list is cleared, so no path can be handed over twice.
        m_pending.clear();
        // Returns false once the end is set, even when this very call appended the last paths; the
        // caller must still use those paths.
        return !m_ended;
    }

private:
    PathList &m_list;
    const QStringList m_paths;
    const qsizetype m_chunk;
    const bool m_ends;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_pending;
    bool m_ended = false;
    std::thread m_thread;
};

// Every cell, raw value and report of a run, as text to compare.
QStringList runOutcome(const ResultsTable &results, const RecordingReporter &reporter)
{
    // Each row becomes its cells plus size, failed flag and MIME type, joined by '|'. Then comes
    // one line per report, with tag, statement number and description. Row order and report order
    // both count in a comparison.
    QStringList out;
    for (qsizetype r = 0; r < results.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < results.cellCount(r); ++c)
            cells.append(results.cell(r, c));
        const RawValues raw = results.rawValues(r);
        cells.append(QString::number(raw.size) + u' ' + QString::number(raw.failed) + u' ' + raw.mimeType);
        out.append(cells.join(u'|'));
    }
    for (const RecordingReporter::Entry &e : reporter.entries)
        out.append(e.tag + QString::number(e.line) + u' ' + e.description);
    return out;
}

} // namespace

class TestExtract : public QObject
{
    Q_OBJECT
private slots:
    void convertUnit_data();
    void convertUnit();
    void convertUnitDecimalComma();
    void attributes_data();
    void attributes();
    void fileNameFromPath_data();
    void fileNameFromPath();
    void dateTextLeavesOutMidnight();
    void dateTextMatchesLocale_data();
    void dateTextMatchesLocale();
    void localTimeIsWhatTheTextShows_data();
    void localTimeIsWhatTheTextShows();
    void sheetFormatFromPattern_data();
    void sheetFormatFromPattern();
    void sheetFormatsOfTheLocale_data();
    void sheetFormatsOfTheLocale();
    void resultsTableMeasuresUtf16();
    void forgottenRowsLeaveNothingBehind();
    void rawValuesStoredPerRow_data();
    void rawValuesStoredPerRow();
    void emptyListOnlySaysNoFilesAdded();
    void allPropertiesGiveFourteenColumns();
    void progressValues_data();
    void progressValues();
    void missingFileReportSequence();
    void noPropertyStillOpensEveryFile();
    void cellsKeepTheirColumnsWhenOneFails();
    void secondStartDuringRunIsIgnored();
    void boxChangedDuringRun_data();
    void boxChangedDuringRun();
    void workersChangeNothingButSpeed();
    void undecodableNameGetsItsOwnFacts();
    void typeCellsNameEachRowsOwnExtension();
    void dateCellsShowEachRowsOwnTimes();
    void rowsOfSwappedFilesAreEachOfOneFile_data();
    void rowsOfSwappedFilesAreEachOfOneFile();
    void scannedFolderSwappedForLinkIsNotFollowed_data();
    void scannedFolderSwappedForLinkIsNotFollowed();
    void poolLeavesAWorkerOnAHungFile();
    void suppliedRunMatchesListedRun_data();
    void suppliedRunMatchesListedRun();
    void stopWhileFilesAreStillComing();
    void stopDoesNotWaitForAHungFile();
    void memoryRunningOutInAWorkerFailsItsRow();
};

// Sizes are cut, never rounded: 1000/1024 is 0.9765… and shows 0.97; 123456789/1048576 is
// 117.7375… and shows 117.73; 5/1024 shows 0. Whole values drop their decimals, unit 3 puts no
// blank before GB, and codes outside 0 to 3 give empty text.
void TestExtract::convertUnit_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0 in bytes") << 0 << 0.0 << "0 bytes";
    QTest::newRow("1536 in KB") << 1 << 1536.0 << "1.5 KB";
    QTest::newRow("1000 in KB truncated") << 1 << 1000.0 << "0.97 KB";
    QTest::newRow("1023 in KB never rounds up") << 1 << 1023.0 << "0.99 KB";
    QTest::newRow("5 in KB") << 1 << 5.0 << "0 KB";
    QTest::newRow("2048 in KB") << 1 << 2048.0 << "2 KB";
    QTest::newRow("1 GiB, no blank before GB") << 3 << 1073741824.0 << "1GB";
    QTest::newRow("1.5 GiB") << 3 << 1610612736.0 << "1.5GB";
    QTest::newRow("123456789 in MB") << 2 << 123456789.0 << "117.73 MB";
    QTest::newRow("2 MiB whole") << 2 << 2097152.0 << "2 MB";
    QTest::newRow("large byte count") << 0 << 123456789012345.0 << "123456789012345 bytes";
    // 1e15 bytes has sixteen digits and comes out in exponent form, while the fifteen-digit count
    // above is written out in full.
    QTest::newRow("1e15 bytes in exponent form") << 0 << 1e15 << "1E+15 bytes";
    QTest::newRow("unit 4") << 4 << 100.0 << "";
    QTest::newRow("unit -1") << -1 << 100.0 << "";
}

void TestExtract::convertUnit()
{
    QFETCH(int, unit);
    QFETCH(double, size);
    QFETCH(QString, expected);
    // ConvertUnitTo formats with the default locale, as convertUnitDecimalComma shows; C gives the
    // decimal point these rows expect.
    QLocale::setDefault(QLocale::c());
    RecordingReporter reporter;
    QCOMPARE(ConvertUnitTo(int16_t(unit), size, reporter, ConvertTag), expected);
    // Even the unknown unit codes give their empty text without any report.
    QVERIFY(reporter.entries.isEmpty());
}

void TestExtract::convertUnitDecimalComma()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    RecordingReporter reporter;
    QCOMPARE(ConvertUnitTo(1, 1536, reporter, ConvertTag), QStringLiteral("1,5 KB"));
    QCOMPARE(ConvertUnitTo(2, 123456789, reporter, ConvertTag), QStringLiteral("117,73 MB"));
    // Restores the C default so that later tests format with a point.
    QLocale::setDefault(QLocale::c());
}

// The rows fix one bit per name: 1 Read Only, 2 Hidden, 4 System, 8 Volume, 16 Directory, 32
// Archive, 64 Alias, 128 Compressed. Names are listed from the highest bit down and joined by ";
// ", so 39 = 32+4+2+1 gives Archive; System; Hidden; Read Only. Zero alone gives Normal.
void TestExtract::attributes_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << "Normal";
    QTest::newRow("1") << 1 << "Read Only";
    QTest::newRow("32") << 32 << "Archive";
    QTest::newRow("33") << 33 << "Archive; Read Only";
    QTest::newRow("39") << 39 << "Archive; System; Hidden; Read Only";
    QTest::newRow("18") << 18 << "Directory; Hidden";
    QTest::newRow("192") << 192 << "Compressed; Alias";
    QTest::newRow("255") << 255 << "Compressed; Alias; Archive; Directory; Volume; System; Hidden; Read Only";
}

void TestExtract::attributes()
{
    QFETCH(int, value);
    QFETCH(QString, expected);
    QCOMPARE(FileStrAttributes(uint8_t(value)), expected);
}

void TestExtract::fileNameFromPath_data()
{
    // The name is whatever follows the last '/'. A trailing '/' gives empty text, and a path
    // without any '/' comes back whole.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full path") << "/data/report.txt"
                               << "report.txt";
    QTest::newRow("no separator") << "report.txt"
                                  << "report.txt";
    QTest::newRow("trailing separator") << "/data/"
                                        << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("backslash is an ordinary character") << "/a/b\\c"
                                                        << "b\\c";
}

void TestExtract::fileNameFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileNameFromPath(path), expected);
}

void TestExtract::dateTextLeavesOutMidnight()
{
    // TZ=UTC with tzset makes local time equal UTC. So 86400*365 is a midnight, and 13*3600+5*60+9
    // adds 13:05:09 to it.
    qputenv("TZ", "UTC");
    tzset();
    const DateText dates(QLocale::c());
    const QString midnight = dates.format(int64_t(86400) * 365);
    const QString afternoon = dates.format(int64_t(86400) * 365 + 13 * 3600 + 5 * 60 + 9);
    QVERIFY2(!midnight.contains(u':'), qPrintable(midnight));
    QVERIFY2(afternoon.startsWith(midnight + u' '), qPrintable(afternoon));
    // The clock may be 12- or 24-hour, so only minutes and seconds are checked, with or without a
    // leading zero.
    QVERIFY2(afternoon.contains(QLatin1String("05:09")) || afternoon.contains(QLatin1String("5:09")),
             qPrintable(afternoon));
    // A default FileTime holds no time at all and gives empty text.
    QCOMPARE(dates.format(FileTime{}), QString());
}

void TestExtract::dateTextMatchesLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("compiled");
    QTest::newRow("C") << QLocale::c() << true;
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << true;
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << true;
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << true;
    QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France) << true;
    QTest::newRow("ru_RU") << QLocale(QLocale::Russian, QLocale::Russia) << true;
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan) << true;
    QTest::newRow("ko_KR") << QLocale(QLocale::Korean, QLocale::SouthKorea) << true;
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << true;
    QTest::newRow("hi_IN") << QLocale(QLocale::Hindi, QLocale::India) << true;
    // Locales with their own digits are left to QLocale.
    QTest::newRow("ar_EG") << QLocale(QLocale::Arabic, QLocale::Egypt) << false;
    QTest::newRow("fa_IR") << QLocale(QLocale::Persian, QLocale::Iran) << false;
}

void TestExtract::dateTextMatchesLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, compiled);
    qputenv("TZ", "UTC");
    tzset();
    const DateText dates(locale);
    // Locales with digits of their own are left to QLocale; the others use DateText's compiled
    // pattern. Either way the text must equal QLocale's.
    QCOMPARE(dates.isCompiled(), compiled);
    // The expected time uses the long time format with its time-zone field 't' cut out and the
    // blank it leaves trimmed.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(u't');
    timeFormat = timeFormat.trimmed();
    // A walk over six decades in uneven steps hits every month, weekday and hour.
    for (int64_t t = 0; t < int64_t(2000000000); t += 7654321 + (t % 3600)) {
        // t grows by 7654321 plus t mod 3600: from 0 to 7654321, then by 7654321+721 to 15309363,
        // so the seconds within the hour vary from step to step.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
        QString expected = locale.toString(when.date(), locale.dateFormat(QLocale::ShortFormat));
        // Midnight shows the date alone, as in dateTextLeavesOutMidnight.
        if (when.time() != QTime(0, 0))
            expected += u' ' + locale.toString(when.time(), timeFormat);
        QCOMPARE(dates.format(t), expected);
    }
}

void TestExtract::localTimeIsWhatTheTextShows_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("half-hour offset") << QByteArray("Asia/Kolkata");
    QTest::newRow("daylight saving time") << QByteArray("America/New_York");
}

void TestExtract::localTimeIsWhatTheTextShows()
{
    // The workbook writes the local time; it must be the one the text shows.
    QFETCH(QByteArray, zone);
    // TZ is saved and restored at the end, since the zones set here would otherwise hold for every
    // later test.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", zone);
    const DateText dates(QLocale::c());
    for (int64_t t :
         {int64_t(0), int64_t(1710421509), int64_t(1720000000), int64_t(1699999200), int64_t(-86400 * 400)}) {
        // The times include one 400 days before the epoch. The 999999999 nanoseconds must not
        // carry into the seconds, because the shown seconds must equal the text's.
        const std::optional<DateText::LocalTime> local = dates.localTime(FileTime{t, 999999999, true});
        QVERIFY(local);
        // The C locale's text is d MMM yyyy followed by HH:mm:ss, the same pattern as the C row of
        // sheetFormatsOfTheLocale_data.
        QString shown = QLocale::c().toString(QDate(local->year, local->month, local->day), u"d MMM yyyy"_qs);
        if (local->showsTime())
            shown += u' ' + QTime(local->hour, local->minute, local->second).toString(u"HH:mm:ss"_qs);
        QCOMPARE(shown, dates.format(t));
    }
    // Midnight shows no time; no time at all gives nothing.
    const int64_t midnight = QDateTime(QDate(2024, 3, 14), QTime(0, 0)).toSecsSinceEpoch();
    // The midnight is built in the zone set above, so it shows no time in Kolkata or New York
    // either.
    QVERIFY(!dates.localTime(FileTime{midnight, 0, true})->showsTime());
    QVERIFY(!dates.localTime(FileTime{}));
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

// Qt letters become sheet codes in lower case (M to m, MMM to mmm, HH to hh), AP becomes AM/PM and
// ap becomes am/pm. Literal text goes in double quotes, a doubled single quote becomes one quoted
// ', and a double quote in the text is escaped with a backslash. A pattern the converter cannot
// read, such as zzz or an unclosed quote, gives empty text.
void TestExtract::sheetFormatFromPattern_data()
{
    QTest::addColumn<QString>("qtFormat");
    QTest::addColumn<QString>("sheetFormat"); // empty: the pattern cannot read it
    QTest::newRow("US: M/d/yy h:mm:ss AP") << u"M/d/yy h:mm:ss AP"_qs << u"m/d/yy h:mm:ss AM/PM"_qs;
    QTest::newRow("C: d MMM yyyy HH:mm:ss") << u"d MMM yyyy HH:mm:ss"_qs << u"d mmm yyyy hh:mm:ss"_qs;
    QTest::newRow("German: dd.MM.yy") << u"dd.MM.yy"_qs << u"dd.mm.yy"_qs;
    QTest::newRow("quoted literal: d 'de' MMMM") << u"d 'de' MMMM"_qs << u"d \"de\" mmmm"_qs;
    QTest::newRow("doubled quote is one quote") << u"h''mm"_qs << u"h\"'\"mm"_qs;
    QTest::newRow("Japanese literals quoted") << QString::fromUtf8("H\xE6\x99\x82mm\xE5\x88\x86")
                                              << QString::fromUtf8("h\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"");
    QTest::newRow("day names, lower-case am/pm") << u"dddd, d. MMMM h:mm ap"_qs << u"dddd, d. mmmm h:mm am/pm"_qs;
    QTest::newRow("a double quote in the text") << u"d'\"'M"_qs << u"d\\\"m"_qs;
    QTest::newRow("milliseconds are not read") << u"HH:mm:ss.zzz"_qs << QString();
    QTest::newRow("unterminated quote") << u"d 'de"_qs << QString();
}

void TestExtract::sheetFormatFromPattern()
{
    QFETCH(QString, qtFormat);
    QFETCH(QString, sheetFormat);
    // sheetFormat returns a std::string, so it is converted for the comparison.
    QCOMPARE(QString::fromStdString(DateText::sheetFormat(qtFormat)), sheetFormat);
}

// The date-time format is the short date, a blank, and the long time without its zone. The rows
// show the time's own order and punctuation kept, such as AM/PM first or a trailing comma.
void TestExtract::sheetFormatsOfTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("dateTime"); // the long time without its time-zone name
    QTest::newRow("C") << QLocale::c() << u"d mmm yyyy"_qs << u"d mmm yyyy hh:mm:ss"_qs;
    QTest::newRow("en_US") << QLocale(u"en_US"_qs) << u"m/d/yy"_qs << u"m/d/yy h:mm:ss AM/PM"_qs;
    QTest::newRow("de_DE") << QLocale(u"de_DE"_qs) << u"dd.mm.yy"_qs << u"dd.mm.yy hh:mm:ss"_qs;
    QTest::newRow("sq_AL: comma after AM/PM") << QLocale(u"sq_AL"_qs) << u"d.m.yy"_qs << u"d.m.yy h:mm:ss AM/PM,"_qs;
    QTest::newRow("ee_GH: AM/PM first") << QLocale(u"ee_GH"_qs) << u"m/d/yy"_qs << u"m/d/yy AM/PM \"ga\" h:mm:ss"_qs;
    QTest::newRow("as_IN: own digits, still a date")
            << QLocale(u"as_IN"_qs) << u"d-m-yyyy"_qs << u"d-m-yyyy AM/PM h.mm.ss"_qs;
}

void TestExtract::sheetFormatsOfTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, date);
    QFETCH(QString, dateTime);
    const DateText dates(locale);
    QCOMPARE(QString::fromStdString(dates.sheetDateFormat()), date);
    QCOMPARE(QString::fromStdString(dates.sheetDateTimeFormat()), dateTime);
}

void TestExtract::resultsTableMeasuresUtf16()
{
    // Length counts UTF-16 units: c, a, f, é, the blank and two units for the emoji make 7.
    ResultsTable t;
    t.appendRow({QStringLiteral("/a"), QString(), QStringLiteral("caf\u00e9 \U0001F600")});
    QCOMPARE(t.cellCount(0), 3);
    QCOMPARE(t.cell(0, 2), QStringLiteral("caf\u00e9 \U0001F600"));
    QCOMPARE(t.cellLength(0, 2), qsizetype(7)); // the emoji is a surrogate pair
    QCOMPARE(t.cell(0, 1), QString());
    QCOMPARE(t.cell(0, 9), QString()); // past the row's cells reads empty
    // A row appended without a check mark counts as checked.
    QVERIFY(t.isChecked(0));
    t.removeRow(0);
    QCOMPARE(t.rowCount(), qsizetype(0));
}

// A table whose reader takes each row as it comes forgets them one by one:
// it must hold only the rows since, each with its own texts, exact path and
// type, in memory that does not grow with the rows it has let go.
void TestExtract::forgottenRowsLeaveNothingBehind()
{
    // Every row is appended and then forgotten, so the table holds exactly one row at each check.
    ResultsTable t;
    t.addColumn(u"Path"_qs, 100);
    // The 0xFF byte is not UTF-8, so the decoded text carries U+FFFD and differs from every cell's
    // path.
    const QByteArray oddName("/t/odd\xff", 7);
    const QString odd = QString::fromUtf8(oddName);
    size_t afterFirst = 0;
    for (int i = 0; i < 20000; ++i) {
        RawValues raw;
        raw.size = i;
        raw.mimeType = i % 2 ? u"image/png"_qs : u"text/plain"_qs;
        raw.typeDescription = i % 2 ? u"PNG image"_qs : u"plain text document"_qs;
        // Paths get 0, 40 or 80 extra characters by i % 3, so rows of several lengths pass through
        // the storage.
        const QString path = u"/t/"_qs + QString::number(i) + QString(i % 3 * 40, u'x');
        const QString cells[] = {path, QString::number(i)};
        t.appendRow(cells, 2, raw);
        // Every seventh row (0, 7, 14…) gets an exact path that differs from its cell.
        if (i % 7 == 0)
            t.setExactPath(0, odd);
        QCOMPARE(t.rowCount(), qsizetype(1));
        QCOMPARE(t.cell(0, 0), path);
        QCOMPARE(t.cell(0, 1), QString::number(i));
        // path() gives the exact path where one was set, and the first cell's text otherwise.
        QCOMPARE(t.path(0), i % 7 == 0 ? odd : path);
        QCOMPARE(t.rawValues(0).size, int64_t(i));
        QCOMPARE(t.rawValues(0).mimeType, raw.mimeType);
        QCOMPARE(t.rawValues(0).typeDescription, raw.typeDescription);
        t.forgetRows();
        QCOMPARE(t.rowCount(), qsizetype(0));
        // Usage is measured after the first forget and must be exactly the same after all 20000
        // rows.
        if (i == 0)
            afterFirst = t.memoryUsage();
    }
    QCOMPARE(t.memoryUsage(), afterFirst);
    // Rows kept after forgetting are each their own.
    const QString a[] = {u"/a"_qs, u"1"_qs};
    const QString b[] = {u"/b"_qs, u"2"_qs};
    t.appendRow(a, 2);
    t.appendRow(b, 2);
    QCOMPARE(t.path(0), u"/a"_qs);
    QCOMPARE(t.cell(1, 1), u"2"_qs);
    // addedOrder numbers the rows from 0 again after forgetting.
    QCOMPARE(t.addedOrder(), (std::vector<uint32_t>{0, 1}));
}

namespace {
// Edge values: a size of 2^40 bytes, a creation time a day before the epoch, the largest
// nanosecond count, a modification time of 2^40 seconds, and every attribute bit.
RawValues sampleValues()
{
    RawValues raw;
    raw.size = int64_t(1) << 40;
    raw.sizeUnit = 3;
    raw.created = FileTime{-86400, 1, true}; // before the epoch
    raw.accessed = FileTime{1710421509, 999999999, true};
    raw.modified = FileTime{int64_t(1) << 40, 0, true};
    raw.attributes = 0xff;
    raw.mimeType = u"text/plain"_qs;
    raw.typeDescription = u"plain text document"_qs;
    // `shown` is a bit set indexed by property; only Size and Version are marked here.
    raw.setShown(Property::Size);
    raw.setShown(Property::Version);
    return raw;
}
} // namespace

void TestExtract::rawValuesStoredPerRow_data()
{
    QTest::addColumn<RawValues>("raw");
    QTest::newRow("every value") << sampleValues();
    RawValues none = sampleValues();
    // Cleared times are invalid FileTimes, which the comparison below treats as equal whatever
    // their fields hold.
    none.created = FileTime{};
    none.modified = FileTime{};
    none.mimeType.clear();
    none.typeDescription.clear();
    QTest::newRow("no birth or modification time, no type") << none;
    RawValues failed;
    // Only `failed` is set; every other value stays at its default.
    failed.failed = true;
    QTest::newRow("failed file") << failed;
}

void TestExtract::rawValuesStoredPerRow()
{
    QFETCH(RawValues, raw);
    // Rows on either side with other values, the first removed afterwards:
    // each row keeps its own values however rows come and go.
    RawValues other;
    // `other` differs from the data row's values in size, type and modification time.
    other.size = 7;
    other.mimeType = u"image/png"_qs;
    other.typeDescription = u"PNG image"_qs;
    other.modified = FileTime{5, 6, true};
    ResultsTable t;
    const QString cells[] = {u"/x"_qs, u"a"_qs};
    t.appendRow(cells, 2, other);
    t.appendRow(cells, 2, raw);
    // One cell and no raw values: this row must read back as a default RawValues.
    t.appendRow(cells, 1); // text alone
    t.appendRow(cells, 2, other);
    // Removing row 0 shifts the rest up: `raw` now lies in row 0, the text-only row in row 1 and
    // `other` in row 2.
    t.removeRow(0);
    auto same = [](const RawValues &a, const RawValues &b) {
        auto sameTime = [](const FileTime &x, const FileTime &y) {
            // Two invalid times count as equal whatever their seconds are, as the cleared times of
            // the data rows need.
            return x.valid == y.valid && (!x.valid || (x.seconds == y.seconds && x.nanoseconds == y.nanoseconds));
        };
        return a.size == b.size && a.sizeUnit == b.sizeUnit && sameTime(a.created, b.created)
               && sameTime(a.accessed, b.accessed) && sameTime(a.modified, b.modified) && a.attributes == b.attributes
               && a.mimeType == b.mimeType && a.typeDescription == b.typeDescription && a.failed == b.failed
               && a.shown == b.shown;
    };
    QVERIFY(same(t.rawValues(0), raw));
    QVERIFY(same(t.rawValues(1), RawValues{}));
    QVERIFY(same(t.rawValues(2), other));
    QCOMPARE(t.cell(0, 1), u"a"_qs);
    // After clearRows, the one row appended must not show values the cleared rows left behind.
    t.clearRows();
    t.appendRow(cells, 2, raw);
    QVERIFY(same(t.rawValues(0), raw));
}

void TestExtract::emptyListOnlySaysNoFilesAdded()
{
    // Both starts only say "No files added.": no busy state, no progress, and the table keeps its
    // single column.
    FakeHost host;
    ResultsTable results;
    results.addColumn(QStringLiteral("Filename"), 7000);
    RecordingReporter reporter;
    ExtractionRun run(host.files, host, results, reporter, {RunTag, ConvertTag});
    run.start(host.op);
    // The second start shows that the first left nothing busy behind it.
    run.start(host.op);
    QCOMPARE(host.op.messages, QStringList({u"No files added."_qs, u"No files added."_qs}));
    QVERIFY(host.op.busyStates.isEmpty());
    QVERIFY(host.op.progress.isEmpty());
    QCOMPARE(results.columnCount(), 1); // the table is left alone
    QVERIFY(!run.isBusy());
}

void TestExtract::allPropertiesGiveFourteenColumns()
{
    TestTree tree;
    QVERIFY(tree.file("report.txt", "hello"));
    const QString file = tree.at(u"report.txt"_qs);

    FakeHost host;
    // The same path listed twice gives two rows with identical cells.
    host.setFiles({file, file});
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun(host.files, host, results, reporter, {RunTag, ConvertTag}).start(host.op);

    // If any report arrives, its description and statement number show in the failure.
    QVERIFY2(reporter.entries.isEmpty(),
             qPrintable(reporter.entries.value(0).description + QString::number(reporter.lines().value(0))));
    const QStringList headers{u"Filename"_qs,
                              u"Attributes"_qs,
                              u"Name"_qs,
                              u"Short Name"_qs,
                              u"Date Created"_qs,
                              u"Date Last Accessed"_qs,
                              u"Date Last Modified"_qs,
                              u"Drive"_qs,
                              u"Parent Folder"_qs,
                              u"Size"_qs,
                              u"Path"_qs,
                              u"Short Path"_qs,
                              u"Type"_qs,
                              u"Version"_qs};
    // The widths follow the order of the headers above.
    const QList<int> widths{3500, 2500, 2500, 2500, 2000, 2000, 2000, 800, 2000, 1800, 2500, 2500, 2500, 1000};
    QCOMPARE(results.columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c) {
        QCOMPARE(results.header(c), headers[c]);
        QCOMPARE(results.columnWidth(c), widths[c]);
    }
    QCOMPARE(results.rowCount(), qsizetype(2)); // a path listed twice gives two rows
    const ResultsTable &t = results;
    QCOMPARE(t.cell(0, 0), file);
    // A freshly written file shows only the Archive bit, which is 32 in raw.attributes below.
    QCOMPARE(t.cell(0, 1), QStringLiteral("Archive"));
    QCOMPARE(t.cell(0, 2), QStringLiteral("report.txt"));
    QCOMPARE(t.cell(0, 8), tree.root());
    QCOMPARE(t.cell(0, 9), QStringLiteral("5 bytes"));
    QCOMPARE(t.cell(0, 10), file);
    // The Type cell is a description, then "; ", then the extension.
    QVERIFY2(t.cell(0, 12).endsWith(QLatin1String("; txt")), qPrintable(t.cell(0, 12)));
    QCOMPARE(t.cell(0, 13), QString());
    for (int c = 0; c < 14; ++c)
        QCOMPARE(t.cell(1, c), t.cell(0, c));
    // Each column knows its property; each row the values its cells show.
    QCOMPARE(t.columnProperty(0), std::nullopt);
    // After Filename the columns follow Property order, so column c holds Property(c - 1).
    for (int c = 1; c < 14; ++c)
        QCOMPARE(t.columnProperty(c), std::optional<Property>(Property(c - 1)));
    // statx gives the times' nanoseconds, which the raw values must keep exactly.
    struct statx st
    { };
    QCOMPARE(::statx(AT_FDCWD, QFile::encodeName(file).constData(), 0, STATX_BASIC_STATS, &st), 0);
    const RawValues raw = t.rawValues(0);
    QVERIFY(!raw.failed);
    QCOMPARE(raw.size, int64_t(5));
    QCOMPARE(raw.sizeUnit, int16_t(0));
    QCOMPARE(raw.attributes, uint16_t(32));
    QCOMPARE(raw.mimeType, u"text/plain"_qs);
    QVERIFY(raw.modified.valid && raw.accessed.valid);
    QCOMPARE(raw.modified.seconds, int64_t(st.stx_mtime.tv_sec));
    QCOMPARE(raw.modified.nanoseconds, st.stx_mtime.tv_nsec);
    QCOMPARE(raw.accessed.seconds, int64_t(st.stx_atime.tv_sec));
    // Cell 6 is Date Last Modified, the text DateText makes from the raw time.
    QCOMPARE(t.cell(0, 6), DateText().format(raw.modified));
    for (Property p : {Property::Attributes, Property::DateCreated, Property::DateLastAccessed,
                       Property::DateLastModified, Property::Size, Property::Type})
        QVERIFY(raw.shows(p));
    // Each file sets a status of "Processing:" and its name; the run ends by setting "Progress
    // Bar".
    QCOMPARE(host.op.statuses.first(), QStringLiteral("Processing: report.txt"));
    QCOMPARE(host.op.statuses.last(), QStringLiteral("Progress Bar"));
    QCOMPARE(host.op.messages, QStringList{u"Done."_qs});
    QCOMPARE(host.op.busyStates, QList<bool>({true, false}));
}

void TestExtract::progressValues_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QList<double>>("expected");
    // The percentage after file k of n is cut to a whole number: 2 of 3 is 66.67 and shows 66, 3
    // of 7 is 42.86 and shows 42. The final 0 resets the bar.
    QTest::newRow("three files") << 3 << QList<double>{33, 66, 100, 0};
    QTest::newRow("seven files") << 7 << QList<double>{14, 28, 42, 57, 71, 85, 100, 0};
}

void TestExtract::progressValues()
{
    QFETCH(int, files);
    QFETCH(QList<double>, expected);
    FakeHost host;
    // No property is ticked and no file exists, yet every file still moves the bar once.
    host.ticked.reset();
    for (int i = 0; i < files; ++i)
        host.files.append(QStringLiteral("/nonexistent/f%1").arg(i));
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun(host.files, host, results, reporter, {RunTag, ConvertTag}).start(host.op);
    QCOMPARE(host.op.progress, expected);
}

void TestExtract::missingFileReportSequence()
{
    FakeHost host;
    host.setFiles({QStringLiteral("/nonexistent-quillfacet/gone.txt")});
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun(host.files, host, results, reporter, {RunTag, ConvertTag}).start(host.op);

    // One report for the lookup, one per property that reads the file object;
    // the Version cell is asked of the path and stays empty without a report.
    QCOMPARE(reporter.lines(), QList<int>({206, 214, 220, 226, 232, 238, 244, 250, 256, 278, 284, 290, 296}));
    // Thirteen reports: the look-up and the twelve properties that read the file object. All of
    // them carry RunTag, none ConvertTag.
    for (const auto &e : reporter.entries)
        QCOMPARE(e.tag, RunTag);
    // The first report describes the system's own error, ENOENT, in the local text.
    QCOMPARE(reporter.entries.first().description, QString::fromLocal8Bit(strerror(ENOENT)));
    QCOMPARE(results.rowCount(), qsizetype(1));
    QCOMPARE(results.cell(0, 0), host.files.text(0));
    for (int c = 1; c < 14; ++c)
        QCOMPARE(results.cell(0, c), QString());
    // `failed` with `shown` 0: the row offers no raw value to any column.
    QVERIFY(results.rawValues(0).failed);
    QCOMPARE(results.rawValues(0).shown, uint16_t(0));
    QCOMPARE(host.op.messages, QStringList{u"Done."_qs});
}

void TestExtract::noPropertyStillOpensEveryFile()
{
    FakeHost host;
    host.ticked.reset();
    host.setFiles({QStringLiteral("/nonexistent-quillfacet/a"), QStringLiteral("/nonexistent-quillfacet/b")});
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun(host.files, host, results, reporter, {RunTag, ConvertTag}).start(host.op);
    // Only the Filename column exists, yet each missing file makes a look-up report of its own,
    // with the same statement number for both.
    QCOMPARE(results.columnCount(), 1);
    QCOMPARE(results.rowCount(), qsizetype(2));
    QCOMPARE(reporter.lines(), QList<int>({206, 206}));
}

void TestExtract::cellsKeepTheirColumnsWhenOneFails()
{
    // Name and Size of a missing file fail; Version (last) still lands in its own column.
    FakeHost host;
    host.ticked.reset();
    host.ticked.set(size_t(Property::Name));
    host.ticked.set(size_t(Property::Size));
    host.ticked.set(size_t(Property::Version));
    host.setFiles({QStringLiteral("/nonexistent-quillfacet/x.exe")});
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun(host.files, host, results, reporter, {RunTag, ConvertTag}).start(host.op);
    // The look-up, then Name and Size, with the statement numbers those properties give in
    // missingFileReportSequence; Version adds no report.
    QCOMPARE(reporter.lines(), QList<int>({206, 220, 278}));
    // The columns are Filename, Name, Size and Version, in that order.
    QCOMPARE(results.columnCount(), 4);
    QCOMPARE(results.header(3), QStringLiteral("Version"));
}

void TestExtract::secondStartDuringRunIsIgnored()
{
    FakeHost host;
    host.ticked.reset();
    host.setFiles({QStringLiteral("/a"), QStringLiteral("/b")});
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun run(host.files, host, results, reporter, {RunTag, ConvertTag});
    int nested = 0;
    // onYield runs inside the run, once per file here as `nested` shows, so each nested start
    // happens while the run is busy.
    host.op.onYield = [&] {
        QVERIFY(run.isBusy());
        run.start(host.op); // a second click while running does nothing
        ++nested;
    };
    run.start(host.op);
    QCOMPARE(nested, 2);
    QCOMPARE(results.rowCount(), qsizetype(2));
    QCOMPARE(host.op.messages, QStringList{u"Done."_qs});
    QVERIFY(!run.isBusy());
}

void TestExtract::boxChangedDuringRun_data()
{
    QTest::addColumn<QList<int>>("ticked"); // properties ticked at the start
    QTest::addColumn<int>("changed");       // the box clicked after the first row
    QTest::addColumn<QList<int>>("reportLines");
    QTest::addColumn<QStringList>("firstRow"); // its cells after the path
    QTest::addColumn<QStringList>("secondRow");
    QTest::addColumn<QList<int>>("shown"); // each row's raw values shown
    // `shown` holds one bit per property, so a row whose Size cell sits in its own column has this
    // bit.
    const int sizeShown = 1 << int(Property::Size);
    // Ticking a box gives later rows a cell that has no column: the store is
    // refused and reported rather than shifting cells.
    QTest::newRow("Path ticked: its cell is refused and reported")
            << QList<int>{int(Property::Name)} << int(Property::Path) << QList<int>{284} << QStringList{u"a.txt"_qs}
            << QStringList{u"a.txt"_qs} << QList<int>{0, 0};
    // Unticking Name moves the next rows' Size cells into the Name column:
    // those cells are no sizes of their columns, the first row's is.
    QTest::newRow("Name unticked: a size moved out of its column shows no raw value")
            << QList<int>{int(Property::Name), int(Property::Size)} << int(Property::Name) << QList<int>{}
            << QStringList{u"a.txt"_qs, u"0 bytes"_qs} << QStringList{u"0 bytes"_qs, QString()}
            << QList<int>{sizeShown, 0};
}

void TestExtract::boxChangedDuringRun()
{
    QFETCH(QList<int>, ticked);
    QFETCH(int, changed);
    QFETCH(QList<int>, reportLines);
    QFETCH(QStringList, firstRow);
    QFETCH(QStringList, secondRow);
    QFETCH(QList<int>, shown);
    TestTree tree;
    QVERIFY(tree.file("a.txt", ""));
    FakeHost host;
    host.ticked.reset();
    for (const int p : ticked)
        host.ticked.set(size_t(p));
    // The changed box is flipped from its start state, whether that ticks it or unticks it.
    const bool tickedBefore = host.ticked.test(size_t(changed));
    host.setFiles({tree.at(u"a.txt"_qs), tree.at(u"a.txt"_qs)});
    host.op.onYield = [&] {
        // The yield that finds two statuses, the second being the second file's, flips the box.
        // The first row is made under the old ticks and the second under the new.
        if (host.op.statuses.size() == 2)
            host.ticked.set(size_t(changed), !tickedBefore);
    };
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun(host.files, host, results, reporter, {RunTag, ConvertTag}).start(host.op);
    QCOMPARE(reporter.lines(), reportLines);
    QCOMPARE(results.rowCount(), qsizetype(2));
    auto cellsAfterPath = [&](qsizetype row) {
        QStringList cells;
        for (int c = 1; c < results.columnCount(); ++c)
            cells.append(results.cell(row, c));
        return cells;
    };
    QCOMPARE(cellsAfterPath(0), firstRow);
    QCOMPARE(cellsAfterPath(1), secondRow);
    // Compares both rows' `shown` masks in one step.
    QCOMPARE((QList<int>{int(results.rawValues(0).shown), int(results.rawValues(1).shown)}), shown);
    // The second row's file exists, so cells that were moved or refused do not fail the row.
    QVERIFY(!results.rawValues(1).failed);
}

namespace {

// Everything a run shows: every cell and raw value, every report, every
// progress, status and message, in order.
QStringList everythingShown(const QStringList &paths, int workers, const std::bitset<PropertyCount> &ticked)
{
    FakeHost host;
    host.ticked = ticked;
    // Unit 1 sends every size through the KB conversion.
    host.unit = 1;
    host.setFiles(paths);
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun run(host.files, host, results, reporter, {RunTag, ConvertTag});
    // The worker count is the only thing that varies between the calls that get compared.
    run.setWorkers(workers);
    run.start(host.op);
    // Events come first, then reports, then rows, so a difference in any order is caught.
    QStringList shown = host.op.events;
    for (const auto &e : reporter.entries)
        shown.append(QStringLiteral("report %1 %2 %3").arg(e.line).arg(e.tag, e.description));
    for (qsizetype r = 0; r < results.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < results.columnCount(); ++c)
            cells.append(results.cell(r, c));
        const RawValues raw = results.rawValues(r);
        cells.append(QStringLiteral("raw %1 %2 %3 %4 %5 %6 %7 %8")
                             .arg(raw.size)
                             .arg(raw.modified.seconds)
                             .arg(raw.accessed.nanoseconds)
                             .arg(raw.attributes)
                             .arg(raw.mimeType)
                             .arg(int(raw.failed))
                             .arg(raw.shown)
                             .arg(raw.sizeUnit));
        shown.append(cells.join(u'|'));
    }
    return shown;
}

} // namespace

void TestExtract::workersChangeNothingButSpeed()
{
    // A tree with every kind of row: named and unnamed types, content read
    // for the type (no extension, ambiguous names), an image header for the
    // version, empty files, a FIFO, a folder, missing files and a link loop.
    QTemporaryDir dir;
    QStringList paths;
    // 150 paths, fifteen of each of the ten kinds chosen by i % 10.
    for (int i = 0; i < 150; ++i) {
        const QString base = dir.filePath(QStringLiteral("f%1").arg(i));
        QString path;
        QByteArray bytes;
        switch (i % 10) {
        case 0:
            path = base + QStringLiteral(".txt");
            bytes = "plain text\n";
            break;
        case 1:
            path = base;
            // The path has no extension, so the type must be read from the content.
            bytes = "%PDF-1.4\n" + QByteArray(300, '\x02');
            break;
        case 2:
            path = base + QStringLiteral(".dll");
            bytes = "MZ" + QByteArray(500, '\x03');
            break;
        case 3:
            path = base + QStringLiteral(".png");
            bytes = "\x89PNG\r\n\x1a\n";
            break;
        case 4:
            path = base;
            bytes = QByteArray();
            break;
        case 5:
            path = base + QStringLiteral(".missing");
            break;
        case 6:
            path = base + QStringLiteral(".d");
            QVERIFY(QDir().mkdir(path));
            break;
        case 7:
            path = base + QStringLiteral(".fifo");
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            break;
        case 8:
            path = base + QStringLiteral(".loop");
            // The target is relative: f8.loop points at itself, and each later .loop link (f18,
            // f28…) points at f8.loop, so every one ends in that loop.
            QCOMPARE(::symlink("f8.loop", QFile::encodeName(path).constData()), 0);
            break;
        default:
            path = base + QStringLiteral(".c");
            bytes = "int main() { return 0; }\n";
            break;
        }
        // Only the file kinds are written here: kind 4 is written empty, and kind 5 is never
        // written, so it stays missing.
        if (i % 10 <= 4 || i % 10 == 9)
            QVERIFY(writeFile(path, bytes));
        paths.append(path);
    }
    std::bitset<PropertyCount> all;
    all.set();
    const QStringList one = everythingShown(paths, 1, all);
    // At least 45 rows fail their look-up; the 15 missing files and the 15 links alone make 30.
    QVERIFY(one.filter(QStringLiteral("report 206")).size() >= 45);
    // The PDF content is recognised even though the file has no extension.
    QVERIFY(!one.filter(QStringLiteral("application/pdf")).isEmpty());
    // Several rounds are run, since a difference caused by the workers' timing may show in some
    // runs only.
    for (int round = 0; round < 5; ++round) {
        QCOMPARE(everythingShown(paths, 2, all), one);
        QCOMPARE(everythingShown(paths, 7, all), one);
    }
    std::bitset<PropertyCount> some;
    some.set(size_t(Property::Type));
    some.set(size_t(Property::Size));
    QCOMPARE(everythingShown(paths, 3, some), everythingShown(paths, 1, some));
}

void TestExtract::undecodableNameGetsItsOwnFacts()
{
    // A listed name that is not valid UTF-8 shows with U+FFFD, and its row
    // holds the facts of the file with those very bytes: never those of the
    // file whose name really holds U+FFFD.
    QTemporaryDir dir;
    // These decoy files' names really hold U+FFFD, and each holds 5 bytes.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("bad\uFFFD.txt")), QByteArray("other")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("gone\uFFFD.txt")), QByteArray("other")));
    const QByteArray folder = QFile::encodeName(dir.path());
    // The file with the raw 0xFF byte is made empty and then grown to 1234, a size neither decoy
    // has.
    QVERIFY(::close(::open((folder + "/bad\xFF.txt").constData(), O_CREAT | O_WRONLY, 0644)) == 0);
    QCOMPARE(::truncate((folder + "/bad\xFF.txt").constData(), 1234), 0);
    // Decoded, these paths read the same as the decoys' paths, yet the rows must show the 0xFF
    // files' own facts.
    const QString listed = platform::decodeFileName(folder + "/bad\xFF.txt");
    const QString missing = platform::decodeFileName(folder + "/gone\xFF.txt");
    FakeHost host;
    host.ticked.reset();
    host.ticked.set(size_t(Property::Size));
    host.ticked.set(size_t(Property::Type));
    host.setFiles({listed, missing});
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun(host.files, host, results, reporter, {RunTag, ConvertTag}).start(host.op);
    // Qt cannot name this file to remove it with the folder.
    QCOMPARE(::unlink((folder + "/bad\xFF.txt").constData()), 0);
    QCOMPARE(results.rowCount(), qsizetype(2));
    QVERIFY(!results.rawValues(0).failed);
    QCOMPARE(results.cell(0, 0), dir.path() + QStringLiteral("/bad\uFFFD.txt"));
    QCOMPARE(results.rawValues(0).size, int64_t(1234));
    QCOMPARE(results.rawValues(0).mimeType, QStringLiteral("text/plain"));
    // Its twin with U+FFFD exists, but the listed bytes name no file.
    QVERIFY(results.rawValues(1).failed);
    QCOMPARE(results.cell(1, 0), dir.path() + QStringLiteral("/gone\uFFFD.txt"));
    for (int c = 1; c < results.columnCount(); ++c)
        QCOMPARE(results.cell(1, c), QString());
    QCOMPARE(reporter.lines().first(), 206);
    QCOMPARE(reporter.entries.first().description, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

void TestExtract::typeCellsNameEachRowsOwnExtension()
{
    // Files of one type under different extensions, and of different types
    // under one extension, in turn: each Type cell is its own row's.
    QTemporaryDir dir;
    // The same text sits under .txt, .TXT and no extension, and text and binary content both sit
    // under .dat. Each cell must carry its own row's description and extension.
    const QStringList names{u"a.txt"_qs, u"b"_qs, u"c.TXT"_qs, u"d.txt"_qs, u"e.dat"_qs, u"f.dat"_qs, u"g"_qs};
    const QList<QByteArray> contents{"text", "text", "text", "text", "text", QByteArray("\x01\x02\x00", 3), "text"};
    QStringList paths;
    for (qsizetype i = 0; i < names.size(); ++i) {
        paths.append(dir.filePath(names[i]));
        QVERIFY(writeFile(paths.last(), contents[i]));
    }
    ResultsTable results;
    runTicking(paths, {Property::Type}, results);
    QCOMPARE(results.rowCount(), names.size());
    QSet<QString> descriptions;
    for (qsizetype row = 0; row < names.size(); ++row) {
        const QString description = results.rawValues(row).typeDescription;
        QVERIFY(!description.isEmpty());
        descriptions.insert(description);
        const qsizetype dot = names[row].lastIndexOf(u'.');
        // No dot gives an empty extension, so the cell ends in "; ". The extension's case is kept,
        // as with TXT.
        const QString extension = dot < 0 ? QString() : names[row].mid(dot + 1);
        QCOMPARE(results.cell(row, 1), description + u"; "_qs + extension);
    }
    // At least the binary .dat file gets a description different from the text files'.
    QVERIFY(descriptions.size() >= 2);
}

void TestExtract::dateCellsShowEachRowsOwnTimes()
{
    // Access and modification times that repeat, alternate and change from
    // row to row, more of them than a few: each cell is its own row's time.
    QTemporaryDir dir;
    const int64_t base = 1700000000;
    // Each pair holds an access and a modification offset from `base`. Swapped pairs such as {0,
    // 5} and {5, 0} expose a cell taken from the wrong time or the wrong row.
    const QList<std::pair<int64_t, int64_t>> times{{0, 0},     {0, 5},     {5, 0}, {7, 7}, {1, 2}, {3, 4},
                                                   {2, 1},     {0, 0},     {4, 3}, {9, 8}, {8, 9}, {5, 0},
                                                   {86400, 6}, {6, 86400}, {0, 1}, {1, 0}};
    QStringList paths;
    for (qsizetype i = 0; i < times.size(); ++i) {
        paths.append(dir.filePath(QString::number(i)));
        QVERIFY(writeFile(paths.last(), "x"));
        // utimensat takes the access time first and the modification time second.
        const struct timespec set[2] = {{time_t(base + times[i].first), 0}, {time_t(base + times[i].second), 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(paths.last()).constData(), set, 0), 0);
    }
    ResultsTable results;
    runTicking(paths, {Property::DateLastAccessed, Property::DateLastModified}, results);
    QCOMPARE(results.rowCount(), times.size());
    const DateText dates;
    for (qsizetype row = 0; row < times.size(); ++row) {
        // Column 1 is Date Last Accessed and column 2 Date Last Modified, in property order.
        QCOMPARE(results.cell(row, 1), dates.format(base + times[row].first));
        QCOMPARE(results.cell(row, 2), dates.format(base + times[row].second));
    }
}

void TestExtract::rowsOfSwappedFilesAreEachOfOneFile_data()
{
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("folderMode");
    QTest::newRow("one worker, private folder") << 1 << 0700;
    QTest::newRow("two workers, private folder") << 2 << 0700;
    QTest::newRow("two workers, shared folder") << 2 << 0777;
}

void TestExtract::rowsOfSwappedFilesAreEachOfOneFile()
{
    // Two files that differ in size, content and stored attributes trade
    // places over and over while the run looks the name up again and again:
    // each row's size, attributes and digests must all be of one of them.
    QFETCH(int, workers);
    QFETCH(int, folderMode);
    QTemporaryDir dir;
    // The folder is made private or writable by all, as the data row says.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), mode_t(folderMode)), 0);
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    const QByteArray aBytes(3000, 'a');
    const QByteArray bBytes("bb");
    QVERIFY(writeFile(a, aBytes));
    QVERIFY(writeFile(b, bBytes));
    // Hidden as stored by Samba on one of them, where the file system keeps such words.
    const bool stored = ::setxattr(QFile::encodeName(a).constData(), "user.DOSATTRIB", "0x2", 3, 0) == 0;
    const QByteArray aSha = QCryptographicHash::hash(aBytes, QCryptographicHash::Sha256).toHex();
    const QByteArray bSha = QCryptographicHash::hash(bBytes, QCryptographicHash::Sha256).toHex();

    FakeHost host;
    host.ticked.reset();
    host.ticked.set(size_t(Property::Size));
    host.ticked.set(size_t(Property::Attributes));
    host.ticked.set(size_t(Property::Type));
    // 4000 rows of the same name a, looked up again and again while the neighbour swaps the files.
    host.setFiles(QStringList(4000, a));
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun run(host.files, host, results, reporter, {RunTag, ConvertTag});
    run.setWorkers(workers);
    FactRequest extras;
    extras.sha256 = true;
    // SHA-256 is gathered beside the ticked properties; the row listener reads it from rowFacts
    // while each row is made.
    run.setExtraFacts(extras);
    QStringList digests;
    run.setRowListener([&](qsizetype, const QString &, const FileObject *file) {
        const FileFacts *facts = run.rowFacts();
        QVERIFY(facts != nullptr);
        // A null file or a digest that was not made records empty text, which then fails the
        // digest comparison below.
        digests.append(file && facts->digests.made ? facts->digests.sha256 : QString());
    });

    const QByteArray aNative = QFile::encodeName(a);
    const QByteArray bNative = QFile::encodeName(b);
    std::atomic<int> swaps{0};
    // Stopped and joined however the test ends.
    std::jthread neighbour([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // RENAME_EXCHANGE swaps the two names in one step, so a and b both exist at every
            // moment and only their contents trade places.
            if (::syscall(SYS_renameat2, AT_FDCWD, aNative.constData(), AT_FDCWD, bNative.constData(), RENAME_EXCHANGE)
                == 0)
                ++swaps;
        }
    });
    int ofA = 0;
    int ofB = 0;
    // Runs on while one of the two has not been seen: on a busy machine the
    // neighbour may not get to swap them during a run.
    for (int attempt = 0; attempt < 20 && (ofA == 0 || ofB == 0); ++attempt) {
        // `digests` is cleared per attempt, since its entries are indexed by row.
        digests.clear();
        run.start(host.op);
        QCOMPARE(results.rowCount(), qsizetype(4000));
        QCOMPARE(digests.size(), 4000);
        for (qsizetype r = 0; r < results.rowCount(); ++r) {
            const RawValues raw = results.rawValues(r);
            QVERIFY(!raw.failed);
            // The size decides which file a row is of: 3000 bytes for a, 2 for b. The digest and
            // attributes must then belong to that same file.
            const bool isA = raw.size == aBytes.size();
            QVERIFY2(isA || raw.size == bBytes.size(), qPrintable(QString::number(raw.size)));
            (isA ? ofA : ofB)++;
            const QString why = QStringLiteral("row %1: size %2, digest %3, attributes %4")
                                        .arg(r)
                                        .arg(raw.size)
                                        .arg(digests[r])
                                        .arg(raw.attributes);
            QVERIFY2(digests[r] == QString::fromLatin1(isA ? aSha : bSha), qPrintable(why));
            if (stored)
                QVERIFY2(raw.attributes == (isA ? Attr::Hidden : Attr::Archive), qPrintable(why));
            // Both files hold text, so the type is the same either way.
            QCOMPARE(raw.mimeType, QStringLiteral("text/plain"));
        }
    }
    neighbour.request_stop();
    neighbour.join();
    QVERIFY(swaps > 0);
    QVERIFY(ofA > 0);
    QVERIFY(ofB > 0);
    QVERIFY(reporter.entries.isEmpty());
}

void TestExtract::scannedFolderSwappedForLinkIsNotFollowed_data()
{
    QTest::addColumn<int>("workers");
    QTest::addColumn<bool>("alsoNamed");
    QTest::newRow("the found path alone") << 1 << false;
    QTest::newRow("beside the same path named, one worker") << 1 << true;
    QTest::newRow("beside the same path named, two workers") << 2 << true;
}

void TestExtract::scannedFolderSwappedForLinkIsNotFollowed()
{
    // A scan finds Top/Sub/f.txt; then Sub is replaced by a link to another
    // folder holding an f.txt of its own. The found path must not lead
    // there; the same path named directly follows the link, as paths named
    // by the user do.
    QFETCH(int, workers);
    QFETCH(bool, alsoNamed);
    TestTree tree;
    // Top/Sub/f.txt holds 3 bytes, Top/g.txt 2 and Private/f.txt 13, so a row's size tells which
    // file it reached.
    QVERIFY(tree.folder("Top") && tree.folder("Top/Sub") && tree.folder("Private"));
    QVERIFY(tree.file("Top/Sub/f.txt", "abc") && tree.file("Top/g.txt", "de"));
    QVERIFY(tree.file("Private/f.txt", "private facts"));
    const QString top = tree.at(u"Top"_qs);

    FakeHost host;
    host.ticked.reset();
    host.ticked.set(size_t(Property::Size));
    RecordingReporter scanReports;
    // The scan finds Top's two files and marks them as found by a scan.
    AddDroppedPaths({top}, host.files, scanReports, host.op);
    QCOMPARE(host.files.count(), qsizetype(2));
    const QString found = top + QStringLiteral("/Sub/f.txt");
    QVERIFY(host.files.rows().contains(found));
    // Either only the found path is kept, or the same path is added again as if named by the user.
    if (!alsoNamed)
        host.files.removeAt(host.files.rows().indexOf(top + QStringLiteral("/g.txt")));
    else
        host.files.append(found);

    QVERIFY(QDir().rename(top + QStringLiteral("/Sub"), top + QStringLiteral("/Sub.old")));
    // Sub becomes a link to Private, while Sub.old keeps the original f.txt.
    QVERIFY(tree.symlink(tree.nativeAt("Private"), "Top/Sub"));

    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun run(host.files, host, results, reporter, {RunTag, ConvertTag});
    run.setWorkers(workers);
    run.start(host.op);
    QCOMPARE(results.rowCount(), host.files.count());
    for (qsizetype r = 0; r < results.rowCount(); ++r) {
        const RawValues raw = results.rawValues(r);
        // A scan root length of 0 marks a row named directly rather than found by the scan.
        const bool named = host.files.scanRootLength(r) == 0;
        if (results.cell(r, 0) == found && !named) {
            // The scanned row fails instead of reading Private's f.txt.
            QVERIFY(raw.failed);
            QCOMPARE(results.cell(r, 1), QString());
        } else if (results.cell(r, 0) == found) {
            // The named row follows the link and gets the 13 bytes of Private's f.txt.
            QCOMPARE(raw.size, int64_t(13));
        } else {
            QCOMPARE(raw.size, int64_t(2));
        }
    }
    QCOMPARE(reporter.lines().first(), 206);
    // The failure is reported as ENOTDIR.
    QCOMPARE(reporter.entries.first().description, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
}

void TestExtract::poolLeavesAWorkerOnAHungFile()
{
    // The pool is destroyed while one worker hangs on a file: it returns at
    // once, and the worker, let go later, drops what it gathered and frees
    // what it shared without touching the pool.
    QTemporaryDir dir;
    const QString before = dir.filePath(QStringLiteral("before.txt"));
    const QString hung = dir.filePath(QStringLiteral("hung.txt"));
    const QString after = dir.filePath(QStringLiteral("after.txt"));
    for (const QString &path : {before, hung, after})
        QVERIFY(writeFile(path, "text\n"));
    PropertySet wanted;
    wanted.set(size_t(Property::Type));
    HangingFile hang(hung);
    {
        // The pool has two workers, as workerCount confirms, and uses the maker from `hang` as its
        // fact source.
        LookAhead ahead(2, 1, 4, hang.source());
        QCOMPARE(ahead.workerCount(), 2);
        ahead.submit(0, {before}, wanted);
        ahead.submit(1, {hung}, wanted);
        ahead.submit(2, {after}, wanted);
        // Row 0's facts are ready, with the Type of before.txt.
        const FileFacts *first = ahead.take(0, {}, {});
        QVERIFY(first != nullptr);
        QCOMPARE(first->path, before);
        QVERIFY(first->file.has_value());
        QCOMPARE(first->fact(Property::Type).typeName, QStringLiteral("text/plain"));
        // Row 1 waits on the hung file. With hasBegun as the last argument, the take gives up once
        // the worker is stuck and returns null.
        QCOMPARE(ahead.take(1, {}, [&] { return hang.hasBegun(); }), nullptr);
    }
    // The pool was destroyed at the brace above; the worker must still be blocked afterwards.
    QVERIFY2(hang.isStillWaiting(), "the pool waited for the worker on the hung file");
    // The other worker may still be finishing its file too.
    QVERIFY(LookAhead::workersLeftRunning() >= 1);
    hang.release();
    // Only once it is let go does the worker drop the maker, which frees the source and lets the
    // count reach zero.
    QVERIFY(hang.waitUntilFreed());
    QCOMPARE(LookAhead::workersLeftRunning(), 0);
}

void TestExtract::suppliedRunMatchesListedRun_data()
{
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("workers");
    QTest::newRow("one at a time, one worker") << 1 << 1;
    QTest::newRow("one at a time, two workers") << 1 << 2;
    QTest::newRow("chunks of 7, two workers") << 7 << 2;
    QTest::newRow("all at once, three workers") << 1000 << 3;
}

void TestExtract::suppliedRunMatchesListedRun()
{
    // A run whose files come while it goes gives the rows, values and reports
    // of a run over the whole list, however the hand-over and the end of the
    // input fall against the run's own steps.
    QFETCH(int, chunk);
    QFETCH(int, workers);
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        paths.append(dir.filePath(QStringLiteral("f%1.txt").arg(i)));
        QVERIFY(writeFile(paths.last(), QByteArray(i * 7, 'x')));
    }
    // A missing file, a folder and a second missing path put failures and reports in the middle of
    // the list and at its end.
    paths.insert(5, dir.filePath(QStringLiteral("missing.txt")));
    paths.insert(20, dir.path()); // a folder: no file
    paths.append(dir.filePath(QStringLiteral("also-missing")));

    FakeHost listed;
    listed.setFiles(paths);
    ResultsTable expectedTable;
    RecordingReporter expectedReports;
    // The reference run gets the whole list up front; its flattened outcome is what every supplied
    // run must equal.
    ExtractionRun reference(listed.files, listed, expectedTable, expectedReports, {RunTag, ConvertTag});
    reference.setWorkers(workers);
    reference.start(listed.op);
    const QStringList expected = runOutcome(expectedTable, expectedReports);
    QCOMPARE(expectedTable.rowCount(), paths.size());

    // 25 rounds are run, since where the chunks fall against the run's steps changes from round to
    // round.
    for (int round = 0; round < 25; ++round) {
        FakeHost host;
        ResultsTable results;
        RecordingReporter reporter;
        ThreadedSupply supply(host.files, paths, chunk);
        ExtractionRun run(host.files, host, results, reporter, {RunTag, ConvertTag});
        run.setWorkers(workers);
        run.setSupply(&supply);
        // The supply starts feeding before the run starts, so some paths may already be waiting at
        // the first fetch.
        supply.start();
        run.start(host.op);
        QCOMPARE(runOutcome(results, reporter), expected);
        // Every supplied path was examined, including those that arrived after the first fetch.
        QCOMPARE(run.filesExamined(), paths.size());
        QCOMPARE(host.op.messages, QStringList{QStringLiteral("Done.")});
    }
}

void TestExtract::stopWhileFilesAreStillComing()
{
    // A stop while the input has not ended ends the run after the row at
    // hand: it does not wait for files that may never come.
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        paths.append(dir.filePath(QStringLiteral("f%1").arg(i)));
        QVERIFY(writeFile(paths.last(), "text\n"));
    }
    FakeHost host;
    ResultsTable results;
    RecordingReporter reporter;
    // With `ends` false the supply never marks the end of its input, so a run that waited for more
    // would wait forever.
    ThreadedSupply supply(host.files, paths, 2, false);
    ExtractionRun run(host.files, host, results, reporter, {RunTag, ConvertTag});
    run.setWorkers(2);
    run.setSupply(&supply);
    run.setRowListener([&](qsizetype row, const QString &, const FileObject *) {
        // Once row 2 is made, stopAfterYields 0 makes stopRequested true at once, since yields is
        // never below 0.
        if (row == 2)
            host.op.stopAfterYields = 0;
    });
    supply.start();
    run.start(host.op);
    // Only rows 0 to 2 exist; the run ended after the row at hand.
    QCOMPARE(results.rowCount(), qsizetype(3));
    QVERIFY(!run.isBusy());
    QCOMPARE(host.op.messages, QStringList{QStringLiteral("Done.")});
}

void TestExtract::stopDoesNotWaitForAHungFile()
{
    // A stop while a worker hangs on a file ends the run at once: the run
    // neither waits for the worker nor reads the file itself.
    QTemporaryDir dir;
    QStringList paths;
    for (const char *name : {"hung.txt", "two.txt", "three.txt"}) {
        paths.append(dir.filePath(QLatin1String(name)));
        QVERIFY(writeFile(paths.last(), "text\n"));
    }
    HangingFile hang(paths[0]);
    FakeHost host;
    host.setFiles(paths);
    // The stop comes while the run waits for the first file's facts.
    host.op.stopWhen = [&] { return host.op.yields > 0 && hang.hasBegun(); };
    ResultsTable results;
    RecordingReporter reporter;
    {
        ExtractionRun run(host.files, host, results, reporter, {RunTag, ConvertTag});
        run.setWorkers(2);
        // The hanging source replaces the run's own fact gathering.
        run.setFactSource(hang.source());
        run.start(host.op);
        QVERIFY(!run.isBusy());
    }
    // The run was destroyed at the brace above, with the worker still blocked.
    QVERIFY2(hang.isStillWaiting(), "the run waited for the worker on the hung file");
    // No row is made: the first file's row never comes, and the run does not fall back to reading
    // the file itself.
    QCOMPARE(results.rowCount(), qsizetype(0));
    QCOMPARE(host.op.messages, QStringList{QStringLiteral("Done.")});
    // busy still turns on once and off once.
    QCOMPARE(host.op.busyStates, (QList<bool>{true, false}));
    QVERIFY(reporter.entries.isEmpty());
    hang.release();
    QVERIFY(hang.waitUntilFreed());
    QCOMPARE(LookAhead::workersLeftRunning(), 0);
}

void TestExtract::memoryRunningOutInAWorkerFailsItsRow()
{
    // Memory that runs out while a worker gathers a file's facts fails that
    // row at its look-up, as any other failure would; the process goes on.
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        paths.append(dir.filePath(QStringLiteral("f%1.txt").arg(i)));
        QVERIFY(writeFile(paths.last(), "text\n"));
    }
    const QString failing = paths[2];
    FakeHost host;
    host.setFiles(paths);
    host.ticked.reset();
    host.ticked.set(size_t(Property::Size));
    ResultsTable results;
    RecordingReporter reporter;
    ExtractionRun run(host.files, host, results, reporter, {RunTag, ConvertTag});
    run.setWorkers(2);
    // The fact source is a maker of gatherers, as in HangingFile; this one throws bad_alloc for
    // the third file only.
    run.setFactSource([failing] {
        auto service = std::make_shared<FileService>();
        return [service, failing](FileFacts &facts, const QString &path, PropertySet wanted) {
            if (path == failing)
                throw std::bad_alloc();
            facts.gather(*service, path, wanted);
        };
    });
    run.start(host.op);
    QCOMPARE(results.rowCount(), qsizetype(5));
    for (int row = 0; row < 5; ++row) {
        // Only row 2 fails; the other rows show the 5 bytes of "text\n".
        QCOMPARE(results.rawValues(row).failed, row == 2);
        QCOMPARE(results.cell(row, 1), row == 2 ? QString() : QStringLiteral("5 bytes"));
    }
    // The look-up report comes first, then Size's, with the statement number Size gives in
    // missingFileReportSequence.
    QCOMPARE(reporter.lines(), (QList<int>{206, 278}));
    // The bad_alloc is described as "Out of memory".
    QCOMPARE(reporter.entries.first().description, QStringLiteral("Out of memory"));
}

// Only a QCoreApplication is made, so no window system is needed.
QTEST_GUILESS_MAIN(TestExtract)
#include "tst_extract.moc"
