/*
 * Converts the locale's Qt date and time formats into a zone-free date-time format and into
 * spreadsheet number format codes, and reads table texts back as dates. Every converter walks
 * formats through scanFormat, which splits them into runs of one letter and literal pieces; the
 * constructor derives all formats once for parse() to try.
 */
#include "output/LocaleDates.h"

#include <QDateTime>

namespace qf {

namespace {

bool isFormatLetter(QChar ch)
{
    return ch.isLetter() && ch.unicode() < 0x80;
}

// Runs of the same letter outside quotes, in order; quoted text comes as one
// literal piece. `onToken(letter, count)` and `onLiteral(text)`.
template<typename Token, typename Literal>
void scanFormat(const QString &format, Token onToken, Literal onLiteral)
{
    for (qsizetype i = 0; i < format.size();) {
        const QChar ch = format.at(i);
        if (ch == u'\'') {
            QString literal;
            qsizetype j = i + 1;
            // A quote followed at once by another is one literal quote mark, not an empty quoted
            // piece.
            if (j < format.size() && format.at(j) == u'\'') { // '' is one quote
                onLiteral(QStringLiteral("'"));
                i = j + 1;
                continue;
            }
            while (j < format.size()) {
                if (format.at(j) == u'\'') {
                    if (j + 1 < format.size() && format.at(j + 1) == u'\'') {
                        literal += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += format.at(j++);
            }
            onLiteral(literal);
            // j stops on the closing quote, or at the end if none follows; the +1 steps past it
            // either way.
            i = j + 1;
        } else if (isFormatLetter(ch)) {
            qsizetype j = i;
            while (j < format.size() && format.at(j) == ch)
                ++j;
            onToken(ch, int(j - i));
            i = j;
        } else {
            onLiteral(QString(ch));
            ++i;
        }
    }
}

std::string sheetLiteral(const QString &text)
{
    // Separators a number format shows as they are; anything else is quoted.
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
    // Example: the literal " at " gives a bare blank, "at" in double quotes, and a bare blank.
    for (const QChar ch : text) {
        if (plain.contains(ch)) {
            flush();
            out += char(ch.unicode());
        } else if (ch == u'"') {
            flush();
            // Written as \" outside any quoted run, since a quoted run cannot hold a double quote.
            out += "\\\"";
        } else {
            quoted += ch;
        }
    }
    flush();
    return out;
}

} // namespace

QString LocaleDates::timeFormatWithoutZone(const QLocale &locale)
{
    QString out;
    scanFormat(
            locale.timeFormat(QLocale::LongFormat),
            [&](QChar letter, int count) {
                // Leaving out the t run drops the zone name; simplified() below removes the blank
                // left before it, e.g. "HH:mm:ss t" becomes "HH:mm:ss".
                if (letter != u't')
                    out += QString(count, letter);
            },
            [&](const QString &literal) {
                // Literals go back in Qt syntax: a single non-letter character bare, anything
                // longer or a letter re-quoted with its quotes doubled.
                if (literal.size() == 1 && !isFormatLetter(literal.at(0)) && literal != u"'")
                    out += literal;
                else
                    out += u'\'' + QString(literal).replace(u'\'', QStringLiteral("''")) + u'\'';
            });
    return out.simplified();
}

std::string LocaleDates::toSheetFormat(const QString &qtFormat)
{
    std::string out;
    scanFormat(
            qtFormat,
            [&](QChar letter, int count) {
                // Counts are capped at four for d and M; M becomes lower-case m, which the sheet
                // reads as month or minute from its place next to h or s.
                switch (letter.unicode()) {
                case 'd':
                    out += std::string(size_t(qMin(count, 4)), 'd');
                    break;
                case 'M':
                    out += std::string(size_t(qMin(count, 4)), 'm');
                    break;
                case 'y':
                    out += count >= 4 ? "yyyy" : "yy";
                    break;
                case 'h':
                case 'H':
                    out += count >= 2 ? "hh" : "h";
                    break;
                case 'm':
                    out += count >= 2 ? "mm" : "m";
                    break;
                case 's':
                    out += count >= 2 ? "ss" : "s";
                    break;
                case 'z':
                    // z is milliseconds, so zzz becomes three fraction digits 000 and a shorter
                    // run one digit 0.
                    out += count >= 3 ? "000" : "0";
                    break;
                case 'A':
                    out += "AM/PM";
                    break;
                case 'a':
                    out += "am/pm";
                    break;
                case 'P':
                case 'p':
                    break; // the second letter of AP / ap
                case 't':
                    break;
                // Any other letter run is written quoted, so the sheet shows it as text instead of
                // reading it as a code.
                default:
                    out += sheetLiteral(QString(count, letter));
                    break;
                }
            },
            [&](const QString &literal) { out += sheetLiteral(literal); });
    return out;
}

LocaleDates::LocaleDates(const QLocale &locale)
    : m_locale(locale),
      m_dateFormat(locale.dateFormat(QLocale::ShortFormat)),
      m_dateTimeFormat(m_dateFormat + u' ' + timeFormatWithoutZone(locale)),
      m_sheetDate(toSheetFormat(m_dateFormat)),
      m_sheetDateTime(toSheetFormat(m_dateTimeFormat))
{
    // The century window in parse() applies only when the date shows two-digit years and no
    // four-digit run.
    bool fourDigits = false;
    bool twoDigits = false;
    scanFormat(
            m_dateFormat,
            [&](QChar letter, int count) {
                if (letter == u'y')
                    (count >= 4 ? fourDigits : twoDigits) = true;
            },
            [](const QString &) {});
    m_twoDigitYear = twoDigits && !fourDigits;
}

std::optional<LocaleDates::Parsed> LocaleDates::parse(QStringView text) const
{
    // Cheap refusals first: this runs on every cell of the sheet.
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    bool hasDigit = false;
    for (const QChar ch : text) {
        if (ch.isDigit()) {
            hasDigit = true;
            break;
        }
    }
    if (!hasDigit)
        return std::nullopt;

    const QString string = text.toString();
    // The date-time format is tried first; a bare date then parses as midnight, with hasTime
    // false.
    for (const bool withTime : {true, false}) {
        const QString &format = withTime ? m_dateTimeFormat : m_dateFormat;
        QDateTime value = m_locale.toDateTime(string, format);
        // Formatting back must give the same string, so a text Qt accepts in a looser spelling
        // than the table writes is refused.
        if (!value.isValid() || m_locale.toString(value, format) != string)
            continue;
        // Example with yy: "05" reads as 1905, below 1930, so it becomes 2005; "45" stays 1945.
        QDate date = value.date();
        // Two-digit years are read as 1900 + yy; take the usual spreadsheet
        // window instead (00-29 -> 2000s, 30-99 -> 1900s).
        if (m_twoDigitYear && date.year() < 1930)
            date = date.addYears(100);
        const QTime time = value.time();
        return Parsed{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                      withTime};
    }
    return std::nullopt;
}

} // namespace qf
