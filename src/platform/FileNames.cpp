#include "platform/FileNames.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstring>

namespace qf::platform {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool isEscapedByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// The length of the valid UTF-8 sequence starting at bytes[i] and its code
// point, or 0 when the bytes there are not one (truncated, overlong,
// surrogate or above U+10FFFF).
int sequenceAt(QByteArrayView bytes, qsizetype i, char32_t &codePoint)
{
    const auto byte = [&](qsizetype k) { return uchar(bytes[k]); };
    const uchar lead = byte(i);
    int length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() - i < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        const uchar next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString decodeFileName(QByteArrayView bytes)
{
    // Most names are ASCII throughout: Qt widens those fastest.
    {
        const char *p = bytes.data();
        const char *const end = p + bytes.size();
        uint64_t high = 0;
        for (; end - p >= 8; p += 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            high |= word;
        }
        for (; p < end; ++p)
            high |= uchar(*p);
        if ((high & 0x8080808080808080ull) == 0)
            return QString::fromLatin1(bytes.data(), bytes.size());
    }
    // Every byte gives at most one UTF-16 unit (a four-byte sequence gives two).
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
    qsizetype i = 0;
    while (i < bytes.size()) {
        // Plain ASCII runs are the common case.
        if (uchar(bytes[i]) < 0x80) {
            *out++ = char16_t(uchar(bytes[i]));
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const int length = sequenceAt(bytes, i, codePoint);
        if (length == 0) {
            *out++ = char16_t(EscapeBase + uchar(bytes[i]));
            ++i;
            continue;
        }
        // Written by hand: Qt's decoders drop a leading U+FEFF.
        if (QChar::requiresSurrogates(codePoint)) {
            *out++ = QChar::highSurrogate(codePoint);
            *out++ = QChar::lowSurrogate(codePoint);
        } else {
            *out++ = char16_t(codePoint);
        }
        i += length;
    }
    text.truncate(out - begin);
    return text;
}

QByteArray encodeFileName(QStringView text)
{
    if (isExactFileName(text))
        return text.toUtf8(); // no escaped byte: the common case, in one piece
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(text.mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isEscapedByte(c))
            continue;
        // A lone escape only: a low surrogate after a high one is a real character.
        if (i > 0 && text[i - 1].isHighSurrogate())
            continue;
        flush(i);
        bytes.append(char(c - EscapeBase));
        runStart = i + 1;
    }
    flush(text.size());
    return bytes;
}

bool isExactFileName(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isEscapedByte(text[i].unicode()) && !(i > 0 && text[i - 1].isHighSurrogate()))
            return false;
    return true;
}

QString displayFileName(QStringView text)
{
    QString shown = text.toString();
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (isEscapedByte(shown[i].unicode()) && !(i > 0 && shown[i - 1].isHighSurrogate()))
            shown[i] = QChar(QChar::ReplacementCharacter);
    return shown;
}

QString displayFileName(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isEscapedByte(text[i].unicode()) && !(i > 0 && text[i - 1].isHighSurrogate()))
            return displayFileName(QStringView(text));
    return text; // shared, not copied
}

QString utf8Text(QByteArrayView bytes)
{
    // QString::fromUtf8, like every decoder left at its default, drops a
    // leading U+FEFF as a byte-order mark (and only a leading one).
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace qf::platform
