#include "extract/ResultsSort.h"

#include "extract/ResultsTable.h"
#include "platform/FileNames.h"
#include "platform/ScratchMemory.h"

#include <QCollator>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace qf {

namespace {

// Text columns are sorted by their distinct texts, which are then ranked, and
// the rows follow their texts' ranks. The distinct texts are sorted in two
// passes. The collator is exact but costs far
// too much to be asked n log n times over a million rows, so a cheap
// comparison of the UTF-8 bytes that orders nearly every pair as the collator
// does (punctuation, then numbers by value, then letters without regard to
// case) sorts first, mostly on short keys made from each text's first
// characters. Then a merge sort that takes the runs already in order as they
// stand settles the result: each pair it compares goes to the collator unless
// the cheap comparison is certain to agree, which it is for plain ASCII texts
// that differ in a letter, a number or the kind of character (punctuation
// before digits before letters, as in every collation order). On ordinary
// texts the second pass compares each row with its neighbour once; where the
// cheap order is wrong it merges, so the result is the collator's order
// whatever the texts.

constexpr uint16_t DigitWeight = 100;
constexpr uint16_t FirstLetterWeight = 200;
constexpr uint16_t FirstHighWeight = 300;

std::array<uint16_t, 256> makeWeights()
{
    std::array<uint16_t, 256> w{};
    for (int c = 0; c < 256; ++c)
        w[size_t(c)] = uint16_t(FirstHighWeight + c); // beyond ASCII: byte order, after the letters
    for (int c = 0; c < 0x20; ++c)
        w[size_t(c)] = 1;
    w[0x7f] = 1;
    w[' '] = 2;
    const char punctuation[] = "_-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";
    for (size_t i = 0; punctuation[i]; ++i)
        w[static_cast<unsigned char>(punctuation[i])] = uint16_t(10 + i);
    for (int c = '0'; c <= '9'; ++c)
        w[size_t(c)] = DigitWeight;
    for (int c = 0; c < 26; ++c)
        w[size_t('a' + c)] = w[size_t('A' + c)] = uint16_t(FirstLetterWeight + c);
    return w;
}

const std::array<uint16_t, 256> Weights = makeWeights();

// The weights as single bytes, in the same order; 0 stands for the end.
std::array<uint8_t, 256> makeRanks()
{
    std::vector<uint16_t> distinct(Weights.begin(), Weights.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::array<uint8_t, 256> ranks{};
    for (int c = 0; c < 256; ++c) {
        const auto at = std::lower_bound(distinct.begin(), distinct.end(), Weights[size_t(c)]);
        ranks[size_t(c)] = uint8_t(1 + (at - distinct.begin())); // fewer than 255 distinct weights
    }
    return ranks;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isPlainAscii(unsigned char c)
{
    return c >= 0x20 && c < 0x7f;
}

enum class Kind { Punctuation, Digit, Letter, Other };

Kind kindOf(unsigned char c)
{
    if (!isPlainAscii(c))
        return Kind::Other;
    if (isDigit(char(c)))
        return Kind::Digit;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return Kind::Letter;
    return Kind::Punctuation;
}

// Compares as described above. `certain` tells whether the collator is sure
// to give the same answer: only for a difference in plain ASCII text that
// lies in a letter, a number or the kind of character, with nothing but
// plain ASCII before it.
int roughCompare(const char *a, qsizetype na, const char *b, qsizetype nb, bool *certain)
{
    *certain = false;
    qsizetype i = 0;
    qsizetype j = 0;
    bool plain = true;
    while (i < na && j < nb) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            while (i < na && a[i] == '0')
                ++i;
            while (j < nb && b[j] == '0')
                ++j;
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < na && isDigit(a[ei]))
                ++ei;
            while (ej < nb && isDigit(b[ej]))
                ++ej;
            // Very long numbers are read in pieces by the collator.
            const bool shortNumbers = ei - i < 30 && ej - j < 30;
            if (ei - i != ej - j) {
                *certain = plain && shortNumbers;
                return ei - i < ej - j ? -1 : 1;
            }
            if (const int c = std::memcmp(a + i, b + j, size_t(ei - i))) {
                *certain = plain && shortNumbers;
                return c;
            }
            i = ei;
            j = ej;
            continue;
        }
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        plain = plain && isPlainAscii(ca) && isPlainAscii(cb);
        const uint16_t wa = Weights[ca];
        const uint16_t wb = Weights[cb];
        if (wa != wb) {
            const Kind ka = kindOf(ca);
            const Kind kb = kindOf(cb);
            *certain = plain && (ka != kb || ka == Kind::Letter);
            return wa < wb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    const qsizetype restA = na - i;
    const qsizetype restB = nb - j;
    if (restA == restB)
        return 0;
    // One text ends where the other goes on with a character that counts.
    const unsigned char next = static_cast<unsigned char>(restA > restB ? a[i] : b[j]);
    *certain = plain && isPlainAscii(next);
    return restA < restB ? -1 : 1;
}

// The first characters of a text as bytes that order as roughCompare does,
// as far as they go: each character its rank, each number a digit marker,
// its length and its digits. Keys that differ decide; equal keys say nothing.
// The bytes are kept as big-endian words, so that keys compare as integers.
constexpr int KeyWords = 3;
constexpr int KeyBytes = KeyWords * 8;

struct SortKey
{
    std::array<uint64_t, KeyWords> words;
    uint32_t row;
    // Plain ASCII with numbers of fewer than 30 digits: a difference in the
    // key is one the collator is certain to see alike where kindsDiffer says so.
    bool plain;

    uint8_t byte(size_t i) const { return uint8_t(words[i / 8] >> (56 - 8 * (i % 8))); }
};

// -1, 0 or 1 as the keys' bytes compare.
int compareKeys(const SortKey &a, const SortKey &b)
{
    for (int w = 0; w < KeyWords; ++w) {
        if (a.words[size_t(w)] != b.words[size_t(w)])
            return a.words[size_t(w)] < b.words[size_t(w)] ? -1 : 1;
    }
    return 0;
}

const std::array<uint8_t, 256> Ranks = makeRanks();

SortKey makeKey(const char *text, qsizetype size, uint32_t row)
{
    std::array<uint8_t, KeyBytes> bytes{};
    bool plain = true;
    int k = 0;
    qsizetype i = 0;
    for (qsizetype t = 0; t < size; ++t)
        plain = plain && isPlainAscii(static_cast<unsigned char>(text[t]));
    while (i < size && k < KeyBytes) {
        if (isDigit(text[i])) {
            while (i < size && text[i] == '0')
                ++i;
            qsizetype end = i;
            while (end < size && isDigit(text[end]))
                ++end;
            if (end - i >= 30) {
                plain = false;
                break;
            }
            bytes[size_t(k++)] = Ranks['0'];
            if (k < KeyBytes)
                bytes[size_t(k++)] = uint8_t(end - i);
            while (i < end && k < KeyBytes)
                bytes[size_t(k++)] = uint8_t(text[i++]);
            continue;
        }
        bytes[size_t(k++)] = Ranks[static_cast<unsigned char>(text[i])];
        ++i;
    }
    SortKey key{{}, row, plain};
    for (size_t b = 0; b < size_t(KeyBytes); ++b)
        key.words[b / 8] = (key.words[b / 8] << 8) | bytes[b];
    return key;
}

// For two plain keys that differ: whether the collator is certain to order
// the texts as the keys do (see roughCompare).
bool keysCertain(const SortKey &a, const SortKey &b)
{
    size_t d = 0;
    while (a.byte(d) == b.byte(d))
        ++d;
    // Where the first difference lies: in a number, or at a character.
    size_t p = 0;
    while (p < d) {
        if (a.byte(p) == Ranks['0']) {
            if (p + 1 >= d)
                return true; // the numbers' lengths differ
            const size_t length = a.byte(p + 1);
            if (d <= p + 1 + length)
                return true; // a digit of equally long numbers differs
            p += 2 + length;
            continue;
        }
        ++p;
    }
    auto kind = [](uint8_t rank) {
        if (rank == 0)
            return 0; // the text ends
        if (rank == Ranks['0'])
            return 1;
        if (rank >= Ranks['a'] && rank <= Ranks['z'])
            return 2;
        return 3; // punctuation and blanks
    };
    const int ka = kind(a.byte(d));
    const int kb = kind(b.byte(d));
    return ka != kb || ka == 2;
}

struct Text
{
    const char *data;
    qsizetype size;
};

// Merge sort over `order` that keeps runs already in order as they are.
// `less` must be a strict total order.
template<typename Vector, typename Less>
void naturalMergeSort(Vector &order, Less less)
{
    const size_t n = order.size();
    std::vector<size_t> runs{0};
    for (size_t i = 1; i < n; ++i) {
        if (!less(order[i - 1], order[i]))
            runs.push_back(i);
    }
    if (runs.size() == 1)
        return;
    runs.push_back(n);
    Vector buffer(n);
    while (runs.size() > 2) {
        std::vector<size_t> merged{0};
        for (size_t r = 0; r + 1 < runs.size(); r += 2) {
            const size_t begin = runs[r];
            const size_t middle = runs[r + 1];
            const size_t end = r + 2 < runs.size() ? runs[r + 2] : middle;
            std::merge(order.begin() + qsizetype(begin), order.begin() + qsizetype(middle),
                       order.begin() + qsizetype(middle), order.begin() + qsizetype(end),
                       buffer.begin() + qsizetype(begin), less);
            merged.push_back(end);
        }
        if (merged.back() != n)
            merged.push_back(n);
        order.swap(buffer);
        runs.swap(merged);
    }
}

// Puts the rows in the order of their ranks (ranks[idOf[row]]), rows of
// equal rank in the order they stand: a counting sort, one pass each way.
std::vector<uint32_t> orderByRank(const platform::ScratchVector<uint32_t> &idOf,
                                  const platform::ScratchVector<uint32_t> &ranks, uint32_t rankCount)
{
    platform::ScratchVector<uint32_t> start(size_t(rankCount) + 1, 0);
    for (const uint32_t id : idOf)
        ++start[size_t(ranks[id]) + 1];
    for (size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    std::vector<uint32_t> order(idOf.size());
    for (size_t row = 0; row < idOf.size(); ++row)
        order[start[ranks[idOf[row]]]++] = uint32_t(row);
    return order;
}

// `numberOf(row)`: the number a row sorts by, nothing when it has none.
template<typename NumberOf>
std::vector<uint32_t> numberOrder(const ResultsTable &table, bool descending, const NumberOf &numberOf)
{
    // Rows with a number sort by it, as an unsigned key that orders as the
    // numbers do, ties by their place; rows without one stand before them
    // (after them descending), in the order they had.
    struct Key
    {
        uint64_t value;
        uint32_t row;
    };
    const size_t n = size_t(table.rowCount());
    platform::ScratchVector<Key> keys;
    keys.reserve(n);
    std::vector<uint32_t> without;
    for (size_t r = 0; r < n; ++r) {
        const std::optional<qint64> value = numberOf(qsizetype(r));
        if (!value) {
            without.push_back(uint32_t(r));
            continue;
        }
        uint64_t key = uint64_t(*value) ^ (uint64_t(1) << 63);
        if (descending)
            key = ~key;
        keys.push_back(Key{key, uint32_t(r)});
    }
    std::sort(keys.begin(), keys.end(),
              [](const Key &a, const Key &b) { return a.value != b.value ? a.value < b.value : a.row < b.row; });
    std::vector<uint32_t> order;
    order.reserve(n);
    if (!descending)
        order.insert(order.end(), without.begin(), without.end());
    for (const Key &key : keys)
        order.push_back(key.row);
    if (descending)
        order.insert(order.end(), without.begin(), without.end());
    return order;
}

// A hash of a text, eight bytes at a time.
uint64_t hashText(const char *data, qsizetype size)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ uint64_t(size);
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    uint64_t tail = 0;
    for (; i < size; ++i)
        tail = (tail << 8) | static_cast<unsigned char>(data[i]);
    h = (h ^ tail) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

// The distinct texts of a column, each with its sort key: each row's text as
// an index into the list of distinct texts. Most columns repeat their texts
// many times (attributes, drives, folders, types), and only the distinct ones
// need sorting. The rows are read in the order their texts are stored, so
// the texts are read front to back and each is read once, its key made while
// it is at hand.
struct DistinctTexts
{
    platform::ScratchVector<uint32_t> idOf; // per row
    platform::ScratchVector<Text> texts;    // per distinct text
    platform::ScratchVector<SortKey> keys;  // per distinct text; a key's row is the text's index
    // The bytes every text begins with, which the keys leave out, and whether
    // they are plain ASCII.
    qsizetype common = 0;
    bool plainPrefix = true;
};

class DistinctTextsBuilder
{
public:
    explicit DistinctTextsBuilder(size_t rows) : m_places(placesFor(rows), 0), m_mask(m_places.size() - 1)
    {
        m_distinct.idOf.resize(rows);
        // Room for every row's text to be distinct, so that nothing is copied
        // as the lists grow; pages that are never written cost nothing.
        m_distinct.texts.reserve(rows);
        m_distinct.keys.reserve(rows);
        m_checks.reserve(rows);
    }

    void add(uint32_t row, QByteArrayView cell)
    {
        // The place a text's hash points at is asked for early, so a few
        // rows are held back until their places have arrived.
        Pending &next = m_pending[m_count % Ahead];
        if (m_count >= Ahead)
            settle(next);
        next = Pending{row, Text{cell.data(), cell.size()}, hashText(cell.data(), cell.size())};
        __builtin_prefetch(&m_places[size_t(next.hash) & m_mask]);
        ++m_count;
    }

    DistinctTexts finish()
    {
        for (size_t i = m_count > Ahead ? m_count - Ahead : 0; i < m_count; ++i)
            settle(m_pending[i % Ahead]);
        DistinctTexts &d = m_distinct;
        d.common = commonSkip();
        // Keys made while the shared beginning still looked longer are made again.
        for (size_t i = 0; i < m_madeWithFinalSkip; ++i)
            d.keys[i] = makeKey(d.texts[i].data + d.common, d.texts[i].size - d.common, uint32_t(i));
        for (qsizetype k = 0; k < d.common; ++k)
            d.plainPrefix = d.plainPrefix && isPlainAscii(static_cast<unsigned char>(d.texts[0].data[k]));
        return std::move(d);
    }

private:
    static constexpr size_t Ahead = 8;
    struct Pending
    {
        uint32_t row;
        Text text;
        uint64_t hash;
    };

    static size_t placesFor(size_t rows)
    {
        size_t capacity = 16;
        while (capacity < 2 * rows)
            capacity *= 2;
        return capacity;
    }

    void settle(const Pending &p)
    {
        const auto check = uint32_t(p.hash >> 32);
        size_t place = size_t(p.hash) & m_mask;
        for (;;) {
            const uint32_t taken = m_places[place];
            if (taken == 0)
                break;
            const Text &other = m_distinct.texts[taken - 1];
            if (m_checks[taken - 1] == check && other.size == p.text.size
                && std::memcmp(other.data, p.text.data, size_t(p.text.size)) == 0) {
                m_distinct.idOf[p.row] = taken - 1;
                return;
            }
            place = (place + 1) & m_mask;
        }
        const auto id = uint32_t(m_distinct.texts.size());
        m_places[place] = id + 1;
        m_checks.push_back(check);
        m_distinct.idOf[p.row] = id;
        m_distinct.texts.push_back(p.text);
        const Text &first = m_distinct.texts[0];
        const qsizetype limit = std::min(m_commonRaw, p.text.size);
        qsizetype k = 0;
        while (k < limit && p.text.data[k] == first.data[k])
            ++k;
        m_commonRaw = id == 0 ? p.text.size : k;
        const qsizetype skip = commonSkip();
        if (skip != m_skip) {
            m_skip = skip;
            m_madeWithFinalSkip = id;
        }
        m_distinct.keys.push_back(makeKey(p.text.data + skip, p.text.size - skip, id));
    }

    // The shared beginning the keys skip: never into a number, which must be
    // read whole.
    qsizetype commonSkip() const
    {
        qsizetype common = m_commonRaw;
        while (common > 0 && isDigit(m_distinct.texts[0].data[common - 1]))
            --common;
        return common;
    }

    DistinctTexts m_distinct;
    platform::ScratchVector<uint32_t> m_places; // 0: empty, else the text's index + 1
    size_t m_mask;
    platform::ScratchVector<uint32_t> m_checks; // per distinct text: its hash's other half
    std::array<Pending, Ahead> m_pending{};
    size_t m_count = 0;
    qsizetype m_commonRaw = 0;
    qsizetype m_skip = -1;
    // Keys from this index on were made with the skip in force at the end.
    size_t m_madeWithFinalSkip = 0;
};

std::vector<uint32_t> textOrder(const ResultsTable &table, int column, bool descending, const QCollator &collator)
{
    DistinctTexts distinct;
    {
        DistinctTextsBuilder builder(size_t(table.rowCount()));
        table.forEachCellInStoredOrder(column, [&](uint32_t row, QByteArrayView cell) { builder.add(row, cell); });
        distinct = builder.finish();
    }
    const platform::ScratchVector<Text> &texts = distinct.texts;
    platform::ScratchVector<SortKey> &keys = distinct.keys;
    const size_t m = texts.size();
    const qsizetype common = distinct.common;
    const bool plainPrefix = distinct.plainPrefix;
    auto rough = [&](const SortKey &x, const SortKey &y, bool *certain) {
        const Text &a = texts[x.row];
        const Text &b = texts[y.row];
        const int c = roughCompare(a.data + common, a.size - common, b.data + common, b.size - common, certain);
        *certain = *certain && plainPrefix;
        return c;
    };
    std::sort(keys.begin(), keys.end(), [&](const SortKey &x, const SortKey &y) {
        int c = compareKeys(x, y);
        if (c == 0) {
            bool certain;
            c = rough(x, y, &certain);
        }
        return c != 0 ? c < 0 : x.row < y.row;
    });
    // The exact order: the collator's. Two distinct texts may still be
    // equal to it ("01" and "1" by number).
    auto compareExact = [&](const SortKey &x, const SortKey &y) {
        int c = compareKeys(x, y);
        if (c != 0 && plainPrefix && x.plain && y.plain && keysCertain(x, y))
            return c;
        bool certain = false;
        c = rough(x, y, &certain);
        if (certain)
            return c;
        const Text &a = texts[x.row];
        const Text &b = texts[y.row];
        if (a.size == b.size && std::memcmp(a.data, b.data, size_t(a.size)) == 0)
            return 0;
        return collator.compare(platform::utf8Text(QByteArrayView(a.data, a.size)),
                                platform::utf8Text(QByteArrayView(b.data, b.size)));
    };
    naturalMergeSort(keys, [&](const SortKey &x, const SortKey &y) {
        const int c = compareExact(x, y);
        return c != 0 ? c < 0 : x.row < y.row;
    });
    // Texts the collator holds equal share a rank, so their rows keep the
    // order they had; descending reverses the ranks, not the rows within one.
    platform::ScratchVector<uint32_t> ranks(m);
    uint32_t rank = 0;
    for (size_t i = 0; i < m; ++i) {
        if (i > 0 && compareExact(keys[i - 1], keys[i]) != 0)
            ++rank;
        ranks[keys[i].row] = rank;
    }
    if (descending) {
        for (uint32_t &r : ranks)
            r = rank - r;
    }
    auto o = orderByRank(distinct.idOf, ranks, m ? rank + 1 : 0);
    return o;
}

} // namespace

QCollator ResultsSort::collator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    return collator;
}

std::optional<qint64> epochNanoseconds(const FileTime &time)
{
    if (!time.valid)
        return std::nullopt;
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 perSecond = 1000000000;
    if (time.seconds > max / perSecond - 1)
        return max;
    if (time.seconds < min / perSecond + 1)
        return min;
    return qint64(time.seconds) * perSecond + qint64(time.nanoseconds);
}

std::vector<uint32_t> ResultsSort::order(const ResultsTable &table, int column, bool descending,
                                         const QCollator &collator)
{
    const std::optional<Property> property = table.columnProperty(column);
    switch (property.value_or(Property::Count)) {
    case Property::Size:
        return numberOrder(table, descending, [&table](qsizetype row) -> std::optional<qint64> {
            if (!table.rawShows(row, Property::Size))
                return std::nullopt;
            return qint64(table.rawSize(row));
        });
    case Property::DateCreated:
    case Property::DateLastAccessed:
    case Property::DateLastModified:
        return numberOrder(table, descending, [&table, p = *property](qsizetype row) -> std::optional<qint64> {
            if (!table.rawShows(row, p))
                return std::nullopt;
            return epochNanoseconds(table.rawTime(row, p));
        });
    default:
        return textOrder(table, column, descending, collator);
    }
}

} // namespace qf
