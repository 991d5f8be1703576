#pragma once

#include <QString>

#include <optional>

namespace qf {

class Operation;
class ResultsTable;

// The clipboard text of the results table: one line per ticked row, no header;
// fields filled with blanks to their column's width and separated by tabs, no
// tab after the last field, blanks at the end of each line removed, CR LF
// after every line. Widths are the longest cell text of each column over all
// rows, ticked or not (headers do not count), in UTF-16 units.
//
// Returns nothing for a table without rows: the clipboard is then left alone.
// `operation`, when given, yields once per row; if the table shrinks meanwhile, the
// read fails with a Failure that the caller's guard reports.
std::optional<QString> CopyListviewToClipboardText(const ResultsTable &table, Operation *operation = nullptr);

} // namespace qf
