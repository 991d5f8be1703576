#pragma once

#include "output/RecordEncoder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace qf {

// Compares records with those of an earlier output and passes them on with a
// key "change" after "file": "new", "same", or "changed: " and the keys whose
// values differ, joined by blanks. At the end, each earlier record whose file
// did not come again follows as "removed", with its path and no other
// values. Records are matched by "file"; the keys both outputs have are
// compared as their written texts, so the earlier output must have been
// written with the same time and size formats.
//
// The earlier output is read whole into a hash table first: CSV, TSV, JSON,
// JSON Lines (by their first byte and the file name) or SQLite (by its header).
class RecordCompare final : public RecordSink
{
public:
    // `next` receives the compared records; `changesOnly` leaves out "same".
    RecordCompare(RecordSink &next, const RecordStyle &style, bool changesOnly);

    // Reads the earlier output. Throws qf::Failure naming what is wrong.
    void load(const QString &path);
    qsizetype previousCount() const { return qsizetype(m_previous.size()); }

    void begin(const QList<RecordColumn> &columns) override;
    void record(const QList<RecordValue> &values) override;
    void end() override;

    // The inverse of escapedText().
    static QString unescapedText(QStringView text);

private:
    struct Previous
    {
        QString file;       // as the program holds it (unescaped)
        QStringList values; // written texts, in m_previousKeys order
        bool seen = false;
    };
    void loadSqlite(const QString &path);
    void loadText(const QByteArray &bytes, bool json, bool tsv);
    void add(const QStringList &keys, const QStringList &values, bool escaped);
    QString canonical(const RecordValue &value, bool escaped) const;

    RecordSink &m_next;
    RecordStyle m_style;
    bool m_changesOnly;
    bool m_fromSqlite = false;
    QStringList m_previousKeys;
    std::vector<Previous> m_previous;
    std::vector<size_t> m_hashes; // m_previousKeys.size() per record
    QHash<QString, qsizetype> m_index;
    QList<RecordColumn> m_columns;
    // For each column of the new records: its place in the earlier ones, or -1.
    std::vector<qsizetype> m_previousColumn;
};

} // namespace qf
