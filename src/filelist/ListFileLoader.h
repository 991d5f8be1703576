#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace qf {

class PathList;

// How a list file's load ended when it did not fail.
enum class ListFileResult {
    Loaded,   // every entry appended (possibly none)
    NotFound, // nothing there: the caller tells the user "File not found"
};

// Appends every entry of the list file at `path` to `list`, in order.
// Returns NotFound, appending nothing, when nothing exists at the path. Any
// failure while opening or reading (no access, a folder, a FIFO or device
// instead of a regular file, a read error) throws qf::Failure for the
// caller's guard to report; rows appended before the failure stay. An entry
// longer than any path is such a failure.
// The file is read as UTF-8 in large blocks; it is closed on every way out.
ListFileResult LoadFileToListview(PathList &list, const QString &path);

// Splits the bytes of a list file into entries, fed in blocks of any size.
// A line ends at CR, and an LF directly after that CR belongs to the same
// line end; an LF inside a line ends an entry too, so the piece after a
// line's last LF is an entry even when empty. A line end at the very end adds
// no further entry; an empty input gives none. A UTF-8 byte-order mark at the
// start is skipped. Entries are kept exactly as written, no trimming.
// An entry longer than MaxEntryBytes is no path: the splitter stops there,
// having given every entry before it, and says so (overlong()).
class ListFileSplitter
{
public:
    // Far longer than the longest path the look-up takes, which is itself
    // longer than one system call takes.
    static constexpr qsizetype MaxEntryBytes = qsizetype(1) << 20;

    // Appends the entries completed by `block` to `out`.
    void feed(QByteArrayView block, QStringList &out);
    // Appends the last entry, if the input did not end with a line end.
    void finish(QStringList &out);

    // Whether an entry longer than MaxEntryBytes stopped the splitter, and
    // its number, counting from 1.
    bool overlong() const { return m_overlong; }
    qsizetype overlongEntry() const { return m_entries + 1; }

    // The entries of a whole list file's bytes.
    static QStringList split(QByteArrayView bytes);

private:
    void emitEntry(const char *begin, qsizetype size, QStringList &out);
    void feedBody(QByteArrayView block, QStringList &out);

    QByteArray m_head;    // the first bytes, until the byte-order mark is settled
    QByteArray m_partial; // the unfinished entry carried over from earlier blocks
    bool m_started = false;
    bool m_afterCr = false;    // the last byte was a CR, so a following LF is skipped
    bool m_atLineStart = true; // nothing of the current line seen yet
    bool m_overlong = false;
    qsizetype m_entries = 0; // entries given so far
};

} // namespace qf
