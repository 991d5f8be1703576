#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

namespace qf {

// One image of a Windows cursor (.cur) file with its hot spot.
struct CursorImage
{
    QImage image; // ARGB32, transparent where the cursor shows the screen
    QPoint hotSpot;
};

// Decodes the first image of a cursor or icon file: the ICONDIR header, its
// first ICONDIRENTRY (whose plane and bit-count words hold a cursor's hot
// spot), then a PNG or an uncompressed DIB (1, 4, 8, 24 or 32 bits per pixel,
// followed by its AND mask). Every offset and size is checked against the
// data. Throws Failure 481 "Invalid picture" for anything else.
CursorImage decodeCursorFile(const QByteArray &data);

// Reads and decodes a cursor file. Only regular files are opened (a FIFO
// named like the cursor must not hang start-up) and at most 1 MiB is read.
CursorImage readCursorFile(const QString &path);

} // namespace qf
