#pragma once

class QString;

namespace qf {

class Operation;
class ResultsTable;

// The system clipboard, reached through QGuiApplication. Both procedures are
// silent: an attempt that does not take effect is repeated at once, up to
// 1000 attempts in all, and a final failure is not reported.
void ClearClipboard();
// Places `text` as plain text; true when the last attempt took effect.
bool SetClipboardText(const QString &text);

// Builds the clipboard text of the table's ticked rows and places it on the
// clipboard, emptying it first; a table without rows leaves the clipboard as
// it was. `operation`, when given, yields once per row while the text is built.
void CopyListviewToClipboard(const ResultsTable &table, Operation *operation = nullptr);

} // namespace qf
