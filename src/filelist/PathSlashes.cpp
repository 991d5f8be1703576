#include "filelist/PathSlashes.h"

namespace qf {

QString FixPathSlashes(const QString &text, PathStyle style)
{
    const QChar separator = style == PathStyle::Posix ? u'/' : u'\\';
    const QChar doubled[2] = {separator, separator};
    const QStringView pair(doubled, 2);

    // Most texts (every row of a folder scan but those below the root) hold
    // nothing to mend; hand them back without copying.
    if (!text.contains(pair) && (style == PathStyle::Posix || !text.startsWith(separator)))
        return text;

    const qsizetype size = text.size();
    const QChar *in = text.constData();
    QString out;
    out.reserve(size + 1);

    qsizetype i = 0;
    if (size > 0 && in[0] == separator) {
        while (i < size && in[i] == separator)
            ++i;
        out.append(separator);
        if (style == PathStyle::Windows)
            out.append(separator);
    }
    while (i < size) {
        if (in[i] == separator && i + 1 < size && in[i + 1] == separator) {
            out.append(separator);
            i += 2;
        } else {
            out.append(in[i]);
            ++i;
        }
    }
    return out;
}

} // namespace qf
