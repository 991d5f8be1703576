// The mountinfo parser and its escape decoder over arbitrary text.
#include "FuzzCheck.h"

#include "platform/MountTable.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using qf::platform::MountTable;

    // A copy of exactly `size` bytes, so a read past the end is caught.
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));

    const std::vector<qf::platform::MountEntry> entries = MountTable::parse(text);
    FUZZ_CHECK(entries.size() <= size_t(text.count('\n')) + 1);
    for (const auto &entry : entries)
        FUZZ_CHECK(entry.mountPoint.startsWith(QLatin1Char('/')));

    // Decoding only ever shortens a field: each escape turns four bytes into one.
    const QByteArray decoded = MountTable::unescape(text);
    FUZZ_CHECK(decoded.size() <= text.size());
    FUZZ_CHECK(text.contains('\\') || decoded == text);

    // The lookups over the parsed entries.
    MountTable table;
    table.setEntries(entries);
    if (!entries.empty()) {
        const qf::platform::MountEntry *byId = table.byId(entries.front().id);
        FUZZ_CHECK(byId != nullptr && byId->id == entries.front().id);
        const qf::platform::MountEntry *byPath = table.byPath(entries.front().mountPoint);
        FUZZ_CHECK(byPath != nullptr && entries.front().mountPoint.startsWith(byPath->mountPoint));
    }
    return 0;
}
