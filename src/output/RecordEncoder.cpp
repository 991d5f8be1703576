/*
 * Turns records into CSV, TSV, JSON array or JSON Lines text, appended as UTF-8 to an encoder-held
 * byte buffer, with times and sizes formatted by a RecordStyle set from option strings. The calls
 * go in order: begin writes the header or prepares the JSON key prefixes, record appends one row
 * per call, and end closes a JSON array. Each record is first checked for lone surrogates. If it
 * has one, all its text is written with backslash escapes, and the trailing escaped column says
 * true so a reader can restore the file path.
 */
#include "output/RecordEncoder.h"

#include "extract/Formatting.h"

#include <QStringEncoder>

#include <algorithm>

#include <ctime>
#include <string>

namespace qf {

namespace {

// Appends the UTF-8 form of `text` to `buffer`, encoded in place (no copy
// of its own). The text holds no lone surrogate here: a record with one is
// escaped before it is written.
void appendUtf8(QByteArray &buffer, QStringView text)
{
    // Each UTF-16 unit takes at most three UTF-8 bytes (a surrogate pair takes four for two
    // units), so this room always suffices; the buffer is then cut back to what was actually
    // written.
    const qsizetype start = buffer.size();
    buffer.resize(start + text.size() * 3); // the worst case: three bytes per unit
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *const end = utf8.appendToBuffer(buffer.data() + start, text);
    buffer.truncate(end - buffer.constData());
}

} // namespace

bool RecordStyle::setTimeFormat(const QString &value)
{
    // Keywords match in any case; any other value containing a % is taken as a strftime pattern.
    const QString v = value.toLower();
    if (v == u"iso")
        time = TimeFormat::Iso;
    else if (v == u"iso-ns")
        time = TimeFormat::IsoNs;
    else if (v == u"epoch")
        time = TimeFormat::Epoch;
    else if (v == u"epoch-ns")
        time = TimeFormat::EpochNs;
    else if (value.contains(u'%')) {
        time = TimeFormat::Pattern;
        // A leading '+' is dropped, so "+%Y-%m-%d" stores "%Y-%m-%d", kept as UTF-8 bytes for
        // strftime.
        pattern = (value.startsWith(u'+') ? value.mid(1) : value).toUtf8();
    } else {
        // An unknown value leaves the current time format unchanged.
        return false;
    }
    return true;
}

bool RecordStyle::setSizeFormat(const QString &value)
{
    const QString v = value.toLower();
    if (v == u"bytes")
        size = SizeFormat::Bytes;
    else if (v == u"human")
        size = SizeFormat::Human;
    else if (v == u"si")
        size = SizeFormat::Si;
    else
        return false;
    return true;
}

QString timeText(const FileTime &time, const RecordStyle &style)
{
    if (!time.valid)
        return QString();
    switch (style.time) {
    case TimeFormat::Iso:
    case TimeFormat::IsoNs:
        return isoTime(time, style.utc, style.time == TimeFormat::IsoNs);
    case TimeFormat::Epoch:
        return QString::number(time.seconds);
    case TimeFormat::EpochNs:
        return QString::number(epochNanoseconds(time));
    case TimeFormat::Pattern: {
        const std::time_t seconds = std::time_t(time.seconds);
        std::tm tm{};
        // Local or UTC broken-down time, by style.utc; a conversion failure yields an empty field.
        if (style.utc ? gmtime_r(&seconds, &tm) == nullptr : localtime_r(&seconds, &tm) == nullptr)
            return QString();
        // strftime says 0 both for a text longer than its room and for an
        // empty one: the room grows until the text fits, within reason.
        std::string text(512, '\0');
        for (;;) {
            const size_t n = std::strftime(text.data(), text.size(), style.pattern.constData(), &tm);
            // The room goes 512, 2048, 8192, 32768, then 131072 bytes; a zero result at that last
            // size is returned as an empty string.
            if (n > 0 || text.size() >= 65536)
                return QString::fromUtf8(text.data(), qsizetype(n));
            text.resize(text.size() * 4);
        }
    }
    }
    return QString();
}

QString humanSize(int64_t bytes, SizeFormat format)
{
    // Human uses powers of 1024 with an upper-case K, Si powers of 1000 with a lower-case k.
    // Negative sizes are below base and print as plain numbers.
    const int64_t base = format == SizeFormat::Si ? 1000 : 1024;
    if (format == SizeFormat::Bytes || bytes < base)
        return QString::number(bytes);
    static const char human[] = "KMGTPE";
    static const char si[] = "kMGTPE";
    const char *units = format == SizeFormat::Si ? si : human;
    uint64_t scale = uint64_t(base);
    const uint64_t n = uint64_t(bytes);
    for (int unit = 0; unit < 6; ++unit, scale *= uint64_t(base)) {
        // Rounded up, as ls rounds: one decimal below ten, whole numbers above.
        const uint64_t q = n / scale, r = n % scale;
        // Tenths rounded up: 1536 bytes in Human gives q=1, r=512, tenths = 10 + (5120+1023)/1024
        // = 15, so "1.5K"; 10240 gives tenths 100, falling through to whole = 10, so "10K".
        const uint64_t tenths = q * 10 + (r * 10 + scale - 1) / scale;
        if (tenths < 100)
            return QStringLiteral("%1.%2%3").arg(tenths / 10).arg(tenths % 10).arg(QLatin1Char(units[unit]));
        const uint64_t whole = q + (r > 0 ? 1 : 0);
        // Unit 5 is the last letter, so any value reaching it is written there whatever its size.
        if (whole < uint64_t(base) || unit == 5)
            return QStringLiteral("%1%2").arg(whole).arg(QLatin1Char(units[unit]));
    }
    return QString::number(bytes);
}

bool needsEscaping(QStringView text)
{
    // Only a surrogate outside a high-then-low pair counts, such as a low one alone or a high one
    // at the end.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QString escapedText(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Backslashes are doubled so that a literal "\x" in the text cannot be mistaken for a byte
        // escape.
        if (c == u'\\') {
            out += QLatin1String("\\\\");
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            // A byte that is not UTF-8 is kept as U+DC80..U+DCFF.
            const unsigned byte = unsigned(c.unicode() - 0xDC00) & 0xFF;
            out += QLatin1String("\\x");
            out += QLatin1Char(hex[byte >> 4]);
            out += QLatin1Char(hex[byte & 15]);
        } else {
            out += c;
        }
    }
    return out;
}

// Words are checked one by one; other kinds carry no text and never need escaping.
bool recordNeedsEscaping(const QList<RecordValue> &values)
{
    for (const RecordValue &v : values) {
        if (v.kind == RecordValue::Text && needsEscaping(v.text))
            return true;
        if (v.kind == RecordValue::Words)
            for (const QString &w : v.words)
                if (needsEscaping(w))
                    return true;
    }
    return false;
}

QString recordFieldText(const RecordValue &value, const RecordStyle &style, bool escaped)
{
    switch (value.kind) {
    case RecordValue::Null:
        return QString();
    case RecordValue::Text:
        // The escaped flag covers the whole record, so every Text and Words field is escaped once
        // any one needs it, matching the single escaped column.
        return escaped ? escapedText(value.text) : value.text;
    case RecordValue::Integer:
        return QString::number(value.integer);
    case RecordValue::Size:
        return humanSize(value.integer, style.size);
    case RecordValue::Bool:
        return value.integer ? QStringLiteral("true") : QStringLiteral("false");
    case RecordValue::Time:
        return timeText(value.time, style);
    case RecordValue::Words: {
        const QString joined = value.words.join(u' ');
        return escaped ? escapedText(joined) : joined;
    }
    }
    return QString();
}

QString RecordEncoder::csvField(const QString &text)
{
    // A field is quoted when it holds a separator, quote or line break, or starts or ends with a
    // space; say "hi" becomes "say ""hi""" with the quotes doubled.
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n')
                       || text.startsWith(u' ') || text.endsWith(u' ');
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void RecordEncoder::lineEnd()
{
    // CSV lines end in CR LF unless the style asks for LF only; TSV always uses LF.
    m_buffer += m_format == Format::Csv && !m_style.lfOnly ? "\r\n" : "\n";
}

void RecordEncoder::separator(qsizetype index)
{
    if (index > 0)
        m_buffer += m_format == Format::Csv ? ',' : '\t';
}

void RecordEncoder::field(const QString &text)
{
    if (m_format == Format::Csv) {
        appendUtf8(m_buffer, csvField(text));
        return;
    }
    // TSV escapes are applied to the encoded bytes: UTF-8 multi-byte sequences contain no byte
    // below 0x80, so only real tabs, line breaks and backslashes match.
    const qsizetype start = m_buffer.size();
    appendUtf8(m_buffer, text);
    auto special = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\\'; };
    // The common case of no special byte keeps the encoded text in place with no second pass.
    if (std::none_of(m_buffer.cbegin() + start, m_buffer.cend(), special))
        return;
    // Written again, a run of plain bytes at a time, each escape between runs.
    const QByteArray bytes = m_buffer.sliced(start);
    m_buffer.truncate(start);
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    for (;;) {
        const char *q = std::find_if(p, end, special);
        m_buffer.append(p, q - p);
        if (q == end)
            break;
        switch (*q) {
        case '\t':
            m_buffer += "\\t";
            break;
        case '\n':
            m_buffer += "\\n";
            break;
        case '\r':
            m_buffer += "\\r";
            break;
        default:
            m_buffer += "\\\\";
            break;
        }
        p = q + 1;
    }
}

void RecordEncoder::begin(const QList<RecordColumn> &columns)
{
    m_records = 0;
    QStringList keys;
    for (const RecordColumn &c : columns)
        keys.append(c.key);
    // The escaped column always comes last, after the given columns.
    keys.append(QLatin1String(EscapedKey));
    switch (m_format) {
    case Format::Csv:
    case Format::Tsv:
        for (qsizetype i = 0; i < keys.size(); ++i) {
            separator(i);
            field(keys[i]);
        }
        lineEnd();
        break;
    case Format::Json:
    case Format::Jsonl: {
        m_jsonKeys.clear();
        // jsonString writes only into m_buffer, so each key is encoded into an emptied buffer and
        // captured (key file becomes "file":), then the saved text is restored.
        const QByteArray saved = std::exchange(m_buffer, QByteArray());
        for (const QString &key : keys) {
            jsonString(key);
            m_buffer += ':';
            m_jsonKeys.append(std::exchange(m_buffer, QByteArray()));
        }
        m_buffer = saved;
        if (m_format == Format::Json)
            m_buffer += '[';
        break;
    }
    }
}

void RecordEncoder::record(const QList<RecordValue> &values)
{
    const bool escaped = recordNeedsEscaping(values);
    switch (m_format) {
    case Format::Csv:
    case Format::Tsv:
        for (qsizetype i = 0; i < values.size(); ++i) {
            separator(i);
            field(recordFieldText(values[i], m_style, escaped));
        }
        separator(values.size());
        field(escaped ? QStringLiteral("true") : QStringLiteral("false"));
        lineEnd();
        break;
    case Format::Json:
    case Format::Jsonl: {
        if (m_format == Format::Json)
            m_buffer += m_records == 0 ? "\n" : ",\n";
        m_buffer += '{';
        // The last key belongs to the escaped flag; values beyond the remaining keys are dropped,
        // and keys without a value are left out of the object.
        const qsizetype n = std::min(values.size(), m_jsonKeys.size() - 1);
        for (qsizetype i = 0; i < n; ++i) {
            m_buffer += m_jsonKeys[i];
            jsonValue(values[i], escaped);
            m_buffer += ',';
        }
        m_buffer += m_jsonKeys.last();
        m_buffer += escaped ? "true}" : "false}";
        if (m_format == Format::Jsonl)
            m_buffer += '\n';
        break;
    }
    }
    ++m_records;
}

void RecordEncoder::end()
{
    // An array with no records closes as "[]\n".
    if (m_format == Format::Json)
        m_buffer += m_records == 0 ? "]\n" : "\n]\n";
}

void RecordEncoder::jsonValue(const RecordValue &value, bool escaped)
{
    switch (value.kind) {
    case RecordValue::Null:
        m_buffer += "null";
        break;
    case RecordValue::Text:
        jsonString(escaped ? escapedText(value.text) : value.text);
        break;
    case RecordValue::Integer:
        m_buffer += QByteArray::number(qlonglong(value.integer));
        break;
    case RecordValue::Bool:
        m_buffer += value.integer ? "true" : "false";
        break;
    case RecordValue::Size:
        // Sizes are JSON numbers only in the Bytes style; the human forms are strings such as
        // "1.5K".
        if (m_style.size == SizeFormat::Bytes)
            m_buffer += QByteArray::number(qlonglong(value.integer));
        else
            jsonString(humanSize(value.integer, m_style.size));
        break;
    case RecordValue::Time:
        // Epoch styles are written as bare numbers, the others as quoted strings.
        if (m_style.timesAreNumbers())
            m_buffer += timeText(value.time, m_style).toLatin1();
        else
            jsonString(timeText(value.time, m_style));
        break;
    case RecordValue::Words:
        m_buffer += '[';
        for (qsizetype i = 0; i < value.words.size(); ++i) {
            if (i > 0)
                m_buffer += ',';
            jsonString(escaped ? escapedText(value.words[i]) : value.words[i]);
        }
        m_buffer += ']';
        break;
    }
}

void RecordEncoder::jsonString(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    m_buffer += '"';
    qsizetype runStart = 0;
    // Characters needing no escape are gathered into runs, each encoded with one appendUtf8 call.
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            appendUtf8(m_buffer, text.sliced(runStart, end - runStart));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // U+FEFF goes escaped: some readers (Qt's among them) drop it, raw,
        // from the start of a string as a byte-order mark.
        if (u >= 0x20 && u != u'"' && u != u'\\' && u != 0xFEFF)
            continue;
        flushRun(i);
        runStart = i + 1;
        switch (u) {
        case u'"':
            m_buffer += "\\\"";
            break;
        case u'\\':
            m_buffer += "\\\\";
            break;
        case u'\n':
            m_buffer += "\\n";
            break;
        case u'\r':
            m_buffer += "\\r";
            break;
        case u'\t':
            m_buffer += "\\t";
            break;
        case u'\b':
            m_buffer += "\\b";
            break;
        case u'\f':
            m_buffer += "\\f";
            break;
        case 0xFEFF:
            m_buffer += "\\ufeff";
            break;
        default:
            m_buffer += "\\u00";
            m_buffer += hex[(u >> 4) & 15];
            m_buffer += hex[u & 15];
            break;
        }
    }
    flushRun(text.size());
    m_buffer += '"';
}

} // namespace qf
