/*
 * Sums the rows of a results table in slices into bytes and file counts keyed four ways, and turns
 * those sums into sorted chart bars. step walks rows from m_next, adding each row's bytes (none
 * when it failed) and one file to hashes keyed by type, extension, parent folder and local year of
 * last modification. figures reads the hashes without changing them: it labels type bars from the
 * MIME database, regroups parent folders by the first folder below the folder they all share, and
 * orders the bars. barOf works out the same key for a single row, so a chosen bar can be matched
 * back to its rows.
 */
#include "extract/ResultsSummary.h"

#include <QDateTime>
#include <QMimeDatabase>

#include <algorithm>

namespace qf {

namespace {

// NoType and Unread serve as both key and label; the type chart passes them through unchanged
// instead of looking them up as MIME names.
const QString NoType = QStringLiteral("(type not looked up)");
const QString Unread = QStringLiteral("(could not be read)");
const QString NoExtension = QStringLiteral("(none)");
// The year chart sorts NoYear after every year, whatever its text.
const QString NoYear = QStringLiteral("(no date)");
const QString InFolderItself = QStringLiteral("(files in the folder itself)");

QString parentOf(const QString &path)
{
    // '/a/b' gives '/a', '/a' gives '/', and a name with no slash gives an empty string, which
    // ends the climb in commonFolderOf.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The text after the last dot of the name, ASCII letters in lower case, so
// that "A.JPG" and "b.jpg" share a bar.
QString extensionOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last slash lies in a folder name, and a trailing dot leaves nothing, so
    // '/x.d/file' and 'note.' have no extension, while '.bashrc' gives 'bashrc'.
    if (dot < 0 || dot < slash || dot + 1 == path.size())
        return QString();
    QString extension = path.mid(dot + 1);
    // Only A to Z are folded; every other letter keeps its case.
    for (QChar &c : extension) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    }
    return extension;
}

// The folder every one of the folders lies in (a folder lies in itself).
QString commonFolderOf(const QList<QString> &folders)
{
    if (folders.isEmpty())
        return QString();
    // True when folder is common or lies below it at a slash boundary, so '/ab' is not inside
    // '/a'; a common ending in '/' (the root) needs only the prefix. folder.at stays in range
    // because a longer folder that starts with common has a character at common.size().
    auto inside = [](const QString &folder, const QString &common) {
        if (folder == common)
            return true;
        return folder.startsWith(common) && (common.endsWith(u'/') || folder.at(common.size()) == u'/');
    };
    // Starts from the first folder and climbs to the parent until each folder fits. Climbing only
    // widens common, so folders already passed still fit. With {'/a/b', '/a/c/d'}, '/a/b' fails
    // for the second folder and climbs to '/a'; relative names with no folder in common end at the
    // empty string.
    QString common = folders.first();
    for (const QString &folder : folders) {
        while (!common.isEmpty() && !inside(folder, common))
            common = parentOf(common);
    }
    return common;
}

// The first folder below `common` on the way to `folder`; empty when the
// folder is `common` itself.
QString topFolderBelow(const QString &folder, const QString &common)
{
    if (folder == common || common.isEmpty())
        return QString();
    // Skips common and the slash after it. With folder '/a/c/d' and common '/a', start is 3 and
    // the result is 'c'; with common '/', only its own slash is skipped.
    qsizetype start = common.size();
    if (!common.endsWith(u'/'))
        ++start; // the slash after it
    const qsizetype end = folder.indexOf(u'/', start);
    return folder.mid(start, end < 0 ? -1 : end - start);
}

} // namespace

ResultsSummary::ResultsSummary(const ResultsTable &table) : m_table(table) { }

QString ResultsSummary::typeKey(qsizetype row) const
{
    // Failed rows get their own bar, whatever type they carry.
    if (m_table.isFailed(row))
        return Unread;
    const QString type = m_table.rawValues(row).mimeType;
    return type.isEmpty() ? NoType : type;
}

QString ResultsSummary::yearKey(qsizetype row) const
{
    const FileTime time = m_table.rawTime(row, Property::DateLastModified);
    if (!time.valid)
        return NoYear;
    // Most files of a list share a few years, in any order: the bounds of
    // the years found so far answer most rows without a time-zone look-up.
    for (const YearSpan &span : m_years) {
        if (time.seconds >= span.start && time.seconds < span.end)
            return span.text;
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time.seconds);
    if (!local.isValid())
        return NoYear;
    const int year = local.date().year();
    // The span runs from local midnight on 1 January to the next such midnight, so it follows the
    // time zone's offsets for that year.
    YearSpan span{QDateTime(QDate(year, 1, 1), QTime(0, 0)).toSecsSinceEpoch(),
                  QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)).toSecsSinceEpoch(), QString::number(year)};
    // A year the clock skips into is asked each time.
    constexpr size_t MaxYearsKept = 256;
    // The cache holds at most 256 years; any further year is looked up on each call but still
    // answered.
    if (time.seconds >= span.start && time.seconds < span.end && m_years.size() < MaxYearsKept)
        m_years.push_back(span);
    return span.text;
}

bool ResultsSummary::step(qsizetype rows)
{
    // A negative count counts nothing, and the end never passes the last row, so steps may be any
    // size and may be repeated after done.
    const qsizetype end = std::min(m_table.rowCount(), m_next + std::max<qsizetype>(rows, 0));
    for (; m_next < end; ++m_next) {
        const qsizetype row = m_next;
        const bool failed = m_table.isFailed(row);
        // A failed row counts as a file and in m_failed, but adds no bytes to any sum.
        const qint64 bytes = failed ? 0 : m_table.rawSize(row);
        m_bytes += bytes;
        m_failed += failed ? 1 : 0;
        // Column 0's text serves as the path for the extension and parent-folder keys.
        const QString path = m_table.cell(row, 0);
        auto add = [bytes](QHash<QString, Sum> &sums, const QString &key) {
            Sum &sum = sums[key];
            sum.bytes += bytes;
            ++sum.files;
        };
        add(m_byType, typeKey(row));
        add(m_byExtension, extensionOf(path));
        add(m_byParent, parentOf(path));
        add(m_byYear, yearKey(row));
    }
    return done();
}

ResultsSummary::Figures ResultsSummary::figures() const
{
    Figures f;
    // m_next is the number of rows counted, so figures taken midway cover only those rows.
    f.files = m_next;
    f.bytes = m_bytes;
    f.failed = m_failed;
    // The common folder comes from the distinct parent folders rather than from every row.
    f.commonFolder = commonFolderOf(m_byParent.keys());

    auto bars = [](const QHash<QString, Sum> &sums, auto label) {
        std::vector<Bar> list;
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            list.push_back(Bar{label(it.key()), it.key(), it->bytes, it->files});
        return list;
    };
    auto bySize = [](std::vector<Bar> &list) {
        // Largest bytes first, then most files, then label from A to Z, so bars of equal size keep
        // a fixed order.
        std::sort(list.begin(), list.end(), [](const Bar &a, const Bar &b) {
            if (a.bytes != b.bytes)
                return a.bytes > b.bytes;
            if (a.files != b.files)
                return a.files > b.files;
            return a.label < b.label;
        });
    };
    QMimeDatabase mimeTypes;
    f.charts[ByType] = bars(m_byType, [&](const QString &key) {
        if (key == NoType || key == Unread)
            return key;
        // When the database's description is empty, the MIME name stands as the label.
        const QString description = mimeTypes.mimeTypeForName(key).comment();
        return description.isEmpty() ? key : description;
    });
    bySize(f.charts[ByType]);
    f.charts[ByExtension] = bars(m_byExtension, [](const QString &key) { return key.isEmpty() ? NoExtension : key; });
    bySize(f.charts[ByExtension]);

    // Parent folders are regrouped by the first folder below the common one, so '/a/c/d' and
    // '/a/c' share bar 'c', and files directly in the common folder fall under the empty key.
    QHash<QString, Sum> byTop;
    for (auto it = m_byParent.cbegin(); it != m_byParent.cend(); ++it) {
        Sum &sum = byTop[topFolderBelow(it.key(), f.commonFolder)];
        sum.bytes += it->bytes;
        sum.files += it->files;
    }
    f.charts[ByFolder] = bars(byTop, [](const QString &key) { return key.isEmpty() ? InFolderItself : key; });
    bySize(f.charts[ByFolder]);

    f.charts[ByYear] = bars(m_byYear, [](const QString &key) { return key; });
    // Years ascend by number, and the no-date bar goes last.
    std::sort(f.charts[ByYear].begin(), f.charts[ByYear].end(), [](const Bar &a, const Bar &b) {
        if ((a.key == NoYear) != (b.key == NoYear))
            return b.key == NoYear;
        return a.key.toInt() < b.key.toInt();
    });
    return f;
}

QString ResultsSummary::barOf(qsizetype row, Chart chart, const QString &commonFolder) const
{
    // Gives the same keys that step summed under; ByFolder applies the same regrouping as figures,
    // so it needs the common folder from that call.
    switch (chart) {
    case ByType:
        return typeKey(row);
    case ByExtension:
        return extensionOf(m_table.cell(row, 0));
    case ByFolder:
        return topFolderBelow(parentOf(m_table.cell(row, 0)), commonFolder);
    case ByYear:
        return yearKey(row);
    case ChartCount:
        break;
    }
    return QString();
}

} // namespace qf
