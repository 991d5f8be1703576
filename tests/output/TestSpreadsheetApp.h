/*
 * Declares the tests for finding and opening a spreadsheet program and for the temporary workbooks
 * it is given; main runs them alongside the other writer classes.
 */
#pragma once

#include <QObject>

class TestSpreadsheetApp : public QObject
{
    Q_OBJECT
private slots:
    void findsNothingOnEmptySearchPath();
    void findsLibreOfficeFirst_data();
    void findsLibreOfficeFirst();
    void desktopDefaultNeedsAnAnswer_data();
    void desktopDefaultNeedsAnAnswer();
    void opensWithArgumentListNotShell();
    void temporaryWorkbookIsPrivate();
    void refusesForeignTemporaryFolder_data();
    void refusesForeignTemporaryFolder();
    void removesOnlyOldTemporaryWorkbooks();
};
