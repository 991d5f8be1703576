#include "filelist/FolderScan.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/Operation.h"
#include "filelist/PathList.h"
#include "filelist/PathSlashes.h"
#include "platform/Attributes.h"
#include "platform/DosAttributes.h"
#include "platform/FileNames.h"
#include "platform/FileTests.h"
#include "platform/FolderListing.h"
#include "platform/NativePath.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include <fnmatch.h>

namespace qf {

namespace {

// Attribute values the scan tests for.
constexpr uint32_t HiddenSystemFolder = 22;          // hidden + system + folder
constexpr uint32_t HiddenSystemReparseFolder = 1046; // the same, a link or mount point
constexpr uint32_t HiddenArchiveFile = 34;           // hidden + archive

// Entries of a large folder between two yields.
constexpr unsigned EntriesPerYield = 1024;

using platform::FolderListing;
using Links = platform::FolderListing::Links;

// Calls onFile(name, size) for each entry that passes FileExistsOnDisk, in
// listing order.
template<typename OnFile>
void forEachFile(FolderListing &listing, OnFile &&onFile)
{
    for (const platform::FolderEntry &entry : listing) {
        if (entry.isDotOrDotDot())
            continue;
        if (!entry.isFile())
            continue;
        onFile(entry.name().data(), entry.name().size());
    }
}

// Where a folder's attribute value may differ from what name and mode say.
// Under the POSIX mapping a folder is never "system", so never 22 or 1046;
// file systems that keep DOS attributes can give it any value.
enum class DosAttributes {
    Absent, // POSIX mapping only
    Tagged, // a local file system where Samba stored attributes on this folder
    Kept,   // FAT, NTFS, SMB: every entry has its own
};

DosAttributes dosAttributesOf(const QByteArray &nativeFolder, const platform::PathStat &folderStat)
{
    using platform::AttributeSource;
    switch (platform::attributeSourceFor(folderStat.devMajor, folderStat.devMinor, nativeFolder.constData())) {
    case AttributeSource::Posix:
        return DosAttributes::Absent;
    case AttributeSource::LocalXattr:
        // The folder's own stored word, if any, is its value.
        return platform::hasSambaDosAttrib(nativeFolder.constData()) ? DosAttributes::Tagged : DosAttributes::Absent;
    default:
        return DosAttributes::Kept;
    }
}

// True when the folder's attribute value is exactly 22 or 1046. Throws when
// the value is needed and cannot be read.
bool isHiddenSystemFolder(const QString &path, DosAttributes dos)
{
    if (dos == DosAttributes::Absent)
        return false;
    const uint32_t value = pathAttributes(path, true);
    return value == HiddenSystemFolder || value == HiddenSystemReparseFolder;
}

// The root of the file system tree or of a mounted file system: what a drive
// root is on Windows. NTFS marks its root hidden and system, so a mounted
// Windows partition would otherwise never be scanned.
bool isDriveRoot(const QByteArray &native)
{
    return platform::isMountRootPath(native.constData());
}

// IsFolderPath, keeping what it learnt for the steps that follow.
bool statFolder(const QString &path, QByteArray &native, platform::PathStat &st)
{
    if (!toNativePath(path, native))
        return false;
    st = platform::statPath(native);
    return st.kind == platform::PathStat::Kind::Folder;
}

int failureCode()
{
    try {
        throw;
    } catch (const Failure &f) {
        return f.code();
    } catch (...) {
        return 0;
    }
}

bool isDropCode(int code)
{
    return code == FailureCode::PermissionDenied || code == FailureCode::PathNotFound;
}

// The files of one folder that a drop adds, kept from the walk's listing of
// it so that the drop handler need not list the folder a second time.
struct FolderFiles
{
    QByteArray names; // each name followed by a NUL
};

// Keeps the entry in `files` when a drop adds it: its name does not start
// with "~", it passes FileExistsOnDisk and its attribute value, the one the
// extraction shows, is not exactly 34. A name that is not valid UTF-8 is kept
// too: its row holds the name's bytes escaped (decodeFileName), and the
// extraction reports it as a name it cannot read.
void keepIfAdded(const platform::FolderEntry &entry, FolderFiles &files, ScanOptions *options)
{
    const QByteArrayView raw = entry.name();
    if (raw.startsWith('~')) {
        if (options)
            ++options->skipped.tilde;
        return;
    }
    const platform::FileProbe probe = entry.probeFile();
    if (!probe.isFile)
        return;
    if (probe.hidden && probe.attributes == HiddenArchiveFile) {
        if (!options || !options->includeHidden) {
            if (options)
                ++options->skipped.hidden;
            return;
        }
    }
    files.names.append(raw.data(), raw.size());
    files.names.append('\0');
}

// Where a folder the walk found lies: its path below the folder the caller
// named, whose tree reaches it without following links.
struct FoundFolder
{
    std::shared_ptr<platform::FolderTree> tree;
    QByteArray relative;
};

struct ScanContext
{
    Reporter &reporter;
    Operation &operation;
    // Set by the drop handler; keyed by the folder's text in the folder list.
    QHash<QString, FolderFiles> *files = nullptr;
    // The batch command's options, if any.
    ScanOptions *options = nullptr;
    // Every folder the walk found, keyed by its text in the folder list.
    std::shared_ptr<QHash<QString, FoundFolder>> found = std::make_shared<QHash<QString, FoundFolder>>();

    void yieldNow() const { operation.yield(); }

    const FoundFolder *foundFolder(const QString &folder) const
    {
        const auto it = found->constFind(folder);
        return it == found->constEnd() ? nullptr : &it.value();
    }

    // IsFolderPath for a folder of the folder list. A folder the walk found
    // is looked at through its tree: a link in its place, or in place of a
    // folder above it, is no folder.
    bool statFolder(const QString &path, QByteArray &native, platform::PathStat &st) const
    {
        const FoundFolder *where = foundFolder(path);
        if (where == nullptr)
            return qf::statFolder(path, native, st);
        if (!toNativePath(path, native))
            return false;
        st = where->tree->stat(where->relative);
        return st.kind == platform::PathStat::Kind::Folder;
    }
};

// Appends folder + name + "/" for each subfolder of an open folder, which is
// `where` in its tree, to `found`; with `files`, also keeps the names of the
// files a drop adds.
void listFolder(const QString &folder, const FoundFolder &where, FolderListing &listing, QStringList &found,
                const ScanContext &ctx, FolderFiles *files)
{
    unsigned seen = 0;
    for (const platform::FolderEntry &entry : listing) { // 118
        if (entry.isDotOrDotDot())                       // 130
            continue;
        const QByteArrayView raw = entry.name();
        if (files && ++seen % EntriesPerYield == 0)
            ctx.yieldNow();
        if (!entry.isFolder()) {
            if (files)
                keepIfAdded(entry, *files, ctx.options);
            continue;
        }
        ctx.yieldNow();                                          // 120
        if (raw.size() > MaxNameBytes || HasOddNameChars(raw)) { // 122 to 128 ("?" is odd)
            if (ctx.options)
                ++ctx.options->skipped.badNames;
            continue;
        }
        const QString subfolder = folder + platform::decodeFileName(raw) + u'/'; // 132, 134
        found.append(subfolder);
        QByteArray relative = where.relative;
        if (!relative.isEmpty())
            relative += '/';
        relative += raw.toByteArray();
        ctx.found->insert(subfolder, FoundFolder{where.tree, std::move(relative)});
    } // 136
}

// One activation of the walk over `folders`, which are the folders the caller
// named (`links` Follow) or the subfolders the activation before found
// (Refuse). Returns how many of the folders it was given are still in the
// list: everything after them it appended.
qsizetype walk(QStringList &folders, bool recurse, ScanContext &ctx, Links links)
{
    Guard guard(ctx.reporter, FolderScanTag);
    QStringList newFolders; // 104
    QStringList dropped;
    bool listingReached = false;

    const qsizetype given = folders.size();
    for (qsizetype i = 0; i < given; ++i) { // 106
        // Asked to stop: the folders not yet listed are left out.
        if (ctx.operation.stopRequested())
            break;
        QString folder = folders.at(i);
        QByteArray native;
        platform::PathStat st;
        if (!ctx.statFolder(folder, native, st)) // 108
            continue;
        // A folder the walk found is reached relative to the one above it,
        // so only the system's limit on each name applies to it.
        const FoundFolder *found = links == Links::Refuse ? ctx.foundFolder(folder) : nullptr;
        if (found == nullptr && native.size() > MaxPathBytes) // 110
            continue;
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
            continue;
        bool skip = false;
        const DosAttributes dos = dosAttributesOf(native, st);
        step(116, [&] { skip = isHiddenSystemFolder(folder, dos) && !isDriveRoot(native); });
        if (skip && ctx.options) {
            skip = !ctx.options->includeHidden;
            ctx.options->skipped.hidden += skip ? 1 : 0;
        }
        if (abandoned || skip)
            continue;

        listingReached = true;
        try {
            // A folder the caller named is reached through links, as the
            // system resolves them; everything below it without them.
            FoundFolder where = found ? *found : FoundFolder{};
            if (!found && links == Links::Follow)
                where.tree = std::make_shared<platform::FolderTree>(native);
            std::optional<FolderListing> listing;
            if (where.tree)
                listing.emplace(*where.tree, where.relative, native);
            else
                listing.emplace(native, links);
            if (!listing->isOpen())
                throw Failure::fromErrno(listing->openError(), true);
            FolderFiles files;
            if (!where.tree) // a folder below one no longer known: reached by its path
                where.tree = std::make_shared<platform::FolderTree>(native);
            listFolder(folder, where, *listing, newFolders, ctx, ctx.files ? &files : nullptr);
            if (ctx.files)
                ctx.files->insert(folders.at(i), std::move(files));
        } catch (...) { // 138 to 148
            if (isDropCode(failureCode()))
                dropped.append(folders.at(i));
        }
    }
    for (const QString &folder : std::as_const(dropped))
        folders.removeOne(folder);
    if (ctx.options)
        ctx.options->skipped.unreadable += dropped.size();
    const qsizetype kept = folders.size();

    // Entries from `checkedFrom` on were appended by the deeper activation's
    // own final loop right after the same tests; they are taken as they are.
    qsizetype checkedFrom = newFolders.size();
    if (recurse && !newFolders.isEmpty())
        guard.run(150, [&] { checkedFrom = walk(newFolders, true, ctx, Links::Refuse); });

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
        if (!accept && ctx.options) {
            accept = ctx.options->includeHidden;
            ctx.options->skipped.hidden += accept ? 0 : 1;
        }
        if (accept)
            guard.run(160, [&] { folders.append(folder); });
    }
    return kept;
}

bool matchesPattern(const char *name, const QByteArray &pattern)
{
    constexpr int flags = FNM_CASEFOLD;
    if (::fnmatch(pattern.constData(), name, flags) == 0)
        return true;
    // "name.*" also matches "name", as the pattern's Windows reading has it.
    if (pattern.endsWith(".*")) {
        const QByteArray stem = pattern.chopped(2);
        return ::fnmatch(stem.constData(), name, flags) == 0;
    }
    return false;
}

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
                    keepIfAdded(entry, files, ctx.options);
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
    const QString root = FixPathSlashes(droppedFolder);
    const qsizetype added = rows.size();
    list.append(std::move(rows), prefix.startsWith(root) ? root.size() : 0);
    return added;
}

} // namespace

bool HasOddNameChars(const QString &name)
{
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = name.at(i).unicode();
        if (c < 32 || (c >= 127 && c <= 159) || c == u'?')
            return true;
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        // A lone surrogate has no encoding at all.
        if (QChar::isSurrogate(c))
            return true;
    }
    return false;
}

bool HasOddNameChars(QByteArrayView rawName)
{
    if (!rawName.isValidUtf8())
        return true;
    const auto *bytes = reinterpret_cast<const unsigned char *>(rawName.data());
    const qsizetype size = rawName.size();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c < 32 || c == 127 || c == '?')
            return true;
        // U+0080 to U+009F are encoded as C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < size && bytes[i + 1] <= 0x9F)
            return true;
    }
    return false;
}

QStringList ListFilesInFolder(const QString &folder, const QString &pattern)
{
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    QByteArray native;
    if (!toNativePath(path, native))
        return {};
    FolderListing listing(native, Links::Follow);
    if (!listing.isOpen())
        return {};

    const bool everyName = pattern.isEmpty() || pattern == QLatin1String("*") || pattern == QLatin1String("*.*");
    const QByteArray nativePattern = pattern.toUtf8();
    QStringList names;
    try {
        forEachFile(listing, [&](const char *name, qsizetype size) {
            if (everyName || matchesPattern(name, nativePattern))
                names.append(platform::decodeFileName(QByteArrayView(name, size)));
        });
    } catch (const Failure &) {
        // Keep the names read before the listing failed.
    }
    return names;
}

QString folderListEntry(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QString entry;
    entry.reserve(folder.size() + 1);
    for (const QChar c : folder) {
        if (c == u'/' && entry.endsWith(u'/'))
            continue;
        entry.append(c);
    }
    if (!entry.endsWith(u'/'))
        entry.append(u'/');
    return entry;
}

void GetSubDirectories2016(QStringList &folders, bool recurse, Reporter &reporter, Operation &operation)
{
    ScanContext ctx{reporter, operation};
    walk(folders, recurse, ctx, Links::Follow);
}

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
        if (!IsFolderPath(path)) {
            list.append(path);
            ++added;
            continue;
        }
        const QString droppedFolder = folderListEntry(path);
        QStringList folders{droppedFolder};
        walk(folders, true, ctx, Links::Follow);
        // Every other folder of the list is one the walk found.
        for (const QString &folder : std::as_const(folders)) {
            if (ctx.operation.stopRequested())
                break;
            added += appendFolderFiles(folder, droppedFolder, list, ctx,
                                       folder == droppedFolder ? Links::Follow : Links::Refuse);
        }
        files.clear();
        // Each tree holds its folders open; a drop of many folders must not
        // hold them all at once.
        ctx.found->clear();
    }
    return added;
}

} // namespace qf
