#include "extract/Formatting.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "platform/FileService.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace qf {

QString numberText(double value, const QLocale &locale)
{
    // A whole number below 10^15 is its digits in the 'G' form too (no
    // exponent, no point); most sizes in bytes are, and integers format faster.
    if (value >= 0 && value < 1e15 && value == std::floor(value))
        return QString::number(qint64(value));
    QString text = QString::number(value, 'G', 15);
    const QString point = locale.decimalPoint();
    if (point != QLatin1String("."))
        text.replace(u'.', point);
    return text;
}

double sizeInUnit(int16_t unitCode, double size)
{
    double divisor = 0;
    switch (unitCode) {
    case 1:
        divisor = 1024.0;
        break;
    case 2:
        divisor = 1048576.0;
        break;
    case 3:
        divisor = 1073741824.0;
        break;
    default:
        return size;
    }
    // Truncates toward zero at two decimals: 1023 bytes are 0.99 KB, never 1 KB.
    const double hundredths = std::trunc(size / divisor * 100.0);
    if (!std::isfinite(hundredths))
        throw Failure(FailureCode::Overflow, QStringLiteral("Overflow"));
    return hundredths / 100.0;
}

QLatin1StringView unitSuffix(int16_t unitCode)
{
    switch (unitCode) {
    case 0:
        return QLatin1StringView(" bytes");
    case 1:
        return QLatin1StringView(" KB");
    case 2:
        return QLatin1StringView(" MB");
    case 3:
        return QLatin1StringView("GB");
    default:
        return {};
    }
}

QString ConvertUnitTo(int16_t unitCode, double size, Reporter &reporter, const QString &tag)
{
    Guard guard(reporter, tag);
    QString result;
    if (unitCode >= 0 && unitCode <= 3) {
        // Statements 102 (bytes), 106 (KB), 110 (MB) and 114 (GB).
        guard.run(102 + 4 * unitCode, [&] { result = numberText(sizeInUnit(unitCode, size)) + unitSuffix(unitCode); });
    } else {
        guard.run(118, [&] { result.clear(); });
    }
    return result;
}

QString isoTime(const FileTime &time, bool utc, bool nanoseconds)
{
    if (!time.valid)
        return QString();
    const std::time_t seconds = std::time_t(time.seconds);
    std::tm tm{};
    if (utc ? gmtime_r(&seconds, &tm) == nullptr : localtime_r(&seconds, &tm) == nullptr)
        return QString();
    char text[80];
    const unsigned fraction = nanoseconds ? unsigned(time.nanoseconds) : unsigned(time.nanoseconds / 1000);
    int n = std::snprintf(text, sizeof text,
                          nanoseconds ? "%04d-%02d-%02dT%02d:%02d:%02d.%09u" : "%04d-%02d-%02dT%02d:%02d:%02d.%06u",
                          tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
    if (utc) {
        std::snprintf(text + n, sizeof text - size_t(n), "Z");
    } else {
        const long offset = tm.tm_gmtoff;
        const long magnitude = offset < 0 ? -offset : offset;
        std::snprintf(text + n, sizeof text - size_t(n), "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
                      (magnitude / 60) % 60);
    }
    return QString::fromLatin1(text);
}

QString FileStrAttributes(uint8_t attributes)
{
    if (attributes == 0)
        return QStringLiteral("Normal");
    static const struct
    {
        unsigned bit;
        const char *word;
    } words[] = {{128, "Compressed"}, {64, "Alias"}, {32, "Archive"}, {16, "Directory"},
                 {8, "Volume"},       {4, "System"}, {2, "Hidden"},   {1, "Read Only"}};
    QString text;
    unsigned remaining = attributes;
    for (const auto &w : words) {
        if (remaining / w.bit == 1) {
            if (!text.isEmpty())
                text += QLatin1String("; ");
            text += QLatin1String(w.word);
        }
        remaining %= w.bit;
        if (remaining == 0)
            break;
    }
    return text;
}

namespace {
// The long time format names the time zone with "t"; the table leaves it out.
QString withoutTimeZone(QString format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed();
}
} // namespace

// A date or time format as a list of pieces: literal text, or a field with
// its width. Covers the letters the locales' short date and long time formats
// use; anything else makes the pattern unusable and QLocale takes over.
class DateText::Pattern
{
public:
    Pattern(const QLocale &locale, const QString &format) : m_locale(locale)
    {
        m_parsed = parse(format);
        m_usable = m_parsed && locale.zeroDigit() == QLatin1String("0");
    }
    // Read in full: every letter is a field this pattern knows.
    bool parsed() const { return m_parsed; }
    // Parsed, and writing the digits QLocale writes.
    bool usable() const { return m_usable; }

    // The same layout as a spreadsheet number format code; empty when the
    // format could not be read. Names, digits and the AM/PM words come from
    // the spreadsheet's own locale.
    std::string sheetFormat() const
    {
        if (!m_parsed)
            return {};
        std::string out;
        for (const Piece &p : m_pieces) {
            const auto width = size_t(p.width);
            switch (p.field) {
            case Field::Literal:
                out += sheetLiteral(p.text);
                break;
            case Field::Day:
            case Field::DayName:
                out.append(width, 'd');
                break;
            case Field::Month:
            case Field::MonthName:
            case Field::Minute:
                out.append(width, 'm');
                break;
            case Field::Year:
                out.append(width, 'y');
                break;
            case Field::Hour24:
            case Field::Hour12:
                out.append(width, 'h');
                break;
            case Field::Second:
                out.append(width, 's');
                break;
            case Field::AmPm:
                out += p.width == 1 ? "AM/PM" : "am/pm";
                break;
            }
        }
        return out;
    }

    void write(QString &out, const struct tm &t) const
    {
        for (const Piece &p : m_pieces) {
            switch (p.field) {
            case Field::Literal:
                out += p.text;
                break;
            case Field::Day:
                number(out, t.tm_mday, p.width);
                break;
            case Field::DayName:
                out += dayName(t.tm_wday, p.width);
                break;
            case Field::Month:
                number(out, t.tm_mon + 1, p.width);
                break;
            case Field::MonthName:
                out += p.width == 3 ? m_shortMonths[t.tm_mon] : m_longMonths[t.tm_mon];
                break;
            case Field::Year:
                if (p.width == 2)
                    number(out, (t.tm_year + 1900) % 100, 2);
                else
                    number(out, t.tm_year + 1900, 4);
                break;
            case Field::Hour24:
                number(out, t.tm_hour, p.width);
                break;
            case Field::Hour12:
                number(out, t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12, p.width);
                break;
            case Field::Minute:
                number(out, t.tm_min, p.width);
                break;
            case Field::Second:
                number(out, t.tm_sec > 59 ? 59 : t.tm_sec, p.width);
                break;
            case Field::AmPm: {
                const QString &text = t.tm_hour < 12 ? m_am : m_pm;
                out += p.width == 1 ? text.toUpper() : text.toLower();
                break;
            }
            }
        }
    }

private:
    enum class Field { Literal, Day, DayName, Month, MonthName, Year, Hour24, Hour12, Minute, Second, AmPm };
    struct Piece
    {
        Field field;
        int width;
        QString text;
    };

    static void number(QString &out, int value, int width)
    {
        if (value < 0) {
            out += u'-';
            value = -value;
        }
        char digits[12];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        for (int i = n; i < width; ++i)
            out += u'0';
        while (n > 0)
            out += QLatin1Char(digits[--n]);
    }

    // Literal text in a number format: the usual separators as they are,
    // anything else quoted.
    static std::string sheetLiteral(const QString &text)
    {
        static const QString plain = QStringLiteral(" /:-.,");
        std::string out;
        QString quoted;
        auto flush = [&] {
            if (!quoted.isEmpty()) {
                out += '"';
                out += quoted.toStdString();
                out += '"';
                quoted.clear();
            }
        };
        for (const QChar ch : text) {
            if (plain.contains(ch)) {
                flush();
                out += char(ch.unicode());
            } else if (ch == u'"') {
                flush();
                out += "\\\"";
            } else {
                quoted += ch;
            }
        }
        flush();
        return out;
    }

    const QString &dayName(int weekday, int width) const
    {
        const int index = weekday == 0 ? 6 : weekday - 1; // Monday first
        return width == 3 ? m_shortDays[index] : m_longDays[index];
    }

    bool parse(const QString &format)
    {
        bool twelveHour = format.contains(QLatin1String("ap"), Qt::CaseInsensitive) || format.contains(u'a')
                          || format.contains(u'A');
        qsizetype i = 0;
        QString literal;
        auto flush = [&] {
            if (!literal.isEmpty())
                m_pieces.push_back({Field::Literal, 0, literal});
            literal.clear();
        };
        while (i < format.size()) {
            const QChar c = format[i];
            if (c == u'\'') {
                // Quoted text; two quotes in a row are one quote.
                if (i + 1 < format.size() && format[i + 1] == u'\'') {
                    literal += u'\'';
                    i += 2;
                    continue;
                }
                const qsizetype end = format.indexOf(u'\'', i + 1);
                if (end < 0)
                    return false;
                literal += format.mid(i + 1, end - i - 1).replace(QLatin1String("''"), QLatin1String("'"));
                i = end + 1;
                continue;
            }
            qsizetype run = 1;
            while (i + run < format.size() && format[i + run] == c)
                ++run;
            Field field = Field::Literal;
            int width = 0;
            switch (c.unicode()) {
            case 'd':
                width = int(qMin<qsizetype>(run, 4));
                field = width >= 3 ? Field::DayName : Field::Day;
                break;
            case 'M':
                width = int(qMin<qsizetype>(run, 4));
                field = width >= 3 ? Field::MonthName : Field::Month;
                break;
            case 'y':
                if (run != 2 && run != 4)
                    return false;
                width = int(run);
                field = Field::Year;
                break;
            case 'h':
            case 'H':
                width = int(qMin<qsizetype>(run, 2));
                field = (c == u'h' && twelveHour) ? Field::Hour12 : Field::Hour24;
                break;
            case 'm':
                width = int(qMin<qsizetype>(run, 2));
                field = Field::Minute;
                break;
            case 's':
                width = int(qMin<qsizetype>(run, 2));
                field = Field::Second;
                break;
            case 'a':
            case 'A':
                // "AP"/"ap" or a lone "A"/"a": upper or lower case.
                width = c == u'A' ? 1 : 2;
                field = Field::AmPm;
                run = (i + 1 < format.size() && (format[i + 1] == u'p' || format[i + 1] == u'P')) ? 2 : 1;
                break;
            case 'z':
            case 't':
            case 'g':
                return false;
            default:
                literal += format.mid(i, run);
                i += run;
                continue;
            }
            flush();
            m_pieces.push_back({field, width, QString()});
            i += run;
        }
        flush();
        for (int m = 1; m <= 12; ++m) {
            m_shortMonths[m - 1] = m_locale.monthName(m, QLocale::ShortFormat);
            m_longMonths[m - 1] = m_locale.monthName(m, QLocale::LongFormat);
        }
        for (int d = 1; d <= 7; ++d) {
            m_shortDays[d - 1] = m_locale.dayName(d, QLocale::ShortFormat);
            m_longDays[d - 1] = m_locale.dayName(d, QLocale::LongFormat);
        }
        m_am = m_locale.amText();
        m_pm = m_locale.pmText();
        return true;
    }

    QLocale m_locale;
    std::vector<Piece> m_pieces;
    QString m_shortMonths[12], m_longMonths[12], m_shortDays[7], m_longDays[7];
    QString m_am, m_pm;
    bool m_parsed = false;
    bool m_usable = false;
};

namespace {
// Times that exercise every field: one- and two-digit days, months, hours,
// both halves of the day, every weekday and month.
bool patternsAgree(const DateText::Pattern &date, const DateText::Pattern &time, const QLocale &locale,
                   const QString &dateFormat, const QString &timeFormat)
{
    for (int i = 0; i < 24; ++i) {
        struct tm t
        { };
        t.tm_year = 2026 - 1900 - (i % 3) * 17;
        t.tm_mon = i % 12;
        t.tm_mday = 1 + (i * 5) % 28;
        t.tm_hour = i;
        t.tm_min = (i * 7) % 60;
        t.tm_sec = (i * 13) % 60;
        const QDate d(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        t.tm_wday = d.dayOfWeek() % 7;
        QString ours;
        date.write(ours, t);
        ours += u' ';
        time.write(ours, t);
        const QString theirs = locale.toString(d, dateFormat) + u' '
                               + locale.toString(QTime(t.tm_hour, t.tm_min, t.tm_sec), timeFormat);
        if (ours != theirs)
            return false;
    }
    return true;
}
} // namespace

DateText::DateText(const QLocale &locale)
    : m_locale(locale),
      m_dateFormat(locale.dateFormat(QLocale::ShortFormat)),
      m_timeFormat(withoutTimeZone(locale.timeFormat(QLocale::LongFormat)))
{
    tzset();
    auto date = std::make_unique<Pattern>(locale, m_dateFormat);
    auto time = std::make_unique<Pattern>(locale, m_timeFormat);
    if (date->parsed() && time->parsed()) {
        m_sheetDate = date->sheetFormat();
        m_sheetDateTime = m_sheetDate + ' ' + time->sheetFormat();
    } else {
        m_sheetDate = "yyyy-mm-dd";
        m_sheetDateTime = "yyyy-mm-dd hh:mm:ss";
    }
    // The compiled patterns are used only where they write what QLocale writes.
    if (date->usable() && time->usable() && patternsAgree(*date, *time, locale, m_dateFormat, m_timeFormat)) {
        m_date = std::move(date);
        m_time = std::move(time);
    }
}

DateText::~DateText() = default;

bool DateText::isCompiled() const
{
    return m_date != nullptr;
}

std::string DateText::sheetFormat(const QString &format)
{
    return Pattern(QLocale::c(), format).sheetFormat();
}

namespace {
struct tm localCalendar(int64_t secondsSinceEpoch)
{
    const time_t t = time_t(secondsSinceEpoch);
    struct tm local;
    if (!localtime_r(&t, &local))
        throw Failure(FailureCode::Overflow, QStringLiteral("Overflow"));
    // A leap second (tm_sec 60) is shown as :59.
    if (local.tm_sec > 59)
        local.tm_sec = 59;
    return local;
}
} // namespace

std::optional<DateText::LocalTime> DateText::localTime(const FileTime &time) const
{
    if (!time.valid)
        return std::nullopt;
    const struct tm local = localCalendar(time.seconds);
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

QString DateText::format(const FileTime &time) const
{
    if (!time.valid)
        return QString();
    return format(time.seconds);
}

QString DateText::format(int64_t secondsSinceEpoch) const
{
    const struct tm local = localCalendar(secondsSinceEpoch);
    const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    if (m_date) {
        QString text;
        text.reserve(32);
        m_date->write(text, local);
        if (!midnight) {
            text += u' ';
            m_time->write(text, local);
        }
        return text;
    }
    const QDate date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    QString text = m_locale.toString(date, m_dateFormat);
    if (!midnight) {
        text += u' ';
        text += m_locale.toString(QTime(local.tm_hour, local.tm_min, local.tm_sec), m_timeFormat);
    }
    return text;
}

} // namespace qf
