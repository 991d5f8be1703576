#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QCollator>

namespace qf {

class ResultsTable;

// The order a click on a results header puts the rows in. Columns whose cells
// carry a number (sizes in bytes, times in nanoseconds) sort by that number,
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
    // The number a row's cell in the column sorts by, nothing when the row
    // has none. A column sorted by its text is given no such function.
    using NumberOf = std::function<std::optional<qint64>(qsizetype row)>;

    // The collator text columns sort with: the user's locale in numeric
    // mode. The plain "C" locale compares code points only, so in its place
    // the root order of English is used.
    static QCollator collator();

    static std::vector<uint32_t> order(const ResultsTable &table, int column, bool descending, const NumberOf &numberOf,
                                       const QCollator &collator);
};

} // namespace qf
