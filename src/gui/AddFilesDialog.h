#pragma once

#include <QStringList>

class QFileDialog;
class QWidget;

namespace qf {

inline const QString AddFilesTitle = QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
inline const QString AddFilesFilter = QStringLiteral("All Files (*.*;*.*)");

// The add-files dialog's answer in the shape the handler splits: empty when
// cancelled; one full path for one file; otherwise the folder followed by
// each chosen name, in the dialog's order.
QStringList dialogResultParts(const QString &folder, const QStringList &selectedPaths);

// Multi-select open dialog with the title and the single filter entry. The
// entry's text reads "*.*;*.*", but every file is offered: the dialog would
// take "*.*;*.*" as one pattern with a literal ";" (and "*.*" as requiring a
// dot), so its file model gets the pattern "*" after the entry is set.
void configureAddFilesDialog(QFileDialog &dialog);

// Shows the dialog modally and returns dialogResultParts of the choice.
QStringList runAddFilesDialog(QWidget *parent);

} // namespace qf
