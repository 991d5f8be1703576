#include "gui/ResultsSort.h"

#include "extract/ResultsTable.h"

#include <QCollator>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace qf {

namespace {

// Text columns are sorted in two passes. The collator is exact but costs far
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
constexpr int KeyBytes = 24;

struct SortKey
{
    std::array<uint8_t, KeyBytes> bytes;
    uint32_t row;
    // Plain ASCII with numbers of fewer than 30 digits: a difference in the
    // key is one the collator is certain to see alike where kindsDiffer says so.
    bool plain;
};

const std::array<uint8_t, 256> Ranks = makeRanks();

SortKey makeKey(const char *text, qsizetype size, uint32_t row)
{
    SortKey key{{}, row, true};
    int k = 0;
    qsizetype i = 0;
    for (qsizetype t = 0; t < size; ++t)
        key.plain = key.plain && isPlainAscii(static_cast<unsigned char>(text[t]));
    while (i < size && k < KeyBytes) {
        if (isDigit(text[i])) {
            while (i < size && text[i] == '0')
                ++i;
            qsizetype end = i;
            while (end < size && isDigit(text[end]))
                ++end;
            if (end - i >= 30) {
                key.plain = false;
                break;
            }
            key.bytes[size_t(k++)] = Ranks['0'];
            if (k < KeyBytes)
                key.bytes[size_t(k++)] = uint8_t(end - i);
            while (i < end && k < KeyBytes)
                key.bytes[size_t(k++)] = uint8_t(text[i++]);
            continue;
        }
        key.bytes[size_t(k++)] = Ranks[static_cast<unsigned char>(text[i])];
        ++i;
    }
    return key;
}

// For two plain keys that differ: whether the collator is certain to order
// the texts as the keys do (see roughCompare).
bool keysCertain(const SortKey &a, const SortKey &b)
{
    size_t d = 0;
    while (a.bytes[d] == b.bytes[d])
        ++d;
    // Where the first difference lies: in a number, or at a character.
    size_t p = 0;
    while (p < d) {
        if (a.bytes[p] == Ranks['0']) {
            if (p + 1 >= d)
                return true; // the numbers' lengths differ
            const size_t length = a.bytes[p + 1];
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
    const int ka = kind(a.bytes[d]);
    const int kb = kind(b.bytes[d]);
    return ka != kb || ka == 2;
}

struct Text
{
    const char *data;
    qsizetype size;
};

std::vector<uint32_t> identity(size_t n)
{
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    return order;
}

// Merge sort over `order` that keeps runs already in order as they are.
// `less` must be a strict total order.
template<typename T, typename Less>
void naturalMergeSort(std::vector<T> &order, Less less)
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
    std::vector<T> buffer(n);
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

std::vector<uint32_t> numberOrder(const ResultsTable &table, bool descending, const ResultsSort::NumberOf &numberOf)
{
    struct Key
    {
        qint64 value;
        bool has;
    };
    const size_t n = size_t(table.rowCount());
    std::vector<Key> keys(n);
    for (size_t r = 0; r < n; ++r) {
        const std::optional<qint64> value = numberOf(qsizetype(r));
        keys[r] = Key{value.value_or(0), value.has_value()};
    }
    std::vector<uint32_t> order = identity(n);
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const Key &a = keys[x];
        const Key &b = keys[y];
        if (a.has != b.has)
            return descending ? a.has : b.has;
        if (a.value != b.value)
            return descending ? a.value > b.value : a.value < b.value;
        return x < y;
    });
    return order;
}

std::vector<uint32_t> textOrder(const ResultsTable &table, int column, bool descending, const QCollator &collator)
{
    const size_t n = size_t(table.rowCount());
    std::vector<Text> texts(n);
    for (size_t r = 0; r < n; ++r) {
        const QByteArrayView cell = table.cellUtf8(qsizetype(r), column);
        texts[r] = Text{cell.data(), cell.size()};
    }
    // The bytes every text begins with decide nothing; the cheap pass skips
    // them, but never into a number, which must be read whole.
    qsizetype common = n ? texts[0].size : 0;
    for (size_t r = 1; r < n && common > 0; ++r) {
        const qsizetype limit = std::min(common, texts[r].size);
        qsizetype k = 0;
        while (k < limit && texts[r].data[k] == texts[0].data[k])
            ++k;
        common = k;
    }
    while (common > 0 && isDigit(texts[0].data[common - 1]))
        --common;
    // What the skipped bytes hold can change how the collator reads what
    // follows them unless they are plain ASCII.
    bool plainPrefix = true;
    for (qsizetype k = 0; k < common; ++k)
        plainPrefix = plainPrefix && isPlainAscii(static_cast<unsigned char>(texts[0].data[k]));

    std::vector<SortKey> keys(n);
    for (size_t r = 0; r < n; ++r) {
        keys[r] = makeKey(texts[r].data + common, texts[r].size - common, uint32_t(r));
        keys[r].plain = keys[r].plain && plainPrefix;
    }
    auto keyOrder = [descending](const SortKey &x, const SortKey &y) {
        const int c = std::memcmp(x.bytes.data(), y.bytes.data(), KeyBytes);
        return descending ? -c : c;
    };
    auto rough = [&](const SortKey &x, const SortKey &y, bool *certain) {
        const Text &a = texts[x.row];
        const Text &b = texts[y.row];
        const int c = roughCompare(a.data + common, a.size - common, b.data + common, b.size - common, certain);
        *certain = *certain && plainPrefix;
        return descending ? -c : c;
    };
    std::sort(keys.begin(), keys.end(), [&](const SortKey &x, const SortKey &y) {
        int c = keyOrder(x, y);
        if (c == 0) {
            bool certain;
            c = rough(x, y, &certain);
        }
        return c != 0 ? c < 0 : x.row < y.row;
    });
    // The exact order: the collator's, equal texts by their place before.
    auto exact = [&](const SortKey &x, const SortKey &y) {
        int c = keyOrder(x, y);
        if (c != 0 && x.plain && y.plain && keysCertain(x, y))
            return c < 0;
        bool certain = false;
        c = rough(x, y, &certain);
        if (!certain) {
            const Text &a = texts[x.row];
            const Text &b = texts[y.row];
            c = 0;
            if (a.size != b.size || std::memcmp(a.data, b.data, size_t(a.size)) != 0) {
                c = collator.compare(QString::fromUtf8(a.data, a.size), QString::fromUtf8(b.data, b.size));
                if (descending)
                    c = -c;
            }
        }
        return c != 0 ? c < 0 : x.row < y.row;
    };
    naturalMergeSort(keys, exact);
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = keys[i].row;
    return order;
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

std::vector<uint32_t> ResultsSort::order(const ResultsTable &table, int column, bool descending,
                                         const NumberOf &numberOf, const QCollator &collator)
{
    if (numberOf)
        return numberOrder(table, descending, numberOf);
    return textOrder(table, column, descending, collator);
}

} // namespace qf
