#pragma once

#include <QLocale>
#include <QString>

#include <optional>
#include <string>

namespace qf {

// Recognises the date texts of the results table — the locale's short date, a
// blank and its long time without the time-zone name, or the short date alone
// at exactly midnight — and gives the matching spreadsheet number formats, so
// that the workbook holds real dates shown the way the table shows them.
class LocaleDates
{
public:
    explicit LocaleDates(const QLocale &locale = QLocale::system());

    struct Parsed
    {
        int year, month, day, hour, minute, second;
        bool hasTime;
    };
    // Only a text that this locale formats back to exactly the same text counts.
    std::optional<Parsed> parse(QStringView text) const;

    const QString &dateFormat() const { return m_dateFormat; }
    const QString &dateTimeFormat() const { return m_dateTimeFormat; }
    // The same layouts as spreadsheet number format codes.
    const std::string &sheetDateFormat() const { return m_sheetDate; }
    const std::string &sheetDateTimeFormat() const { return m_sheetDateTime; }

    // A Qt date-time format as a spreadsheet number format code.
    static std::string toSheetFormat(const QString &qtFormat);
    // The long time format with its time-zone name removed.
    static QString timeFormatWithoutZone(const QLocale &locale);

private:
    QLocale m_locale;
    QString m_dateFormat;
    QString m_dateTimeFormat;
    std::string m_sheetDate;
    std::string m_sheetDateTime;
    bool m_twoDigitYear = false;
};

} // namespace qf
