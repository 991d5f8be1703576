#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace qf {

class ResultsTable;

// Comma-separated values as RFC 4180 writes them, in UTF-8 without a
// byte-order mark: fields separated by commas, lines ended by CR LF; a field
// holding a comma, a quote, a CR or an LF (or starting or ending with a
// blank) is enclosed in quotes, its quotes doubled.
namespace csv {

QString field(const QString &text);
// One record with its CR LF.
QString line(const QStringList &fields);

// The table's ticked rows (every row when `tickedOnly` is false), in the
// table's order, under a header line of the column headers, with the values
// the cells were made from where the row holds them: sizes as whole bytes,
// dates as ISO 8601 local times with their UTC offset to the nanosecond
// ("2026-12-11T22:15:42.123456789+01:00"). Other cells, and cells without a
// value, are their texts. `columns` picks and orders the columns (all of
// them, in order, when empty).
QByteArray table(const ResultsTable &table, bool tickedOnly = true, const std::vector<int> &columns = {});

// Writes table() to `path`, replacing the file atomically: an existing file
// keeps its old content unless every byte was written. Throws qf::Failure.
void save(const ResultsTable &table, const QString &path, bool tickedOnly = true);

} // namespace csv

} // namespace qf
