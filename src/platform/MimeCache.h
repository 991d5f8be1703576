#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace qf::platform {

// The binary cache of a shared MIME database folder (mime.cache), checked
// before QMimeDatabase maps it. The database follows the cache's counts and
// offsets without a bound check, so a cut or altered cache makes it read
// outside the file, or recurse without end.
class MimeCache
{
public:
    // Empty when the cache has a version the database reads and every count,
    // offset and string that the database follows lies inside it, with no
    // loop among its content tests; otherwise what is wrong, in a few words.
    static QString fault(QByteArrayView cache);

    // The name patterns of a sound cache (fault() empty): its whole names,
    // its globs and, from its suffix tree, "*" followed by each suffix.
    // Nothing when the tree holds more suffixes than the file could.
    static std::optional<QStringList> patterns(QByteArrayView cache);

    // The caches QMimeDatabase reads: mime.cache in each "mime" folder of
    // the XDG data folders, most local first.
    static QStringList systemPaths();

    // False when QMimeDatabase was told to read no cache (QT_NO_MIME_CACHE).
    static bool inUse();

    // Larger caches are not read (the system's is about 150 kB).
    static constexpr qint64 MaxBytes = 64 * 1024 * 1024;
};

struct DamagedMimeCache
{
    QString path;
    QString fault;
    // One line for the user: the file, what is wrong, what is done instead.
    QString text() const;
};

// Checks every cache QMimeDatabase would read. Where one is damaged (or
// cannot be read), the database is told to read the folders' package files
// instead of any cache, and the first damaged one is returned, to be reported
// once. Call it first thing in main, before any thread starts and before
// anything asks the database.
std::optional<DamagedMimeCache> guardMimeDatabase();

} // namespace qf::platform
