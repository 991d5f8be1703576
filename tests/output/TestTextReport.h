/*
 * Declares the tests for writing a text report: its exact bytes, progress and failures, and how
 * existing files, devices, pipes and links are treated.
 */
#pragma once

#include <QObject>

class TestTextReport : public QObject
{
    Q_OBJECT
private slots:
    void writesExactBytes_data();
    void writesExactBytes();
    void replacesExistingFileWhole();
    void reportsProgress_data();
    void reportsProgress();
    void missingFolderReportsEveryDependentStatement();
    void failedWriteKeepsExistingFile_data();
    void failedWriteKeepsExistingFile();
    void tableClearedDuringYieldIsReportedNotRead();
    void devicesAndPipesAreWrittenNotReplaced();
    void linkedReportReplacesTheFileLinkedTo();
};
