/*
 * Applies the per-entry rules of a folder scan: judgeFile runs cheap name tests, then a probe of
 * the entry, then optional size and time tests. keepFile then either stores a taken name or adds
 * to the matching skip counter in the options. Helpers classify folders by where their attribute
 * value comes from, spot hidden-system folders and mount roots, turn the exception being handled
 * into a failure code, and match shell patterns. Also here are the odd-character name checks, a
 * pattern-filtered folder listing and the normalising of a folder's list entry.
 */
#include "filelist/ScanRules.h"

#include "base/Failure.h"
#include "platform/Attributes.h"
#include "platform/DosAttributes.h"
#include "platform/FileNames.h"
#include "platform/FileService.h"
#include "platform/FolderListing.h"
#include "platform/NativePath.h"

#include <fnmatch.h>

namespace qf {

namespace {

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

// Matches case-insensitively; e.g. "readme.*" fails on "README" but its stem "readme" matches, so
// that name is taken.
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

} // namespace

namespace scan {

DosAttributes dosAttributesOf(const QByteArray &nativeFolder, const platform::PathStat &folderStat)
{
    using platform::AttributeSource;
    // The device numbers and the path pick the source; any source other than the two named ones
    // counts as keeping its own values.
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

bool isHiddenSystemFolder(const QString &path, DosAttributes dos)
{
    // Absent returns before any attribute read, so for such a folder this never throws.
    if (dos == DosAttributes::Absent)
        return false;
    const uint32_t value = pathAttributes(path, true);
    return value == HiddenSystemFolder || value == HiddenSystemReparseFolder;
}

bool isDriveRoot(const QByteArray &native)
{
    return platform::isMountRootPath(native.constData());
}

bool statFolder(const QString &path, QByteArray &native, platform::PathStat &st)
{
    // Fills `native` and `st` for the caller's later steps; false for a path with no native form
    // or one that is not a folder.
    if (!toNativePath(path, native))
        return false;
    st = platform::statPath(native);
    return st.kind == platform::PathStat::Kind::Folder;
}

int failureCode()
{
    try {
        // Rethrows the exception being handled, so this may only be called inside a catch handler:
        // with none active, a bare throw calls std::terminate.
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

bool matchesAny(const QList<QByteArray> &globs, QByteArrayView name)
{
    if (globs.isEmpty())
        return false;
    // fnmatch needs a NUL-terminated name, which a view need not have; flags 0 make these tests
    // case-sensitive, unlike matchesPattern.
    const QByteArray terminated = name.toByteArray();
    for (const QByteArray &glob : globs)
        if (::fnmatch(glob.constData(), terminated.constData(), 0) == 0)
            return true;
    return false;
}

void tellProblem(ScanOptions *options, const QString &path, int err)
{
    if (options == nullptr)
        return;
    // Counted even when no problem callback is set.
    ++options->skipped.failed;
    if (options->problem)
        options->problem(path, Failure::fromErrno(err).description());
}

namespace {

// Whether a file passes the selection's tests of its size and time.
FileOutcome testFileFacts(const platform::FolderEntry &entry, const ScanSelection &select)
{
    const platform::EntryStat st = entry.lookup(true);
    if (st.error != 0)
        return {FileVerdict::Failed, st.error};
    bool pass = true;
    switch (select.sizeTest) {
    case ScanSelection::SizeTest::None:
        break;
    case ScanSelection::SizeTest::AtLeast:
        pass = st.size >= select.size;
        break;
    case ScanSelection::SizeTest::AtMost:
        pass = st.size <= select.size;
        break;
    case ScanSelection::SizeTest::Exactly:
        pass = st.size == select.size;
        break;
    }
    // Joins seconds and nanoseconds into one nanosecond count; both bounds are strict, so with
    // newerThan at 5,000,000,000 a file modified at exactly 5 s is NotSelected.
    const int64_t modified = st.modifiedSeconds * 1'000'000'000 + int64_t(st.modifiedNanoseconds);
    if (select.newerThan && modified <= *select.newerThan)
        pass = false;
    if (select.olderThan && modified >= *select.olderThan)
        pass = false;
    return {pass ? FileVerdict::Taken : FileVerdict::NotSelected, 0};
}

} // namespace

FileOutcome judgeFile(const platform::FolderEntry &entry, const ScanOptions *options)
{
    const QByteArrayView raw = entry.name();
    // The name tests come first because they need no look-up, so excluded entries cost no system
    // call.
    if (raw.startsWith('~'))
        return {FileVerdict::Tilde, 0};
    // Tested on the name alone, before the entry is looked up at all.
    if (options && matchesAny(options->select.exclude, raw))
        return {FileVerdict::Excluded, 0};
    if (options && !options->select.names.isEmpty() && !matchesAny(options->select.names, raw))
        return {FileVerdict::NotSelected, 0};
    const platform::FileProbe probe = entry.probeFile(options && options->hiddenByLookUp);
    if (!probe.isFile) {
        if (probe.linkToFolder)
            return {FileVerdict::LinkToFolder, 0};
        if (probe.brokenLink)
            return {FileVerdict::BrokenLink, 0};
        return {probe.error != 0 ? FileVerdict::Failed : FileVerdict::NoFile, probe.error};
    }
    // A hidden file is dropped only when its attribute value is exactly Attr::HiddenArchiveFile,
    // and only unless the options include hidden files.
    if (probe.hidden && probe.attributes == Attr::HiddenArchiveFile && !(options && options->includeHidden))
        return {FileVerdict::Hidden, 0};
    FileOutcome outcome{FileVerdict::Taken, 0};
    if (options && options->select.testsFileFacts())
        outcome = testFileFacts(entry, options->select);
    // Set for every verdict here, but keepFile reads it only for Taken.
    outcome.listedRegular = probe.listedRegular;
    return outcome;
}

void keepFile(FileOutcome outcome, QByteArrayView name, const QString &folder, FolderFiles &files, ScanOptions *options)
{
    if (outcome.verdict == FileVerdict::Taken) {
        // Names are stored NUL-separated in one buffer, and listedRegular stays index-aligned with
        // them, one flag per name.
        files.names.append(name.data(), name.size());
        files.names.append('\0');
        files.listedRegular.push_back(outcome.listedRegular);
        return;
    }
    if (options == nullptr)
        return;
    ScanOptions::Skipped &skipped = options->skipped;
    switch (outcome.verdict) {
    // Taken has returned above; NoFile is left out of every counter.
    case FileVerdict::Taken:
    case FileVerdict::NoFile:
        break;
    case FileVerdict::Tilde:
        ++skipped.tilde;
        break;
    case FileVerdict::Excluded:
        ++skipped.excluded;
        break;
    case FileVerdict::NotSelected:
        ++skipped.notSelected;
        break;
    case FileVerdict::Hidden:
        ++skipped.hidden;
        break;
    case FileVerdict::LinkToFolder:
        ++skipped.linksNotFollowed;
        break;
    case FileVerdict::BrokenLink:
        ++skipped.brokenLinks;
        break;
    case FileVerdict::Failed:
        // The failure is named by folder plus decoded name, so an undecodable name still shows as
        // its escaped bytes.
        tellProblem(options, folder + platform::decodeFileName(name), outcome.error);
        break;
    }
}

void keepIfAdded(const platform::FolderEntry &entry, const QString &folder, FolderFiles &files, ScanOptions *options)
{
    keepFile(judgeFile(entry, options), entry.name(), folder, files, options);
}

} // namespace scan

bool HasOddNameChars(const QString &name)
{
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = name.at(i).unicode();
        // C0 controls, DEL and the C1 range 128–159 are odd, as is '?'.
        if (c < 32 || (c >= 127 && c <= 159) || c == u'?')
            return true;
        // A valid high-low pair is one character, so both halves are passed over.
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
    // Invalid UTF-8 is odd on its own; passing this check also makes every byte after a C2 a
    // continuation byte of 0x80 or more.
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
    // Links are followed while listing.
    FolderListing listing(native, Links::Follow);
    if (!listing.isOpen())
        return {};

    // These three patterns take every name, including one with no dot, without calling fnmatch.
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
    // An empty folder text gives an empty entry, not "/".
    if (folder.isEmpty())
        return {};
    QString entry;
    entry.reserve(folder.size() + 1);
    // Collapses each run of "/" to one and ensures a trailing "/": e.g. "a//b" becomes "a/b/".
    for (const QChar c : folder) {
        if (c == u'/' && entry.endsWith(u'/'))
            continue;
        entry.append(c);
    }
    if (!entry.endsWith(u'/'))
        entry.append(u'/');
    return entry;
}

} // namespace qf
