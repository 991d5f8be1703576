#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace qf::platform {

// The content rules ("magic") of the shared MIME database, read from its
// binary cache and matched as QMimeDatabase matches them: the rules in the
// cache's order (highest priority first), a rule matching when any of its
// top-level tests does and, where the test has children, one of them does
// too; a test finds its value (under its mask) at some offset of its range.
//
// The database itself walks every rule with a byte-by-byte compare, the
// most costly step of typing a file by content. This matcher finds the same
// first rule faster, and says which bytes the database needs to find it
// again: the bytes up to the end of what matched (no earlier rule can match
// a part of the data that the whole data does not), or, where nothing
// matches, a stand-in of one byte that matches nothing and is text exactly
// when the data is. The database given those bytes answers as it would for
// the whole head of the file.
class MimeMagic
{
public:
    // The rules of the system's database: of every MIME folder the database
    // reads, in its order. Unusable (isUsable() false) unless each folder
    // that has rules has a binary cache that parses cleanly.
    static const MimeMagic &system();
    // The rules of one cache's bytes (tests, fuzzing).
    static MimeMagic fromCache(QByteArray cache);
    // The rules of several folders' caches, most local first, as the
    // database reads them: it asks each folder in turn, and the first
    // matching rule of the last folder with one decides.
    static MimeMagic fromCaches(QList<QByteArray> caches);

    bool isUsable() const { return m_usable; }

    // The bytes to give the database for `data` (a file's head); `data`
    // itself when the matcher is unusable.
    QByteArray bytesFor(const QByteArray &data) const;
    // The same, with what decided them: the first rule that matched (-1 for
    // none) and its priority, or, where none matched, whether the data is text.
    struct Sample
    {
        QByteArray bytes;
        int rule = -1;
        uint32_t priority = 0;
        bool text = false;
    };
    Sample sampleOf(const QByteArray &data) const;

    // The database's answer for a head whose file name matches no pattern,
    // worked out here: the type of the first rule that matches, else plain
    // text or plain bytes as the database tells them apart, and the empty
    // type for no bytes. Empty where the database must decide (unusable
    // matcher, a rule of priority 0).
    QString typeOfUnnamed(const QByteArray &head) const;

    // Index of the first matching rule, or -1; `end` is the end of the
    // matched bytes.
    int firstMatch(QByteArrayView data, int64_t *end = nullptr) const;
    // As the database tells text from binary where no rule matches.
    static bool looksLikeText(QByteArrayView data);
    // How many bytes of a file's start the rules and the text test can look
    // at (0 when unusable): the answers for a longer head are the same.
    int64_t reach() const { return m_usable ? std::max<int64_t>(m_reach, TextTestBytes) : 0; }
    static constexpr int64_t TextTestBytes = 128;

private:
    // One test, decoded from the cache once.
    struct Test
    {
        int64_t rangeStart;
        int64_t rangeLength;
        int64_t valueLength;
        const char *value;
        const char *mask;    // null: every bit counts
        uint32_t firstChild; // index into m_tests
        uint32_t childCount;
    };
    struct Rule
    {
        uint32_t firstTest;
        uint32_t testCount;
        uint32_t priority;
        QString typeName; // made once from the cache and shared by every answer
        // The fewest bytes the data needs for any top-level test to match.
        int64_t minSize = 0;
    };

    bool parse(const QByteArray &cache);
    bool decode(const QByteArray &cache, uint32_t count, uint32_t first, int depth, uint32_t &index);
    bool findStandIns();
    void index();
    // Where each byte value occurs in the data's first `length` bytes: the
    // first place, and from each place the next of the same byte (Unseen for
    // no more there). Most tests that search a range for their value search
    // those bytes (the commonest range starts at the first 257 offsets), and
    // most find not even its first byte, or find it in a few places.
    struct FirstSeen
    {
        static constexpr int16_t Unseen = INT16_MAX;
        static constexpr int64_t Span = 257;
        explicit FirstSeen(QByteArrayView data);
        std::array<int16_t, 256> at;
        std::array<int16_t, Span> next;
        int64_t length;
    };
    bool matches(uint32_t first, uint32_t count, QByteArrayView data, const FirstSeen &seen, int64_t *end) const;
    static uint32_t word(const QByteArray &cache, uint32_t offset);

    QList<QByteArray> m_caches; // the rules point into them
    bool m_usable = false;
    std::vector<Test> m_tests;
    std::vector<Rule> m_rules;
    // The rules whose every top-level test looks at one offset (most rules),
    // by each offset such a test has and each byte its value may start with
    // there: f.rules[f.start[b] .. f.start[b + 1]) for byte b, in order.
    struct FixedOffset
    {
        int64_t offset;
        std::array<uint32_t, 257> start;
        std::vector<uint32_t> rules;
    };
    std::vector<FixedOffset> m_fixedOffsets; // by offset
    // The other rules, as a set of their indexes (bit r of word r / 64).
    std::vector<uint64_t> m_otherRules;
    // Of those, the ones that compare whole bytes, with what a first look at
    // their top-level tests needs, close together: most are passed over on
    // it alone.
    struct QuickTest
    {
        int64_t start;  // the range's first start
        int64_t last;   // and its last
        int64_t length; // the value's
        uchar first;    // the value's first two bytes (the second repeats
        uchar second;   // the first for a value of one byte)
    };
    struct QuickRule
    {
        uint32_t rule;
        uint32_t firstTest; // into m_quickTests
        uint32_t testCount;
    };
    std::vector<QuickRule> m_quickRules;
    std::vector<QuickTest> m_quickTests;
    bool mayMatch(const QuickRule &rule, QByteArrayView data, const FirstSeen &seen) const;
    int64_t m_reach = 0;
    QByteArray m_textStandIn;
    QByteArray m_binaryStandIn;
};

} // namespace qf::platform
