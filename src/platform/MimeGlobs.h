#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <vector>

namespace qf::platform {

// The file-name patterns of the shared MIME database that can match more of
// a name than its extension: whole names ("Makefile", "CMakeLists.txt"),
// beginnings ("README*"), suffixes longer than one extension or without a dot
// ("*.tar.gz", "*~") and other wildcards ("*.[1-9]"). A name that none of them
// matches can only be matched by the patterns "*.ext" of its own extension,
// so every such name with the same extension gets the same answer from the
// database's name look-up: its by-name type can be kept per extension.
class MimeGlobs
{
public:
    // The patterns of the databases that QMimeDatabase reads: the "mime"
    // folder of each XDG data folder, through the binary cache that the
    // database reads there. Not usable when a folder that QMimeDatabase reads
    // has no sound cache, or the database reads none (its patterns are then
    // unknown here).
    static MimeGlobs fromSystem();
    // The patterns of globs2 texts: "weight:type:pattern[:flags]" lines.
    static MimeGlobs fromGlobs2(const QList<QByteArray> &texts);
    // The given patterns ("Makefile", "*.tar.gz", "*.txt", "README*").
    static MimeGlobs fromPatterns(const QStringList &patterns);

    bool isUsable() const { return m_usable; }
    // Whether one of the patterns other than a plain "*.ext" could match the
    // name, in the name's own case or in lower case. Never false where one
    // matches; may be true for a name that a pattern only resembles.
    bool mayMatchBeyondExtension(QStringView name) const;
    // The text after the last dot of the name when that alone decides which
    // patterns match: something precedes the dot and no other pattern could
    // match. Empty otherwise, and always when the patterns are not usable.
    QString extensionKey(const QString &name) const;

private:
    struct Element
    {
        enum class Kind : uint8_t { Char, AnyChar, Class };
        Kind kind = Kind::Char;
        char16_t exact = 0;                // Char: the pattern's character
        char16_t lower = 0;                // Char: the same in lower case
        std::array<uint64_t, 2> members{}; // Class: ASCII members, letters in both cases
    };
    struct Pattern
    {
        std::vector<Element> head; // before the first '*' (every element when there is none)
        std::vector<Element> tail; // after the last '*'
        QStringList middle;        // literal runs between the first and the last '*'
        QStringList middleLower;   // the same in lower case
        bool hasStar = false;
        bool matchesAnything = false; // a pattern this reader cannot take apart
    };

    static Pattern parse(QStringView glob);
    static bool elementMatches(const Element &e, QChar ch, bool lowered);
    static bool mayMatch(const Pattern &p, QStringView name, bool lowered);
    void add(QStringView glob);

    std::vector<Pattern> m_patterns;
    // Indexes into m_patterns: by the lower-case ASCII character a pattern
    // ends with, and those that end otherwise (in '*', '?', a class).
    std::array<std::vector<uint32_t>, 128> m_byLastChar;
    std::vector<uint32_t> m_otherEnds;
    bool m_usable = false;
};

} // namespace qf::platform
