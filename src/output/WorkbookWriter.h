#pragma once

#include <QLocale>

#include <functional>

class QString;

namespace qf {

class Reporter;
class ResultsTable;

// Writes the results table as a workbook of one sheet: the headers in row 1,
// table row r in sheet row r + 1 when it is ticked (an unticked row leaves its
// sheet row empty). Column 1 keeps the row's own text; every "=" is removed
// from the other cells. Texts are written as text, except date texts in the
// locale's own layout (see LocaleDates), which become real dates shown in that
// layout. Columns are sized to their longest text.
//
// The file is replaced atomically. A failure that stops the whole workbook
// (folder missing, more rows than a sheet holds, the file cannot be written)
// throws a Failure and leaves an existing file as it was. A single cell the
// sheet refuses (a text over 32767 characters) is reported to `cellReporter`
// under the spreadsheet export's tag (statement 124 for a header, 152 for
// column 1, 156 for the others) and stays empty; with no reporter it throws.
//
// `yield`, when given, runs once per table row so the window keeps answering;
// a table that loses rows meanwhile ends the workbook with a failure.
void writeWorkbook(const ResultsTable &table, const QString &path, Reporter *cellReporter = nullptr,
                   const QLocale &locale = QLocale::system(),
                   const std::function<void()> &yield = {});

} // namespace qf
