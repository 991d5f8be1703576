/*
 * Reverses the record escaping, and keeps earlier records in memory: add() stores each file with
 * one hash per value and indexes its latest record, find() picks the record holds() compares
 * against, and forEachUnseen() walks those find() never reached.
 */
#include "output/RecordComparePrevious.h"

namespace qf {

QString unescapedRecordText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // \x with two hex digits of 0x80 or more becomes the low surrogate 0xDC00 plus that byte,
        // e.g. \xff gives U+DCFF; any other backslash before a character is dropped and that
        // character kept.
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

HashedRecords::HashedRecords(QStringList keys, bool fromSqlite)
{
    m_keys = std::move(keys);
    m_fromSqlite = fromSqlite;
}

void HashedRecords::add(QString file, const QStringList &values)
{
    Record r;
    r.file = std::move(file);
    // A missing value hashes as an empty string, so each record has exactly keys().size() hashes
    // and record n's start at n × keys().size().
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        m_hashes.push_back(qHash(values.value(i)));
    // A later record of the same file takes its place.
    m_index.insert(r.file, qsizetype(m_records.size()));
    m_records.push_back(std::move(r));
}

bool HashedRecords::find(const QString &file)
{
    const auto found = m_index.constFind(file);
    if (found == m_index.cend())
        return false;
    m_found = *found;
    m_records[size_t(m_found)].seen = true;
    return true;
}

bool HashedRecords::holds(qsizetype at, const QString &text) const
{
    return qHash(text) == m_hashes[size_t(m_found) * size_t(m_keys.size()) + size_t(at)];
}

void HashedRecords::forEachUnseen(const std::function<void(const QString &)> &take)
{
    for (const Record &r : m_records)
        if (!r.seen)
            take(r.file);
}

} // namespace qf
