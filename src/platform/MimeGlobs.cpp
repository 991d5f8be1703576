#include "platform/MimeGlobs.h"

#include "platform/MimeCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qf::platform {

namespace {

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// "*.ext" with an extension of no dot and no wildcard: it matches a name
// exactly when the name's last extension is "ext" (in the pattern's case
// rule) and something precedes the dot, whatever else the name holds.
template<typename Text>
bool isExtensionPattern(Text glob)
{
    if (glob.size() < 3 || glob[0] != u'*' || glob[1] != u'.')
        return false;
    for (qsizetype i = 2; i < glob.size(); ++i) {
        const auto ch = glob[i];
        if (ch == u'.' || ch == u'*' || ch == u'?' || ch == u'[' || ch == u'\\' || ch == u':')
            return false;
    }
    return true;
}

void setMember(std::array<uint64_t, 2> &members, char16_t c)
{
    for (const char16_t v : {c, asciiLower(c), (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c})
        members[v / 64] |= uint64_t(1) << (v % 64);
}

} // namespace

MimeGlobs MimeGlobs::fromSystem()
{
    // The folders QMimeDatabase reads, most local first. A folder with a
    // binary cache is read through it, so its patterns are taken from that
    // very cache (a globs2 beside it may say otherwise); a folder without one
    // is read from its package XML files, whose patterns are not gathered
    // here, and neither are any when the database reads no cache at all.
    if (!MimeCache::inUse())
        return {};
    const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                          QStandardPaths::LocateDirectory);
    QStringList patterns;
    bool hasMainPackage = false;
    bool hasCache = false;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        if (QFileInfo::exists(dir.filePath(QStringLiteral("packages/freedesktop.org.xml"))))
            hasMainPackage = true;
        const QString cachePath = dir.filePath(QStringLiteral("mime.cache"));
        if (QFileInfo::exists(cachePath)) {
            QFile cache(cachePath);
            if (!QFileInfo(cachePath).isFile() || !cache.open(QIODevice::ReadOnly)
                || cache.size() > MimeCache::MaxBytes)
                return {};
            const QByteArray bytes = cache.readAll();
            if (!MimeCache::fault(bytes).isEmpty())
                return {};
            const std::optional<QStringList> found = MimeCache::patterns(bytes);
            if (!found)
                return {};
            patterns += *found;
            hasCache = true;
            continue;
        }
        if (QFileInfo::exists(dir.filePath(QStringLiteral("packages"))))
            return {};
    }
    // Without the main package anywhere, QMimeDatabase may use a database of its own.
    if (!hasMainPackage || !hasCache)
        return {};
    return fromPatterns(patterns);
}

MimeGlobs MimeGlobs::fromPatterns(const QStringList &patterns)
{
    MimeGlobs globs;
    for (const QString &pattern : patterns)
        globs.add(pattern);
    globs.m_usable = true;
    return globs;
}

MimeGlobs MimeGlobs::fromGlobs2(const QList<QByteArray> &texts)
{
    MimeGlobs globs;
    for (const QByteArray &text : texts) {
        for (qsizetype at = 0; at < text.size();) {
            qsizetype end = text.indexOf('\n', at);
            if (end < 0)
                end = text.size();
            const QByteArrayView line(text.constData() + at, end - at);
            at = end + 1;
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const qsizetype weightEnd = line.indexOf(':');
            const qsizetype typeEnd = weightEnd < 0 ? -1 : line.indexOf(':', weightEnd + 1);
            if (typeEnd < 0)
                continue;
            const QByteArrayView rest = line.sliced(typeEnd + 1);
            // Most lines are "*.ext" patterns (perhaps with flags): skipped unread.
            const qsizetype flags = rest.lastIndexOf(':');
            const QByteArrayView pattern = flags < 0 ? rest : rest.first(flags);
            if (flags == rest.indexOf(':') && isExtensionPattern(pattern))
                continue;
            if (rest == "__NOGLOBS__")
                continue;
            // A pattern that holds a colon itself is taken both ways.
            const QString glob = QString::fromUtf8(rest);
            globs.add(glob);
            if (flags >= 0)
                globs.add(QStringView(glob).left(glob.lastIndexOf(u':')));
        }
    }
    globs.m_usable = true;
    return globs;
}

void MimeGlobs::add(QStringView glob)
{
    if (glob.isEmpty() || isExtensionPattern(glob))
        return;
    const auto index = uint32_t(m_patterns.size());
    m_patterns.push_back(parse(glob));
    const Pattern &p = m_patterns.back();
    const std::vector<Element> &ends = p.hasStar ? p.tail : p.head;
    if (!p.matchesAnything && !ends.empty() && ends.back().kind == Element::Kind::Char && ends.back().lower < 128)
        m_byLastChar[ends.back().lower].push_back(index);
    else
        m_otherEnds.push_back(index);
}

MimeGlobs::Pattern MimeGlobs::parse(QStringView glob)
{
    Pattern p;
    struct Token
    {
        bool star = false;
        Element element;
    };
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < glob.size(); ++i) {
        const char16_t c = glob.at(i).unicode();
        // Characters whose case mapping could change a name's length, and
        // escapes, are beyond this reader: such a pattern is taken to match.
        if (c >= 128 || c == u'\\') {
            p.matchesAnything = true;
            return p;
        }
        Token t;
        if (c == u'*') {
            t.star = true;
        } else if (c == u'?') {
            t.element.kind = Element::Kind::AnyChar;
        } else if (c == u'[') {
            qsizetype j = i + 1;
            const bool negated = j < glob.size() && (glob.at(j) == u'!' || glob.at(j) == u'^');
            if (negated)
                ++j;
            Element e;
            e.kind = Element::Kind::Class;
            bool closed = false;
            for (bool first = true; j < glob.size(); ++j, first = false) {
                const char16_t m = glob.at(j).unicode();
                if (m >= 128 || m == u'\\') {
                    p.matchesAnything = true;
                    return p;
                }
                if (m == u']' && !first) {
                    closed = true;
                    break;
                }
                if (j + 2 < glob.size() && glob.at(j + 1) == u'-' && glob.at(j + 2) != u']') {
                    const char16_t to = glob.at(j + 2).unicode();
                    if (to >= 128) {
                        p.matchesAnything = true;
                        return p;
                    }
                    for (char16_t v = m; v <= to; ++v)
                        setMember(e.members, v);
                    j += 2;
                } else {
                    setMember(e.members, m);
                }
            }
            if (!closed) {
                p.matchesAnything = true;
                return p;
            }
            // A negated class can match nearly anything: taken as any character.
            t.element = negated ? Element{Element::Kind::AnyChar, 0, 0, {}} : e;
            i = j;
        } else {
            t.element.exact = c;
            t.element.lower = asciiLower(c);
        }
        tokens.push_back(t);
    }

    qsizetype firstStar = -1;
    qsizetype lastStar = -1;
    for (qsizetype i = 0; i < qsizetype(tokens.size()); ++i) {
        if (tokens[size_t(i)].star) {
            if (firstStar < 0)
                firstStar = i;
            lastStar = i;
        }
    }
    p.hasStar = firstStar >= 0;
    const qsizetype headEnd = p.hasStar ? firstStar : qsizetype(tokens.size());
    for (qsizetype i = 0; i < headEnd; ++i)
        p.head.push_back(tokens[size_t(i)].element);
    if (!p.hasStar)
        return p;
    for (qsizetype i = lastStar + 1; i < qsizetype(tokens.size()); ++i)
        p.tail.push_back(tokens[size_t(i)].element);
    QString run;
    for (qsizetype i = firstStar + 1; i <= lastStar; ++i) {
        const Token &t = tokens[size_t(i)];
        if (!t.star && t.element.kind == Element::Kind::Char) {
            run += QChar(t.element.exact);
            continue;
        }
        if (!run.isEmpty()) {
            p.middle.append(run);
            p.middleLower.append(run.toLower());
        }
        run.clear();
    }
    return p;
}

bool MimeGlobs::elementMatches(const Element &e, QChar ch, bool lowered)
{
    switch (e.kind) {
    case Element::Kind::AnyChar:
        return true;
    case Element::Kind::Char:
        return ch.unicode() == (lowered ? e.lower : e.exact);
    case Element::Kind::Class:
        // Beyond ASCII, a class may be matched by other digits or letters.
        return ch.unicode() >= 128 || (e.members[ch.unicode() / 64] >> (ch.unicode() % 64)) & 1;
    }
    return true;
}

bool MimeGlobs::mayMatch(const Pattern &p, QStringView name, bool lowered)
{
    if (p.matchesAnything)
        return true;
    const auto headSize = qsizetype(p.head.size());
    const auto tailSize = qsizetype(p.tail.size());
    if (p.hasStar ? name.size() < headSize + tailSize : name.size() != headSize)
        return false;
    for (qsizetype i = 0; i < headSize; ++i)
        if (!elementMatches(p.head[size_t(i)], name.at(i), lowered))
            return false;
    const qsizetype tailStart = name.size() - tailSize;
    for (qsizetype i = 0; i < tailSize; ++i)
        if (!elementMatches(p.tail[size_t(i)], name.at(tailStart + i), lowered))
            return false;
    for (const QString &run : lowered ? p.middleLower : p.middle)
        if (!name.contains(run))
            return false;
    return true;
}

bool MimeGlobs::mayMatchBeyondExtension(QStringView name) const
{
    if (m_patterns.empty() || name.isEmpty())
        return false;
    // The database matches most patterns against the name in lower case, as
    // QString::toLower makes it, and the case-sensitive ones against the name.
    bool plainLower = true;
    for (const QChar ch : name) {
        if (ch.unicode() >= 128 || (ch >= u'A' && ch <= u'Z')) {
            plainLower = false;
            break;
        }
    }
    QString lowerText;
    QStringView lower = name;
    if (!plainLower) {
        lowerText = name.toString().toLower();
        lower = lowerText;
    }
    auto check = [&](uint32_t index) {
        const Pattern &p = m_patterns[index];
        return mayMatch(p, name, false) || mayMatch(p, lower, true);
    };
    for (const uint32_t index : m_otherEnds)
        if (check(index))
            return true;
    const char16_t ends[2] = {asciiLower(name.back().unicode()),
                              lower.isEmpty() ? char16_t(0) : lower.back().unicode()};
    for (int k = 0; k < 2; ++k) {
        if (ends[k] >= 128 || (k == 1 && ends[1] == ends[0]))
            continue;
        for (const uint32_t index : m_byLastChar[ends[k]])
            if (check(index))
                return true;
    }
    return false;
}

QString MimeGlobs::extensionKey(const QString &name) const
{
    if (!m_usable)
        return {};
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 1 || dot == name.size() - 1)
        return {};
    // A pattern's "?" or class may take a whole surrogate pair for one character.
    for (const QChar ch : name)
        if (ch.isSurrogate())
            return {};
    if (mayMatchBeyondExtension(name))
        return {};
    return name.mid(dot + 1);
}

} // namespace qf::platform
