#pragma once

#include "output/RecordEncoder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace qf {

class PreviousRecords;

// Compares records with those of an earlier output and passes them on with a
// key "change" after "file": "new", "same", or "changed: " and the keys whose
// values differ, joined by blanks. At the end, each earlier record whose file
// did not come again follows as "removed", with its path and no other
// values. Records are matched by "file"; the keys both outputs have are
// compared as their written texts, so the earlier output must have been
// written with the same time and size formats. When several earlier records
// have one file, the last of them is the one compared; the others follow as
// "removed".
//
// A CSV, TSV or JSON Lines output whose records are in ascending order of
// "file" (as --sort=path writes them) is not held: a first pass notes where
// each record starts (8 B a record, and the path of every 64th), and each
// record is looked up there, right after the one found before or else by a
// binary search. An SQLite
// output is looked up through its index on "file" (a bit a record). Other
// outputs (a JSON array, records in another order) are read whole into a
// hash table first. The format is known by the first bytes and the file name.
class RecordCompare final : public RecordSink
{
public:
    // `next` receives the compared records; `changesOnly` leaves out "same".
    RecordCompare(RecordSink &next, const RecordStyle &style, bool changesOnly);
    ~RecordCompare() override;

    // Opens the earlier output. Throws qf::Failure naming what is wrong.
    void load(const QString &path);
    qsizetype previousCount() const;

    // These throw qf::Failure for the next sink, or when the earlier output
    // cannot be read any more, and then previousFailed() says so.
    void begin(const QList<RecordColumn> &columns) override;
    void record(const QList<RecordValue> &values) override;
    void end() override;
    bool previousFailed() const { return m_previousFailed; }

    // The inverse of escapedText().
    static QString unescapedText(QStringView text);

private:
    QString canonical(const RecordValue &value, bool escaped) const;

    RecordSink &m_next;
    RecordStyle m_style;
    bool m_changesOnly;
    std::unique_ptr<PreviousRecords> m_previous;
    bool m_previousFailed = false;
    QList<RecordColumn> m_columns;
    // For each column of the new records: its place in the earlier ones, or -1.
    std::vector<qsizetype> m_previousColumn;
};

} // namespace qf
