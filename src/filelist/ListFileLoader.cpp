#include "filelist/ListFileLoader.h"

#include "base/Failure.h"
#include "filelist/PathList.h"
#include "platform/FileNames.h"
#include "platform/InputFile.h"
#include "platform/NativePath.h"
#include "platform/PathExists.h"

#include <cerrno>
#include <utility>
#include <vector>

namespace qf {

namespace {

constexpr char Bom[] = "\xEF\xBB\xBF";
constexpr qsizetype BomSize = 3;
constexpr qsizetype BlockSize = 1 << 20;

} // namespace

void ListFileSplitter::emitEntry(const char *begin, qsizetype size, QStringList &out)
{
    // Each entry is decoded as a file name: a leading U+FEFF stays part of
    // it, bytes that are not valid UTF-8 are kept escaped and a NUL stays a
    // NUL character. Such a row never names some other file the bytes might
    // be taken for; the extraction reports it.
    ++m_entries;
    if (m_partial.isEmpty()) {
        out.append(platform::decodeFileName(QByteArrayView(begin, size)));
    } else {
        m_partial.append(begin, size);
        out.append(platform::decodeFileName(m_partial));
        m_partial.clear();
    }
}

void ListFileSplitter::feedBody(QByteArrayView block, QStringList &out)
{
    const char *data = block.data();
    const qsizetype size = block.size();
    qsizetype pieceStart = 0;
    qsizetype i = 0;
    if (m_afterCr && size > 0) {
        m_afterCr = false;
        if (data[0] == '\n')
            pieceStart = i = 1;
    }
    for (; i < size; ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        if (m_partial.size() + (i - pieceStart) > MaxEntryBytes) {
            m_overlong = true;
            return;
        }
        emitEntry(data + pieceStart, i - pieceStart, out);
        if (c == '\r') {
            m_atLineStart = true;
            if (i + 1 < size) {
                if (data[i + 1] == '\n')
                    ++i;
            } else {
                m_afterCr = true;
            }
        } else {
            m_atLineStart = false;
        }
        pieceStart = i + 1;
    }
    if (pieceStart < size) {
        if (m_partial.size() + (size - pieceStart) > MaxEntryBytes) {
            m_overlong = true;
            m_partial.clear();
            return;
        }
        m_partial.append(data + pieceStart, size - pieceStart);
        m_atLineStart = false;
    }
}

void ListFileSplitter::feed(QByteArrayView block, QStringList &out)
{
    if (m_overlong)
        return;
    if (!m_started) {
        // Settle the byte-order mark on the first three bytes, however the
        // input is cut into blocks.
        m_head.append(block.data(), block.size());
        if (m_head.size() < BomSize && QByteArrayView(Bom).startsWith(m_head))
            return;
        m_started = true;
        const QByteArray head = std::exchange(m_head, QByteArray());
        feedBody(head.startsWith(Bom) ? QByteArrayView(head).sliced(BomSize) : QByteArrayView(head), out);
        return;
    }
    feedBody(block, out);
}

void ListFileSplitter::finish(QStringList &out)
{
    if (m_overlong)
        return;
    if (!m_started) {
        m_started = true;
        // Fewer than three bytes: too short for a byte-order mark.
        feedBody(std::exchange(m_head, QByteArray()), out);
    }
    if (!m_atLineStart)
        emitEntry(nullptr, 0, out);
    m_atLineStart = true;
    m_afterCr = false;
}

QStringList ListFileSplitter::split(QByteArrayView bytes)
{
    ListFileSplitter splitter;
    QStringList entries;
    splitter.feed(bytes, entries);
    splitter.finish(entries);
    return entries;
}

namespace {

Failure overlongEntry(qsizetype number)
{
    return Failure(FailureCode::PathFileAccessError,
                   QStringLiteral("Entry %1 of the list is longer than any path (more than %2 bytes)")
                           .arg(number)
                           .arg(ListFileSplitter::MaxEntryBytes));
}

} // namespace

ListFileResult LoadFileToListview(PathList &list, const QString &path)
{
    // A folder is there, so it is not "not found": opening it below fails and
    // the caller reports why.
    if (!PathExists(path))
        return ListFileResult::NotFound;

    QByteArray native;
    if (!toNativePath(path, native))
        return ListFileResult::NotFound;

    // Opening a FIFO does not wait for a writer; it is refused below.
    platform::InputFile file(native);
    if (file.kind() == platform::InputFile::Kind::Folder)
        throw Failure::fromErrno(EISDIR);
    // A FIFO would hold the window until some writer closed it, a device like
    // /dev/zero would never end.
    if (file.kind() != platform::InputFile::Kind::Regular)
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("Not a regular file"));

    std::vector<char> buffer(static_cast<size_t>(BlockSize));
    ListFileSplitter splitter;
    QStringList rows;
    while (const qsizetype n = file.read(buffer.data(), BlockSize)) {
        splitter.feed(QByteArrayView(buffer.data(), n), rows);
        if (!rows.isEmpty()) {
            list.append(rows);
            rows.clear();
        }
        if (splitter.overlong())
            throw overlongEntry(splitter.overlongEntry());
    }
    splitter.finish(rows);
    list.append(rows);
    if (splitter.overlong())
        throw overlongEntry(splitter.overlongEntry());
    return ListFileResult::Loaded;
}

} // namespace qf
