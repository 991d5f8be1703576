#include "output/RecordCompare.h"

#include "base/Failure.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <limits>

namespace qf {

namespace {

constexpr char ChangeKey[] = "change";

Failure unreadable(const QString &why)
{
    return Failure(FailureCode::PathFileAccessError, why);
}

// Hands each record of CSV text (RFC 4180, CR LF or LF) to `take`.
template<typename Take>
void parseCsv(const QByteArray &bytes, Take take)
{
    QStringList fields;
    QByteArray field;
    bool quoted = false, any = false;
    const qsizetype n = bytes.size();
    auto endField = [&] {
        fields.append(QString::fromUtf8(field));
        field.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && bytes[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        any = true;
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            endField();
            take(std::exchange(fields, QStringList()));
            any = false;
        } else {
            field += c;
        }
    }
    if (any || !field.isEmpty()) {
        endField();
        take(fields);
    }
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
    return QString::fromUtf8(out);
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

} // namespace

RecordCompare::RecordCompare(RecordSink &next, const RecordStyle &style, bool changesOnly)
    : m_next(next), m_style(style), m_changesOnly(changesOnly)
{
}

QString RecordCompare::unescapedText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == u'x' && i + 3 < text.size()) {
            bool ok = false;
            const uint byte = text.mid(i + 2, 2).toUInt(&ok, 16);
            if (ok && byte >= 0x80) {
                out += QChar(char16_t(0xDC00 + byte));
                i += 3;
                continue;
            }
        }
        out += text[++i];
    }
    return out;
}

void RecordCompare::add(const QStringList &keys, const QStringList &values, bool escaped)
{
    Previous p;
    const qsizetype file = keys.indexOf(QLatin1String("file"));
    p.file = escaped ? unescapedText(values.value(file)) : values.value(file);
    for (qsizetype i = 0; i < keys.size(); ++i)
        m_hashes.push_back(qHash(values.value(i)));
    m_index.insert(p.file, qsizetype(m_previous.size()));
    m_previous.push_back(std::move(p));
}

void RecordCompare::loadText(const QByteArray &bytes, bool json, bool tsv)
{
    auto isTrue = [](const QString &t) { return t == u"true" || t == u"1"; };
    if (json) {
        auto take = [&](const QJsonObject &o) {
            if (m_previousKeys.isEmpty())
                m_previousKeys = o.keys();
            QStringList values;
            for (const QString &key : std::as_const(m_previousKeys))
                values.append(jsonText(o.value(key)));
            add(m_previousKeys, values, o.value(QLatin1String(EscapedKey)).toBool());
        };
        const qsizetype start = bytes.indexOf('[');
        const bool array = start >= 0 && bytes.left(start).trimmed().isEmpty();
        if (array) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            if (!doc.isArray())
                throw unreadable(QStringLiteral("not a JSON array: ") + error.errorString());
            for (const QJsonValue &v : doc.array())
                take(v.toObject());
        } else {
            // One line at a time, so that only the hashes of the values stay.
            qsizetype lineNumber = 0;
            for (qsizetype from = 0; from < bytes.size();) {
                qsizetype end = bytes.indexOf('\n', from);
                if (end < 0)
                    end = bytes.size();
                const QByteArray line = QByteArray::fromRawData(bytes.constData() + from, end - from);
                from = end + 1;
                ++lineNumber;
                if (line.trimmed().isEmpty())
                    continue;
                QJsonParseError error;
                const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
                if (!doc.isObject())
                    throw unreadable(QStringLiteral("line %1 is not a JSON object: %2")
                                             .arg(lineNumber)
                                             .arg(error.errorString()));
                take(doc.object());
            }
        }
    } else {
        bool header = true;
        qsizetype escaped = -1;
        auto take = [&](const QStringList &row) {
            if (header) {
                m_previousKeys = row;
                escaped = m_previousKeys.indexOf(QLatin1String(EscapedKey));
                header = false;
                return;
            }
            add(m_previousKeys, row, escaped >= 0 && isTrue(row.value(escaped)));
        };
        if (tsv) {
            qsizetype start = 0;
            while (start < bytes.size()) {
                qsizetype end = bytes.indexOf('\n', start);
                if (end < 0)
                    end = bytes.size();
                QStringList fields;
                for (qsizetype from = start;;) {
                    qsizetype tab = bytes.indexOf('\t', from);
                    if (tab < 0 || tab > end)
                        tab = end;
                    fields.append(tsvUnescaped(QByteArrayView(bytes).sliced(from, tab - from)));
                    if (tab == end)
                        break;
                    from = tab + 1;
                }
                take(fields);
                start = end + 1;
            }
        } else {
            parseCsv(bytes, take);
        }
        if (header)
            throw unreadable(QStringLiteral("no header line"));
    }
}

void RecordCompare::loadSqlite(const QString &path)
{
    m_fromSqlite = true;
    sqlite3 *db = nullptr;
    const QByteArray name = platform::encodeFileName(path);
    sqlite3_stmt *select = nullptr;
    auto fail = [&] {
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_finalize(select);
        sqlite3_close(db);
        throw unreadable(why);
    };
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail();
    if (sqlite3_prepare_v2(db, "SELECT * FROM files", -1, &select, nullptr) != SQLITE_OK)
        fail();
    const int count = sqlite3_column_count(select);
    for (int c = 0; c < count; ++c)
        m_previousKeys.append(QString::fromUtf8(sqlite3_column_name(select, c)));
    const qsizetype escaped = m_previousKeys.indexOf(QLatin1String(EscapedKey));
    int stepped;
    while ((stepped = sqlite3_step(select)) == SQLITE_ROW) {
        QStringList values;
        for (int c = 0; c < count; ++c) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(select, c));
            values.append(text ? QString::fromUtf8(text, sqlite3_column_bytes(select, c)) : QString());
        }
        add(m_previousKeys, values, escaped >= 0 && values.value(escaped) == u"1");
    }
    if (stepped != SQLITE_DONE)
        fail();
    sqlite3_finalize(select);
    sqlite3_close(db);
}

void RecordCompare::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(file.errorString());
    const QByteArray head = file.peek(16);
    if (head.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
        file.close();
        loadSqlite(path);
    } else {
        // Mapped where the file allows it, so that the text is not held twice.
        const qint64 size = file.size();
        const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
        const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped),
                                                                  qsizetype(size))
                                        : file.readAll();
        if (!mapped && file.error() != QFileDevice::NoError)
            throw unreadable(file.errorString());
        const QByteArray trimmed = bytes.left(64).trimmed();
        const bool json = trimmed.startsWith('{') || trimmed.startsWith('[');
        const bool tsv = !json && path.endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive);
        loadText(bytes, json, tsv);
    }
    if (!m_previous.empty() && !m_previousKeys.contains(QLatin1String("file")))
        throw unreadable(QStringLiteral("its records have no \"file\""));
}

QString RecordCompare::canonical(const RecordValue &value, bool escaped) const
{
    if (!m_fromSqlite)
        return recordFieldText(value, m_style, escaped);
    switch (value.kind) {
    case RecordValue::Null:
        return QString();
    case RecordValue::Text:
        return escaped ? escapedText(value.text) : value.text;
    case RecordValue::Words: {
        const QString joined = value.words.join(u' ');
        return escaped ? escapedText(joined) : joined;
    }
    case RecordValue::Time:
        return QString::number(epochNanoseconds(value.time));
    default:
        return QString::number(value.integer);
    }
}

void RecordCompare::begin(const QList<RecordColumn> &columns)
{
    m_columns = columns;
    m_previousColumn.clear();
    for (const RecordColumn &c : columns)
        m_previousColumn.push_back(c.key == u"file" ? -1 : m_previousKeys.indexOf(c.key));
    QList<RecordColumn> out = columns;
    out.insert(1, {QLatin1String(ChangeKey), RecordValue::Text});
    m_next.begin(out);
}

void RecordCompare::record(const QList<RecordValue> &values)
{
    QString change;
    const auto found = m_index.constFind(values.value(0).text);
    if (found == m_index.cend()) {
        change = QStringLiteral("new");
    } else {
        Previous &p = m_previous[size_t(*found)];
        p.seen = true;
        const size_t *hashes = m_hashes.data() + size_t(*found) * size_t(m_previousKeys.size());
        const bool escaped = recordNeedsEscaping(values);
        QStringList changed;
        for (qsizetype i = 1; i < values.size() && i < m_columns.size(); ++i) {
            const qsizetype at = m_previousColumn[size_t(i)];
            if (at >= 0 && qHash(canonical(values[i], escaped)) != hashes[at])
                changed.append(m_columns[i].key);
        }
        change = changed.isEmpty() ? QStringLiteral("same") : QStringLiteral("changed: ") + changed.join(u' ');
    }
    if (m_changesOnly && change == u"same")
        return;
    QList<RecordValue> out = values;
    out.insert(1, RecordValue::ofText(change));
    m_next.record(out);
}

void RecordCompare::end()
{
    for (const Previous &p : m_previous) {
        if (p.seen)
            continue;
        QList<RecordValue> out{RecordValue::ofText(p.file), RecordValue::ofText(QStringLiteral("removed"))};
        for (qsizetype i = 1; i < m_columns.size(); ++i)
            out.append(RecordValue());
        m_next.record(out);
    }
    m_next.end();
}

} // namespace qf
