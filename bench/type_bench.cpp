// Compares the description of the Type cell with what QMimeDatabase gives for
// the path (mimeTypeForFile) over real folder trees, and times the look-up.
// Usage: bench_type [--max N] FOLDER...   (N files per folder, spread evenly
// over its sorted paths; 0 takes them all; default 20000)
//
// Each difference is asked again of both: one that is gone then came from
// content that changed between the reads; the others are listed.
#include "base/Failure.h"
#include "platform/ContentOpen.h"
#include "platform/FileService.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

// Every entry under the folder that is not a folder, links to folders not followed.
QStringList filesUnder(const QString &root, qsizetype max)
{
    QStringList all;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all.append(it.next());
    std::sort(all.begin(), all.end());
    if (max <= 0 || all.size() <= max)
        return all;
    QStringList sample;
    sample.reserve(max);
    for (qsizetype i = 0; i < max; ++i)
        sample.append(all.at(i * all.size() / max));
    return sample;
}

std::optional<qf::FileObject> fileObject(qf::FileService &service, const QString &path)
{
    try {
        return service.getFile(path);
    } catch (const qf::Failure &) {
        return std::nullopt;
    }
}

// Processor time of this process: on a machine shared with other work it
// counts what the look-up costs, not the time spent waiting for a core.
class CpuTimer
{
public:
    void restart() { m_start = std::clock(); }
    double micros() const { return double(std::clock() - m_start) * 1e6 / CLOCKS_PER_SEC; }

private:
    std::clock_t m_start = std::clock();
};

double perFile(double micros, qsizetype files)
{
    return files > 0 ? micros / double(files) : 0.0;
}

void runOn(const QString &root, qsizetype max)
{
    const QStringList listed = filesUnder(root, max);
    QMimeDatabase db;

    // Files the service takes as files (dangling links and the like left out).
    QStringList paths;
    std::vector<qf::FileObject> files;
    {
        qf::FileService service;
        for (const QString &path : listed) {
            if (auto file = fileObject(service, path)) {
                paths.append(path);
                files.push_back(std::move(*file));
            }
        }
    }
    const qsizetype n = paths.size();
    if (n == 0) {
        std::printf("%s: no files\n", qPrintable(root));
        return;
    }

    // The database's own answers; a first pass warms the page cache for both.
    QStringList reference;
    reference.reserve(n);
    for (const QString &path : paths)
        db.mimeTypeForFile(path);
    CpuTimer timer;
    for (const QString &path : paths)
        reference.append(db.mimeTypeForFile(path).comment());
    const double databaseMicros = timer.micros();

    // The type of file objects already taken: a new service (empty caches),
    // then the same service again, best of three passes.
    QStringList described;
    described.reserve(n);
    qf::FileService service;
    timer.restart();
    for (const qf::FileObject &file : files)
        described.append(service.typeDescription(file));
    const double coldMicros = timer.micros();
    double warmMicros = 0;
    for (int pass = 0; pass < 3; ++pass) {
        timer.restart();
        for (const qf::FileObject &file : files)
            service.typeDescription(file);
        const double micros = timer.micros();
        warmMicros = pass == 0 ? micros : std::min(warmMicros, micros);
    }
    // Names that the database matches with no pattern or with several: their
    // content decides (about: a name can also match patterns of lower weight).
    qsizetype byContent = 0;
    for (const qf::FileObject &file : files)
        if (db.mimeTypesForFileName(file.name).size() != 1)
            ++byContent;

    qsizetype differ = 0;
    qsizetype changed = 0;
    qsizetype unreadable = 0;
    QStringList remaining;
    for (qsizetype i = 0; i < n; ++i) {
        if (described.at(i) == reference.at(i))
            continue;
        ++differ;
        const QString &path = paths.at(i);
        qf::FileService again;
        const auto file = fileObject(again, path);
        const QString ours = file ? again.typeDescription(*file) : QString();
        const QString theirs = db.mimeTypeForFile(path).comment();
        if (ours == theirs) {
            ++changed;
            continue;
        }
        if (file && !qf::platform::mayReadContent(file->size, file->mountId, QFile::encodeName(file->path)))
            ++unreadable;
        remaining.append(QStringLiteral("  %1\n    ours: %2 | database: %3").arg(path, ours, theirs));
    }

    std::printf("%s: %lld files, %.2f%% the same as mimeTypeForFile (%lld differ: %lld changed between the reads, "
                "%lld kept apart (%lld of them content this program never reads))\n",
                qPrintable(root), static_cast<long long>(n), 100.0 * double(n - differ) / double(n),
                static_cast<long long>(differ), static_cast<long long>(changed),
                static_cast<long long>(remaining.size()), static_cast<long long>(unreadable));
    std::printf("  processor time per file: type %.2f us with new caches, %.2f us with warm caches; mimeTypeForFile "
                "%.2f us; "
                "%lld names (%.1f%%) leave the type to the content\n",
                perFile(coldMicros, n), perFile(warmMicros, n), perFile(databaseMicros, n),
                static_cast<long long>(byContent), 100.0 * double(byContent) / double(n));
    for (qsizetype i = 0; i < std::min<qsizetype>(remaining.size(), 15); ++i)
        std::printf("%s\n", qPrintable(remaining.at(i)));
    if (remaining.size() > 15)
        std::printf("  ... and %lld more\n", static_cast<long long>(remaining.size() - 15));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    qsizetype max = 20000;
    if (args.size() >= 2 && args.first() == QLatin1String("--max")) {
        bool ok = false;
        max = args.at(1).toLongLong(&ok);
        if (!ok) {
            std::fprintf(stderr, "bench_type: --max takes a number\n");
            return 2;
        }
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_type [--max N] FOLDER...\n");
        return 2;
    }
    for (const QString &root : args)
        runOn(root, max);
    return 0;
}
