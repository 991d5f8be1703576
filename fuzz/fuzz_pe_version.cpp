// The PE version reader over arbitrary images. Every read it asks for must lie
// inside the image, and an answer is either empty or four numbers.
#include "FuzzCheck.h"

#include "platform/PeVersion.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using qf::platform::PeVersion;

    uint64_t bytesRead = 0;
    const QString version = PeVersion::read(size, [&](uint64_t offset, void *buffer, size_t length) {
        FUZZ_CHECK(offset <= size && length <= size - offset);
        bytesRead += length;
        FUZZ_CHECK(bytesRead <= PeVersion::MaxBytesRead);
        std::memcpy(buffer, data + offset, length);
        return true;
    });
    static const QRegularExpression fourNumbers(QStringLiteral("^\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}\\.\\d{1,5}$"));
    FUZZ_CHECK(version.isEmpty() || fourNumbers.match(version).hasMatch());

    // The in-memory entry point must agree with the bounded reader.
    FUZZ_CHECK(PeVersion::fromBuffer(reinterpret_cast<const char *>(data), size) == version);
    return 0;
}
