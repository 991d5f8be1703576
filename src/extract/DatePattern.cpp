/*
 * Parses a QLocale date or time format once into literal and field pieces, then writes struct tm
 * values from those pieces or renders the same layout as a spreadsheet number format code. The
 * constructor runs parse first and copies the locale's month, day and AM/PM names only when
 * parsing succeeded, so write and dayName depend on a successful parse. usable adds the condition
 * that the locale's zero digit is ASCII "0", because number writes only ASCII digits. sheetFormat
 * returns an empty string when parsing failed.
 */
#include "extract/DatePattern.h"

#include <ctime>

namespace qf {

namespace {

// Pads to width with zeros after any minus sign; digits are collected least significant first and
// then written in reverse. For example, 7 at width 2 gives "07", and -5 at width 3 gives "-005".
void number(QString &out, int value, int width)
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
std::string sheetLiteral(const QString &text)
{
    // Each run of characters outside the plain separators goes inside one pair of double quotes,
    // and a double quote is written outside them as \". For example, " de " becomes ` "de" `.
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

} // namespace

DatePattern::DatePattern(const QLocale &locale, const QString &format) : m_locale(locale)
{
    m_parsed = parse(format);
    if (m_parsed)
        takeNames();
    // Locales with other digit forms are still parsed, so sheetFormat works for them, but write is
    // not usable.
    m_usable = m_parsed && locale.zeroDigit() == QLatin1String("0");
}

std::string DatePattern::sheetFormat() const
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
        // Minute shares the letter m with Month, just as the spreadsheet codes themselves do.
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
            // A lone 'A' (width 1) gives the upper-case marker and "ap" gives the lower-case one.
            out += p.width == 1 ? "AM/PM" : "am/pm";
            break;
        }
    }
    return out;
}

void DatePattern::write(QString &out, const struct tm &t) const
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
            // parse caps the width at 4, so 3 selects the short name and 4 the long name.
            out += p.width == 3 ? m_shortMonths[t.tm_mon] : m_longMonths[t.tm_mon];
            break;
        case Field::Year:
            // A two-digit year keeps only the last two digits, so 2024 is written as "24".
            if (p.width == 2)
                number(out, (t.tm_year + 1900) % 100, 2);
            else
                number(out, t.tm_year + 1900, 4);
            break;
        case Field::Hour24:
            number(out, t.tm_hour, p.width);
            break;
        case Field::Hour12:
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            number(out, t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12, p.width);
            break;
        case Field::Minute:
            number(out, t.tm_min, p.width);
            break;
        case Field::Second:
            // A leap second of 60 is written as 59.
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

const QString &DatePattern::dayName(int weekday, int width) const
{
    // tm_wday counts Sunday as 0, while the stored names run from Monday at index 0 to Sunday at
    // index 6.
    const int index = weekday == 0 ? 6 : weekday - 1; // Monday first
    return width == 3 ? m_shortDays[index] : m_longDays[index];
}

bool DatePattern::parse(const QString &format)
{
    // An 'a' or 'A' anywhere in the format, even inside quoted text, makes every 'h' a 12-hour
    // field.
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
        // run counts how many times the same letter repeats in a row, for example 3 for "MMM".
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
            // Only "yy" and "yyyy" are accepted, so "y" or "yyy" fails the parse.
            if (run != 2 && run != 4)
                return false;
            width = int(run);
            field = Field::Year;
            break;
        case 'h':
        case 'H':
            width = int(qMin<qsizetype>(run, 2));
            // 'H' is always 24-hour.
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
            // run is reset here, so "AP" takes two characters and a lone 'A' takes one; "AA"
            // becomes two separate markers.
            run = (i + 1 < format.size() && (format[i + 1] == u'p' || format[i + 1] == u'P')) ? 2 : 1;
            break;
        case 'z':
        case 't':
        case 'g':
            // Time zone and the letters 't' and 'g' cannot be written, so parse fails on them.
            return false;
        default:
            // Any other character, including other letters, is kept as literal text.
            literal += format.mid(i, run);
            i += run;
            continue;
        }
        // The pending literal is flushed before each field, so the pieces keep the order of the
        // format.
        flush();
        m_pieces.push_back({field, width, QString()});
        i += run;
    }
    flush();
    return true;
}

void DatePattern::takeNames()
{
    // Indices 0 to 11 and 0 to 6 match tm_mon and dayName's Monday-first index.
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
}

} // namespace qf
