#include "filelist/FolderWalk.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/Operation.h"
#include "filelist/ScanRules.h"
#include "platform/FileNames.h"
#include "platform/FolderListing.h"
#include "platform/NativePath.h"
#include "platform/PathText.h"

#include <QScopeGuard>

#include <new>
#include <optional>

namespace qf {

using namespace scan;

namespace {

using platform::FolderListing;
using Links = platform::FolderListing::Links;

// The folder as messages name it: without its trailing "/".
QString shownFolder(const QString &folder)
{
    return folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder;
}

// Names a folder that could not be opened or read, with the failure being
// handled.
void tellUnreadable(const ScanContext &ctx, const QString &folder)
{
    if (ctx.options == nullptr)
        return;
    ++ctx.options->skipped.unreadable;
    if (!ctx.options->problem)
        return;
    try {
        throw;
    } catch (const Failure &f) {
        ctx.options->problem(shownFolder(folder), f.description());
    } catch (...) {
        ctx.options->problem(shownFolder(folder), QString());
    }
}

// Takes a folder's reading in order: appends folder + name + "/" for each
// subfolder the scan enters to `found` (handing it to the read-ahead, if
// any); with `files`, keeps the names of the files a drop adds. The folder is
// `where` in its tree at `level`, `native` its path. Throws the failure that
// ended the reading, once the entries read before it are taken.
void takeFolder(const QString &folder, const QByteArray &native, const FoundFolder &where, int level,
                const FolderRead &read, QStringList &found, ScanContext &ctx, FolderFiles *files)
{
    ScanOptions *const options = ctx.options;
    const bool follow = options && options->select.follow;
    unsigned seen = 0;
    for (const ReadEntry &entry : read.entries) { // 118; 130: "." and ".." are not read
        const QByteArrayView raw = read.name(entry);
        if (files && ++seen % EntriesPerYield == 0)
            ctx.yieldNow();
        if (!entry.folder) {
            if (files)
                keepFile(entry.file, raw, folder, *files, options);
            continue;
        }
        ctx.yieldNow();                                          // 120
        if (raw.size() > MaxNameBytes || HasOddNameChars(raw)) { // 122 to 128 ("?" is odd)
            if (options)
                ++options->skipped.badNames;
            continue;
        }
        std::shared_ptr<const FoundFolder::Ancestor> ancestors;
        if (options) {
            ScanOptions::Skipped &skipped = options->skipped;
            switch (entry.subfolder) {
            case SubfolderVerdict::Entered:
                break;
            case SubfolderVerdict::Excluded:
                ++skipped.excluded;
                continue;
            case SubfolderVerdict::TooDeep:
                ++skipped.tooDeep;
                continue;
            case SubfolderVerdict::OtherDevice:
                ++skipped.otherDevice;
                continue;
            case SubfolderVerdict::Loop:
                ++skipped.linkLoops;
                continue;
            }
            if (follow)
                ancestors = std::make_shared<const FoundFolder::Ancestor>(
                        FoundFolder::Ancestor{entry.devMajor, entry.devMinor, entry.inode, where.ancestors});
        }
        const QString subfolder = folder + platform::decodeFileName(raw) + u'/'; // 132, 134
        found.append(subfolder);
        QByteArray relative = where.relative;
        if (!relative.isEmpty())
            relative += '/';
        relative.append(raw);
        FoundFolder below{where.tree, std::move(relative), std::move(ancestors), where.topMajor, where.topMinor};
        if (ctx.readAhead) {
            QByteArray nativeBelow = native;
            if (!nativeBelow.endsWith('/'))
                nativeBelow += '/';
            nativeBelow.append(raw);
            ctx.readAhead->submit(subfolder, below, nativeBelow, level + 1);
        }
        ctx.found->insert(subfolder, std::move(below));
    } // 136
    if (read.failure)
        std::rethrow_exception(read.failure);
}

} // namespace

namespace scan {

namespace {

// One activation of the walk: what its steps share.
struct Activation
{
    QStringList &folders;
    ScanContext &ctx;
    const Links links;
    const int level;
    Guard guard;
    QStringList newFolders; // 104
    QStringList dropped;
    bool listingReached = false;
};

// The reading of `folder`, reached as `where`: by a worker ahead of the
// walk, or now. Nothing when the walk is asked to stop while it waits.
std::optional<FolderRead> readingOf(Activation &a, const QString &folder, const QByteArray &native, bool found,
                                    const FoundFolder &where)
{
    ScanContext &ctx = a.ctx;
    std::optional<FolderRead> read;
    if (found && ctx.readAhead) {
        read = ctx.readAhead->take(
                folder, [&] { ctx.operation.wait(); }, [&] { return ctx.operation.stopRequested(); });
        if (!read && ctx.operation.stopRequested())
            return std::nullopt;
    }
    if (!read) {
        std::optional<FolderListing> listing;
        if (where.tree)
            listing.emplace(*where.tree, where.relative, native);
        else
            listing.emplace(native, a.links);
        if (!listing->isOpen())
            throw Failure::fromErrno(listing->openError(), true);
        read = readFolder(*listing, where, a.level, ctx.options, ctx.files != nullptr,
                          ctx.readAhead ? ctx.readAhead->judges() : 1);
    }
    return read;
}

// Statements 108 to 148 for folder `i` of the activation's folders.
void walkFolder(Activation &a, qsizetype i)
{
    QStringList &folders = a.folders;
    ScanContext &ctx = a.ctx;
    const Links links = a.links;
    const int level = a.level;
    Guard &guard = a.guard;
    QStringList &newFolders = a.newFolders;
    QStringList &dropped = a.dropped;
    bool &listingReached = a.listingReached;
    QString folder = folders.at(i);
    // Whether the drop adds this folder's files: a folder named by the
    // caller unless dropped; one found below it once the final loop
    // below would take it (the same tests, on the same folder).
    bool taken = true;
    const qsizetype droppedBefore = dropped.size();
    const auto handOver = qScopeGuard([&] {
        if (ctx.folderTaken && taken && dropped.size() == droppedBefore)
            ctx.folderTaken(folders.at(i));
    });
    QByteArray native;
    platform::PathStat st;
    if (!ctx.statFolder(folder, native, st)) { // 108
        taken = links == Links::Follow;
        return;
    }
    // A folder the walk found is reached relative to the one above it,
    // so only the system's limit on each name applies to it.
    const FoundFolder *found = links == Links::Refuse ? ctx.foundFolder(folder) : nullptr;
    if (found == nullptr && native.size() > MaxPathBytes) // 110
        return;
    // 112: the lookup is the stat IsFolderPath just took.
    if (!folder.endsWith(u'/'))
        folder += u'/';

    // Until some folder of this activation reaches its listing, failures
    // are reported and the next statement runs; after that they count as
    // listing failures: not reported, the rest of the folder skipped.
    bool abandoned = false;
    auto step = [&](int line, auto &&statement) {
        if (!listingReached)
            return guard.run(line, statement);
        try {
            statement();
            return true;
        } catch (...) {
            if (isDropCode(failureCode()))
                dropped.append(folders.at(i));
            abandoned = true;
            return false;
        }
    };

    step(114, [&] { ctx.yieldNow(); });
    if (abandoned)
        return;
    bool skip = false;
    const DosAttributes dos = dosAttributesOf(native, st);
    step(116, [&] { skip = isHiddenSystemFolder(folder, dos) && !isDriveRoot(native); });
    if (skip && ctx.options) {
        skip = !ctx.options->includeHidden;
        ctx.options->skipped.hidden += skip ? 1 : 0;
    }
    if (skip && links != Links::Follow)
        taken = false;
    if (abandoned || skip)
        return;

    listingReached = true;
    try {
        // A folder the caller named is reached through links, as the
        // system resolves them; everything below it without them.
        const bool follow = ctx.options && ctx.options->select.follow;
        FoundFolder where = found ? *found : FoundFolder{};
        if (!found && links == Links::Follow) {
            where.tree = std::make_shared<platform::FolderTree>(native, follow);
            if (follow)
                where.ancestors = std::make_shared<const FoundFolder::Ancestor>(
                        FoundFolder::Ancestor{st.devMajor, st.devMinor, st.inode, nullptr});
            where.topMajor = st.devMajor;
            where.topMinor = st.devMinor;
        }
        std::optional<FolderRead> read = readingOf(a, folders.at(i), native, found != nullptr, where);
        if (!read)
            return; // asked to stop while a worker read it
        if (read->openError != 0)
            throw Failure::fromErrno(read->openError, true);
        FolderFiles files;
        if (!where.tree) // a folder below one no longer known: reached by its path
            where.tree = std::make_shared<platform::FolderTree>(native);
        takeFolder(folder, native, where, level, *read, newFolders, ctx, ctx.files ? &files : nullptr);
        if (ctx.files)
            ctx.files->insert(folders.at(i), std::move(files));
    } catch (...) { // 138 to 148
        if (isDropCode(failureCode()))
            dropped.append(folders.at(i));
        tellUnreadable(ctx, folder);
    }
}

// Statements 150 to 160: the walk of the folders found, then the final pass
// that appends them to the activation's folders.
void walkDeeper(Activation &a, bool recurse)
{
    QStringList &folders = a.folders;
    ScanContext &ctx = a.ctx;
    Guard &guard = a.guard;
    QStringList &newFolders = a.newFolders;
    // Entries from `checkedFrom` on were appended by the deeper activation's
    // own final loop right after the same tests; they are taken as they are.
    qsizetype checkedFrom = newFolders.size();
    if (recurse && !newFolders.isEmpty())
        guard.run(150, [&] { checkedFrom = walk(newFolders, true, ctx, Links::Refuse, a.level + 1); });

    for (qsizetype j = 0; j < newFolders.size(); ++j) { // 152
        if (ctx.operation.stopRequested())
            break;
        const QString &folder = newFolders.at(j);
        if (j >= checkedFrom) {
            guard.run(156, [&] { ctx.yieldNow(); });
            guard.run(160, [&] { folders.append(folder); });
            continue;
        }
        QByteArray native;
        platform::PathStat st;
        if (!ctx.statFolder(folder, native, st)) // 154
            continue;
        guard.run(156, [&] { ctx.yieldNow(); });
        bool accept = true;
        guard.run(158,
                  [&] { accept = !isHiddenSystemFolder(folder, dosAttributesOf(native, st)) || isDriveRoot(native); });
        if (!accept && ctx.options)
            accept = ctx.options->includeHidden; // counted when its own activation skipped it
        if (accept)
            guard.run(160, [&] { folders.append(folder); });
    }
}

} // namespace

qsizetype walk(QStringList &folders, bool recurse, ScanContext &ctx, Links links, int level)
{
    Activation a{folders, ctx, links, level, Guard(ctx.reporter, FolderScanTag), {}, {}, false};
    const qsizetype given = folders.size();
    for (qsizetype i = 0; i < given; ++i) { // 106
        // Asked to stop: the folders not yet listed are left out.
        if (ctx.operation.stopRequested())
            break;
        walkFolder(a, i);
    }
    for (const QString &folder : std::as_const(a.dropped))
        folders.removeOne(folder);
    const qsizetype kept = folders.size();
    walkDeeper(a, recurse);
    return kept;
}

std::unique_ptr<FolderReadAhead> makeReadAhead(const QString &folder, const ScanOptions *options, bool wantFiles)
{
    QByteArray native;
    if (!toNativePath(folder, native))
        return nullptr;
    const int workers = FolderReadAhead::workersFor(native);
    if (workers <= 1)
        return nullptr; // the walk reads every folder itself
    try {
        auto pool = std::make_unique<FolderReadAhead>(workers, options, wantFiles);
        if (pool->workerCount() > 0)
            return pool;
    } catch (const std::bad_alloc &) {
        // No memory for a pool: the walk reads every folder itself.
    }
    return nullptr;
}

} // namespace scan

void GetSubDirectories2016(QStringList &folders, bool recurse, Reporter &reporter, Operation &operation)
{
    ScanContext ctx{reporter, operation};
    if (!folders.isEmpty())
        ctx.readAhead = makeReadAhead(folders.first(), nullptr, false);
    walk(folders, recurse, ctx, Links::Follow);
}

} // namespace qf
