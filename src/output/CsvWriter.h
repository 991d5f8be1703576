#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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
// table's order, as the batch command's CSV of the same properties writes
// them (records::tableColumns, RecordEncoder): the keys, then one record per
// row with raw values, times in ISO 8601 to the microsecond in the local time
// zone.
QByteArray table(const ResultsTable &table, bool tickedOnly = true);

// Writes table() to `path`, replacing the file atomically: an existing file
// keeps its old content unless every byte was written. Throws qf::Failure.
void save(const ResultsTable &table, const QString &path, bool tickedOnly = true);

} // namespace csv

} // namespace qf
