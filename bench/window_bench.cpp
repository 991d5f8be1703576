// The window under load, offscreen:
//   extract LISTFILE  runs "Start Extracting" over the listed files and prints
//                     the longest gap between ticks of a 5 ms timer, that is
//                     the longest time the window did not answer;
//   drop FOLDER       drops the folder on the file list and prints how long
//                     the scan took and the longest gap between ticks;
//   memory ROWS       holds ROWS results of 14 columns, with their raw values,
//                     in the results table's view and prints the peak memory
//                     of the process;
//   sort ROWS         the same rows, then sorts them as header clicks do, by
//                     every column, each way, and prints the time of each
//                     sort, the longest, and the peak memory;
//   summary ROWS      the same rows, then opens the summary window and
//                     clicks its largest folder, and prints how long the
//                     count and the selection took and the longest gap
//                     between ticks of a 5 ms timer meanwhile.
#include "extract/Property.h"
#include "filelist/ListFileLoader.h"
#include "gui/Form1.h"
#include "gui/SummaryWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>

namespace {

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double peakMiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Gaps
{
    double seconds = 0;
    qint64 longestMs = 0; // the longest time the window did not answer
};

// Runs `work` from the event loop while a 5 ms timer ticks, then goes on
// until `done` says so (asked at each tick; without it, once `work` has
// returned). What `work` itself took after the last tick counts as a gap.
Gaps measureGaps(const std::function<void()> &work, const std::function<bool()> &done = {})
{
    QElapsedTimer clock;
    qint64 last = 0;
    Gaps gaps;
    bool worked = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        gaps.longestMs = std::max(gaps.longestMs, now - last);
        last = now;
        if (worked && done && done())
            QCoreApplication::quit();
    });
    clock.start();
    tick.start(5);
    QTimer::singleShot(0, [&] {
        clock.restart();
        last = 0;
        work();
        worked = true;
        gaps.longestMs = std::max(gaps.longestMs, clock.elapsed() - last);
        if (!done)
            QCoreApplication::quit();
    });
    QApplication::exec();
    gaps.seconds = double(clock.nsecsElapsed()) / 1e9;
    return gaps;
}

int extract(qf::Form1 &form, const QString &listFile)
{
    if (qf::LoadFileToListview(form.fileList().paths(), listFile) != qf::ListFileResult::Loaded)
        return 2;
    form.fileList().flush();
    int reports = 0;
    form.setMessageFunction([&](const qf::MessageRequest &request) {
        if (request.title == QLatin1String("Application Error"))
            ++reports;
        return qf::MessageAnswer{false, QMessageBox::Ok};
    });
    const Gaps gaps = measureGaps([&] { form.PushButton4_Click(); });
    std::printf("files=%lld rows=%lld run_s=%.3f longest_unanswered_ms=%lld reports=%d peak_rss_mib=%.1f\n",
                static_cast<long long>(form.fileList().count()), static_cast<long long>(form.results().rowCount()),
                gaps.seconds, static_cast<long long>(gaps.longestMs), reports, peakMiB());
    return 0;
}

int drop(qf::Form1 &form, const QString &folder)
{
    // What dropping the folder on the file list does: the scan fills the list.
    const Gaps gaps = measureGaps([&] { form.ListView1_OLEDragDrop({folder}); });
    form.fileList().flush();
    std::printf("files=%lld drop_s=%.3f longest_unanswered_ms=%lld peak_rss_mib=%.1f\n",
                static_cast<long long>(form.fileList().count()), gaps.seconds, static_cast<long long>(gaps.longestMs),
                peakMiB());
    return 0;
}

void fill(qf::Form1 &form, long rows)
{
    qf::ResultsModel &model = form.results();
    model.clearColumns();
    model.addColumn(QLatin1StringView(qf::PathColumnHeader), qf::PathColumnWidthTwips);
    for (const qf::PropertyInfo &property : qf::Properties)
        model.addColumn(property.headerText(), property.widthTwips, property.property);
    QString cells[14];
    qf::RawValues raw;
    raw.created = raw.accessed = raw.modified = qf::FileTime{1797027342, 123456789, true};
    raw.attributes = 32;
    raw.mimeType = QStringLiteral("text/plain");
    for (qf::Property p : {qf::Property::Attributes, qf::Property::DateCreated, qf::Property::DateLastAccessed,
                           qf::Property::DateLastModified, qf::Property::Size, qf::Property::Type})
        raw.setShown(p);
    for (long r = 0; r < rows; ++r) {
        // Rows arrive in no particular order, as a folder scan lists them.
        const long n = long((uint64_t(r) * 2654435761u) % uint64_t(rows));
        const QString folder = QStringLiteral("/home/user/projects/data/d%1/e%2").arg(n / 1000).arg(n % 10);
        const QString name = QStringLiteral("file%1.txt").arg(n);
        cells[0] = folder + u'/' + name;
        cells[1] = QStringLiteral("Archive");
        cells[2] = name;
        cells[3] = name;
        cells[4] = cells[5] = cells[6] = QStringLiteral("12/11/2026 10:15:42 PM");
        cells[7] = QStringLiteral("/");
        cells[8] = folder;
        cells[9] = QStringLiteral("%1 bytes").arg(n % 100000);
        cells[10] = cells[11] = cells[0];
        cells[12] = QStringLiteral("plain text document; txt");
        raw.size = n % 100000;
        raw.modified.seconds = 1797027342 - n * 37;
        model.appendRow(cells, 14, raw);
        if (r % 100000 == 0)
            QCoreApplication::processEvents();
    }
    model.flush();
    QCoreApplication::processEvents();
}

int memory(qf::Form1 &form, long rows)
{
    fill(form, rows);
    std::printf("rows=%lld peak_rss_mib=%.1f\n", static_cast<long long>(form.results().rowCount()), peakMiB());
    return 0;
}

// Sorts as a click on the column's header does, through the view.
int sort(qf::Form1 &form, long rows)
{
    fill(form, rows);
    auto *view = form.findChild<QTreeView *>(QStringLiteral("ListView2"));
    if (!view)
        return 2;
    // Wall time is what the user waits; the thread's processor time beside
    // it shows how much of that the sort itself took on a busy machine.
    double longest = 0;
    double longestCpu = 0;
    QString longestName;
    for (int column = 0; column < form.results().columnCount(); ++column) {
        const QString header = form.results().headerData(column, Qt::Horizontal).toString();
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            QElapsedTimer clock;
            const double cpuBefore = threadCpuSeconds();
            clock.start();
            view->header()->setSortIndicator(column, order);
            const double seconds = double(clock.nsecsElapsed()) / 1e9;
            const double cpu = threadCpuSeconds() - cpuBefore;
            const QString name = header
                                 + (order == Qt::AscendingOrder ? QLatin1String(" ascending")
                                                                : QLatin1String(" descending"));
            if (seconds > longest) {
                longest = seconds;
                longestName = name;
            }
            longestCpu = std::max(longestCpu, cpu);
            std::printf("sort %s: %.3fs (processor %.3fs)\n", qPrintable(name), seconds, cpu);
            QCoreApplication::processEvents();
        }
    }
    std::printf("rows=%lld longest_sort_s=%.3f (%s) longest_sort_processor_s=%.3f peak_rss_mib=%.1f\n",
                static_cast<long long>(form.results().rowCount()), longest, qPrintable(longestName), longestCpu,
                peakMiB());
    return 0;
}

int summary(qf::Form1 &form, long rows)
{
    fill(form, rows);
    const auto [countSeconds, countGap] = measureGaps([&] { form.showSummary(); },
                                                      [&] { return !form.summaryWindow()->isWorking(); });
    qf::SummaryWindow &window = *form.summaryWindow();
    const qint64 files = window.picture().figures().files;
    // The folder with the most bytes, as a click on its row selects it.
    const auto [selectSeconds, selectGap] = measureGaps([&] { window.selectRows(qf::ResultsSummary::ByFolder, 0); },
                                                        [&] { return !window.isWorking(); });
    auto *view = form.findChild<QTreeView *>(QStringLiteral("ListView2"));
    const qsizetype selected = view && view->selectionModel() ? view->selectionModel()->selectedRows().size() : -1;
    std::printf("rows=%lld counted=%lld count_s=%.3f count_longest_unanswered_ms=%lld selected=%lld select_s=%.3f "
                "select_longest_unanswered_ms=%lld peak_rss_mib=%.1f\n",
                static_cast<long long>(form.results().rowCount()), static_cast<long long>(files), countSeconds,
                static_cast<long long>(countGap), static_cast<long long>(selected), selectSeconds,
                static_cast<long long>(selectGap), peakMiB());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: bench_window extract LISTFILE | drop FOLDER | memory ROWS | sort ROWS | summary ROWS\n");
        return 2;
    }
    qf::Form1 form;
    form.setMessageFunction([](const qf::MessageRequest &) { return qf::MessageAnswer{false, QMessageBox::Ok}; });
    form.Form_Load();
    form.showCentred();
    QCoreApplication::processEvents();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (mode == QLatin1String("extract"))
        return extract(form, QString::fromLocal8Bit(argv[2]));
    if (mode == QLatin1String("drop"))
        return drop(form, QString::fromLocal8Bit(argv[2]));
    if (mode == QLatin1String("sort"))
        return sort(form, std::strtol(argv[2], nullptr, 10));
    if (mode == QLatin1String("summary"))
        return summary(form, std::strtol(argv[2], nullptr, 10));
    return memory(form, std::strtol(argv[2], nullptr, 10));
}
