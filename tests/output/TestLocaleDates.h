/*
 * Declares the tests for the locale's date and time formats as used in the spreadsheet.
 */
#pragma once

#include <QObject>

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
