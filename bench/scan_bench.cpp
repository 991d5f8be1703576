// Scans a folder tree into a file list, as a drop on the window does, and
// prints the number of rows. bench/run.sh times it against find -type f.
#include "base/ErrorReport.h"
#include "filelist/FolderScan.h"
#include "filelist/PathList.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_scan FOLDER\n");
        return 2;
    }
    qf::PathList list;
    qf::RecordingReporter reporter;
    qf::AddDroppedPaths({QString::fromLocal8Bit(argv[1])}, list, reporter);
    std::printf("rows=%lld reports=%lld\n", static_cast<long long>(list.count()),
                static_cast<long long>(reporter.entries.size()));
    return reporter.entries.isEmpty() ? 0 : 1;
}
