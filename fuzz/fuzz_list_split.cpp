// The batch command's list splitter over arbitrary bytes: cut into any
// number of parts decoded side by side, a list gives the entries of one pass.
#include "FuzzCheck.h"

#include "cli/BatchFields.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte chooses NUL or line ends, a list's start or a later
    // piece, and the number of parts; the rest is the list.
    if (size == 0)
        return 0;
    const bool nul = data[0] & 1;
    const bool atStart = data[0] & 2;
    const int parts = 2 + (data[0] >> 2) % 15;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QStringList onePass = qf::batch::splitListInParts(bytes, nul, atStart, 1);
    FUZZ_CHECK(qf::batch::splitListInParts(bytes, nul, atStart, parts) == onePass);
    FUZZ_CHECK(qf::batch::splitList(bytes, nul, atStart) == onePass);
    return 0;
}
