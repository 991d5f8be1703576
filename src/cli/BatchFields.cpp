#include "cli/BatchFields.h"

#include "platform/FileNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace qf::batch {

QLatin1StringView Field::name() const
{
    return property ? propertyInfo(*property).batchNameText() : Extras[size_t(extra)].batchNameText();
}

bool parseFields(const QString &value, QList<Field> *fields, QString *bad)
{
    fields->clear();
    const QString all = value.trimmed();
    if (all.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return true;
    for (const QString &piece : value.split(u',', Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed();
        if (name.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
            for (int p = 0; p < PropertyCount; ++p)
                if (!fields->contains(Field{Property(p)}))
                    fields->append({Property(p)});
            continue;
        }
        std::optional<Field> found;
        for (int p = 0; p < PropertyCount && !found; ++p)
            if (name.compare(Properties[size_t(p)].batchNameText(), Qt::CaseInsensitive) == 0)
                found = Field{Property(p)};
        for (int e = 0; e < ExtraCount && !found; ++e)
            if (name.compare(Extras[size_t(e)].batchNameText(), Qt::CaseInsensitive) == 0)
                found = Field{std::nullopt, Extra(e)};
        if (!found) {
            *bad = name;
            return false;
        }
        if (!fields->contains(*found))
            fields->append(*found);
    }
    return true;
}

namespace {

// The entries of bytes[start, size), which begins an entry and either runs to
// the end of the data or ends just after a separator.
QStringList splitRange(const char *data, qsizetype start, qsizetype size, bool nul)
{
    QStringList entries;
    // Each entry ends at a NUL, or at a LF, a CR, or a CR LF.
    auto entryEnd = [&](qsizetype from) -> qsizetype {
        const char *end = data + size;
        const void *lf = std::memchr(data + from, nul ? '\0' : '\n', size_t(size - from));
        if (lf != nullptr)
            end = static_cast<const char *>(lf);
        if (!nul)
            if (const void *cr = std::memchr(data + from, '\r', size_t(end - (data + from))))
                end = static_cast<const char *>(cr);
        return end - data;
    };
    while (start < size) {
        const qsizetype i = entryEnd(start);
        entries.append(platform::decodeFileName(QByteArrayView(data + start, i - start)));
        if (i == size)
            return entries;
        start = i + 1;
        if (data[i] == '\r' && start < size && data[start] == '\n')
            ++start;
    }
    return entries;
}

} // namespace

QStringList splitList(QByteArrayView bytes, bool nul, bool atStart)
{
    // A long list is decoded in parts side by side.
    constexpr qsizetype PartBytes = qsizetype(1) << 20;
    const qsizetype parts = std::min<qsizetype>(
            {bytes.size() / PartBytes, qsizetype(std::thread::hardware_concurrency()), 8});
    return splitListInParts(bytes, nul, atStart, int(parts));
}

QStringList splitListInParts(QByteArrayView bytes, bool nul, bool atStart, int parts)
{
    qsizetype start = 0;
    if (!nul && atStart && bytes.startsWith("\xEF\xBB\xBF"))
        start = 3;
    const char *const data = bytes.constData();
    const qsizetype size = bytes.size();
    if (parts < 2)
        return splitRange(data, start, size, nul);
    // The parts are cut each just after a LF (or a NUL): an entry never spans
    // a cut, and a CR LF stays whole, so the entries are those of one pass.
    std::vector<qsizetype> cuts{start};
    for (qsizetype k = 1; k < parts; ++k) {
        const qsizetype from = std::max(cuts.back(), k * size / parts);
        const void *sep = std::memchr(data + from, nul ? '\0' : '\n', size_t(size - from));
        if (sep == nullptr)
            break;
        cuts.push_back(static_cast<const char *>(sep) - data + 1);
    }
    cuts.push_back(size);
    std::vector<QStringList> pieces(cuts.size() - 1);
    std::vector<std::thread> threads;
    for (size_t k = 1; k < pieces.size(); ++k)
        threads.emplace_back([&, k] { pieces[k] = splitRange(data, cuts[k], cuts[k + 1], nul); });
    pieces[0] = splitRange(data, cuts[0], cuts[1], nul);
    for (std::thread &t : threads)
        t.join();
    QStringList entries = std::move(pieces[0]);
    for (size_t k = 1; k < pieces.size(); ++k)
        entries.append(pieces[k]);
    return entries;
}

QString modeText(uint32_t mode)
{
    char text[11];
    switch (mode & 0170000u) {
    case 0040000u:
        text[0] = 'd';
        break;
    case 0120000u:
        text[0] = 'l';
        break;
    case 0020000u:
        text[0] = 'c';
        break;
    case 0060000u:
        text[0] = 'b';
        break;
    case 0010000u:
        text[0] = 'p';
        break;
    case 0140000u:
        text[0] = 's';
        break;
    case 0100000u:
        text[0] = '-';
        break;
    default:
        text[0] = '?';
        break;
    }
    static const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        text[1 + i] = (mode & (0400u >> i)) ? letters[i] : '-';
    // Set-user-ID, set-group-ID and sticky bits take the place of the "x"
    // they go with, upper-case when that "x" is not set.
    auto special = [&](uint32_t bit, int at, char lower, char upper) {
        if (mode & bit)
            text[at] = text[at] == 'x' ? lower : upper;
    };
    special(04000u, 3, 's', 'S');
    special(02000u, 6, 's', 'S');
    special(01000u, 9, 't', 'T');
    text[10] = '\0';
    return QString::fromLatin1(text, 10);
}

} // namespace qf::batch
