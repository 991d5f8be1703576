/*
 * Finds a program that opens an exported workbook, and keeps the private temporary workbooks it
 * opens. find() tries LibreOffice by name first, and only then xdg-open, which also needs xdg-mime
 * to report a default application. createTemporaryWorkbook() and removeOldTemporaryWorkbooks()
 * share temporaryFolder() and the quillfacet- prefix, so the cleanup only matches workbooks named
 * this way.
 */
#include "output/SpreadsheetApp.h"

#include "base/Failure.h"
#include "platform/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace qf {

namespace {

const QString WorkbookMime = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
const QString WorkbookPrefix = QStringLiteral("quillfacet-");
constexpr int QueryTimeoutMs = 3000;

// The desktop's default application for workbooks, as a .desktop name.
QString desktopDefault(const QString &xdgMime)
{
    QProcess query;
    query.setProgram(xdgMime);
    query.setArguments({QStringLiteral("query"), QStringLiteral("default"), WorkbookMime});
    query.setStandardInputFile(QProcess::nullDevice());
    query.start();
    // A query still running after three seconds is killed and reaped, waiting at most one more
    // second, so find() never blocks long; this and any failed exit give an empty name.
    if (!query.waitForFinished(QueryTimeoutMs)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

} // namespace

QStringList SpreadsheetApp::defaultSearchPath()
{
    // Empty PATH entries are dropped, and the LibreOffice folder comes last, so a program found
    // earlier in PATH wins.
    QStringList folders = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    folders.append(QStringLiteral("/usr/lib/libreoffice/program"));
    return folders;
}

std::optional<SpreadsheetApp> SpreadsheetApp::find(const QStringList &searchPath)
{
    if (searchPath.isEmpty())
        return std::nullopt; // findExecutable would fall back to PATH
    for (const QString &name : {QStringLiteral("soffice"), QStringLiteral("localc")}) {
        const QString program = QStandardPaths::findExecutable(name, searchPath);
        if (!program.isEmpty())
            return SpreadsheetApp(Kind::LibreOffice, program);
    }
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"), searchPath);
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"), searchPath);
    // xdg-open alone is not enough: the query must also name some default application for the
    // workbook type.
    if (!xdgMime.isEmpty() && !xdgOpen.isEmpty() && !desktopDefault(xdgMime).isEmpty())
        return SpreadsheetApp(Kind::DesktopDefault, xdgOpen);
    return std::nullopt;
}

QStringList SpreadsheetApp::arguments(const QString &file) const
{
    // An absolute path cannot be mistaken for an option.
    const QString absolute = QFileInfo(file).absoluteFilePath();
    if (m_kind == Kind::LibreOffice) {
        // -n opens the file as a template: a new, untitled document.
        return {QStringLiteral("--calc"), QStringLiteral("-n"), absolute};
    }
    return {absolute};
}

bool SpreadsheetApp::openAsNewDocument(const QString &file) const
{
    // The path goes to the program as one argument, never through a shell, so blanks or quotes in
    // it need no quoting.
    return QProcess::startDetached(m_program, arguments(file));
}

QString SpreadsheetApp::temporaryFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation)
                           + QStringLiteral("/quillfacet-") + QString::number(platform::currentUserId());
    platform::makePrivateFolder(folder);
    return folder;
}

QString SpreadsheetApp::createTemporaryWorkbook()
{
    QTemporaryFile file(temporaryFolder() + u'/' + WorkbookPrefix + QStringLiteral("XXXXXX.xlsx"));
    if (!file.open()) // QTemporaryFile creates with mode 0600
        throw Failure(FailureCode::PathFileAccessError, file.errorString());
    // Without this the file would be deleted when `file` goes out of scope, before the application
    // could read it.
    file.setAutoRemove(false);
    return file.fileName();
}

int SpreadsheetApp::removeOldTemporaryWorkbooks(std::chrono::seconds age)
{
    QString folder;
    try {
        folder = temporaryFolder();
    } catch (const Failure &) {
        // A folder that cannot be made or used just means nothing is removed.
        return 0;
    }
    // With the default age of 24 hours, a workbook last changed 25 hours ago is removed and one
    // changed an hour ago is kept.
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-qint64(age.count()));
    int removed = 0;
    // Symbolic links are not listed, so only files matching the prefix and extension are
    // candidates; a file that cannot be removed is not counted.
    const QFileInfoList entries = QDir(folder).entryInfoList({WorkbookPrefix + QStringLiteral("*.xlsx")},
                                                             QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        if (entry.lastModified() < limit && QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace qf
