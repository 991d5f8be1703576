/*
 * Shortens a product name by dropping trailing words, at least one, until it fits 40 characters,
 * cutting a blank-free remainder to 40.
 */
#include "base/ApplicationTitle.h"

namespace qf {

namespace {
constexpr qsizetype MaxTitleLength = 40;
}

QString ApplicationTitle(const QString &productName)
{
    QString title = productName;
    do {
        const qsizetype blank = title.lastIndexOf(u' ');
        if (blank < 0)
            return title.left(MaxTitleLength);
        title.truncate(blank);
    } while (title.size() > MaxTitleLength);
    return title;
}

} // namespace qf
