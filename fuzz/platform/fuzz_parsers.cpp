// libFuzzer harness for the parsers of outside data in src/platform: PE
// version resources, mountinfo text and stored DOS attribute values.
#include "platform/DosAttributes.h"
#include "platform/MountTable.h"
#include "platform/PeVersion.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    using namespace qf::platform;

    const QString version = PeVersion::fromBuffer(bytes, size);
    if (!version.isEmpty() && version.count(QLatin1Char('.')) != 3)
        __builtin_trap();

    const QByteArray text = QByteArray::fromRawData(bytes, qsizetype(size));
    (void)MountTable::parse(text);
    (void)MountTable::unescape(text);

    (void)parseSambaDosAttrib(bytes, size);
    (void)parseLittleEndian32(bytes, size);
    (void)parseLittleEndian64(bytes, size);
    return 0;
}
