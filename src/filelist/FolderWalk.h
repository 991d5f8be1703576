#pragma once

#include "filelist/FolderReads.h"
#include "filelist/FolderScan.h"
#include "filelist/ScanRules.h"
#include "platform/FolderListing.h"
#include "platform/NativePath.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qf {

class Operation;
class Reporter;

namespace scan {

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
    // Set by the drop handler when files are handed over as the walk goes:
    // told each folder whose files the drop adds, in the order it adds them,
    // as soon as the walk has taken the folder.
    std::function<void(const QString &folder)> folderTaken;
    // Reads the folders found ahead of the walk, where more than one thread
    // may; made by the walk of the folders the caller named.
    std::unique_ptr<FolderReadAhead> readAhead;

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
            return scan::statFolder(path, native, st);
        if (!toNativePath(path, native))
            return false;
        st = where->tree->stat(where->relative);
        return st.kind == platform::PathStat::Kind::Folder;
    }
};

// One activation of the walk over `folders`, which are the folders the caller
// named (`links` Follow, `level` 0) or the subfolders the activation before
// found (Refuse, one level deeper). Returns how many of the folders it was
// given are still in the list: everything after them it appended.
qsizetype walk(QStringList &folders, bool recurse, ScanContext &ctx, platform::FolderListing::Links links,
               int level = 0);

// The read-ahead for a walk of `folder`; null where the walk reads every
// folder itself (one worker, or none could start).
std::unique_ptr<FolderReadAhead> makeReadAhead(const QString &folder, const ScanOptions *options, bool wantFiles);

} // namespace scan
} // namespace qf
