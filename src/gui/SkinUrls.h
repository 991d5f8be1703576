#pragma once

#include <QString>

namespace qf {

// The largest skin, and the largest file a skin may name.
inline constexpr qint64 MaxSkinFileSize = 1 << 20;

// The skin's text with every url(...) in it checked before Qt sees it. Qt
// loads the files a style sheet names whenever it first needs them, and a
// FIFO would hold the window for good. So each must be a regular file of at
// most MaxSkinFileSize bytes inside the program folder, named by a path
// relative to the skin's own folder or by a full one (a "file:" URL too); it
// is then named by its full path, links resolved. Qt's own resources (":/...",
// "qrc:") stay as they are. Throws Failure naming the first url that is
// anything else.
QString resolveSkinUrls(const QString &sheet, const QString &programFolder);

} // namespace qf
