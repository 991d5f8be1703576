#pragma once

#include <QString>

class QObject;
class QStyle;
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
// their background, while the window's other controls (push buttons, list
// views with their header strips, the progress bar) keep the background they
// had; then the file's text becomes the window's style sheet. A skin that
// cannot be read, whose text Qt does not read as a style sheet of rules, or
// that names a file it may not use (resolveSkinUrls), throws after the
// colours are set, and the window gets no style sheet.
void applyAppearance(QWidget *window, const QString &programFolder);

// The style for the window's frames (group boxes), owned by `owner`: the
// application's style, except that a frame is an etched outline below its
// caption with nothing filled inside, so that it shows exactly the colour
// behind it, the window's or, with a skin, its own.
QStyle *createFrameStyle(QObject *owner);

} // namespace qf
