#pragma once

#include <QStringList>

class QWidget;

namespace qf {

inline const QString LoadListsTitle = QStringLiteral("Load List(s) - Hold Ctrl to select multiple list files");

// Multi-select open dialog for list files ("Text Files (*.txt)", then
// "All Files (*.*)", which offers every file). Returns the choice in the
// shape dialogResultParts gives: empty when cancelled, one full path, or the
// folder followed by each chosen name in the dialog's order.
QStringList runLoadListsDialog(QWidget *parent);

} // namespace qf
