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
// case) sorts first; then a merge sort that takes the runs already in order
// as they stand settles the result with the collator. On ordinary texts that
// second pass compares each row with its neighbour once; where the cheap
// order is wrong it merges, so the result is the collator's order whatever
// the texts.

constexpr uint16_t DigitWeight = 100;

std::array<uint16_t, 256> makeWeights()
{
    std::array<uint16_t, 256> w{};
    for (int c = 0; c < 256; ++c)
        w[size_t(c)] = uint16_t(300 + c); // beyond ASCII: byte order, after the letters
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
        w[size_t('a' + c)] = w[size_t('A' + c)] = uint16_t(200 + c);
    return w;
}

const std::array<uint16_t, 256> Weights = makeWeights();

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int roughCompare(const char *a, qsizetype na, const char *b, qsizetype nb)
{
    qsizetype i = 0;
    qsizetype j = 0;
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
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            if (const int c = std::memcmp(a + i, b + j, size_t(ei - i)))
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const uint16_t wa = Weights[static_cast<unsigned char>(a[i])];
        const uint16_t wb = Weights[static_cast<unsigned char>(b[j])];
        if (wa != wb)
            return wa < wb ? -1 : 1;
        ++i;
        ++j;
    }
    const qsizetype restA = na - i;
    const qsizetype restB = nb - j;
    return restA == restB ? 0 : (restA < restB ? -1 : 1);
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
template<typename Less>
void naturalMergeSort(std::vector<uint32_t> &order, Less less)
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
    std::vector<uint32_t> buffer(n);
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

    std::vector<uint32_t> order = identity(n);
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const Text &a = texts[x];
        const Text &b = texts[y];
        int c = roughCompare(a.data + common, a.size - common, b.data + common, b.size - common);
        if (descending)
            c = -c;
        return c != 0 ? c < 0 : x < y;
    });
    naturalMergeSort(order, [&](uint32_t x, uint32_t y) {
        const Text &a = texts[x];
        const Text &b = texts[y];
        int c = 0;
        if (a.size != b.size || std::memcmp(a.data, b.data, size_t(a.size)) != 0) {
            c = collator.compare(QString::fromUtf8(a.data, a.size), QString::fromUtf8(b.data, b.size));
            if (descending)
                c = -c;
        }
        return c != 0 ? c < 0 : x < y;
    });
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
