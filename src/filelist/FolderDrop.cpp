#include "filelist/FolderScan.h"

#include "base/Failure.h"
#include "base/Operation.h"
#include "filelist/FolderWalk.h"
#include "filelist/PathList.h"
#include "filelist/PathSlashes.h"
#include "filelist/ScanRules.h"
#include "platform/FileNames.h"
#include "platform/FileTests.h"
#include "platform/FolderListing.h"
#include "platform/NativePath.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace qf {

using namespace scan;

namespace {

using platform::FolderListing;
using Links = platform::FolderListing::Links;

// prefix + the UTF-8 name, built in one allocation: the scan makes one of
// these per file, and most names are plain ASCII.
QString joined(const QString &prefix, const char *name, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return prefix + platform::decodeFileName(QByteArrayView(name, size));
    }
    QString row(prefix.size() + size, Qt::Uninitialized);
    QChar *out = row.data();
    std::copy_n(prefix.constData(), prefix.size(), out);
    out += prefix.size();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = QChar(char16_t(static_cast<unsigned char>(name[i])));
    return row;
}

// The drop handler's inner loop for one folder of a walk's folder list,
// which the walk found below `droppedFolder` (or is that folder).
qsizetype appendFolderFiles(const QString &folderEntry, const QString &droppedFolder, PathList &list,
                            const ScanContext &ctx, Links links)
{
    // A drop joins each folder without its trailing separator, a
    // separator and the name, then mends the text. Names hold no separator,
    // so mending the folder part once gives the same text.
    QString prefix = folderEntry;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    prefix = FixPathSlashes(prefix);

    FolderFiles files;
    if (ctx.files && ctx.files->contains(folderEntry)) {
        files = ctx.files->take(folderEntry);
    } else {
        // The walk did not list this folder (the dropped folder itself when
        // it is hidden and system, or beyond the path limit): list it now.
        QByteArray native;
        if (!toNativePath(prefix, native))
            return 0;
        std::optional<FolderListing> listing;
        if (const FoundFolder *where = ctx.foundFolder(folderEntry))
            listing.emplace(*where->tree, where->relative, native);
        else
            listing.emplace(native, links);
        if (!listing->isOpen())
            return 0;
        unsigned seen = 0;
        try {
            for (const platform::FolderEntry &entry : *listing) {
                if (++seen % EntriesPerYield == 0)
                    ctx.yieldNow();
                if (!entry.isDotOrDotDot())
                    keepIfAdded(entry, prefix, files, ctx.options);
            }
        } catch (const Failure &) {
            // The folder failed while being read: keep what it gave.
        }
    }

    QStringList rows;
    const char *name = files.names.constData();
    const char *const end = name + files.names.size();
    while (name < end) {
        const qsizetype size = qsizetype(std::strlen(name));
        rows.append(joined(prefix, name, size));
        name += size + 1;
    }
    // The rows keep where the scan started, so that the folders below it
    // are reached without links when the files are looked up.
    // Rows found through followed links are reached as the system resolves them.
    const QString root = FixPathSlashes(droppedFolder);
    const qsizetype added = rows.size();
    const bool follow = ctx.options && ctx.options->select.follow;
    const qsizetype scanRoot = prefix.startsWith(root) && !follow ? root.size() : 0;
    if (ctx.options && ctx.options->takeRows)
        ctx.options->takeRows(std::move(rows), scanRoot, std::move(files.listedRegular));
    else
        list.append(std::move(rows), scanRoot, files.listedRegular, ctx.options && ctx.options->marksHiddenLater());
    return added;
}

} // namespace

qsizetype AddDroppedPaths(const QStringList &paths, PathList &list, Reporter &reporter, Operation &operation)
{
    ScanOptions none;
    return AddDroppedPaths(paths, list, reporter, operation, none);
}

qsizetype AddDroppedPaths(const QStringList &paths, PathList &list, Reporter &reporter, Operation &operation,
                          ScanOptions &options)
{
    // The drop's paths are read once; handlers that run during a yield
    // cannot change what this drop adds.
    const QStringList dropped = paths;
    QHash<QString, FolderFiles> files;
    ScanContext ctx{reporter, operation, &files, &options};
    qsizetype added = 0;
    for (const QString &path : dropped) {
        if (ctx.operation.stopRequested())
            break;
        bool regular = false;
        if (!platform::isFolderPath(path, &regular)) {
            list.append(QStringList{path}, 0, {regular});
            ++added;
            continue;
        }
        if (options.select.maxDepth == 0) {
            ++options.skipped.tooDeep; // not even its own files are wanted
            continue;
        }
        const QString droppedFolder = folderListEntry(path);
        QStringList folders{droppedFolder};
        ctx.readAhead = makeReadAhead(droppedFolder, &options, true);
        // Handed over as the walk goes, each folder's files once it is taken.
        const bool handOver = bool(options.takeRows);
        if (handOver)
            ctx.folderTaken = [&](const QString &folder) {
                added += appendFolderFiles(folder, droppedFolder, list, ctx,
                                           folder == droppedFolder ? Links::Follow : Links::Refuse);
            };
        walk(folders, true, ctx, Links::Follow);
        ctx.readAhead.reset();
        ctx.folderTaken = nullptr;
        if (handOver)
            folders.clear(); // all added
        // Every other folder of the list is one the walk found. The window
        // answers between folders while their files join the list.
        qsizetype sinceYield = 0;
        for (const QString &folder : std::as_const(folders)) {
            if (sinceYield >= qsizetype(EntriesPerYield)) {
                sinceYield = 0;
                ctx.yieldNow();
            }
            if (ctx.operation.stopRequested())
                break;
            const qsizetype rows = appendFolderFiles(folder, droppedFolder, list, ctx,
                                                     folder == droppedFolder ? Links::Follow : Links::Refuse);
            added += rows;
            sinceYield += rows;
        }
        files.clear();
        // Each tree holds its folders open; a drop of many folders must not
        // hold them all at once.
        ctx.found->clear();
    }
    return added;
}

} // namespace qf
