// quillfacet-cli: the extraction run without a window. Extracts the given
// paths in order and writes a report or machine-readable records.

#include "cli/BatchCommand.h"
#include "extract/LookAhead.h"
#include "filelist/FolderReads.h"
#include "platform/FileNames.h"
#include "platform/MimeCache.h"
#include "platform/StandardStreams.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#include <malloc.h>

int main(int argc, char *argv[])
{
    // A run lives for one extraction and ends: the heaps grow in large steps
    // and keep what is freed, and blocks up to a table's size come from them
    // rather than from fresh mappings, so memory freed as the results grow is
    // used again instead of faulted in anew. Untouched room costs nothing.
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Before Qt opens its own descriptors, which would otherwise take the
    // place of a closed standard stream.
    const qf::platform::ClosedStreams closed = qf::platform::occupyStandardStreams();
    // Before any thread starts or anything asks the MIME database.
    const std::optional<qf::platform::DamagedMimeCache> damagedMime = qf::platform::guardMimeDatabase();
    // Arguments are taken from their bytes: a path that is not valid UTF-8
    // keeps every byte (QCoreApplication::arguments would replace some).
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(qf::platform::decodeFileName(QByteArrayView(argv[i])));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillfacet-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLFACET_VERSION));
    const int status = qf::runBatchCommand(arguments, closed, damagedMime);
    // A worker left waiting on a file (a stopped run on a server that does
    // not answer) would wake into what the exit handlers free: end at once.
    if (qf::LookAhead::workersLeftRunning() > 0 || qf::scan::FolderReadAhead::workersLeftRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
