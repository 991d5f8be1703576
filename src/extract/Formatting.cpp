/*
 * Turns file facts into the text the results table shows: plain numbers with the locale's decimal
 * point, sizes cut down to a unit with its suffix, ISO 8601 times with a zone, attribute bytes as
 * words, and local dates in the locale's short date and long time formats. ConvertUnitTo runs its
 * conversion as a numbered statement under a Guard, so a failure there is reported against that
 * statement. DateText reads the locale's formats once and compiles them into DatePattern objects.
 * It keeps them only when they write what QLocale writes for sample times; otherwise every call
 * formats through QLocale.
 */
#include "extract/Formatting.h"

#include "extract/DatePattern.h"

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

namespace {

// A whole number below 10^15 is its digits in the 'G' form too (no exponent,
// no point); most sizes in bytes are, and integers format faster.
bool isPlainWhole(double value)
{
    // From 10^15 up the 'G' form with 15 digits would take an exponent, and the bound also keeps
    // the qint64 cast exact; negatives and fractions take the general path.
    return value >= 0 && value < 1e15 && value == std::floor(value);
}

} // namespace

QString numberText(double value)
{
    // The whole-number case never builds a QLocale: 1536 gives "1536".
    if (isPlainWhole(value))
        return QString::number(qint64(value));
    return numberText(value, QLocale());
}

QString numberText(double value, const QLocale &locale)
{
    if (isPlainWhole(value))
        return QString::number(qint64(value));
    // Fifteen significant digits: 0.99 gives "0.99", 1.5e20 gives "1.5E+20".
    QString text = QString::number(value, 'G', 15);
    const QString point = locale.decimalPoint();
    // Under a locale whose decimal point is a comma, "0.99" becomes "0,99".
    if (point != QLatin1String("."))
        text.replace(u'.', point);
    return text;
}

double sizeInUnit(int16_t unitCode, double size)
{
    double divisor = 0;
    // Example: unit 1 and 1536 bytes give 1536 / 1024 * 100 = 150, so 1.5; unit 2 and 1048575
    // bytes give 99.99..., cut to 99, so 0.99.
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
        // Any code but 1 to 3 returns the size untouched, with no truncation.
        return size;
    }
    // Truncates toward zero at two decimals: 1023 bytes are 0.99 KB, never 1 KB.
    const double hundredths = std::trunc(size / divisor * 100.0);
    // A quotient that overflows to infinity, or is NaN, becomes an Overflow failure.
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
        // A code outside 0 to 3 still counts as a statement (118) and yields empty text.
        guard.run(118, [&] { result.clear(); });
    }
    return result;
}

QString isoTime(const FileTime &time, bool utc, bool nanoseconds)
{
    // A time the look-up could not read gives empty text.
    if (!time.valid)
        return QString();
    const std::time_t seconds = std::time_t(time.seconds);
    std::tm tm{};
    if (utc ? gmtime_r(&seconds, &tm) == nullptr : localtime_r(&seconds, &tm) == nullptr)
        return QString();
    char text[80];
    // Microseconds by integer division: 123456789 ns give 123456.
    const unsigned fraction = nanoseconds ? unsigned(time.nanoseconds) : unsigned(time.nanoseconds / 1000);
    const int year = tm.tm_year + 1900;
    int n = 0;
    // The hand-written path needs a four-digit year and a fraction of at most nine digits; any
    // other year goes through snprintf, which widens the field or adds a sign.
    if (year >= 0 && year <= 9999 && fraction < 1'000'000'000) {
        // The common case, written digit by digit (every record has its times).
        auto digits = [&](unsigned value, int width) {
            // Digits go in right to left, so a small value is zero-padded: 7 at width 2 gives
            // "07".
            for (int i = width - 1; i >= 0; --i, value /= 10)
                text[n + i] = char('0' + value % 10);
            n += width;
        };
        digits(unsigned(year), 4);
        text[n++] = '-';
        digits(unsigned(tm.tm_mon + 1), 2);
        text[n++] = '-';
        digits(unsigned(tm.tm_mday), 2);
        text[n++] = 'T';
        digits(unsigned(tm.tm_hour), 2);
        text[n++] = ':';
        digits(unsigned(tm.tm_min), 2);
        text[n++] = ':';
        digits(unsigned(tm.tm_sec), 2);
        text[n++] = '.';
        digits(fraction, nanoseconds ? 9 : 6);
        text[n] = '\0';
    } else {
        n = std::snprintf(text, sizeof text,
                          nanoseconds ? "%04d-%02d-%02dT%02d:%02d:%02d.%09u" : "%04d-%02d-%02dT%02d:%02d:%02d.%06u",
                          year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
    }
    if (utc) {
        text[n++] = 'Z';
    } else {
        // The zone's offset from UTC in seconds: 19800 gives "+05:30", -18000 gives "-05:00".
        const long offset = tm.tm_gmtoff;
        const long magnitude = offset < 0 ? -offset : offset;
        const long hours = magnitude / 3600;
        if (hours > 99) // no zone is that far off; kept whole if one were
            return QString::fromLatin1(text, n)
                   + QString::asprintf("%c%02ld:%02ld", offset < 0 ? '-' : '+', hours, (magnitude / 60) % 60);
        text[n++] = offset < 0 ? '-' : '+';
        text[n++] = char('0' + hours / 10);
        text[n++] = char('0' + hours % 10);
        text[n++] = ':';
        text[n++] = char('0' + (magnitude / 60) % 60 / 10);
        text[n++] = char('0' + (magnitude / 60) % 60 % 10);
    }
    return QString::fromLatin1(text, n);
}

QString FileStrAttributes(uint8_t attributes)
{
    // No bit set reads "Normal" rather than empty text.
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
    // The words run from the highest bit down; after each modulo the remainder is below that bit
    // doubled, so a quotient of 1 means the bit is set. Example: 33 gives "Archive; Read Only",
    // and the loop stops once nothing remains.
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
        // Quote characters are kept and toggle quoting, so a quoted "t" stays; trimmed() drops the
        // space the removed "t" leaves, as in "h:mm:ss t".
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed();
}
} // namespace

namespace {
// Times that exercise every field: one- and two-digit days, months, hours,
// both halves of the day, every weekday and month.
bool patternsAgree(const DatePattern &date, const DatePattern &time, const QLocale &locale, const QString &dateFormat,
                   const QString &timeFormat)
{
    for (int i = 0; i < 24; ++i) {
        struct tm t
        { };
        // Years cycle through 2026, 2009 and 1992 so that the samples differ in year as well.
        t.tm_year = 2026 - 1900 - (i % 3) * 17;
        t.tm_mon = i % 12;
        t.tm_mday = 1 + (i * 5) % 28;
        t.tm_hour = i;
        t.tm_min = (i * 7) % 60;
        t.tm_sec = (i * 13) % 60;
        const QDate d(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        // QDate numbers Sunday 7; the modulo makes it 0, as struct tm counts weekdays.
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
    // Makes localtime_r, used for every date here, follow the current TZ setting.
    tzset();
    auto date = std::make_unique<DatePattern>(locale, m_dateFormat);
    auto time = std::make_unique<DatePattern>(locale, m_timeFormat);
    if (date->parsed() && time->parsed()) {
        m_sheetDate = date->sheetFormat();
        m_sheetDateTime = m_sheetDate + ' ' + time->sheetFormat();
    } else {
        m_sheetDate = "yyyy-mm-dd";
        m_sheetDateTime = "yyyy-mm-dd hh:mm:ss";
    }
    // The compiled patterns are used only where they write what QLocale writes.
    if (date->usable() && time->usable() && patternsAgree(*date, *time, locale, m_dateFormat, m_timeFormat)) {
        // Otherwise m_date stays null: isCompiled() is false and format() writes through QLocale.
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
    // Parsed with the C locale, so only the format text decides the result.
    return DatePattern(QLocale::c(), format).sheetFormat();
}

namespace {
struct tm localCalendar(int64_t secondsSinceEpoch)
{
    const time_t t = time_t(secondsSinceEpoch);
    struct tm local;
    // A time outside what localtime_r can represent fails as Overflow, not as a wrong date.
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
    // Throws Overflow through localCalendar; only an invalid time gives no value.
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
    // A time of exactly midnight shows the date alone, with no time part.
    const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    // m_date and m_time are only ever set together, so testing one of them covers both.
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
