#pragma once

#include <QStringList>

#include <functional>

class QIODevice;

namespace qf::batch {

// How reading a list ended.
struct ListInput
{
    enum class End { Read, ReadFailed, Overlong };
    End end = End::Read;
    qsizetype entries = 0;       // the entries handed on
    qsizetype overlongEntry = 0; // Overlong: its number, counting from 1
};

// An entry longer than this is no path: far longer than the longest path
// the look-up takes, which is itself longer than one system call takes.
inline constexpr qsizetype MaxListEntryBytes = qsizetype(1) << 20;

// Reads a list (see splitList) from `device` in pieces of `pieceBytes` and
// hands its entries on, in order, as each piece is split: memory grows with
// the entries kept, not with the list's bytes. Stops at an entry longer than
// MaxListEntryBytes, having handed on every entry before it, or at a failed
// read (the device's error string says why).
ListInput readListInPieces(QIODevice &device, bool nul, const std::function<void(QStringList &&)> &take,
                           qsizetype pieceBytes = qsizetype(16) << 20);

} // namespace qf::batch
