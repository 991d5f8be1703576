#pragma once

#include "extract/Property.h"
#include "output/RecordEncoder.h"

#include <QList>
#include <QString>

namespace qf {

class ResultsTable;
struct RawValues;

// The records of a results table, as the batch command writes them and the
// window exports them: the key "file" for the path the row was made for,
// then one key per property (its batch-command name). With raw values sizes
// are bytes, times are times, attributes are words with their bits in
// "attributes_bits", and the type is the MIME type name with its description
// in "type_description"; otherwise each property is the text the table shows.
namespace records {

inline constexpr char FileKey[] = "file";

// The attribute bits as lower-case words, lowest bit first ("readonly",
// "hidden", "system", "volume", "directory", "archive", "alias", "compressed").
QStringList attributeWords(uint32_t attributes);

void appendColumns(Property property, bool raw, QList<RecordColumn> &columns);
// The values of `property` in `row`, whose cell is in `column` (-1: none).
void appendValues(Property property, const ResultsTable &table, qsizetype row, int column, const RawValues &rawValues,
                  bool raw, QList<RecordValue> &values);

// Every column of the table: "file" for the first, then the properties' keys
// (a column without a property is keyed by its header and holds its text).
QList<RecordColumn> tableColumns(const ResultsTable &table, bool raw = true);
QList<RecordValue> tableRecord(const ResultsTable &table, qsizetype row, bool raw = true);

} // namespace records

} // namespace qf
