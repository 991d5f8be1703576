/*
 * Turns rows of Value into bytes in m_buffer as CSV, TSV, a JSON array or JSON lines; Text and
 * Xlsx add nothing here. Calls go begin(), then record() once per row, then end(). begin() writes
 * the CSV or TSV header, or encodes each JSON key once for every record to reuse. Field bytes come
 * from platform::encodeFileName and then get each format's quoting or escaping.
 */
#include "cli/RecordWriter.h"

#include "platform/FileNames.h"

namespace qf::batch {

namespace {

// Null gives an empty field and words are joined by spaces, so the words a and b become "a b" in
// CSV and TSV.
QString valueText(const Value &value)
{
    switch (value.kind) {
    case Value::Null:
        return QString();
    case Value::Text:
        return value.text;
    case Value::Integer:
        return QString::number(value.integer);
    case Value::Words:
        return value.words.join(u' ');
    }
    return QString();
}

} // namespace

void RecordWriter::lineEnd()
{
    // CSV ends rows with CR LF unless m_lfOnly is set; TSV and JSON lines always end with LF.
    m_buffer += m_format == Format::Csv && !m_lfOnly ? "\r\n" : "\n";
}

void RecordWriter::begin(const QStringList &keys)
{
    m_keys = keys;
    // The record count is reset here because it decides whether a JSON record is preceded by a
    // comma.
    m_records = 0;
    switch (m_format) {
    case Format::Csv:
    case Format::Tsv:
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0)
                m_buffer += m_format == Format::Csv ? ',' : '\t';
            if (m_format == Format::Csv)
                csvField(Value::ofText(keys[i]));
            else
                tsvField(Value::ofText(keys[i]));
        }
        lineEnd();
        break;
    case Format::Json:
    case Format::Jsonl: {
        m_jsonKeys.clear();
        // The buffer is swapped out so that jsonString writes each key alone; the key size becomes
        // the bytes "size": in m_jsonKeys, and then the saved buffer comes back.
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
    case Format::Text:
    case Format::Xlsx:
        break;
    }
}

void RecordWriter::record(const QList<Value> &values)
{
    switch (m_format) {
    case Format::Csv:
    case Format::Tsv:
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                m_buffer += m_format == Format::Csv ? ',' : '\t';
            if (m_format == Format::Csv)
                csvField(values[i]);
            else
                tsvField(values[i]);
        }
        lineEnd();
        break;
    case Format::Json:
    case Format::Jsonl:
        if (m_format == Format::Json)
            m_buffer += m_records == 0 ? "\n" : ",\n";
        m_buffer += '{';
        // Values past the last key are left out, and a row shorter than the keys simply has fewer
        // members.
        for (qsizetype i = 0; i < values.size() && i < m_jsonKeys.size(); ++i) {
            if (i > 0)
                m_buffer += ',';
            m_buffer += m_jsonKeys[i];
            jsonValue(values[i]);
        }
        m_buffer += '}';
        if (m_format == Format::Jsonl)
            m_buffer += '\n';
        break;
    case Format::Text:
    case Format::Xlsx:
        break;
    }
    ++m_records;
}

void RecordWriter::end()
{
    if (m_format == Format::Json)
        m_buffer += m_records == 0 ? "]\n" : "\n]\n";
}

void RecordWriter::csvField(const Value &value)
{
    const QByteArray bytes = platform::encodeFileName(valueText(value));
    // A field is quoted only if it holds a comma, quote, CR or LF; inside it each quote is
    // doubled, so a"b is written "a""b".
    bool quote = false;
    for (const char c : bytes)
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            quote = true;
    if (!quote) {
        m_buffer += bytes;
        return;
    }
    m_buffer += '"';
    for (const char c : bytes) {
        if (c == '"')
            m_buffer += '"';
        m_buffer += c;
    }
    m_buffer += '"';
}

// TSV has no quoting. Tab, LF and CR become \t, \n and \r, and a backslash is doubled, so no field
// can be split and a\b is written a\\b.
void RecordWriter::tsvField(const Value &value)
{
    const QByteArray bytes = platform::encodeFileName(valueText(value));
    for (const char c : bytes) {
        switch (c) {
        case '\t':
            m_buffer += "\\t";
            break;
        case '\n':
            m_buffer += "\\n";
            break;
        case '\r':
            m_buffer += "\\r";
            break;
        case '\\':
            m_buffer += "\\\\";
            break;
        default:
            m_buffer += c;
            break;
        }
    }
}

void RecordWriter::jsonValue(const Value &value)
{
    switch (value.kind) {
    case Value::Null:
        m_buffer += "null";
        break;
    case Value::Text:
        jsonString(value.text);
        break;
    case Value::Integer:
        m_buffer += QByteArray::number(qlonglong(value.integer));
        break;
    case Value::Words:
        m_buffer += '[';
        for (qsizetype i = 0; i < value.words.size(); ++i) {
            if (i > 0)
                m_buffer += ',';
            jsonString(value.words[i]);
        }
        m_buffer += ']';
        break;
    }
}

void RecordWriter::jsonString(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    auto escape = [&](char16_t u) {
        m_buffer += "\\u";
        m_buffer += hex[(u >> 12) & 15];
        m_buffer += hex[(u >> 8) & 15];
        m_buffer += hex[(u >> 4) & 15];
        m_buffer += hex[u & 15];
    };
    m_buffer += '"';
    qsizetype runStart = 0;
    // Characters that need no escape are copied in runs, with one UTF-8 conversion each; flushRun
    // writes the run before an escaped character, and runStart then moves past it.
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            m_buffer += text.mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A high surrogate followed by a low one is a valid pair and stays in the run; either half
        // alone cannot be written as UTF-8 and is escaped below.
        const bool high = QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (high) {
            ++i; // a pair: an ordinary character
            continue;
        }
        if (u >= 0x20 && u != u'"' && u != u'\\' && !QChar::isSurrogate(u))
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
        default:
            escape(u);
            break; // other controls and lone surrogates
        }
    }
    flushRun(text.size());
    m_buffer += '"';
}

} // namespace qf::batch
