// File names over arbitrary bytes: the text keeps every byte (encoding it
// gives the bytes back), is exact only for valid UTF-8, and shows no escape.
#include "FuzzCheck.h"

#include "platform/FileNames.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qf::platform;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = decodeFileName(bytes);
    FUZZ_CHECK(encodeFileName(text) == bytes);
    FUZZ_CHECK(isExactFileName(text) == bytes.isValidUtf8());
    const QString shown = displayFileName(text);
    FUZZ_CHECK(shown.size() == text.size());
    FUZZ_CHECK(isExactFileName(shown));
    if (isExactFileName(text))
        FUZZ_CHECK(shown == text && text.toUtf8() == bytes);
    return 0;
}
