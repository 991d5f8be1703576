// A stored settings value over arbitrary bytes: read as text only, never as
// an object of whatever size the text claims; the text read back through the
// store's own form is the same text; the number rules take any text.
#include "FuzzCheck.h"

#include "base/Failure.h"
#include "base/SettingsStore.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using qf::SettingsStore;
    const QByteArrayView value(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = SettingsStore::storedText(value);
    // A byte gives at most one unit, a comma between parts two (", ").
    FUZZ_CHECK(text.size() <= 2 * qsizetype(size) + 1);
    FUZZ_CHECK(SettingsStore::storedText(SettingsStore::storedForm(text)) == text);
    (void)SettingsStore::leadingNumber(text);
    try {
        (void)SettingsStore::truthValue(text);
    } catch (const qf::Failure &) {
        // Any other text is a type mismatch, as it should be.
    }
    return 0;
}
