// The content rules decoded from a MIME cache, matched against data: the
// bytes the matcher hands the database must bring it to the same rule (or,
// where none matches, to none, with the same text-or-binary answer), and two
// folders with the same cache answer as one.
#include "FuzzCheck.h"

#include "platform/MimeMagic.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using qf::platform::MimeMagic;

    // The first byte is the length of the data, which ends the input; the
    // cache lies between.
    if (size == 0)
        return 0;
    const size_t dataLength = std::min<size_t>(data[0], size - 1);
    const auto *bytes = reinterpret_cast<const char *>(data + 1);
    const QByteArray cache(bytes, qsizetype(size - 1 - dataLength));
    const QByteArray head(bytes + cache.size(), qsizetype(dataLength));

    const MimeMagic magic = MimeMagic::fromCache(cache);
    if (!magic.isUsable()) {
        FUZZ_CHECK(magic.bytesFor(head) == head);
        FUZZ_CHECK(magic.typeOfUnnamed(head).isEmpty());
        return 0;
    }
    const MimeMagic::Sample sample = magic.sampleOf(head);
    if (head.isEmpty()) {
        FUZZ_CHECK(sample.bytes.isEmpty());
    } else if (sample.rule >= 0) {
        FUZZ_CHECK(sample.bytes.size() <= head.size());
        FUZZ_CHECK(magic.firstMatch(sample.bytes) == sample.rule);
    } else {
        FUZZ_CHECK(sample.bytes.size() == 1 && magic.firstMatch(sample.bytes) < 0);
        FUZZ_CHECK(MimeMagic::looksLikeText(sample.bytes) == sample.text);
        FUZZ_CHECK(MimeMagic::looksLikeText(head) == sample.text);
    }
    const MimeMagic twice = MimeMagic::fromCaches({cache, cache});
    FUZZ_CHECK(twice.isUsable());
    FUZZ_CHECK(twice.firstMatch(head) == magic.firstMatch(head));
    return 0;
}
