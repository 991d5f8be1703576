// The cursor (.cur) and icon decoder over arbitrary bytes: it either refuses
// the data with "Invalid picture" or gives a picture within the size limit
// whose hot spot lies on it.
#include "FuzzCheck.h"

#include "base/Failure.h"
#include "gui/CursorFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qf::CursorImage cursor;
    try {
        cursor = qf::decodeCursorFile(bytes);
    } catch (const qf::Failure &failure) {
        FUZZ_CHECK(failure.code() == 481);
        return 0;
    }
    FUZZ_CHECK(!cursor.image.isNull());
    FUZZ_CHECK(cursor.image.width() <= 256 && cursor.image.height() <= 256);
    FUZZ_CHECK(cursor.image.format() == QImage::Format_ARGB32);
    FUZZ_CHECK(cursor.image.rect().contains(cursor.hotSpot));
    return 0;
}
