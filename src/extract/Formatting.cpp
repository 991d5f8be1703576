#include "extract/Formatting.h"

#include "app/ErrorReport.h"
#include "app/Failure.h"
#include "platform/FileService.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <ctime>

namespace qf {

QString numberText(double value, const QLocale &locale)
{
    QString text = QString::number(value, 'G', 15);
    const QString point = locale.decimalPoint();
    if (point != QLatin1String("."))
        text.replace(u'.', point);
    return text;
}

QString ConvertUnitTo(int16_t unitCode, double size, Reporter &reporter)
{
    Guard guard(reporter, Tag::ConvertUnit);
    QString result;
    // Truncates toward zero at two decimals: 1023 bytes are 0.99 KB, never 1 KB.
    auto scaled = [size](double divisor) {
        const double hundredths = std::trunc(size / divisor * 100.0);
        if (!std::isfinite(hundredths))
            throw Failure(FailureCode::Overflow, QStringLiteral("Overflow"));
        return hundredths / 100.0;
    };
    switch (unitCode) {
    case 0:
        guard.run(102, [&] { result = numberText(size) + QLatin1String(" bytes"); });
        break;
    case 1:
        guard.run(106, [&] { result = numberText(scaled(1024.0)) + QLatin1String(" KB"); });
        break;
    case 2:
        guard.run(110, [&] { result = numberText(scaled(1048576.0)) + QLatin1String(" MB"); });
        break;
    case 3:
        guard.run(114, [&] { result = numberText(scaled(1073741824.0)) + QLatin1String("GB"); });
        break;
    default:
        guard.run(118, [&] { result.clear(); });
        break;
    }
    return result;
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

DateText::DateText(const QLocale &locale)
    : m_locale(locale),
      m_dateFormat(locale.dateFormat(QLocale::ShortFormat)),
      m_timeFormat(withoutTimeZone(locale.timeFormat(QLocale::LongFormat)))
{
    tzset();
}

QString DateText::format(const FileTime &time) const
{
    if (!time.valid)
        return QString();
    return format(time.seconds);
}

QString DateText::format(int64_t secondsSinceEpoch) const
{
    const time_t t = time_t(secondsSinceEpoch);
    struct tm local;
    if (!localtime_r(&t, &local))
        throw Failure(FailureCode::Overflow, QStringLiteral("Overflow"));
    const QDate date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    QString text = m_locale.toString(date, m_dateFormat);
    if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
        // A leap second (tm_sec 60) is shown as :59.
        const QTime clock(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
        text += u' ';
        text += m_locale.toString(clock, m_timeFormat);
    }
    return text;
}

} // namespace qf
