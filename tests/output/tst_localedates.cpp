
/*
 * Unit tests for LocaleDates, which turns Qt date and time formats into spreadsheet number
 * formats, strips the zone from a locale's long time format, and reads a text back as a date only
 * when it matches the locale's own short layout. Each check is data-driven: a _data slot lists
 * named rows, and the slot of the same name runs one comparison per row.
 */
#include "output/LocaleDates.h"

#include <QDateTime>
#include <QTest>

using namespace qf;

class TestLocaleDates : public QObject
{
    Q_OBJECT
private slots:
    void convertsFormatsForTheSheet_data();
    void convertsFormatsForTheSheet();
    void dropsTimeZoneFromLongTime_data();
    void dropsTimeZoneFromLongTime();
    void recognisesOnlyTheLocaleLayout_data();
    void recognisesOnlyTheLocaleLayout();
};

// Letters change case for the sheet (M to m, HH to hh), AP becomes AM/PM, and zzz becomes 000.
// Text in single quotes moves into double quotes, and two single quotes stand for one literal
// quote, which is itself wrapped in double quotes.
void TestLocaleDates::convertsFormatsForTheSheet_data()
{
    QTest::addColumn<QString>("qtFormat");
    QTest::addColumn<QString>("sheetFormat");
    QTest::newRow("US: M/d/yy h:mm:ss AP") << u"M/d/yy h:mm:ss AP"_qs << u"m/d/yy h:mm:ss AM/PM"_qs;
    QTest::newRow("C: d MMM yyyy HH:mm:ss") << u"d MMM yyyy HH:mm:ss"_qs << u"d mmm yyyy hh:mm:ss"_qs;
    QTest::newRow("German: dd.MM.yy") << u"dd.MM.yy"_qs << u"dd.mm.yy"_qs;
    QTest::newRow("quoted literal: d 'de' MMMM") << u"d 'de' MMMM"_qs << u"d \"de\" mmmm"_qs;
    QTest::newRow("doubled quote is one quote") << u"h''mm"_qs << u"h\"'\"mm"_qs;
    // Characters outside the format codes are literal text to the sheet, so each run of them gets
    // its own pair of double quotes between the codes.
    QTest::newRow("Japanese literals quoted") << QString::fromUtf8("H\xE6\x99\x82mm\xE5\x88\x86")
                                              << QString::fromUtf8("h\"\xE6\x99\x82\"mm\"\xE5\x88\x86\"");
    QTest::newRow("milliseconds") << u"HH:mm:ss.zzz"_qs << u"hh:mm:ss.000"_qs;
}

void TestLocaleDates::convertsFormatsForTheSheet()
{
    QFETCH(QString, qtFormat);
    QFETCH(QString, sheetFormat);
    QCOMPARE(QString::fromStdString(LocaleDates::toSheetFormat(qtFormat)), sheetFormat);
}

// One row per locale; en_US keeps its 12-hour h and its AP marker once the zone is gone.
void TestLocaleDates::dropsTimeZoneFromLongTime_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("C") << u"C"_qs << u"HH:mm:ss"_qs;
    QTest::newRow("en_US") << u"en_US"_qs << u"h:mm:ss AP"_qs;
    QTest::newRow("de_DE") << u"de_DE"_qs << u"HH:mm:ss"_qs;
}

void TestLocaleDates::dropsTimeZoneFromLongTime()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(LocaleDates::timeFormatWithoutZone(QLocale(locale)), expected);
}

// Two-digit years fall in the 2000s for 24 and in the 1900s for 95. The text must match the whole
// layout: a prefix, an extra blank, a missing date, another locale's layout or a day the month
// lacks each give no result.
void TestLocaleDates::recognisesOnlyTheLocaleLayout_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: stays text
    QTest::addColumn<bool>("hasTime");
    const QDateTime none;
    QTest::newRow("US date and time, two-digit year in the 2000s")
            << u"en_US"_qs << u"3/14/24 1:05:09 PM"_qs << QDateTime(QDate(2024, 3, 14), QTime(13, 5, 9)) << true;
    // Without a time part the result is midnight with hasTime false, which tells it apart from a
    // written midnight.
    QTest::newRow("US date alone at midnight")
            << u"en_US"_qs << u"3/14/24"_qs << QDateTime(QDate(2024, 3, 14), QTime(0, 0)) << false;
    QTest::newRow("US two-digit year 95 stays in the 1900s")
            << u"en_US"_qs << u"1/2/95 9:00:00 AM"_qs << QDateTime(QDate(1995, 1, 2), QTime(9, 0)) << true;
    QTest::newRow("C locale date and time")
            << u"C"_qs << u"14 Mar 2024 13:05:09"_qs << QDateTime(QDate(2024, 3, 14), QTime(13, 5, 9)) << true;
    QTest::newRow("German date and time")
            << u"de_DE"_qs << u"14.03.24 13:05:09"_qs << QDateTime(QDate(2024, 3, 14), QTime(13, 5, 9)) << true;
    QTest::newRow("a size is no date") << u"en_US"_qs << u"12345"_qs << none << false;
    QTest::newRow("a path is no date") << u"C"_qs << u"/home/a/14 Mar 2024"_qs << none << false;
    QTest::newRow("doubled blank is not the locale's text") << u"en_US"_qs << u"3/14/24  1:05:09 PM"_qs << none << false;
    QTest::newRow("time alone is no date") << u"en_US"_qs << u"1:05:09 PM"_qs << none << false;
    QTest::newRow("another locale's layout") << u"en_US"_qs << u"14.03.24 13:05:09"_qs << none << false;
    QTest::newRow("impossible day") << u"en_US"_qs << u"2/30/24"_qs << none << false;
}

void TestLocaleDates::recognisesOnlyTheLocaleLayout()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QFETCH(bool, hasTime);
    // A LocaleDates is built for each row's locale; parse gives an empty optional for text that
    // stays text.
    const std::optional<LocaleDates::Parsed> parsed = LocaleDates(QLocale(locale)).parse(text);
    // An invalid expected QDateTime stands for no result, so presence must agree with validity
    // before any field is read.
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (!parsed)
        return;
    // The fields are rebuilt into a QDateTime so that a whole row compares in one step; an
    // out-of-range field gives an invalid value and fails the comparison.
    QCOMPARE(QDateTime(QDate(parsed->year, parsed->month, parsed->day),
                       QTime(parsed->hour, parsed->minute, parsed->second)),
             expected);
    QCOMPARE(parsed->hasTime, hasTime);
}

QTEST_GUILESS_MAIN(TestLocaleDates)
#include "tst_localedates.moc"
