#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qf {

class Reporter;
class DatePattern;
struct FileTime;

// A number as text: shortest decimal form with at most 15 significant digits,
// no thousands separators, the locale's decimal separator, exponent form from
// 10^15 on.
QString numberText(double value, const QLocale &locale);
// The same in the default locale, which only a fraction asks for.
QString numberText(double value);

// A size in the unit of `unitCode` (0 bytes, 1 KB, 2 MB, 3 GB; anything else
// gives the empty text), truncated to two decimals. Failures are reported with
// the caller's `tag` for this procedure.
QString ConvertUnitTo(int16_t unitCode, double size, Reporter &reporter, const QString &tag);
// The two halves of that text: the number (bytes as they are; KB, MB and GB
// truncated toward zero at two decimals; throws Failure 6 when it is not
// finite) and what follows it (" bytes", " KB", " MB", "GB"; empty for any
// other code).
double sizeInUnit(int16_t unitCode, double size);
QLatin1StringView unitSuffix(int16_t unitCode);

// A time in ISO 8601 with its UTC offset in the local time zone
// ("2024-02-29T23:59:59.000000+01:00"), or in UTC ("...Z"), to the
// microsecond (truncated) or the nanosecond. Empty for an invalid time.
QString isoTime(const FileTime &time, bool utc, bool nanoseconds);

// Attribute bits as words, highest bit first, joined by "; "; 0 is "Normal".
QString FileStrAttributes(uint8_t attributes);

// Dates as the results table shows them: the locale's short date, a blank and
// its long time without the time-zone name; the time is left out at exactly
// midnight. The formats are resolved once, the time zone through localtime_r.
class DateText
{
public:
    explicit DateText(const QLocale &locale = QLocale());
    ~DateText();
    // Empty for an invalid time (a file system that keeps no birth time).
    QString format(const FileTime &time) const;
    QString format(int64_t secondsSinceEpoch) const;

    // The local date and clock time a text shows (whole seconds, a leap
    // second as :59), through the same time-zone conversion.
    struct LocalTime
    {
        int year, month, day, hour, minute, second;
        // The text leaves the time out at exactly midnight.
        bool showsTime() const { return hour != 0 || minute != 0 || second != 0; }
    };
    // Empty for an invalid time; throws Failure 6 where the system cannot convert it.
    std::optional<LocalTime> localTime(const FileTime &time) const;

    // The same layouts as spreadsheet number format codes, made from the same
    // patterns: the short date alone, and the short date with the long time.
    // A layout the patterns cannot read falls back to the ISO layout.
    const std::string &sheetDateFormat() const { return m_sheetDate; }
    const std::string &sheetDateTimeFormat() const { return m_sheetDateTime; }
    // One date or time format as a spreadsheet number format code; empty when
    // the pattern cannot read it.
    static std::string sheetFormat(const QString &format);
    // True when the formats are written by the compiled patterns rather than
    // through QLocale (which re-parses the format for every value).
    bool isCompiled() const;

private:
    QLocale m_locale;
    QString m_dateFormat;
    QString m_timeFormat;
    std::unique_ptr<DatePattern> m_date;
    std::unique_ptr<DatePattern> m_time;
    std::string m_sheetDate;
    std::string m_sheetDateTime;
};

} // namespace qf
