#pragma once

#include "base/Failure.h"
#include "extract/Property.h"
#include "extract/ResultsTable.h"

#include <cstring>
#include <string>
#include <vector>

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

// Whether a column holds file names or paths: the path column and the name
// and path properties.
inline bool holdsNames(const ResultsTable &table, int column)
{
    if (table.isPathColumn(column))
        return true;
    switch (table.columnProperty(column).value_or(Property::Count)) {
    case Property::Name:
    case Property::ShortName:
    case Property::ParentFolder:
    case Property::Path:
    case Property::ShortPath:
        return true;
    default:
        return false;
    }
}

// Which columns of the table hold names, worked out once per writing.
inline std::vector<char> nameColumns(const ResultsTable &table)
{
    std::vector<char> names(size_t(table.columnCount()), 0);
    for (int c = 0; c < table.columnCount(); ++c)
        names[size_t(c)] = holdsNames(table, c) ? 1 : 0;
    return names;
}

// A name as a writer of lines shows it. A name holding a CR or LF would end
// its line early, and a crafted one could pass for further rows: it is
// written with "\r" and "\n" in their place and its backslashes doubled.
// Every other name keeps its exact bytes. `scratch` holds an escaped text.
inline QByteArrayView lineSafeName(QByteArrayView name, std::string &scratch)
{
    const char *data = name.data();
    const size_t size = size_t(name.size());
    if (size == 0 || (std::memchr(data, '\r', size) == nullptr && std::memchr(data, '\n', size) == nullptr))
        return name;
    scratch.clear();
    for (size_t i = 0; i < size; ++i) {
        switch (data[i]) {
        case '\r':
            scratch.append("\\r", 2);
            break;
        case '\n':
            scratch.append("\\n", 2);
            break;
        case '\\':
            scratch.append("\\\\", 2);
            break;
        default:
            scratch.push_back(data[i]);
        }
    }
    return QByteArrayView(scratch.data(), qsizetype(scratch.size()));
}

// A cell as a writer of lines shows it: see lineSafeName for columns of
// names; other cells unchanged.
inline QByteArrayView lineSafeCell(const ResultsTable &table, qsizetype row, int column, const std::vector<char> &names,
                                   std::string &scratch)
{
    const QByteArrayView cell = cellUtf8(table, row, column);
    if (size_t(column) < names.size() && names[size_t(column)] != 0)
        return lineSafeName(cell, scratch);
    return cell;
}

} // namespace qf::tableaccess
