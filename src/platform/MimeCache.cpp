/*
 * Checks a shared MIME database cache before QMimeDatabase maps it, and reads name patterns from a
 * cache that has passed. Checker reads the file's big-endian words, checks the header and then
 * each list in turn, and stops at the first bad one; fail() records why, and where() puts the
 * list's name before it. patterns() assumes fault() found nothing and follows the same offsets
 * unchecked. guardMimeDatabase() checks each cache that systemPaths() lists and, on the first
 * fault, turns caches off for the process.
 */
#include "platform/MimeCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QStandardPaths>

#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace qf::platform {

namespace {

// The header: the version, then the offsets of the nine lists.
enum HeaderField : uint32_t {
    // Each value is the byte offset of the header word that holds that list's offset; the word at
    // 0 is the version, with the major number in its high 16 bits and the minor in its low 16.
    AliasList = 4,
    ParentList = 8,
    LiteralList = 12,
    SuffixTree = 16,
    GlobList = 20,
    MagicList = 24,
    NamespaceList = 28,
    IconsList = 32,
    GenericIconsList = 36,
    HeaderSize = 40,
};

// A suffix node is three words: a character, then either a type name's offset when the character
// is 0, or a child count and the first child's offset.
constexpr uint32_t NodeSize = 12;
// A content rule is four words: the second is its type name's offset, and the third and fourth are
// its test count and first test.
constexpr uint32_t MatchSize = 16;
constexpr uint32_t MatchletSize = 32;
// Deeper nesting of content tests than any database has; a loop among them
// nests without end.
constexpr int MaxMatchletDepth = 64;
// Longer suffixes than any database has; a loop in the tree is endless.
constexpr int MaxSuffixLength = 1024;
// The database reads range starts, range and value lengths as int and adds
// them: each bound keeps every sum inside int.
constexpr uint32_t MaxRangeStart = INT_MAX / 4;
constexpr uint32_t MaxLength = INT_MAX / 4;

class Checker
{
public:
    explicit Checker(QByteArrayView cache) : m_cache(cache), m_size(uint64_t(cache.size())) { }

    QString fault()
    {
        if (!inside(0, HeaderSize))
            return QStringLiteral("shorter than its header");
        // The major number must be 1 and the minor 1 or 2: 0x00010002 passes as 1.2, and
        // 0x00020000 fails as 2.0.
        if (word(0) >> 16 != 1 || (word(0) & 0xffff) < 1 || (word(0) & 0xffff) > 2)
            return QStringLiteral("version %1.%2 is not one the database reads")
                    .arg(word(0) >> 16)
                    .arg(word(0) & 0xffff);
        // The arguments are the list, the words per entry and the leading strings: an alias entry
        // is two string offsets, and a name or glob entry is three words, of which the first two
        // are strings.
        if (!pairs(word(AliasList), 2, 2))
            return where(QStringLiteral("alias list"));
        if (!parents())
            return where(QStringLiteral("parent list"));
        if (!pairs(word(LiteralList), 3, 2))
            return where(QStringLiteral("name list"));
        if (!pairs(word(GlobList), 3, 2))
            return where(QStringLiteral("glob list"));
        if (!suffixTree())
            return where(QStringLiteral("suffix tree"));
        if (!magic())
            return where(QStringLiteral("content rules"));
        if (!pairs(word(NamespaceList), 3, 3))
            return where(QStringLiteral("namespace list"));
        if (!pairs(word(IconsList), 2, 2))
            return where(QStringLiteral("icon list"));
        if (!pairs(word(GenericIconsList), 2, 2))
            return where(QStringLiteral("generic icon list"));
        return {};
    }

private:
    QString where(const QString &part) const { return m_why.isEmpty() ? part : part + QStringLiteral(": ") + m_why; }
    bool fail(const char *why)
    {
        m_why = QString::fromLatin1(why);
        return false;
    }
    uint32_t word(uint64_t offset) const
    {
        const auto *p = reinterpret_cast<const uchar *>(m_cache.data()) + offset;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    // Subtracts rather than adds, so no sum can wrap: an offset equal to the size with length 0 is
    // inside, and an offset one past the size is not.
    bool inside(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
    // A NUL must follow within the file, so a later fromUtf8 at this offset stops inside it.
    bool string(uint32_t offset) const
    {
        return offset < m_size && std::memchr(m_cache.data() + offset, '\0', size_t(m_size - offset)) != nullptr;
    }
    // A count, then that many entries of `fields` words, of which the first
    // `strings` are offsets of strings.
    bool pairs(uint32_t list, uint32_t fields, uint32_t strings)
    {
        if (!inside(list, 4))
            return fail("starts outside the file");
        const uint32_t count = word(list);
        if (!inside(uint64_t(list) + 4, uint64_t(count) * fields * 4))
            return fail("ends outside the file");
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t f = 0; f < strings; ++f)
                if (!string(word(uint64_t(list) + 4 + (uint64_t(i) * fields + f) * 4)))
                    return fail("a name outside the file");
        return true;
    }
    bool parents()
    {
        const uint32_t list = word(ParentList);
        if (!pairs(list, 2, 1))
            return false;
        const uint32_t count = word(list);
        for (uint32_t i = 0; i < count; ++i) {
            // The second word of a parent entry is the offset of a count, followed by that many
            // string offsets.
            const uint32_t names = word(uint64_t(list) + 4 + uint64_t(i) * 8 + 4);
            if (!inside(names, 4) || !inside(uint64_t(names) + 4, uint64_t(word(names)) * 4))
                return fail("parents outside the file");
            for (uint32_t k = 0; k < word(names); ++k)
                if (!string(word(uint64_t(names) + 4 + uint64_t(k) * 4)))
                    return fail("a name outside the file");
        }
        return true;
    }
    // Every node the database can reach: an array is checked once, and the
    // arrays together can hold no more nodes than the file has room for.
    bool suffixTree()
    {
        const uint32_t tree = word(SuffixTree);
        if (!inside(tree, 8))
            return fail("starts outside the file");
        std::vector<std::pair<uint32_t, uint32_t>> pending{{word(tree), word(uint64_t(tree) + 4)}};
        QSet<uint64_t> seen;
        // A file of S bytes holds at most S / 12 nodes; for a 150 kB file that is 12800.
        uint64_t budget = m_size / NodeSize;
        while (!pending.empty()) {
            const auto [count, first] = pending.back();
            pending.pop_back();
            // An empty array holds nothing, and an array already checked with the same count and
            // start is skipped, which ends a loop back to it.
            if (count == 0 || seen.contains(uint64_t(count) << 32 | first))
                continue;
            seen.insert(uint64_t(count) << 32 | first);
            if (!inside(first, uint64_t(count) * NodeSize))
                return fail("a node outside the file");
            if (count > budget)
                return fail("more nodes than the file holds");
            budget -= count;
            for (uint32_t i = 0; i < count; ++i) {
                const uint64_t node = uint64_t(first) + uint64_t(i) * NodeSize;
                // Character 0 marks a leaf whose next word names a type; any other node leads to a
                // child array.
                if (word(node) == 0) {
                    if (!string(word(node + 4)))
                        return fail("a name outside the file");
                } else {
                    pending.emplace_back(word(node + 4), word(node + 8));
                }
            }
        }
        return true;
    }
    bool magic()
    {
        const uint32_t list = word(MagicList);
        if (!inside(list, 12))
            return fail("start outside the file");
        const uint32_t count = word(list);
        const uint32_t first = word(uint64_t(list) + 8);
        if (!inside(first, uint64_t(count) * MatchSize))
            return fail("end outside the file");
        // Shared by all rules and every nesting level, so tests reached again through a loop use
        // it up.
        m_matchletBudget = m_size / MatchletSize;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t match = uint64_t(first) + uint64_t(i) * MatchSize;
            if (!string(word(match + 4)))
                return fail("a name outside the file");
            if (!matchlets(word(match + 8), word(match + 12), 0))
                return false;
        }
        return true;
    }
    bool matchlets(uint32_t count, uint32_t first, int depth)
    {
        // Depth is 0 at a rule's own tests; a child list that points back to its parent fails
        // here, unless the budget has already run out.
        if (depth > MaxMatchletDepth)
            return fail("tests nested without end");
        if (!inside(first, uint64_t(count) * MatchletSize))
            return fail("a test outside the file");
        if (count > m_matchletBudget)
            return fail("more tests than the file holds");
        m_matchletBudget -= count;
        for (uint32_t k = 0; k < count; ++k) {
            const uint64_t m = uint64_t(first) + uint64_t(k) * MatchletSize;
            const uint32_t valueLength = word(m + 12);
            const uint32_t mask = word(m + 20);
            // The first two words and the value length are held only to the bounds above, not to
            // the file's size.
            if (word(m) > MaxRangeStart || word(m + 4) > MaxLength || valueLength > MaxLength)
                return fail("a test's range or length beyond any file");
            // The value and, when its offset is not 0, the mask each span value-length bytes
            // inside the file.
            if (!inside(word(m + 16), valueLength) || (mask != 0 && !inside(mask, valueLength)))
                return fail("a test's value outside the file");
            // A nonzero child count at 24 leads to the child tests at 28, one level deeper.
            if (word(m + 24) != 0 && !matchlets(word(m + 24), word(m + 28), depth + 1))
                return false;
        }
        return true;
    }

    QByteArrayView m_cache;
    uint64_t m_size;
    uint64_t m_matchletBudget = 0;
    QString m_why;
};

// Reads with no bound check, so it is only for a cache whose fault() is empty.
uint32_t wordAt(QByteArrayView cache, uint64_t offset)
{
    const auto *p = reinterpret_cast<const uchar *>(cache.data()) + offset;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

QString stringAt(QByteArrayView cache, uint32_t offset)
{
    return QString::fromUtf8(cache.data() + offset);
}

} // namespace

QString MimeCache::fault(QByteArrayView cache)
{
    return Checker(cache).fault();
}

std::optional<QStringList> MimeCache::patterns(QByteArrayView cache)
{
    QStringList found;
    for (const uint32_t field : {LiteralList, GlobList}) {
        const uint32_t list = wordAt(cache, field);
        const uint32_t count = wordAt(cache, list);
        for (uint32_t i = 0; i < count; ++i)
            found.append(stringAt(cache, wordAt(cache, uint64_t(list) + 4 + uint64_t(i) * 12)));
    }
    // Depth first through the tree, which spells each suffix from its end.
    struct Step
    {
        uint32_t count;
        uint32_t first;
        uint32_t next;
    };
    const uint32_t tree = wordAt(cache, SuffixTree);
    std::vector<Step> path{{wordAt(cache, tree), wordAt(cache, uint64_t(tree) + 4), 0}};
    std::u32string reversed;
    uint64_t budget = uint64_t(cache.size()) / NodeSize;
    while (!path.empty()) {
        Step &step = path.back();
        // This array is done, so the character that led into it is dropped; the root was reached
        // by no character, so reversed is empty by then.
        if (step.next == step.count) {
            path.pop_back();
            if (!reversed.empty())
                reversed.pop_back();
            continue;
        }
        // Counts node visits, not arrays: fault() checks a shared array once, but this walk
        // repeats it along every path that reaches it.
        if (budget-- == 0)
            return std::nullopt;
        const uint64_t node = uint64_t(step.first) + uint64_t(step.next++) * NodeSize;
        const char32_t c = wordAt(cache, node);
        if (c == 0) {
            // reversed holds the characters from the suffix's end inward: the path root, 'c', 'o',
            // 'd' gives "*doc".
            QString suffix = QStringLiteral("*");
            for (auto it = reversed.rbegin(); it != reversed.rend(); ++it)
                suffix += QString::fromUcs4(&*it, 1);
            found.append(suffix);
            continue;
        }
        // fault() accepts a tree that loops back on itself; the path then grows by one step per
        // character until this check ends it.
        if (path.size() > MaxSuffixLength)
            return std::nullopt;
        reversed.push_back(c);
        path.push_back({wordAt(cache, node + 4), wordAt(cache, node + 8), 0});
    }
    return found;
}

QStringList MimeCache::systemPaths()
{
    QStringList paths;
    const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                          QStandardPaths::LocateDirectory);
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(QStringLiteral("mime.cache"));
        // The folders come in the order locateAll gives them, and only those holding a mime.cache
        // yield a path.
        if (QFileInfo::exists(path))
            paths.append(path);
    }
    return paths;
}

bool MimeCache::inUse()
{
    return qEnvironmentVariableIsEmpty("QT_NO_MIME_CACHE");
}

QString DamagedMimeCache::text() const
{
    return path + QStringLiteral(": the MIME database cache is damaged (") + fault
           + QStringLiteral("); file types are told from the database's package files instead");
}

std::optional<DamagedMimeCache> guardMimeDatabase()
{
    if (!MimeCache::inUse())
        return std::nullopt;
    for (const QString &path : MimeCache::systemPaths()) {
        QFile file(path);
        QString fault;
        // Only a regular file is read: the database maps what is there.
        if (!QFileInfo(path).isFile())
            fault = QStringLiteral("not a regular file");
        else if (!file.open(QIODevice::ReadOnly))
            fault = file.errorString();
        else if (file.size() > MimeCache::MaxBytes)
            fault = QStringLiteral("larger than any database");
        else
            fault = MimeCache::fault(file.readAll());
        // A file that is not regular, cannot be opened or exceeds MaxBytes counts as damaged, and
        // it is never read whole.
        if (!fault.isEmpty()) {
            // Turns caches off for the whole process, so inUse() is false from here on, and the
            // remaining caches are left unchecked.
            qputenv("QT_NO_MIME_CACHE", "1");
            return DamagedMimeCache{path, fault};
        }
    }
    return std::nullopt;
}

} // namespace qf::platform
