#include "cli/ListInput.h"

#include "cli/BatchFields.h"

#include <QByteArray>
#include <QIODevice>

#include <cstring>
#include <utility>

namespace qf::batch {

namespace {

// Where the first entry of `part` longer than MaxListEntryBytes starts, or -1.
qsizetype overlongAt(QByteArrayView part, bool nul)
{
    const char *data = part.data();
    const qsizetype size = part.size();
    for (qsizetype start = 0; start <= size;) {
        const void *sep = std::memchr(data + start, nul ? '\0' : '\n', size_t(size - start));
        const qsizetype end = sep != nullptr ? static_cast<const char *>(sep) - data : size;
        if (end - start > MaxListEntryBytes) {
            if (nul)
                return start;
            // A CR inside the line ends entries too.
            for (qsizetype s = start;;) {
                const void *cr = std::memchr(data + s, '\r', size_t(end - s));
                const qsizetype e = cr != nullptr ? static_cast<const char *>(cr) - data : end;
                if (e - s > MaxListEntryBytes)
                    return s;
                if (cr == nullptr)
                    break;
                s = e + 1;
            }
        }
        if (sep == nullptr)
            break;
        start = end + 1;
    }
    return -1;
}

// Just after the last separator of `data` at which it can be cut without
// changing its entries: a LF (or NUL), else a CR with a byte after it (a CR
// at the very end may be the first half of a CR LF). 0 where there is none.
qsizetype lastCut(QByteArrayView data, bool nul)
{
    const qsizetype sep = data.lastIndexOf(nul ? '\0' : '\n');
    if (sep >= 0 || nul)
        return sep + 1;
    return data.chopped(1).lastIndexOf('\r') + 1;
}

} // namespace

ListInput readListInPieces(QIODevice &device, bool nul, const std::function<void(QStringList &&)> &take,
                           qsizetype pieceBytes)
{
    ListInput input;
    QByteArray buffer; // the unfinished entry, then the piece read after it
    bool atStart = true;
    // Splits off and hands on `buffer`'s first `cut` bytes; false at an
    // entry that is too long.
    auto handOn = [&](qsizetype cut) {
        const QByteArrayView part = QByteArrayView(buffer).first(cut);
        const qsizetype overlong = overlongAt(part, nul);
        QStringList entries = splitList(overlong < 0 ? part : part.first(overlong), nul, atStart);
        atStart = false;
        input.entries += entries.size();
        if (!entries.isEmpty())
            take(std::move(entries));
        buffer.remove(0, cut);
        if (overlong < 0)
            return true;
        input.end = ListInput::End::Overlong;
        input.overlongEntry = input.entries + 1;
        return false;
    };
    for (;;) {
        const qsizetype carried = buffer.size();
        buffer.resize(carried + pieceBytes);
        const qint64 n = device.read(buffer.data() + carried, pieceBytes);
        buffer.resize(carried + std::max<qint64>(n, 0));
        if (n < 0) {
            input.end = ListInput::End::ReadFailed;
            return input;
        }
        if (n == 0)
            break;
        const qsizetype cut = lastCut(buffer, nul);
        if (cut > 0 && !handOn(cut))
            return input;
        // What is left is one entry not yet ended.
        if (buffer.size() > MaxListEntryBytes) {
            input.end = ListInput::End::Overlong;
            input.overlongEntry = input.entries + 1;
            return input;
        }
    }
    if (!buffer.isEmpty())
        handOn(buffer.size());
    return input;
}

} // namespace qf::batch
