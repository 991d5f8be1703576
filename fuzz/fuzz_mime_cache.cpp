// The MIME cache check over arbitrary bytes: whatever it passes, the walks
// over the cache (its patterns, its content rules) stay inside it, which the
// sanitizers check.
#include "FuzzCheck.h"

#include "platform/MimeCache.h"
#include "platform/MimeGlobs.h"
#include "platform/MimeMagic.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace qf::platform;

    // A copy of exactly `size` bytes, so a read past the end is caught.
    const QByteArray cache(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString fault = MimeCache::fault(cache);
    // Too short for the header: never sound.
    FUZZ_CHECK(size >= 40 || !fault.isEmpty());

    const MimeMagic magic = MimeMagic::fromCache(cache);
    if (magic.isUsable())
        FUZZ_CHECK(magic.firstMatch(QByteArrayView("%PDF-1.4\n")) >= -1);
    if (!fault.isEmpty())
        return 0;
    const std::optional<QStringList> patterns = MimeCache::patterns(cache);
    if (patterns) {
        const MimeGlobs globs = MimeGlobs::fromPatterns(*patterns);
        FUZZ_CHECK(globs.isUsable());
        // A name that a pattern names whole is never kept per extension.
        for (const QString &pattern : *patterns)
            if (!pattern.contains(u'*') && !pattern.contains(u'?') && !pattern.contains(u'['))
                FUZZ_CHECK(globs.extensionKey(pattern).isEmpty());
    }
    return 0;
}
