#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// The sheet as LibreOffice shows it, one CSV line per sheet row. Text cells
// come quoted and dates and numbers bare, so a date written as text and a
// real date are told apart. Empty with `why` set when LibreOffice is not
// there or fails. `inputFilter` names the import filter where the file's
// name does not choose the right one ("HTML (StarCalc)" for an HTML table).
inline QStringList readBackWithLibreOffice(const QString &workbook, QString *why, const QString &inputFilter = {})
{
    // The sanitizer run sets it: what comes after is LibreOffice's work, not
    // ours, and make test has checked it.
    if (qEnvironmentVariableIsSet("QUILLFACET_TEST_NO_OFFICE")) {
        *why = QStringLiteral("reading back with LibreOffice is left to make test");
        return {};
    }
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        *why = QStringLiteral("soffice (libreoffice-calc) is not installed");
        return {};
    }
    QTemporaryDir work;
    // A private profile: never the user's, never shared with a running office.
    const QString profile = QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless")};
    if (!inputFilter.isEmpty())
        arguments.append(QStringLiteral("--infilter=") + inputFilter);
    arguments << QStringLiteral("--convert-to")
              // , separated, " quoted, UTF-8, quote every text cell, as shown
              << QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,false,true")
              << QStringLiteral("--outdir") << work.path() << workbook;
    process.start(soffice, arguments);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        *why = QStringLiteral("soffice did not finish");
        return {};
    }
    QFile csv(work.filePath(QFileInfo(workbook).completeBaseName() + QStringLiteral(".csv")));
    if (!csv.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("soffice wrote no CSV: ") + QString::fromLocal8Bit(process.readAll());
        return {};
    }
    QString text = QString::fromUtf8(csv.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}
