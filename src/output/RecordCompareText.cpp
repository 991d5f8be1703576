#include "output/RecordComparePrevious.h"

#include "base/Failure.h"
#include "output/RecordEncoder.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace qf {

namespace {

Failure unreadable(const QString &why)
{
    return Failure(FailureCode::PathFileAccessError, why);
}

// One record of CSV (RFC 4180, CR LF or LF) from `from`, which is before the
// end; returns where the next record starts.
qsizetype csvRecord(const QByteArray &bytes, qsizetype from, QStringList &fields)
{
    QByteArray field;
    bool quoted = false;
    const qsizetype n = bytes.size();
    qsizetype i = from;
    for (; i < n; ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < n && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.append(platform::utf8Text(std::exchange(field, QByteArray())));
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            ++i;
            break;
        } else {
            field += c;
        }
    }
    fields.append(platform::utf8Text(field));
    return i;
}

QString tsvUnescaped(QByteArrayView field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char e = field[++i];
        out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    }
    return platform::utf8Text(out);
}

// One line of TSV from `from`; returns where the next line starts.
qsizetype tsvRecord(const QByteArray &bytes, qsizetype from, QStringList &fields)
{
    qsizetype end = bytes.indexOf('\n', from);
    if (end < 0)
        end = bytes.size();
    for (qsizetype at = from;;) {
        qsizetype tab = bytes.indexOf('\t', at);
        if (tab < 0 || tab > end)
            tab = end;
        fields.append(tsvUnescaped(QByteArrayView(bytes).sliced(at, tab - at)));
        if (tab == end)
            break;
        at = tab + 1;
    }
    return end + 1;
}

QString jsonText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const qint64 sentinel = std::numeric_limits<qint64>::min();
        const qint64 i = v.toInteger(sentinel);
        return i != sentinel ? QString::number(i) : QString::number(v.toDouble(), 'g', 17);
    }
    case QJsonValue::Array: {
        QStringList words;
        for (const QJsonValue &w : v.toArray())
            words.append(jsonText(w));
        return words.join(u' ');
    }
    default:
        return QString();
    }
}

// A record of a text output as it is compared.
struct TextRecord
{
    QStringList values; // written texts, in the order of the keys
    QString file;       // as the program holds it (unescaped)
};

TextRecord jsonRecord(const QJsonObject &o, const QStringList &keys)
{
    TextRecord r;
    for (const QString &key : keys)
        r.values.append(jsonText(o.value(key)));
    const QString file = r.values.value(keys.indexOf(QLatin1String("file")));
    r.file = o.value(QLatin1String(EscapedKey)).toBool() ? unescapedRecordText(file) : file;
    return r;
}

enum class TextFormat { Csv, Tsv, JsonLines };

// The records of a CSV, TSV or JSON Lines output, each parsed from where it
// starts in the text.
class TextRecords
{
public:
    TextRecords(QByteArray bytes, TextFormat format) : m_bytes(std::move(bytes)), m_format(format) { }

    // Reads the keys: the header line, or those of the first JSON object.
    // Returns where the first record starts.
    qsizetype start();
    const QStringList &keys() const { return m_keys; }
    const QByteArray &bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }
    // Where the record at or after `from` starts: JSON Lines may have blank
    // lines between records, which are no records.
    qsizetype skipBlank(qsizetype from) const;
    // Parses the record at `from` into `record`; returns where the next one
    // starts.
    qsizetype parse(qsizetype from, TextRecord &record) const { return parse(m_bytes, from, record); }
    // The same in `bytes`, a piece of the text that starts with a record.
    qsizetype parse(const QByteArray &bytes, qsizetype from, TextRecord &record) const;
    // Lets the text go: only pieces of it are parsed from now on.
    void release() { m_bytes = QByteArray(); }

private:
    static QJsonObject jsonObject(const QByteArray &bytes, qsizetype from, qsizetype end);

    QByteArray m_bytes;
    TextFormat m_format;
    QStringList m_keys;
    qsizetype m_fileAt = -1;
    qsizetype m_escapedAt = -1;
};

qsizetype TextRecords::start()
{
    if (m_format == TextFormat::JsonLines) {
        const qsizetype first = skipBlank(0);
        if (first < m_bytes.size())
            m_keys = jsonObject(m_bytes, first, m_bytes.indexOf('\n', first)).keys();
        return first;
    }
    if (m_bytes.isEmpty())
        throw unreadable(QStringLiteral("no header line"));
    // A byte-order mark before the header (some spreadsheet programs write
    // one) is no part of the first key; in a field, a U+FEFF is the field's.
    const qsizetype from = m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype next = m_format == TextFormat::Csv ? csvRecord(m_bytes, from, m_keys)
                                                       : tsvRecord(m_bytes, from, m_keys);
    m_fileAt = m_keys.indexOf(QLatin1String("file"));
    m_escapedAt = m_keys.indexOf(QLatin1String(EscapedKey));
    return next;
}

qsizetype TextRecords::skipBlank(qsizetype from) const
{
    if (m_format != TextFormat::JsonLines)
        return from;
    while (from < m_bytes.size()) {
        qsizetype end = m_bytes.indexOf('\n', from);
        if (end < 0)
            end = m_bytes.size();
        if (!QByteArrayView(m_bytes).sliced(from, end - from).trimmed().isEmpty())
            break;
        from = end + 1;
    }
    return from;
}

QJsonObject TextRecords::jsonObject(const QByteArray &bytes, qsizetype from, qsizetype end)
{
    if (end < 0)
        end = bytes.size();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.constData() + from, end - from),
                                                      &error);
    if (!doc.isObject()) {
        const auto line = std::count(bytes.cbegin(), bytes.cbegin() + from, '\n') + 1;
        throw unreadable(
                QStringLiteral("line %1 is not a JSON object: %2").arg(qlonglong(line)).arg(error.errorString()));
    }
    return doc.object();
}

qsizetype TextRecords::parse(const QByteArray &bytes, qsizetype from, TextRecord &record) const
{
    if (m_format == TextFormat::JsonLines) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        record = jsonRecord(jsonObject(bytes, from, end), m_keys);
        return end + 1;
    }
    record.values.clear();
    const qsizetype next = m_format == TextFormat::Csv ? csvRecord(bytes, from, record.values)
                                                       : tsvRecord(bytes, from, record.values);
    const QString escaped = record.values.value(m_escapedAt);
    const QString file = record.values.value(m_fileAt);
    record.file = m_escapedAt >= 0 && (escaped == u"true" || escaped == u"1") ? unescapedRecordText(file) : file;
    return next;
}

// The records of a text output in ascending order of their files, looked up
// where they are in the text: 8 B and two bits a record, and the file of
// every 64th. The file a record is looked for after is looked for first
// right after it, where it is when both runs went in the same order; else
// among those 64 records that it would be in, by a binary search.
//
// A text mapped from the file is let go once its records are found, and the
// records are read from the file, 64 at a time, when they are needed: the
// pages of a mapping that were read stay in the process's memory while it is
// mapped.
class SortedTextRecords final : public PreviousRecords
{
public:
    // `bytes` is the text of `file`: its mapping `mapped`, or read whole.
    SortedTextRecords(std::unique_ptr<QFile> file, uchar *mapped, const QByteArray &bytes, TextFormat format)
        : m_file(std::move(file)), m_mapped(mapped), m_size(bytes.size()), m_text(bytes, format)
    {
    }

    // Finds where each record starts; false, with nothing kept, when the
    // records are not in order. Throws qf::Failure for a record it cannot read.
    bool index();

    qsizetype count() const override { return qsizetype(m_offsets.size()); }
    bool find(const QString &file) override;
    bool holds(qsizetype at, const QString &text) const override { return m_found.value(at) == text; }
    void forEachUnseen(const std::function<void(const QString &)> &take) override;

private:
    static constexpr size_t BlockSize = 64;
    static constexpr size_t None = std::numeric_limits<size_t>::max();

    const TextRecord &record(size_t i);
    // The text that holds the records of block `b`; `start` is where it is
    // in the file.
    const QByteArray &block(size_t b, qint64 &start);
    // The first record whose file is not before `file`.
    size_t lowerBound(const QString &file);

    std::unique_ptr<QFile> m_file;
    uchar *m_mapped;
    qint64 m_size;
    TextRecords m_text;
    std::vector<qint64> m_offsets;
    std::vector<QString> m_firstFiles; // the file of the first record of each block
    std::vector<bool> m_sameAsNext;    // whether a record has the file of the next one
    std::vector<bool> m_seen;
    bool m_fromFile = false;
    size_t m_cursor = 0; // the record after the one found last
    size_t m_blockAt = None;
    QByteArray m_block;
    size_t m_parsedAt = None;
    TextRecord m_parsed;
    QStringList m_found;
};

bool SortedTextRecords::index()
{
    TextRecord r;
    QString last;
    for (qsizetype from = m_text.skipBlank(m_text.start()); from < m_text.size();) {
        const qsizetype next = m_text.parse(from, r);
        if (!m_offsets.empty()) {
            if (r.file < last) {
                m_offsets = {};
                m_firstFiles = {};
                m_sameAsNext = {};
                return false;
            }
            m_sameAsNext.push_back(r.file == last);
        }
        if (m_offsets.size() % BlockSize == 0)
            m_firstFiles.push_back(r.file);
        m_offsets.push_back(from);
        last = std::move(r.file);
        from = m_text.skipBlank(next);
    }
    m_keys = m_text.keys();
    m_sameAsNext.push_back(false);
    m_seen.assign(m_offsets.size(), false);
    if (m_mapped) {
        m_text.release();
        m_file->unmap(std::exchange(m_mapped, nullptr));
        m_fromFile = true;
    }
    return true;
}

const QByteArray &SortedTextRecords::block(size_t b, qint64 &start)
{
    start = 0;
    if (!m_fromFile)
        return m_text.bytes();
    start = m_offsets[b * BlockSize];
    if (b == m_blockAt)
        return m_block;
    m_blockAt = None;
    const size_t next = (b + 1) * BlockSize;
    const qint64 size = (next < m_offsets.size() ? m_offsets[next] : m_size) - start;
    // Blocks read one after the other need no seek.
    const bool there = m_file->pos() == start || m_file->seek(start);
    m_block = there ? m_file->read(size) : QByteArray();
    if (m_file->error() != QFileDevice::NoError)
        throw unreadable(m_file->errorString());
    if (m_block.size() != size)
        throw unreadable(QStringLiteral("it changed while it was read"));
    m_blockAt = b;
    return m_block;
}

const TextRecord &SortedTextRecords::record(size_t i)
{
    if (i == m_parsedAt)
        return m_parsed;
    m_parsedAt = None;
    qint64 start;
    const QByteArray &bytes = block(i / BlockSize, start);
    try {
        m_text.parse(bytes, qsizetype(m_offsets[i] - start), m_parsed);
    } catch (const Failure &) {
        // Every record was read once already.
        throw unreadable(QStringLiteral("it changed while it was read"));
    }
    m_parsedAt = i;
    return m_parsed;
}

size_t SortedTextRecords::lowerBound(const QString &file)
{
    // The first record of its block is before the file; that of the next
    // block is not.
    const auto blocks = size_t(std::lower_bound(m_firstFiles.cbegin(), m_firstFiles.cend(), file)
                               - m_firstFiles.cbegin());
    if (blocks == 0)
        return 0;
    size_t from = (blocks - 1) * BlockSize + 1;
    size_t to = std::min(blocks * BlockSize, m_offsets.size());
    while (from < to) {
        const size_t middle = from + (to - from) / 2;
        if (record(middle).file < file)
            from = middle + 1;
        else
            to = middle;
    }
    return from;
}

bool SortedTextRecords::find(const QString &file)
{
    const size_t n = m_offsets.size();
    size_t i = m_cursor;
    if (i >= n || record(i).file != file) {
        i = lowerBound(file);
        m_cursor = i;
        if (i >= n || record(i).file != file)
            return false;
    }
    // The last of the records of this file, as a hash table keeps it.
    while (m_sameAsNext[i])
        ++i;
    m_seen[i] = true;
    m_found = record(i).values;
    m_cursor = i + 1;
    return true;
}

void SortedTextRecords::forEachUnseen(const std::function<void(const QString &)> &take)
{
    for (size_t i = 0; i < m_offsets.size(); ++i)
        if (!m_seen[i])
            take(record(i).file);
}

std::unique_ptr<PreviousRecords> hashedText(TextRecords text)
{
    qsizetype from = text.skipBlank(text.start());
    auto hashed = std::make_unique<HashedRecords>(text.keys(), false);
    TextRecord r;
    while (from < text.size()) {
        from = text.skipBlank(text.parse(from, r));
        hashed->add(std::move(r.file), r.values);
    }
    return hashed;
}

std::unique_ptr<PreviousRecords> hashedJsonArray(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (!doc.isArray())
        throw unreadable(QStringLiteral("not a JSON array: ") + error.errorString());
    const QJsonArray array = doc.array();
    QStringList keys;
    for (qsizetype i = 0; i < array.size() && keys.isEmpty(); ++i)
        keys = array[i].toObject().keys();
    auto hashed = std::make_unique<HashedRecords>(keys, false);
    for (const QJsonValue &v : array) {
        TextRecord r = jsonRecord(v.toObject(), keys);
        hashed->add(std::move(r.file), r.values);
    }
    return hashed;
}

} // namespace

std::unique_ptr<PreviousRecords> readTextRecords(std::unique_ptr<QFile> file)
{
    // Mapped where the file allows it, so that the text is not held twice.
    const qint64 size = file->size();
    uchar *mapped = size > 0 ? file->map(0, size) : nullptr;
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size))
                                    : file->readAll();
    if (!mapped && file->error() != QFileDevice::NoError)
        throw unreadable(file->errorString());
    const QByteArray head = bytes.left(64).trimmed();
    if (head.startsWith('['))
        return hashedJsonArray(bytes);
    // JSON Lines without records is an empty file: no records, whatever the
    // format (CSV and TSV have their header line).
    const bool jsonLines = head.startsWith('{') || QByteArrayView(bytes).trimmed().isEmpty();
    const bool tsv = file->fileName().endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive);
    const TextFormat format = jsonLines ? TextFormat::JsonLines : tsv ? TextFormat::Tsv : TextFormat::Csv;
    auto sorted = std::make_unique<SortedTextRecords>(std::move(file), mapped, bytes, format);
    if (sorted->index())
        return sorted;
    return hashedText(TextRecords(bytes, format));
}

} // namespace qf
