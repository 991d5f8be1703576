#include "platform/MimeMagic.h"

#include "platform/MimeCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace qf::platform {

namespace {

constexpr uint32_t MagicListOffsetField = 24;
constexpr uint32_t MatchSize = 16;
constexpr uint32_t MatchletSize = 32;
// Deeper nesting than any database has: a cache that claims more is refused.
constexpr int MaxDepth = 32;
constexpr uint32_t MaxMatches = 1u << 16;
constexpr size_t MaxTests = 1u << 20;
// The most offsets content rules are indexed by, and the most bits of a
// test's first byte its mask may leave out for its rule to be indexed.
constexpr size_t MostIndexedOffsets = 256;
constexpr int MaskedFirstBits = 4;

} // namespace

uint32_t MimeMagic::word(const QByteArray &cache, uint32_t offset)
{
    const auto *p = reinterpret_cast<const uchar *>(cache.constData()) + offset;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

const MimeMagic &MimeMagic::system()
{
    static const MimeMagic magic = [] {
        // Only while the database reads the caches: the rules must be its own.
        if (!MimeCache::inUse())
            return MimeMagic();
        // The folders QMimeDatabase reads, most local first. A folder with a
        // cache is read through it; one without a cache but with package
        // files is read from those, whose rules are not gathered here; one
        // with neither adds nothing.
        const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                              QStringLiteral("mime"), QStandardPaths::LocateDirectory);
        QList<QByteArray> caches;
        bool hasMainPackage = false;
        for (const QString &folder : folders) {
            const QDir dir(folder);
            if (QFileInfo::exists(dir.filePath(QStringLiteral("packages/freedesktop.org.xml"))))
                hasMainPackage = true;
            const QString path = dir.filePath(QStringLiteral("mime.cache"));
            if (!QFileInfo::exists(path)) {
                if (QFileInfo::exists(dir.filePath(QStringLiteral("packages"))))
                    return MimeMagic();
                continue;
            }
            QFile cache(path);
            if (!QFileInfo(path).isFile() || !cache.open(QIODevice::ReadOnly) || cache.size() > 64 * 1024 * 1024)
                return MimeMagic();
            QByteArray bytes = cache.readAll();
            if (!MimeCache::fault(bytes).isEmpty())
                return MimeMagic();
            caches.append(std::move(bytes));
        }
        // Without the main package anywhere, QMimeDatabase may use a database of its own.
        if (!hasMainPackage || caches.isEmpty())
            return MimeMagic();
        return fromCaches(std::move(caches));
    }();
    return magic;
}

MimeMagic MimeMagic::fromCache(QByteArray cache)
{
    return fromCaches({std::move(cache)});
}

MimeMagic MimeMagic::fromCaches(QList<QByteArray> caches)
{
    MimeMagic magic;
    magic.m_caches = std::move(caches);
    // The database asks the folders in turn, and the answer of the last one
    // whose rules match any stands: the rules of the most global cache
    // come first, each cache's in its own order.
    magic.m_usable = !magic.m_caches.isEmpty();
    for (auto it = magic.m_caches.crbegin(); it != magic.m_caches.crend() && magic.m_usable; ++it)
        magic.m_usable = magic.parse(*it);
    if (magic.m_usable)
        magic.index();
    magic.m_usable = magic.m_usable && magic.findStandIns();
    if (!magic.m_usable) {
        magic.m_tests.clear();
        magic.m_rules.clear();
        magic.m_fixedOffsets.clear();
        magic.m_otherRules.clear();
        magic.m_quickRules.clear();
        magic.m_quickTests.clear();
    }
    return magic;
}

bool MimeMagic::parse(const QByteArray &cache)
{
    const auto size = uint64_t(cache.size());
    auto inside = [size](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
    if (!inside(0, 4 + MagicListOffsetField) || word(cache, 0) >> 16 != 1)
        return false; // only major version 1 of the cache is known
    const uint32_t list = word(cache, MagicListOffsetField);
    if (!inside(list, 12))
        return false;
    const uint32_t matchCount = word(cache, list);
    const uint32_t firstRule = word(cache, list + 8);
    if (matchCount > MaxMatches || !inside(firstRule, uint64_t(matchCount) * MatchSize))
        return false;
    // The tests of a rule sit side by side in m_tests, and so do the
    // children of each test, so a rule is a range of indexes.
    const size_t firstNew = m_rules.size();
    m_rules.reserve(firstNew + matchCount);
    for (uint32_t i = 0; i < matchCount; ++i) {
        const uint32_t match = firstRule + i * MatchSize;
        const uint32_t typeOffset = word(cache, match + 4);
        if (!inside(typeOffset, 1)
            || std::memchr(cache.constData() + typeOffset, '\0', size_t(size - typeOffset)) == nullptr)
            return false;
        uint32_t index = 0;
        if (!decode(cache, word(cache, match + 8), word(cache, match + 12), 0, index))
            return false;
        m_rules.push_back({index, word(cache, match + 8), word(cache, match),
                           QString::fromLatin1(cache.constData() + typeOffset)});
    }
    for (size_t r = firstNew; r < m_rules.size(); ++r) {
        Rule &rule = m_rules[r];
        rule.minSize = rule.testCount > 0 ? std::numeric_limits<int64_t>::max() : 0;
        for (uint32_t k = rule.firstTest; k < rule.firstTest + rule.testCount; ++k) {
            const Test &t = m_tests[k];
            rule.minSize = std::min(rule.minSize, t.rangeStart + t.valueLength);
        }
    }
    return true;
}

// A rule whose every top-level test looks at one offset (most rules) can
// match only where the data's byte there is one that test's value starts
// with (under its mask, if any): it is listed under each such offset and
// byte. The others are looked at for any data.
void MimeMagic::index()
{
    const size_t words = (m_rules.size() + 63) / 64;
    m_otherRules.assign(words, 0);
    std::vector<std::vector<std::pair<uchar, uint32_t>>> byOffset; // in the order of m_fixedOffsets
    const auto slotOf = [this](int64_t offset) {
        return size_t(std::find_if(m_fixedOffsets.begin(), m_fixedOffsets.end(),
                                   [offset](const FixedOffset &f) { return f.offset == offset; })
                      - m_fixedOffsets.begin());
    };
    for (size_t r = 0; r < m_rules.size(); ++r) {
        const Rule &rule = m_rules[r];
        // A rule without tests matches nothing, and is listed nowhere.
        if (rule.testCount == 0)
            continue;
        // The index stays small whatever a cache holds: a mask that lets
        // many first bytes through, or more offsets than any database
        // uses, leave the rule to be looked at for any data.
        bool fixed = true;
        size_t newOffsets = 0;
        for (uint32_t k = rule.firstTest; k < rule.firstTest + rule.testCount && fixed; ++k) {
            const Test &t = m_tests[k];
            fixed = t.rangeLength == 1
                    && (t.mask == nullptr || std::popcount(uchar(~uchar(t.mask[0]))) <= MaskedFirstBits);
            if (slotOf(t.rangeStart) == m_fixedOffsets.size())
                ++newOffsets; // a rule's tests at one new offset count more than once: no matter
        }
        if (!fixed || m_fixedOffsets.size() + newOffsets > MostIndexedOffsets) {
            m_otherRules[r / 64] |= uint64_t(1) << (r % 64);
            bool whole = true;
            for (uint32_t k = rule.firstTest; k < rule.firstTest + rule.testCount; ++k)
                whole = whole && m_tests[k].mask == nullptr;
            if (whole) {
                m_quickRules.push_back({uint32_t(r), uint32_t(m_quickTests.size()), rule.testCount});
                for (uint32_t k = rule.firstTest; k < rule.firstTest + rule.testCount; ++k) {
                    const Test &t = m_tests[k];
                    m_quickTests.push_back({t.rangeStart, t.rangeStart + t.rangeLength - 1, t.valueLength,
                                            uchar(t.value[0]), uchar(t.value[t.valueLength > 1 ? 1 : 0])});
                }
            }
            continue;
        }
        for (uint32_t k = rule.firstTest; k < rule.firstTest + rule.testCount; ++k) {
            const Test &t = m_tests[k];
            const size_t slot = slotOf(t.rangeStart);
            if (slot == m_fixedOffsets.size()) {
                m_fixedOffsets.push_back({t.rangeStart, {}, {}});
                byOffset.emplace_back();
            }
            // Under a mask, every byte that equals the value's first byte
            // in the mask's bits.
            const auto mask = uchar(t.mask != nullptr ? t.mask[0] : 0xff);
            for (unsigned byte = 0; byte < 256; ++byte)
                if ((byte & mask) == (uchar(t.value[0]) & mask))
                    byOffset[slot].emplace_back(uchar(byte), uint32_t(r));
        }
    }
    for (size_t slot = 0; slot < m_fixedOffsets.size(); ++slot) {
        std::vector<std::pair<uchar, uint32_t>> &pairs = byOffset[slot];
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        FixedOffset &f = m_fixedOffsets[slot];
        size_t next = 0;
        for (size_t byte = 0; byte <= 256; ++byte) {
            while (next < pairs.size() && pairs[next].first < byte)
                ++next;
            f.start[byte] = uint32_t(next);
        }
        for (const auto &[byte, rule] : pairs)
            f.rules.push_back(rule);
    }
    // Offset 0 first: every data has that byte.
    std::stable_sort(m_fixedOffsets.begin(), m_fixedOffsets.end(),
                     [](const FixedOffset &a, const FixedOffset &b) { return a.offset < b.offset; });
}

bool MimeMagic::findStandIns()
{
    // The furthest byte any test can look at: no answer depends on later ones.
    for (const Test &t : m_tests)
        m_reach = std::max(m_reach, t.rangeStart + t.rangeLength - 1 + t.valueLength);
    // Stand-ins for data that no rule matches: one byte each, text and not.
    for (const char c : {'\n', ' ', 'x', '0', '#'})
        if (firstMatch(QByteArrayView(&c, 1)) < 0) {
            m_textStandIn = QByteArray(1, c);
            break;
        }
    for (const char c : {'\x01', '\x02', '\x03', '\x05', '\x06', '\x0e', '\x7f'})
        if (firstMatch(QByteArrayView(&c, 1)) < 0) {
            m_binaryStandIn = QByteArray(1, c);
            break;
        }
    return !m_textStandIn.isEmpty() && !m_binaryStandIn.isEmpty() && looksLikeText(m_textStandIn)
           && !looksLikeText(m_binaryStandIn);
}

bool MimeMagic::decode(const QByteArray &cache, uint32_t count, uint32_t first, int depth, uint32_t &index)
{
    const auto size = uint64_t(cache.size());
    auto inside = [size](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
    if (depth > MaxDepth || !inside(first, uint64_t(count) * MatchletSize) || m_tests.size() + count > MaxTests)
        return false;
    index = uint32_t(m_tests.size());
    m_tests.resize(m_tests.size() + count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t m = first + k * MatchletSize;
        const uint32_t valueLength = word(cache, m + 12);
        const uint32_t mask = word(cache, m + 20);
        if (valueLength == 0 || valueLength > 65536 || word(cache, m + 4) == 0 || word(cache, m + 4) > (1u << 24)
            || word(cache, m) > (1u << 30) || !inside(word(cache, m + 16), valueLength)
            || (mask != 0 && !inside(mask, valueLength)))
            return false;
        Test test{};
        test.rangeStart = word(cache, m);
        test.rangeLength = word(cache, m + 4);
        test.valueLength = valueLength;
        test.value = cache.constData() + word(cache, m + 16);
        test.mask = mask != 0 ? cache.constData() + mask : nullptr;
        test.childCount = word(cache, m + 24);
        if (test.childCount != 0 && !decode(cache, test.childCount, word(cache, m + 28), depth + 1, test.firstChild))
            return false;
        m_tests[index + k] = test;
    }
    return true;
}

MimeMagic::FirstSeen::FirstSeen(QByteArrayView data) : length(std::min<int64_t>(data.size(), Span))
{
    at.fill(Unseen);
    for (int64_t i = length - 1; i >= 0; --i) {
        const auto byte = uchar(data[i]);
        next[size_t(i)] = at[byte];
        at[byte] = int16_t(i);
    }
}

bool MimeMagic::matches(uint32_t first, uint32_t count, QByteArrayView data, const FirstSeen &seen, int64_t *end) const
{
    const char *bytes = data.data();
    const int64_t size = data.size();
    for (uint32_t k = first; k < first + count; ++k) {
        const Test &t = m_tests[k];
        // The last start at which the whole value still fits in the data.
        const int64_t last = std::min(t.rangeStart + t.rangeLength - 1, size - t.valueLength);
        if (last < t.rangeStart)
            continue;
        int64_t at = -1;
        if (t.mask == nullptr) {
            // Whether the value is at `i`: many values start with a common
            // byte (a line's end, "<"), and the next byte tells most places
            // apart.
            const auto isAt = [&t, bytes](int64_t i) {
                return bytes[i] == t.value[0] && (t.valueLength == 1 || bytes[i + 1] == t.value[1])
                       && std::memcmp(bytes + i, t.value, size_t(t.valueLength)) == 0;
            };
            if (last == t.rangeStart) {
                if (isAt(last))
                    at = last;
            } else {
                // The places of the value's first byte in the bytes the table
                // covers, then, for a range reaching past them, the rest.
                for (int64_t i = seen.at[uchar(t.value[0])]; i != FirstSeen::Unseen && i <= last;
                     i = seen.next[size_t(i)]) {
                    if (i >= t.rangeStart && isAt(i)) {
                        at = i;
                        break;
                    }
                }
                for (int64_t i = std::max(t.rangeStart, seen.length); at < 0 && i <= last; ++i) {
                    const void *hit = std::memchr(bytes + i, t.value[0], size_t(last - i + 1));
                    if (hit == nullptr)
                        break;
                    i = static_cast<const char *>(hit) - bytes;
                    if (isAt(i))
                        at = i;
                }
            }
        } else {
            for (int64_t i = t.rangeStart; i <= last && at < 0; ++i) {
                int64_t j = 0;
                while (j < t.valueLength && ((bytes[i + j] & t.mask[j]) == (t.value[j] & t.mask[j])))
                    ++j;
                if (j == t.valueLength)
                    at = i;
            }
        }
        if (at < 0)
            continue;
        int64_t reached = at + t.valueLength;
        if (t.childCount != 0) {
            int64_t below = 0;
            if (!matches(t.firstChild, t.childCount, data, seen, &below))
                continue;
            reached = std::max(reached, below);
        }
        if (end != nullptr)
            *end = reached;
        return true;
    }
    return false;
}

int MimeMagic::firstMatch(QByteArrayView data, int64_t *end) const
{
    // No test matches in no data (every value has a byte).
    if (data.isEmpty())
        return -1;
    // The rules the data's bytes at the indexed offsets allow, and the
    // others, in their order.
    QVarLengthArray<uint64_t, 16> candidates(m_otherRules.begin(), m_otherRules.end());
    for (const FixedOffset &f : m_fixedOffsets) {
        if (f.offset >= data.size())
            break;
        const auto byte = uchar(data[f.offset]);
        for (uint32_t k = f.start[byte]; k < f.start[byte + 1]; ++k)
            candidates[f.rules[k] / 64] |= uint64_t(1) << (f.rules[k] % 64);
    }
    const FirstSeen seen(data);
    for (const QuickRule &quick : m_quickRules)
        if (!mayMatch(quick, data, seen))
            candidates[quick.rule / 64] &= ~(uint64_t(1) << (quick.rule % 64));
    for (qsizetype w = 0; w < candidates.size(); ++w) {
        for (uint64_t bits = candidates[w]; bits != 0; bits &= bits - 1) {
            const auto i = uint32_t(w * 64 + std::countr_zero(bits));
            const Rule &rule = m_rules[i];
            if (data.size() >= rule.minSize && matches(rule.firstTest, rule.testCount, data, seen, end))
                return int(i);
        }
    }
    return -1;
}

// Whether some top-level test of the rule may find its value: its first two
// bytes are at a place in the test's range within the bytes the table
// covers, or the range reaches past them.
bool MimeMagic::mayMatch(const QuickRule &rule, QByteArrayView data, const FirstSeen &seen) const
{
    const char *bytes = data.data();
    for (uint32_t k = rule.firstTest; k < rule.firstTest + rule.testCount; ++k) {
        const QuickTest &t = m_quickTests[k];
        const int64_t last = std::min<int64_t>(t.last, data.size() - t.length);
        if (last < t.start)
            continue;
        if (last >= seen.length)
            return true;
        for (int64_t i = seen.at[t.first]; i != FirstSeen::Unseen && i <= last; i = seen.next[size_t(i)])
            if (i >= t.start && (t.length == 1 || uchar(bytes[i + 1]) == t.second))
                return true;
    }
    return false;
}

bool MimeMagic::looksLikeText(QByteArrayView data)
{
    if (data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE"))
        return true;
    const qsizetype n = std::min<qsizetype>(TextTestBytes, data.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = uchar(data[i]);
        if (c < 32 && c != 9 && c != 10 && c != 13)
            return false;
    }
    return true;
}

QString MimeMagic::typeOfUnnamed(const QByteArray &head) const
{
    if (!m_usable)
        return {};
    if (head.isEmpty())
        return QStringLiteral("application/x-zerosize");
    const int rule = firstMatch(head);
    if (rule < 0)
        return looksLikeText(head) ? QStringLiteral("text/plain") : QStringLiteral("application/octet-stream");
    if (m_rules[size_t(rule)].priority == 0)
        return {};
    return m_rules[size_t(rule)].typeName;
}

QByteArray MimeMagic::bytesFor(const QByteArray &data) const
{
    return sampleOf(data).bytes;
}

MimeMagic::Sample MimeMagic::sampleOf(const QByteArray &data) const
{
    Sample sample;
    if (!m_usable || data.isEmpty()) {
        sample.bytes = data;
        return sample;
    }
    int64_t end = 0;
    sample.rule = firstMatch(data, &end);
    if (sample.rule >= 0) {
        sample.priority = m_rules[size_t(sample.rule)].priority;
        sample.bytes = end > 0 && end <= data.size() ? data.left(qsizetype(end)) : data;
        return sample;
    }
    sample.text = looksLikeText(data);
    sample.bytes = sample.text ? m_textStandIn : m_binaryStandIn;
    return sample;
}

} // namespace qf::platform
