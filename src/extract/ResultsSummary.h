#pragma once

#include "extract/ResultsTable.h"

#include <QHash>
#include <QString>

#include <array>
#include <vector>

namespace qf {

// What the rows of the results table add up to: how many files, how many
// bytes, how many rows failed, and the bytes and files by type description,
// by extension, by top-level folder below the folder all rows share, and by
// the year they were last modified. Every figure comes from the rows' raw
// values and their paths, never from the texts the other cells show.
//
// The rows are counted a slice at a time (step), so that a window can keep
// answering while a million rows are summed; the table must not change
// between the first step and the figures.
class ResultsSummary
{
public:
    enum Chart { ByType, ByExtension, ByFolder, ByYear, ChartCount };

    struct Bar
    {
        QString label;
        QString key; // what rows of this bar share (see barOf)
        qint64 bytes = 0;
        qint64 files = 0;
    };
    struct Figures
    {
        qint64 files = 0;
        qint64 bytes = 0; // of the rows whose file was read
        qint64 failed = 0;
        QString commonFolder; // the folder every row lies in, "" when none
        std::array<std::vector<Bar>, ChartCount> charts;
    };

    explicit ResultsSummary(const ResultsTable &table);

    // Counts up to `rows` more rows; returns true once every row is counted.
    bool step(qsizetype rows);
    bool done() const { return m_next >= m_table.rowCount(); }
    // The figures of the rows counted so far.
    Figures figures() const;

    // The key of the bar a row belongs to in a chart, as Bar::key gives it.
    // The folder chart needs the common folder of the figures.
    QString barOf(qsizetype row, Chart chart, const QString &commonFolder) const;

private:
    struct Sum
    {
        qint64 bytes = 0;
        qint64 files = 0;
    };
    QString typeKey(qsizetype row) const;
    QString yearKey(qsizetype row) const;

    const ResultsTable &m_table;
    qsizetype m_next = 0;
    qint64 m_bytes = 0;
    qint64 m_failed = 0;
    QHash<QString, Sum> m_byType;
    QHash<QString, Sum> m_byExtension;
    QHash<QString, Sum> m_byParent; // by the folder that holds the file
    QHash<QString, Sum> m_byYear;
    // The local years met so far, and the seconds each spans.
    struct YearSpan
    {
        int64_t start;
        int64_t end;
        QString text;
    };
    mutable std::vector<YearSpan> m_years;
};

} // namespace qf
