// The parsers of stored DOS attribute and creation-time values (xattr blobs).
#include "FuzzCheck.h"

#include "platform/DosAttributes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qf::platform;

    // A copy of exactly `size` bytes, so a read past the end is caught even
    // for an empty input.
    const std::unique_ptr<char[]> blob(new char[size]);
    std::memcpy(blob.get(), data, size);

    const auto samba = parseSambaDosAttrib(blob.get(), size);
    FUZZ_CHECK(!samba || (size >= 3 && blob[0] == '0' && (blob[1] == 'x' || blob[1] == 'X')));

    const auto word = parseLittleEndian32(blob.get(), size);
    FUZZ_CHECK(word.has_value() == (size == 4));

    const auto filetime = parseLittleEndian64(blob.get(), size);
    FUZZ_CHECK(filetime.has_value() == (size == 8));
    if (filetime) {
        const qf::FileTime t = fromWindowsFileTime(*filetime);
        FUZZ_CHECK(t.valid == (*filetime != 0));
        FUZZ_CHECK(t.nanoseconds < 1000000000u);
    }

    for (const auto dos : {samba, word}) {
        if (!dos)
            continue;
        for (const bool isFolder : {false, true}) {
            for (const bool withReparsePoint : {false, true}) {
                const uint32_t v = mapDosAttributes(*dos, isFolder, withReparsePoint);
                // The eight attribute bits, plus the reparse-point bit of a scanned folder.
                FUZZ_CHECK((v & ~uint32_t(0xff | 1024)) == 0);
                FUZZ_CHECK(!(v & 1024) || (isFolder && withReparsePoint));
            }
        }
    }
    return 0;
}
