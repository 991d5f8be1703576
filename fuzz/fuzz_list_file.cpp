// The list-file splitter over arbitrary bytes, fed in blocks of arbitrary
// sizes: the blocks must give the same entries as the whole input at once.
#include "FuzzCheck.h"

#include "filelist/ListFileLoader.h"
#include "platform/FileNames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte chooses where the blocks end; the rest is the file.
    if (size == 0)
        return 0;
    const unsigned blockSeed = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QStringList whole = qf::ListFileSplitter::split(bytes);

    qf::ListFileSplitter splitter;
    QStringList fed;
    qsizetype at = 0;
    unsigned step = 0;
    while (at < bytes.size()) {
        // Block sizes 1..8 cycling through the seed's bits, so byte-order
        // marks and CR LF pairs get split at every position; now and then an
        // empty block, which must change nothing.
        const unsigned bits = blockSeed >> (step % 6);
        if (++step % 5 == 0)
            splitter.feed(QByteArrayView(), fed);
        const qsizetype length = qMin<qsizetype>(1 + (bits & 7), bytes.size() - at);
        // A block of its own, so reading past its end is caught.
        const QByteArray block = bytes.mid(at, length);
        splitter.feed(QByteArrayView(block), fed);
        at += length;
    }
    splitter.finish(fed);

    FUZZ_CHECK(fed == whole);
    // Each entry is one line's bytes, kept whole: none holds a line end, and
    // the bytes come back from the text.
    QByteArray rejoined;
    for (const QString &entry : whole) {
        FUZZ_CHECK(!entry.contains(u'\r') && !entry.contains(u'\n'));
        rejoined += qf::platform::encodeFileName(entry);
    }
    QByteArray lineBytes = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    lineBytes.replace('\r', QByteArray()).replace('\n', QByteArray());
    FUZZ_CHECK(rejoined == lineBytes);
    FUZZ_CHECK(whole.size() <= bytes.count('\r') + bytes.count('\n') + 1);
    return 0;
}
