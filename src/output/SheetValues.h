#pragma once

#include <optional>
#include <string>

namespace qf {

class DateText;
struct FileTime;
struct RawValues;

// A size or date cell as a spreadsheet holds it: a number, and a number
// format that shows it as the cell's text. The workbook and the clipboard's
// table for spreadsheets both write cells so.
struct SheetNumber
{
    double value = 0;
    std::string format; // e.g. 0.00" KB", or the locale's date layout
};

// A row's size in the unit its text uses, with as many decimals as that text
// has: 0" bytes", 0.00" KB", 0.0" MB", 0" GB". None for a text in exponent
// form (from 10^15 on) or with more decimals, which no such format writes.
std::optional<SheetNumber> sheetSize(const RawValues &raw);

// A time as the local date and time its text shows, in days since
// 1899-12-30 (the sheets' day 0), with the date or date-and-time layout of
// `dates`. None for an invalid time, or one before 1900 or after 9999.
std::optional<SheetNumber> sheetDate(const FileTime &time, const DateText &dates);

} // namespace qf
