#pragma once

#include "platform/MimeGlobs.h"

#include <QHash>
#include <QMimeDatabase>
#include <QString>

#include <array>
#include <utility>

namespace qf {
struct FileObject;
}

namespace qf::platform {

class FileContent;

// The types of files as the MIME database gives them (see FileService::type),
// with what a name decides kept for the run.
class FileTyping
{
public:
    // The type's name; throws where the content was needed and could not be read.
    QString typeOf(const FileObject &file, FileContent &content);
    // The type's description, e.g. "plain text document".
    QString description(const QString &type);

private:
    // What a name says about the type: the type itself, or that the content
    // decides because no pattern matches the name or several do. Kept per
    // extension or per whole name (see typeOf).
    struct NameVerdict
    {
        enum class Kind { ByName, NoPattern, Weighed };
        Kind kind = Kind::ByName;
        QString type; // ByName
        // Weighed: the database's answer for this name by what decided the
        // bytes it was given (see weigh), which is all it sees of them.
        QHash<int, QString> byContent;
    };

    QString regularTypeOf(const FileObject &file, FileContent &content);
    QString weigh(const QString &asName, FileContent &content, NameVerdict *verdict = nullptr);
    QString weighWithoutPattern(const QString &name, FileContent &content);
    QString askByName(const QString &name, FileContent &content, NameVerdict &verdict);
    void loadGlobs();

    QMimeDatabase m_mimeDb;
    MimeGlobs m_globs;
    bool m_globsLoaded = false;
    // Whether the database matches the empty name with no pattern: then the
    // content of a file whose name matches none is weighed under that name,
    // sparing the database's slowest search, the one that finds nothing.
    bool m_emptyNameMatchesNothing = false;
    QHash<QString, NameVerdict> m_verdictByExtension;
    QHash<QString, NameVerdict> m_verdictByName;
    QHash<QString, QString> m_descriptionByType;
    // The verdicts and descriptions asked for last: the files of a folder
    // come in a few kinds, mixed, and a compare of a few short keys costs
    // less than a hash. A verdict is kept by its place in its cache, which
    // an insert may move: every insert forgets them.
    struct RecentVerdict
    {
        const QHash<QString, NameVerdict> *cache = nullptr;
        QString key;
        NameVerdict *verdict = nullptr;
    };
    std::array<RecentVerdict, 16> m_recentVerdicts;
    size_t m_nextRecentVerdict = 0;
    // Told apart by where their text is: the types come from the verdicts
    // and the content rules, which hand out the same texts again.
    std::array<std::pair<QString, QString>, 16> m_recentDescriptions;
    size_t m_nextRecentDescription = 0;
};

} // namespace qf::platform
