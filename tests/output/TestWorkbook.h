/*
 * Declares the workbook writer's tests: contents read back cell by cell, column widths, refused
 * cells, permissions, pipes, links, and failures before or during writing.
 */
#pragma once

#include <QObject>

class TestWorkbook : public QObject
{
    Q_OBJECT
private slots:
    void readsBackCellByCell_data();
    void readsBackCellByCell();
    void columnsSizedToContent();
    void refusedCellReportedAndOthersKept();
    void refusedCellWithoutReporterKeepsExistingFile();
    void missingFolderThrows();
    void newWorkbookTakesTheUsersPermissions();
    void pipeIsRefusedAndLinkFollowed();
    void tableClearedWhileYieldingThrows();
    void tooManyRowsThrowsBeforeWriting();
};
