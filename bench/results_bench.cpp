// Holds 1,000,000 result rows of 14 columns with their raw values, reports
// the memory they take, then writes the text report and times it.
// bench/run.sh compares the time with dd writing the same number of bytes.
#include "base/ErrorReport.h"
#include "extract/Property.h"
#include "extract/ResultsTable.h"
#include "output/TextReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <sys/resource.h>

namespace {
// What a row of a text file holds beside its texts: every raw value shown.
qf::RawValues benchRawValues()
{
    // One set of raw values, reused by every row; only its size changes per row.
    qf::RawValues raw;
    const qf::FileTime when{1797027342, 123456789, true};
    raw.created = raw.accessed = raw.modified = when;
    raw.attributes = 32;
    raw.mimeType = QStringLiteral("text/plain");
    // Marks each of these six properties with setShown.
    for (qf::Property p : {qf::Property::Attributes, qf::Property::DateCreated, qf::Property::DateLastAccessed,
                           qf::Property::DateLastModified, qf::Property::Size, qf::Property::Type})
        raw.setShown(p);
    return raw;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_results ROWS REPORT_FILE\n");
        return 2;
    }
    const long rows = std::strtol(argv[1], nullptr, 10);
    const QString reportPath = QString::fromLocal8Bit(argv[2]);

    qf::ResultsTable table;
    // The path column comes first, then one column per entry of Properties, in that order.
    table.addColumn(QLatin1StringView(qf::PathColumnHeader), qf::PathColumnWidthTwips);
    for (const qf::PropertyInfo &property : qf::Properties)
        table.addColumn(property.headerText(), property.widthTwips, property.property);

    QElapsedTimer timer;
    timer.start();
    // The cells are reused across rows and every one is assigned on each pass.
    QString cells[14];
    qf::RawValues raw = benchRawValues();
    for (long r = 0; r < rows; ++r) {
        // For r = 12345 the folder is d12/e5.
        const QString folder = QStringLiteral("/home/user/projects/data/d%1/e%2").arg(r / 1000).arg(r % 10);
        const QString name = QStringLiteral("file%1.txt").arg(r);
        const QString path = folder + u'/' + name;
        cells[0] = path;
        cells[1] = QStringLiteral("Archive");
        cells[2] = name;
        cells[3] = name;
        cells[4] = QStringLiteral("12/11/2026 10:15:42 PM");
        cells[5] = QStringLiteral("12/11/2026 10:15:42 PM");
        cells[6] = QStringLiteral("12/11/2026 10:15:42 PM");
        cells[7] = QStringLiteral("/");
        cells[8] = folder;
        cells[9] = QStringLiteral("%1 bytes").arg(r % 100000);
        cells[10] = path;
        cells[11] = path;
        cells[12] = QStringLiteral("plain text document; txt");
        cells[13] = QString();
        // Row 123456 gets size 23456.
        raw.size = r % 100000;
        // The fill time covers formatting the strings as well as appending them.
        table.appendRow(cells, 14, raw);
    }
    const double fillSeconds = double(timer.nsecsElapsed()) / 1e9;

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kibibytes on Linux, so dividing by 1024 gives MiB; it is the peak so far,
    // taken with the whole table held.
    const double peakMiB = double(usage.ru_maxrss) / 1024.0;

    qf::RecordingReporter reporter;
    // Restarted so the write time leaves out the fill.
    timer.restart();
    qf::SaveListviewProperlySpaced(table, reportPath, nullptr, reporter);
    const double writeSeconds = double(timer.nsecsElapsed()) / 1e9;
    // The size of the written report is the byte count for the comparison with dd.
    const qint64 bytes = QFileInfo(reportPath).size();

    std::printf("rows=%ld fill_s=%.3f peak_rss_mib=%.1f arena_mib=%.1f write_s=%.3f report_bytes=%lld reports=%lld\n",
                rows, fillSeconds, peakMiB, double(table.memoryUsage()) / 1048576.0, writeSeconds,
                static_cast<long long>(bytes), static_cast<long long>(reporter.entries.size()));
    // Exits with 1 when writing the report produced any report entry.
    return reporter.entries.isEmpty() ? 0 : 1;
}
