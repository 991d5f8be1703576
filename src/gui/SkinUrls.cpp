/*
 * Rewrites a style sheet so that each url(...) names a checked file by its full path. It scans for
 * each "url(" in any letter case, copies the text before it unchanged, and parses the argument as
 * either a quoted text or a bare one. Qt resource names are kept as written. Any other target is
 * resolved against the skin's folder and passed to smallRegularFileUnder. An unclosed url( or a
 * refused file throws Failure.
 */
#include "gui/SkinUrls.h"

#include "base/Failure.h"
#include "gui/Appearance.h"
#include "platform/SmallFile.h"

#include <QUrl>

namespace qf {

QString resolveSkinUrls(const QString &sheet, const QString &programFolder)
{
    // The skin's folder is SkinFilePath without its last section; for a path shaped like
    // "a/b/c.qss" that is "a/b", under programFolder.
    const QString skinFolder = programFolder + u'/' + SkinFilePath.section(u'/', 0, -2);
    QString out;
    out.reserve(sheet.size());
    qsizetype from = 0;
    for (;;) {
        // The search is case-insensitive, so "URL(" and "Url(" are rewritten too.
        const qsizetype at = sheet.indexOf(QLatin1String("url("), from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        out += QStringView(sheet).sliced(from, at - from);
        // The argument: blanks, then a quoted text (with backslash escapes)
        // or the bare text up to ")", then blanks and ")".
        qsizetype i = at + 4;
        const auto skipBlanks = [&] {
            while (i < sheet.size() && sheet.at(i).isSpace())
                ++i;
        };
        skipBlanks();
        QString target;
        if (i < sheet.size() && (sheet.at(i) == u'"' || sheet.at(i) == u'\'')) {
            const QChar quote = sheet.at(i++);
            while (i < sheet.size() && sheet.at(i) != quote) {
                // A backslash takes the next character literally, so \" does not end a
                // double-quoted target. A backslash that is the sheet's last character is kept.
                if (sheet.at(i) == u'\\' && i + 1 < sheet.size())
                    ++i;
                target += sheet.at(i++);
            }
            // With no closing quote, i ends past the end of the sheet, and the check below throws.
            ++i; // the closing quote
            skipBlanks();
        } else {
            while (i < sheet.size() && sheet.at(i) != u')')
                target += sheet.at(i++);
            // A bare target is trimmed, so "url( a.png )" gives "a.png".
            target = target.trimmed();
        }
        if (i >= sheet.size() || sheet.at(i) != u')')
            throw Failure(FailureCode::PathFileAccessError, QStringLiteral("The skin has an unfinished url("));
        from = i + 1;

        // A resource keeps its whole original url(...) text, including its quoting and blanks.
        if (target.startsWith(QLatin1String(":/")) || target.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive)) {
            out += QStringView(sheet).sliced(at, from - at);
            continue;
        }
        QString path = target;
        // A file: URL becomes a local path, and a path starting with "/" is used as is. Anything
        // else is taken as relative to the skin's folder.
        if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            path = QUrl(target).toLocalFile();
        else if (!target.startsWith(u'/'))
            path = skinFolder + u'/' + target;
        const QString file = smallRegularFileUnder(programFolder, path, MaxSkinFileSize);
        // An empty result means smallRegularFileUnder refused the path.
        if (file.isEmpty())
            throw Failure(FailureCode::PathFileAccessError,
                          QStringLiteral("The skin names %1, which is no regular file of at most 1 MiB in the "
                                         "program's folder")
                                  .arg(target));
        QString quoted = file;
        // Backslashes are doubled before quotes are escaped; the other order would double the
        // backslashes just added. For example, a"b becomes a\"b.
        quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        out += QLatin1String("url(\"") + quoted + QLatin1String("\")");
    }
    // The text after the last url, or the whole sheet when it has none.
    out += QStringView(sheet).sliced(from);
    return out;
}

} // namespace qf
