/*
 * Decodes the first image of a cursor or icon file into an ARGB32 image and a hot spot.
 * readCursorFile reads a capped amount of a regular file and passes the bytes to decodeCursorFile,
 * which parses the directory header and first entry, then hands the payload to Qt's PNG decoder or
 * to decodeDib. Every byte access goes through Reader, so any offset outside the data throws
 * invalidPicture instead of reading past it. decodeDib works in two passes: colours from the pixel
 * bitmap, then transparency from the AND mask or the alpha channel.
 */
#include "gui/CursorFile.h"

#include "base/Failure.h"
#include "platform/LittleEndian.h"
#include "platform/SmallFile.h"

#include <QFile>

#include <cstdint>

namespace qf {

namespace {

// 1 << 20 is 1,048,576 bytes, the cap given to readSmallRegularFile.
constexpr qint64 MaxCursorFileSize = 1 << 20;
// Bounds both decoders, so one image allocates at most 256 × 256 ARGB32 pixels.
constexpr int MaxSide = 256;

// Every rejection in this file throws this same Failure, so a caller cannot tell which check
// failed.
Failure invalidPicture()
{
    return Failure(481, QStringLiteral("Invalid picture"));
}

// Little-endian reads that fail instead of reading past the end.
class Reader
{
public:
    // Reader does not own the bytes; in decodeCursorFile it points into the caller's QByteArray,
    // which must outlive it.
    Reader(const char *data, qsizetype size) : m_data(reinterpret_cast<const uchar *>(data)), m_size(size) { }

    qsizetype size() const { return m_size; }
    uint8_t u8(qsizetype at) const
    {
        check(at, 1);
        return m_data[at];
    }
    uint16_t u16(qsizetype at) const
    {
        check(at, 2);
        return platform::le16(m_data + at);
    }
    uint32_t u32(qsizetype at) const
    {
        check(at, 4);
        return platform::le32(m_data + at);
    }
    // Comparing count with m_size - at avoids overflow in at + count; for example size 10, at 8,
    // count 4 throws because 4 > 2, while at 10 with count 0 passes.
    void check(qsizetype at, qsizetype count) const
    {
        if (at < 0 || count < 0 || at > m_size || count > m_size - at)
            throw invalidPicture();
    }

private:
    const uchar *m_data;
    qsizetype m_size;
};

// Palette and pixels start right after the header, whatever its size, so a header longer than 40
// bytes is skipped.
QImage decodeDib(const Reader &r)
{
    const uint32_t headerSize = r.u32(0);
    if (headerSize < 40 || headerSize > uint32_t(r.size()))
        throw invalidPicture();
    const int32_t width = int32_t(r.u32(4));
    // Counts the colour rows and the mask rows together: a 32×32 image stores 64, so an odd value
    // is rejected.
    const int32_t doubledHeight = int32_t(r.u32(8));
    const uint16_t bitCount = r.u16(14);
    const uint32_t compression = r.u32(16);
    uint32_t coloursUsed = r.u32(32);
    // Icon images are stored bottom-up with the AND mask's rows counted in.
    if (width <= 0 || width > MaxSide || doubledHeight <= 0 || doubledHeight % 2 != 0 || doubledHeight / 2 > MaxSide
        || compression != 0)
        throw invalidPicture();
    const int height = doubledHeight / 2;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        throw invalidPicture();

    qsizetype at = headerSize;
    QList<QRgb> palette;
    // A count of 0 or one above the maximum means the full table: 4 bits gives 16 entries of 4
    // bytes, read in blue, green, red order.
    if (bitCount <= 8) {
        const uint32_t maxColours = 1u << bitCount;
        if (coloursUsed == 0 || coloursUsed > maxColours)
            coloursUsed = maxColours;
        r.check(at, qsizetype(coloursUsed) * 4);
        for (uint32_t i = 0; i < coloursUsed; ++i, at += 4)
            palette.append(qRgb(r.u8(at + 2), r.u8(at + 1), r.u8(at)));
    }

    // Rows are padded to whole 4-byte words: width 10 at 4 bits gives (40 + 31) / 32 × 4 = 8
    // bytes, and its mask rows (10 + 31) / 32 × 4 = 4 bytes.
    const qsizetype xorStride = ((qsizetype(width) * bitCount + 31) / 32) * 4;
    const qsizetype andStride = ((qsizetype(width) + 31) / 32) * 4;
    const qsizetype xorAt = at;
    const qsizetype andAt = xorAt + xorStride * height;
    r.check(xorAt, xorStride * height);
    // Some writers leave the mask out of 32-bit images; alpha then decides.
    const bool hasMask = andAt + andStride * height <= r.size();
    if (!hasMask && bitCount != 32)
        throw invalidPicture();

    QImage image(width, height, QImage::Format_ARGB32);
    bool anyAlpha = false;
    // Stored rows run bottom-up, so image row y reads stored row height - 1 - y.
    for (int y = 0; y < height; ++y) {
        const qsizetype row = xorAt + xorStride * (height - 1 - y);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb colour = 0;
            switch (bitCount) {
            case 1:
            case 4:
            case 8: {
                const qsizetype bit = qsizetype(x) * bitCount;
                const uint8_t byte = r.u8(row + bit / 8);
                // Pixels fill each byte from its high bits: at 4 bits, x = 2 is bit 8, byte 1,
                // shift 4 (high nibble), and x = 3 is shift 0 (low nibble).
                const int shift = 8 - bitCount - int(bit % 8);
                const uint32_t index = (byte >> shift) & ((1u << bitCount) - 1);
                // An index past a short palette reads as black.
                colour = index < uint32_t(palette.size()) ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            case 24: {
                const qsizetype p = row + qsizetype(x) * 3;
                colour = qRgb(r.u8(p + 2), r.u8(p + 1), r.u8(p));
                break;
            }
            case 32: {
                const qsizetype p = row + qsizetype(x) * 4;
                const uint8_t alpha = r.u8(p + 3);
                anyAlpha = anyAlpha || alpha != 0;
                colour = qRgba(r.u8(p + 2), r.u8(p + 1), r.u8(p), alpha);
                break;
            }
            }
            line[x] = colour;
        }
    }

    // A 32-bit image whose alpha is zero everywhere would be entirely invisible, so then the mask
    // decides when present; with any non-zero alpha the mask is ignored.
    const bool useMask = hasMask && !(bitCount == 32 && anyAlpha);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const qsizetype row = andAt + andStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            bool transparent;
            if (useMask)
                transparent = (r.u8(row + x / 8) >> (7 - x % 8)) & 1;
            else
                transparent = qAlpha(line[x]) == 0;
            // A set mask bit gives transparent black; a clear one forces full alpha, which matters
            // for 32-bit pixels whose alpha was all zero.
            if (transparent)
                line[x] = qRgba(0, 0, 0, 0);
            else if (useMask)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255);
        }
    }
    return image;
}

} // namespace

// Only the first directory entry is read; any further images are ignored.
CursorImage decodeCursorFile(const QByteArray &data)
{
    const Reader file(data.constData(), data.size());
    if (file.u16(0) != 0)
        throw invalidPicture();
    const uint16_t type = file.u16(2);
    const uint16_t count = file.u16(4);
    if ((type != 1 && type != 2) || count == 0)
        throw invalidPicture();

    constexpr qsizetype entryAt = 6;
    // The first entry is 16 bytes starting at offset 6, right after the three header words.
    file.check(entryAt, 16);
    const uint16_t hotX = file.u16(entryAt + 4);
    const uint16_t hotY = file.u16(entryAt + 6);
    const uint32_t bytes = file.u32(entryAt + 8);
    const uint32_t offset = file.u32(entryAt + 12);
    // A size larger than what remains is clamped: 1000 bytes of data, offset 900 and size 500 give
    // a length of 100.
    if (offset >= uint32_t(data.size()) || bytes == 0)
        throw invalidPicture();
    const qsizetype available = data.size() - qsizetype(offset);
    const qsizetype length = qMin<qsizetype>(available, qsizetype(bytes));
    const char *payload = data.constData() + offset;

    // For a cursor (type 2) the hot spot is clamped inside the image, e.g. x 40 on a 32-wide image
    // becomes 31; an icon keeps (0, 0).
    CursorImage result;
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    if (length >= pngSignature.size() && QByteArray::fromRawData(payload, pngSignature.size()) == pngSignature) {
        result.image = QImage::fromData(QByteArray::fromRawData(payload, length), "PNG");
        if (result.image.isNull() || result.image.width() > MaxSide || result.image.height() > MaxSide)
            throw invalidPicture();
        // Converted so both branches return the same format.
        result.image = result.image.convertToFormat(QImage::Format_ARGB32);
    } else {
        result.image = decodeDib(Reader(payload, length));
    }
    // An icon has no hot spot: those words are its planes and bit count.
    if (type == 2)
        result.hotSpot = QPoint(qMin<int>(hotX, result.image.width() - 1), qMin<int>(hotY, result.image.height() - 1));
    return result;
}

// Any status other than Read, including a file that is too large or not regular, ends as
// invalidPicture.
CursorImage readCursorFile(const QString &path)
{
    const SmallFile file = readSmallRegularFile(path, MaxCursorFileSize);
    if (file.status != SmallFile::Status::Read)
        throw invalidPicture();
    return decodeCursorFile(file.data);
}

} // namespace qf
