#pragma once

#include <QLocale>

class QString;

namespace qf {

namespace platform {
class AtomicFile;
}

class Guard;
class Operation;
class ResultsTable;

// Writes the results table as a workbook of one sheet: the headers in row 1,
// table row r in sheet row r + 1 when it is ticked (an unticked row leaves its
// sheet row empty). Column 1 keeps the row's own text; every "=" is removed
// from the other cells. Cells are written as text, except those made from the
// row's raw values in their own columns: dates become real dates (the local
// time the text shows, in the number format of the `locale`'s short date and
// long time, or its short date alone at midnight) and sizes real numbers in
// the unit the text shows, in a number format that writes that text ("1221
// bytes", "0.43 KB"). A date before 1900 and a size in exponent form stay
// text; an empty cell stays empty. Columns are sized to their longest text.
//
// The file is replaced atomically. A failure that stops the whole workbook
// (folder missing, more rows than a sheet holds, the file cannot be written)
// throws a Failure and leaves an existing file as it was. A single cell the
// sheet refuses (a text over 32767 characters) is reported through the
// caller's `cellGuard` (statement 124 for a header, 152 for column 1, 156 for
// the others) and stays empty; with no guard it throws.
//
// `operation`, when given, yields once per table row so the window keeps
// answering; a table that loses rows meanwhile ends the workbook with a failure.
void writeWorkbook(const ResultsTable &table, const QString &path, Guard *cellGuard = nullptr,
                   const QLocale &locale = QLocale(), Operation *operation = nullptr);
// The same into a target the caller opened already (so that a bad target is
// known before the table is made); committed when the workbook is complete.
void writeWorkbook(const ResultsTable &table, platform::AtomicFile &file, Guard *cellGuard = nullptr,
                   const QLocale &locale = QLocale(), Operation *operation = nullptr);

} // namespace qf
