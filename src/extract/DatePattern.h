#pragma once

#include <QLocale>
#include <QString>

#include <string>
#include <vector>

struct tm;

namespace qf {

// A date or time format, parsed once, as a list of pieces: literal text, or a
// field with its width. Writes exactly what QLocale::toString writes for the
// same format, or reports that it cannot (then QLocale is used). Covers the
// letters the locales' short date and long time formats use; anything else
// makes the pattern unusable.
class DatePattern
{
public:
    DatePattern(const QLocale &locale, const QString &format);
    // Read in full: every letter is a field this pattern knows.
    bool parsed() const { return m_parsed; }
    // Parsed, and writing the digits QLocale writes.
    bool usable() const { return m_usable; }

    // The same layout as a spreadsheet number format code; empty when the
    // format could not be read. Names, digits and the AM/PM words come from
    // the spreadsheet's own locale.
    std::string sheetFormat() const;
    void write(QString &out, const struct tm &t) const;

private:
    enum class Field { Literal, Day, DayName, Month, MonthName, Year, Hour24, Hour12, Minute, Second, AmPm };
    struct Piece
    {
        Field field;
        int width;
        QString text;
    };

    const QString &dayName(int weekday, int width) const;
    bool parse(const QString &format);
    void takeNames();

    QLocale m_locale;
    std::vector<Piece> m_pieces;
    QString m_shortMonths[12], m_longMonths[12], m_shortDays[7], m_longDays[7];
    QString m_am, m_pm;
    bool m_parsed = false;
    bool m_usable = false;
};

} // namespace qf
