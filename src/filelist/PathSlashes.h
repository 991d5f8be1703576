#pragma once

#include <QString>

namespace qf {

// Which separator a path text uses, and so how its leading run is kept.
enum class PathStyle {
    Posix,   // "/": a leading run stands for the root and becomes one "/"
    Windows, // "\": a leading run becomes exactly two, as in \\server\share
};

// Cleans up the doubled separators that arise when a folder that already ends
// in a separator (the root) is joined to a name with a further separator.
// Outside the leading run, each pair of adjacent separators becomes one,
// scanning left to right without overlap, so a run of three becomes two.
// A text of separators only becomes the leading run's replacement.
QString FixPathSlashes(const QString &text, PathStyle style = PathStyle::Posix);

} // namespace qf
