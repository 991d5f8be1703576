#pragma once

#include "base/Failure.h"
#include "extract/ResultsTable.h"

// Bounds-checked reads for the writers. A writer takes its loop bounds when a
// loop starts and yields in between, so the table may have shrunk by the time
// a row or column is read; such a read must fail (and be reported), never
// reach past the table's storage.
namespace qf::tableaccess {

inline constexpr int SubscriptOutOfRange = 9;

[[noreturn]] inline void throwOutOfRange()
{
    throw Failure(SubscriptOutOfRange, QStringLiteral("Index out of bounds"));
}

inline void checkRow(const ResultsTable &table, qsizetype row)
{
    if (row < 0 || row >= table.rowCount())
        throwOutOfRange();
}

inline void checkColumn(const ResultsTable &table, int column)
{
    if (column < 0 || column >= table.columnCount())
        throwOutOfRange();
}

inline bool isChecked(const ResultsTable &table, qsizetype row)
{
    checkRow(table, row);
    return table.isChecked(row);
}

inline const QString &header(const ResultsTable &table, int column)
{
    checkColumn(table, column);
    return table.header(column);
}

// A cell of an existing column; cells a row does not hold read empty.
inline QByteArrayView cellUtf8(const ResultsTable &table, qsizetype row, int column)
{
    checkRow(table, row);
    checkColumn(table, column);
    return table.cellUtf8(row, column);
}

} // namespace qf::tableaccess
