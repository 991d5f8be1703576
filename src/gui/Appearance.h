#pragma once

#include <QString>

class QWidget;

namespace qf {

// The optional skin file beside the program.
inline const QString SkinFilePath = QStringLiteral("x/o.cjs");

// True when the path names an ordinary file: it exists, is no folder, and is
// neither hidden nor a system file (device, FIFO, socket, or so marked where
// the file system keeps DOS attributes). Silent: failures give false.
bool isOrdinaryFile(const QString &path);

// The skin file's text (UTF-8). Only a regular file of at most 1 MiB is read,
// so a FIFO or a device named like the skin cannot hold up start-up. Throws
// Failure when it cannot be read.
QString readSkinFile(const QString &path);

// The window's appearance. Without an ordinary skin file at x/o.cjs under the
// program folder nothing changes. With it, the window and each of its frames,
// check boxes, option buttons and labels take the palette's button colour as
// their background, and then the file's text becomes the window's style
// sheet. A failure while reading the skin throws after the colours are set.
void applyAppearance(QWidget *window, const QString &programFolder);

} // namespace qf
