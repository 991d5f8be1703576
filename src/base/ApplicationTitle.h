#pragma once

#include <QString>

namespace qf {

inline const QString ProductName = QStringLiteral("Quillfacet Software");

// The product name shortened word by word from the end until it fits in 40
// characters; the last word always goes, so "Quillfacet Software" gives
// "Quillfacet". A text with no blank left to cut at is kept, cut to 40
// characters, rather than emptied.
QString ApplicationTitle(const QString &productName = ProductName);

} // namespace qf
