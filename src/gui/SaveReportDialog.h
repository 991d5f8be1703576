#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace qf {

inline const QString SaveReportTitle = QStringLiteral("Save");
inline const QString TextFilesFilter = QStringLiteral("Text Files (*.txt)");
inline const QString AllFilesFilter = QStringLiteral("All Files (*.*)");

// The save dialog of the text report: Qt's own dialog titled "Save", text
// files first, then all files. It asks nothing about existing files (the
// handler asks itself) and adds no extension: the name comes back exactly as
// chosen or typed. "All Files" offers every file, also names without a dot,
// which the pattern "*.*" taken literally would hide.
void configureSaveReportDialog(QFileDialog &dialog);

// Shows the dialog modally; the chosen name, or empty when cancelled.
QString runSaveReportDialog(QWidget *parent);

} // namespace qf
