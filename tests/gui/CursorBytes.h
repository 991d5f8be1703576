#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QtEndian>

// Small cursor files built in the tests: the header, one directory entry
// and a payload, laid out as the .cur format has it.
namespace cursorbytes {

inline void put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xff)).append(char(v >> 8));
}
inline void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v & 0xffff));
    put16(b, quint16(v >> 16));
}

inline QByteArray cursorFile(const QByteArray &payload, int side, int hotX, int hotY, quint16 type = 2)
{
    QByteArray b;
    put16(b, 0);
    put16(b, type);
    put16(b, 1);
    b.append(char(side >= 256 ? 0 : side)).append(char(side >= 256 ? 0 : side)).append('\0').append('\0');
    put16(b, quint16(hotX));
    put16(b, quint16(hotY));
    put32(b, quint32(payload.size()));
    put32(b, 22);
    return b + payload;
}

inline QByteArray dibHeader(int side, int bitCount, int colours = 0)
{
    QByteArray b;
    put32(b, 40);
    put32(b, quint32(side));
    put32(b, quint32(side * 2));
    put16(b, 1);
    put16(b, quint16(bitCount));
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, quint32(colours));
    put32(b, 0);
    return b;
}

// A 32-bit image: opaque red on the left half, transparent on the right.
inline QByteArray dib32(int side)
{
    QByteArray b = dibHeader(side, 32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool left = x < side / 2;
            b.append(char(0)).append(char(0)).append(char(left ? 255 : 0)).append(char(left ? 255 : 0));
        }
    const int maskStride = ((side + 31) / 32) * 4;
    b.append(QByteArray(maskStride * side, '\0'));
    return b;
}

// A 1-bit image: black/white palette, every pixel white; the AND mask makes
// the bottom row (stored first) transparent.
inline QByteArray dib1(int side)
{
    QByteArray b = dibHeader(side, 1, 2);
    put32(b, 0x00000000);
    put32(b, 0x00ffffff);
    const int stride = ((side + 31) / 32) * 4;
    for (int y = 0; y < side; ++y)
        b.append(QByteArray(stride, char(0xff)));
    for (int y = 0; y < side; ++y)
        b.append(QByteArray(stride, y == 0 ? char(0xff) : char(0)));
    return b;
}

// A picture of `colours` colours (at most 256) with a transparent corner:
// what a cursor file made by dib() decodes to.
inline QImage picture(int side, int colours)
{
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int k = (x + 2 * y) % colours;
            const QRgb colour = colours == 2 ? (k == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
                                             : qRgb((k * 37) & 0xff, (k * 91) & 0xff, (k * 53 + 7) & 0xff);
            image.setPixel(x, y, x >= side * 3 / 4 && y >= side / 2 ? qRgba(0, 0, 0, 0) : colour);
        }
    return image;
}

// The picture as an uncompressed image of 1, 4, 8, 24 or 32 bits per pixel
// with its AND mask, which hides each pixel of alpha 0. Below 24 bits the
// palette holds the picture's colours in order of first use.
inline QByteArray dib(const QImage &picture, int bitCount)
{
    const int side = picture.width();
    QList<QRgb> palette;
    if (bitCount <= 8) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (const QRgb c = picture.pixel(x, y);
                    qAlpha(c) != 0 && !palette.contains(qRgb(qRed(c), qGreen(c), qBlue(c))))
                    palette.append(qRgb(qRed(c), qGreen(c), qBlue(c)));
        if (palette.isEmpty())
            palette.append(qRgb(0, 0, 0));
    }
    QByteArray b = dibHeader(side, bitCount, int(palette.size()));
    for (const QRgb c : palette)
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    const int stride = ((side * bitCount + 31) / 32) * 4;
    for (int y = side - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < side; ++x) {
            const QRgb c = picture.pixel(x, y);
            if (bitCount <= 8) {
                const int index = qAlpha(c) == 0 ? 0 : int(palette.indexOf(qRgb(qRed(c), qGreen(c), qBlue(c))));
                const int bit = x * bitCount;
                row[bit / 8] = char(uchar(row[bit / 8]) | (index << (8 - bitCount - bit % 8)));
            } else {
                const int at = x * bitCount / 8;
                row[at] = char(qBlue(c));
                row[at + 1] = char(qGreen(c));
                row[at + 2] = char(qRed(c));
                if (bitCount == 32)
                    row[at + 3] = char(qAlpha(c));
            }
        }
        b.append(row);
    }
    const int maskStride = ((side + 31) / 32) * 4;
    for (int y = side - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < side; ++x)
            if (qAlpha(picture.pixel(x, y)) == 0)
                row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
        b.append(row);
    }
    return b;
}

inline QByteArray png(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(qRgba(0, 128, 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace cursorbytes
