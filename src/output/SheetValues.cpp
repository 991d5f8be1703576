/*
 * Turns a row's size and a file time into spreadsheet cells, each a number with a number format.
 * sheetSize keeps a size only when its shortest text has at most two decimals; sheetDate counts
 * days from 1899-12-30 in the local time `dates` gives.
 */
#include "output/SheetValues.h"

#include "base/Failure.h"
#include "extract/Formatting.h"
#include "extract/ResultsTable.h"

#include <QDate>
#include <QString>

namespace qf {

std::optional<SheetNumber> sheetSize(const RawValues &raw)
{
    // Only units 0 to 3 have a suffix and format; any other unit gives no cell.
    if (raw.sizeUnit < 0 || raw.sizeUnit > 3)
        return std::nullopt;
    double value = 0;
    try {
        value = sizeInUnit(raw.sizeUnit, double(raw.size));
    } catch (const Failure &) {
        return std::nullopt;
    }
    // Up to 15 significant digits, without trailing zeros: 1.5 gives "1.5", one decimal, so the
    // format is 0.0 followed by the quoted suffix.
    const QString digits = QString::number(value, 'G', 15);
    if (digits.contains(u'E') || digits.contains(u'e'))
        return std::nullopt;
    const qsizetype point = digits.indexOf(u'.');
    const int decimals = point < 0 ? 0 : int(digits.size() - point - 1);
    if (decimals > 2)
        return std::nullopt;
    std::string code = decimals == 0 ? "0" : "0." + std::string(size_t(decimals), '0');
    const QLatin1StringView suffix = unitSuffix(raw.sizeUnit);
    code += '"';
    code.append(suffix.data(), size_t(suffix.size()));
    code += '"';
    return SheetNumber{value, std::move(code)};
}

std::optional<SheetNumber> sheetDate(const FileTime &time, const DateText &dates)
{
    std::optional<DateText::LocalTime> local;
    try {
        local = dates.localTime(time);
    } catch (const Failure &) {
        return std::nullopt;
    }
    if (!local || local->year < 1900 || local->year > 9999)
        return std::nullopt;
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2, and noon on 2000-01-01 gives 36526 + 43200 /
    // 86400 = 36526.5.
    const qint64 days = QDate(local->year, local->month, local->day).toJulianDay() - QDate(1899, 12, 30).toJulianDay();
    const double seconds = local->hour * 3600.0 + local->minute * 60.0 + local->second;
    return SheetNumber{double(days) + seconds / 86400.0,
                       local->showsTime() ? dates.sheetDateTimeFormat() : dates.sheetDateFormat()};
}

} // namespace qf
