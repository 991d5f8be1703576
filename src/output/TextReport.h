#pragma once

#include <QString>

class QIODevice;

namespace qf {

class Operation;
class Reporter;
class ResultsTable;

// The report writer's location tag in its reports.
inline const QString ReportWriterTag = QStringLiteral("in Quillfacet2021/08/31.Main.SaveListviewProperlySpaced ");

// Writes the results table as the column-aligned text report: a header line,
// then one line per ticked row; every field is its text, blanks up to the
// column's width and a tab; CR LF after every line; UTF-8 without BOM. The
// widths are the longest header or cell text of each column over all rows,
// ticked or not, counted in UTF-16 units.
//
// The file is replaced atomically (platform::AtomicFile): it appears, complete,
// only when every line was written; after any failure an existing file keeps
// its old content. Failures are reported with the writer's tag and statement
// number and the writer goes on. `progress` may be null.
void SaveListviewProperlySpaced(const ResultsTable &table, const QString &path, Operation *progress,
                                Reporter &reporter);

// The same report written to a device the caller opened for writing (standard
// output, a buffer), which stays open: statement 156 checks that it is, 232
// flushes it. Every write is checked; after a failed one, every later line and
// the end fail with the same cause.
void SaveListviewProperlySpaced(const ResultsTable &table, QIODevice &device, Operation *progress, Reporter &reporter);

} // namespace qf
