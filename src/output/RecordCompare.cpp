/*
 * load() must run first, since begin(), record() and end() all use the earlier records it opens.
 * begin() maps each column to its earlier place, record() looks up each file and compares its
 * values, and end() sends the earlier records never found as "removed".
 */
#include "output/RecordCompare.h"

#include "base/Failure.h"
#include "output/RecordComparePrevious.h"

#include <QFile>

namespace qf {

namespace {

constexpr char ChangeKey[] = "change";

} // namespace

RecordCompare::RecordCompare(RecordSink &next, const RecordStyle &style, bool changesOnly)
    : m_next(next), m_style(style), m_changesOnly(changesOnly)
{
}

RecordCompare::~RecordCompare() = default;

QString RecordCompare::unescapedText(QStringView text)
{
    return unescapedRecordText(text);
}

void RecordCompare::load(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw Failure(FailureCode::PathFileAccessError, file->errorString());
    // peek() does not move the read position, so the text reader gets the file from its start.
    const QByteArray head = file->peek(16);
    if (head.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
        file.reset();
        m_previous = openSqliteRecords(path);
    } else {
        m_previous = readTextRecords(std::move(file));
    }
    // A header (or table) says what the records hold even where there are
    // none: one without "file" is no earlier output, whatever its name.
    const bool saysKeys = m_previous->count() > 0 || !m_previous->keys().isEmpty();
    if (saysKeys && !m_previous->keys().contains(QLatin1String("file")))
        throw Failure(FailureCode::PathFileAccessError, QStringLiteral("its records have no \"file\""));
}

qsizetype RecordCompare::previousCount() const
{
    return m_previous ? m_previous->count() : 0;
}

QString RecordCompare::canonical(const RecordValue &value, bool escaped) const
{
    // SQLite values are rebuilt as the database keeps them: null empty, words joined by blanks,
    // times as epoch nanoseconds, the rest as integers.
    if (!m_previous->fromSqlite())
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
        m_previousColumn.push_back(c.key == u"file" ? -1 : m_previous->keys().indexOf(c.key));
    QList<RecordColumn> out = columns;
    out.insert(1, {QLatin1String(ChangeKey), RecordValue::Text});
    m_next.begin(out);
}

void RecordCompare::record(const QList<RecordValue> &values)
{
    bool found;
    try {
        // The flag is set only for a failure of the earlier output, before rethrowing, so the
        // caller can tell it from a failure of the next sink.
        found = m_previous->find(values.value(0).text);
    } catch (const Failure &) {
        m_previousFailed = true;
        throw;
    }
    QString change = QStringLiteral("new");
    if (found) {
        const bool escaped = recordNeedsEscaping(values);
        QStringList changed;
        for (qsizetype i = 1; i < values.size() && i < m_columns.size(); ++i) {
            const qsizetype at = m_previousColumn[size_t(i)];
            if (at >= 0 && !m_previous->holds(at, canonical(values[i], escaped)))
                changed.append(m_columns[i].key);
        }
        // Example: if the values of keys a and c differ, change is "changed: a c", in column
        // order.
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
    bool inNext = false;
    auto removed = [&](const QString &file) {
        // One empty value for each column after the file, so with the change column a removed row
        // is as wide as begin() announced.
        QList<RecordValue> out{RecordValue::ofText(file), RecordValue::ofText(QStringLiteral("removed"))};
        for (qsizetype i = 1; i < m_columns.size(); ++i)
            out.append(RecordValue());
        // inNext marks the call into the next sink, so a Failure thrown there does not set
        // previousFailed.
        inNext = true;
        m_next.record(out);
        inNext = false;
    };
    try {
        m_previous->forEachUnseen(removed);
    } catch (const Failure &) {
        m_previousFailed = !inNext;
        throw;
    }
    m_next.end();
}

} // namespace qf
