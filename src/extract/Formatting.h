#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <memory>

namespace qf {

class Reporter;
struct FileTime;

// A number as text: shortest decimal form with at most 15 significant digits,
// no thousands separators, the locale's decimal separator, exponent form from
// 10^15 on.
QString numberText(double value, const QLocale &locale = QLocale());

// A size in the unit of `unitCode` (0 bytes, 1 KB, 2 MB, 3 GB; anything else
// gives the empty text), truncated to two decimals. Failures are reported with
// the caller's `tag` for this procedure.
QString ConvertUnitTo(int16_t unitCode, double size, Reporter &reporter, const QString &tag);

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
    // True when the formats are written by the compiled patterns rather than
    // through QLocale (which re-parses the format for every value).
    bool isCompiled() const;

    // One format, parsed once. Writes exactly what QLocale::toString writes
    // for the same format, or reports that it cannot (then QLocale is used).
    class Pattern;

private:
    QLocale m_locale;
    QString m_dateFormat;
    QString m_timeFormat;
    std::unique_ptr<Pattern> m_date;
    std::unique_ptr<Pattern> m_time;
};

} // namespace qf
