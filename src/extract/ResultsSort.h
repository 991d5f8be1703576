#pragma once

#include <QtGlobal>

#include <QCollator>

#include <cstdint>
#include <optional>
#include <vector>

namespace qf {

class ResultsTable;
struct FileTime;

// Nanoseconds since the epoch, the number a date sorts by. A time outside the
// ~292 years either side that these hold is kept at the nearer end, so the
// order stays.
std::optional<qint64> epochNanoseconds(const FileTime &time);

// The order a click on a results header puts the rows in. Columns whose cells
// carry a number (sizes in bytes, times in nanoseconds: the rows' raw values
// of the column's property) sort by that number,
// rows without one first; every other column sorts by its text as a person
// reads it (QCollator with numeric mode: "file9" before "file10"). Rows that
// compare equal keep the order they had. Descending is the exact reverse of
// ascending except that equal rows still keep their order.
//
// Returns the new order: element i is the index of the row that goes to
// place i (what ResultsTable::reorderRows takes).
class ResultsSort
{
public:
    // The collator text columns sort with: the user's locale in numeric
    // mode. The plain "C" locale compares code points only, so in its place
    // the root order of English is used.
    static QCollator collator();

    static std::vector<uint32_t> order(const ResultsTable &table, int column, bool descending,
                                       const QCollator &collator);
};

} // namespace qf
