#include "output/CsvWriter.h"

#include "base/Failure.h"
#include "extract/ResultsTable.h"
#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QTimeZone>

namespace qf::csv {

namespace {

QString isoTime(const FileTime &time)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time.seconds);
    const int offset = local.offsetFromUtc();
    const int magnitude = offset < 0 ? -offset : offset;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'.'
           + QStringLiteral("%1").arg(time.nanoseconds, 9, 10, QLatin1Char('0')) + (offset < 0 ? u'-' : u'+')
           + QStringLiteral("%1:%2")
                     .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
                     .arg((magnitude / 60) % 60, 2, 10, QLatin1Char('0'));
}

QString cellValue(const ResultsTable &table, qsizetype row, int column, const RawValues &raw)
{
    const std::optional<Property> property = table.columnProperty(column);
    if (property && raw.shows(*property)) {
        switch (*property) {
        case Property::Size:
            return QString::number(raw.size);
        case Property::DateCreated:
            return raw.created.valid ? isoTime(raw.created) : QString();
        case Property::DateLastAccessed:
            return raw.accessed.valid ? isoTime(raw.accessed) : QString();
        case Property::DateLastModified:
            return raw.modified.valid ? isoTime(raw.modified) : QString();
        default:
            break;
        }
    }
    return table.cell(row, column);
}

} // namespace

QString field(const QString &text)
{
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n')
                       || text.startsWith(u' ') || text.endsWith(u' ');
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString line(const QStringList &fields)
{
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += u',';
        out += field(fields[i]);
    }
    return out + QStringLiteral("\r\n");
}

// Hands the header line and then each row's line, as UTF-8, to `sink`.
template<typename Sink>
void forEachLine(const ResultsTable &t, bool tickedOnly, const std::vector<int> &columns, Sink sink)
{
    std::vector<int> chosen = columns;
    if (chosen.empty()) {
        for (int c = 0; c < t.columnCount(); ++c)
            chosen.push_back(c);
    }
    QStringList fields;
    for (const int c : chosen)
        fields.append(c >= 0 && c < t.columnCount() ? t.header(c) : QString());
    sink(line(fields).toUtf8());
    for (qsizetype r = 0; r < t.rowCount(); ++r) {
        if (tickedOnly && !t.isChecked(r))
            continue;
        const RawValues raw = t.rawValues(r);
        fields.clear();
        for (const int c : chosen)
            fields.append(c >= 0 && c < t.columnCount() ? cellValue(t, r, c, raw) : QString());
        sink(line(fields).toUtf8());
    }
}

QByteArray table(const ResultsTable &t, bool tickedOnly, const std::vector<int> &columns)
{
    QByteArray out;
    forEachLine(t, tickedOnly, columns, [&](const QByteArray &bytes) { out += bytes; });
    return out;
}

void save(const ResultsTable &t, const QString &path, bool tickedOnly)
{
    platform::AtomicFile file(path);
    file.open();
    // Written in blocks of about a megabyte, so a large table is never held
    // twice over.
    constexpr qsizetype BlockSize = 1 << 20;
    QByteArray block;
    auto writeBlock = [&] {
        if (file.device().write(block) != block.size())
            throw Failure(75, file.device().errorString());
        block.clear();
    };
    forEachLine(t, tickedOnly, {}, [&](const QByteArray &bytes) {
        block += bytes;
        if (block.size() >= BlockSize)
            writeBlock();
    });
    writeBlock();
    file.commit();
}

} // namespace qf::csv
