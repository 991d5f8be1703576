#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace qf {

// The desktop's spreadsheet application, which opens the exported workbook.
// LibreOffice Calc is preferred: it opens the workbook as a new, untitled
// document, so the user saves it where they choose. Otherwise the desktop's
// default application for workbooks opens it through xdg-open.
class SpreadsheetApp
{
public:
    enum class Kind { LibreOffice, DesktopDefault };

    // The folders searched: PATH, then LibreOffice's own program folder.
    static QStringList defaultSearchPath();

    // Looks for the application in `searchPath` only. Never shows or reports
    // anything; nothing found gives no value.
    static std::optional<SpreadsheetApp> find(const QStringList &searchPath = defaultSearchPath());

    Kind kind() const { return m_kind; }
    const QString &program() const { return m_program; }
    // The arguments that open `file`; a list, never a command line for a shell.
    QStringList arguments(const QString &file) const;
    // Starts the application detached from this program; true when it started.
    bool openAsNewDocument(const QString &file) const;

    // A new, empty workbook file for one export: private (0600) in the
    // private folder below, named quillfacet-XXXXXX.xlsx. It is not removed
    // when the export ends, because the application reads it after we return;
    // removeOldTemporaryWorkbooks() clears earlier ones. Throws a Failure.
    static QString createTemporaryWorkbook();
    // $TMPDIR/quillfacet-<uid>, mode 0700, created when missing. Throws a
    // Failure when the name is taken by anything but our own private folder.
    static QString temporaryFolder();
    // Removes our temporary workbooks older than `age`; returns how many.
    static int removeOldTemporaryWorkbooks(std::chrono::seconds age = std::chrono::hours(24));

private:
    SpreadsheetApp(Kind kind, QString program) : m_kind(kind), m_program(std::move(program)) { }

    Kind m_kind;
    QString m_program;
};

} // namespace qf
