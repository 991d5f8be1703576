// The globs2 parser over arbitrary text: a name made from any pattern it
// read (each '*' and '?' made "x") is one the patterns may match, and never
// one whose type is kept per extension, unless the pattern is a plain "*.ext".
#include "FuzzCheck.h"

#include "platform/MimeGlobs.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// The name the pattern matches with every wildcard made "x"; empty where the
// pattern holds anything but printable ASCII and the two plain wildcards.
QString nameFor(QByteArrayView pattern)
{
    QString name;
    for (const char c : pattern) {
        if (c < 0x20 || c > 0x7e || c == '[' || c == ']' || c == '\\')
            return {};
        name += (c == '*' || c == '?') ? u'x' : QChar::fromLatin1(c);
    }
    return name;
}

bool isExtensionOnly(QByteArrayView pattern)
{
    if (pattern.size() < 3 || !pattern.startsWith("*."))
        return false;
    for (const char c : pattern.sliced(2))
        if (c == '.' || c == '*' || c == '?' || c == '[' || c == '\\' || c == ':')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using qf::platform::MimeGlobs;

    // A copy of exactly `size` bytes, so a read past the end is caught.
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const MimeGlobs globs = MimeGlobs::fromGlobs2({text});
    FUZZ_CHECK(globs.isUsable());

    // "weight:type:pattern[:flags]": the pattern is what follows the second
    // colon, with or without what follows its last colon.
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype weightEnd = line.indexOf(':');
        const qsizetype typeEnd = weightEnd < 0 ? -1 : line.indexOf(':', weightEnd + 1);
        if (typeEnd < 0)
            continue;
        const QByteArrayView rest = QByteArrayView(line).sliced(typeEnd + 1);
        if (rest == "__NOGLOBS__")
            continue;
        const qsizetype flags = rest.lastIndexOf(':');
        // "*.ext:flags" is an extension with its flags, never a pattern with a colon.
        if (flags >= 0 && flags == rest.indexOf(':') && isExtensionOnly(rest.first(flags)))
            continue;
        for (const QByteArrayView pattern : {rest, flags < 0 ? rest : rest.first(flags)}) {
            const QString name = nameFor(pattern);
            if (name.isEmpty() || isExtensionOnly(pattern))
                continue;
            FUZZ_CHECK(globs.mayMatchBeyondExtension(name));
            FUZZ_CHECK(globs.extensionKey(name).isEmpty());
        }
    }
    return 0;
}
