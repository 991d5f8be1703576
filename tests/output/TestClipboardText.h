/*
 * Declares the tests for building clipboard text from a results table.
 */
#pragma once

#include <QObject>

class TestClipboardText : public QObject
{
    Q_OBJECT
private slots:
    void buildsText_data();
    void buildsText();
    void tableWithoutRowsLeavesClipboardAlone();
    void tableClearedDuringYieldFails();
};
