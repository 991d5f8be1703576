#pragma once

#include <QString>

#include <memory>
#include <vector>

class QMimeData;

namespace qf {

class ResultsTable;

// The results rows a user copies with Ctrl+C: the chosen rows under a header
// line, only the chosen columns (those the view shows, in the order it shows
// them), each cell as it is displayed. Offered three ways: tab-separated
// plain text (a field holding a tab, quote or line end is quoted, quotes
// doubled), text/csv (RFC 4180) and text/html (a table whose sizes and dates
// a spreadsheet takes as numbers and dates); the last two only up to
// MaxRichRows rows.
struct SelectionCopy
{
    static constexpr size_t MaxRichRows = 100000;

    static QString tabSeparated(const ResultsTable &table, const std::vector<qsizetype> &rows,
                                const std::vector<int> &columns);
    static QString commaSeparated(const ResultsTable &table, const std::vector<qsizetype> &rows,
                                  const std::vector<int> &columns);
    static QString html(const ResultsTable &table, const std::vector<qsizetype> &rows, const std::vector<int> &columns);
    static std::unique_ptr<QMimeData> mimeData(const ResultsTable &table, const std::vector<qsizetype> &rows,
                                               const std::vector<int> &columns);
};

} // namespace qf
