/*
 * Keeps the results rows in compact form. Each row's cell texts are encoded as UTF-8 back to back
 * in an arena of chunks, and a Row records the chunk and offset of that text, where its cell end
 * offsets start in m_ends, and how many cells it has. A parallel RawRow holds the row's size,
 * times, flags and an index into a shared table of distinct type pairs. m_rows and m_raw change
 * together, so they stay the same length and in the same order. Each row gets a serial when it is
 * appended, which survives reordering, so the order rows were added can be rebuilt and exact paths
 * stay with their row. Changes are reported to the observer when one is set.
 */
#include "extract/ResultsTable.h"

#include "platform/FileNames.h"
#include "platform/Prefault.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace qf {

namespace {
// Arena chunks hold 1 MiB of cell text unless a single row needs more.
constexpr size_t ChunkSize = size_t(1) << 20;
static_assert(sizeof(FileTime::seconds) == 8, "times keep their full range");
} // namespace

ResultsTable::ResultsTable() = default;
ResultsTable::~ResultsTable() = default;

std::optional<Property> ResultsTable::columnProperty(int column) const
{
    if (column < 0 || column >= columnCount())
        return std::nullopt;
    return m_columns[size_t(column)].property;
}

bool ResultsTable::isPathColumn(int column) const
{
    return column >= 0 && column < columnCount() && m_columns[size_t(column)].holdsPaths;
}

void ResultsTable::addColumn(const QString &header, int widthTwips, std::optional<Property> property)
{
    const int column = columnCount();
    if (m_observer)
        m_observer->aboutToAddColumn(column);
    // A column holds paths only when it has no property and its header equals PathColumnHeader.
    m_columns.push_back({header, widthTwips, property, !property && header == QLatin1StringView(PathColumnHeader)});
    if (m_observer)
        m_observer->columnAdded(column);
}

void ResultsTable::setColumnWidth(int column, int widthTwips)
{
    // at throws std::out_of_range for a column that does not exist.
    m_columns.at(size_t(column)).widthTwips = widthTwips;
    if (m_observer)
        m_observer->columnWidthChanged(column);
}

void ResultsTable::clearColumns()
{
    if (m_observer)
        m_observer->aboutToReset();
    m_columns.clear();
    if (m_observer)
        m_observer->reset();
}

char *ResultsTable::allocate(size_t bytes, uint32_t *chunk, uint32_t *offset)
{
    // A new chunk starts when none exists or the last one lacks room, and the rest of the old
    // chunk stays unused. Chunks are separate heap arrays, so growing m_chunks never moves text
    // that a row points at.
    if (m_chunks.empty() || m_chunks.back().size - m_chunks.back().used < bytes) {
        // A row larger than ChunkSize gets a chunk of exactly its size.
        const size_t size = bytes > ChunkSize ? bytes : ChunkSize;
        const bool filledOne = !m_chunks.empty();
        m_chunks.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0});
        // Once a table has filled a chunk, the next is filled too, and all its
        // pages are touched soon; a small table touches only a few of its first.
        if (filledOne)
            platform::prefaultForWriting(m_chunks.back().data.get(), size);
    }
    // The offset fits 32 bits because no chunk is larger than 1 MiB or the row's bound, which
    // append keeps at or below 0xFFFFFFFF.
    Chunk &c = m_chunks.back();
    *chunk = uint32_t(m_chunks.size() - 1);
    *offset = uint32_t(c.used);
    char *p = c.data.get() + c.used;
    c.used += bytes;
    return p;
}

void ResultsTable::appendRow(const QString *cells, int count, bool checked)
{
    append(cells, count, RawRow{}, checked);
}

void ResultsTable::appendRow(const QString *cells, int count, const RawValues &raw, bool checked)
{
    append(cells, count, stored(raw), checked);
}

void ResultsTable::replaceLastRow(const QString *cells, int count, const RawValues &raw)
{
    if (m_rows.empty())
        throw std::out_of_range("no results row to replace");
    // The raw values are converted before anything is removed, so a failure there leaves the table
    // as it was.
    const RawRow values = stored(raw);
    const Row last = m_rows.back();
    // The old texts go back to the arena when they are its newest bytes, as
    // they are for a row that was just appended.
    const size_t bytes = last.cellCount == 0 ? 0 : m_ends[last.endsIndex + last.cellCount - 1u];
    Chunk &chunk = m_chunks[last.chunk];
    if (last.chunk + 1u == m_chunks.size() && last.offset + bytes == chunk.used)
        chunk.used = last.offset;
    // The row's cell end offsets are dropped too when they are the last entries in m_ends.
    if (last.endsIndex + last.cellCount == m_ends.size())
        m_ends.resize(last.endsIndex);
    m_rows.pop_back();
    m_raw.pop_back();
    // The replacement keeps the row's place in the order rows were added.
    const uint32_t next = std::exchange(m_nextSerial, last.serial);
    // The observer is detached so that append sends no appended() call. Both the observer and the
    // serial counter are restored on success and on failure alike, and on success only
    // lastRowChanged is reported.
    Observer *observer = std::exchange(m_observer, nullptr);
    try {
        append(cells, count, values, last.checked != 0);
    } catch (...) {
        m_observer = observer;
        m_nextSerial = next;
        throw;
    }
    m_observer = observer;
    m_nextSerial = next;
    if (m_observer)
        m_observer->lastRowChanged();
}

ResultsTable::RawRow ResultsTable::stored(const RawValues &raw)
{
    // Each valid time sets its flag bit, CreatedValid shifted by 0, 1 or 2 for created, accessed
    // and modified; rawValues and rawTime test the same bits.
    RawRow stored{};
    stored.size = raw.size;
    const FileTime *times[3] = {&raw.created, &raw.accessed, &raw.modified};
    for (int t = 0; t < 3; ++t) {
        if (times[t]->valid) {
            stored.seconds[t] = times[t]->seconds;
            stored.nanoseconds[t] = times[t]->nanoseconds;
            stored.flags |= uint8_t(CreatedValid << t);
        }
    }
    // A row with neither a type name nor a description stores index 0; clearRows keeps an empty
    // pair at m_types[0] for such rows.
    stored.type = raw.mimeType.isEmpty() && raw.typeDescription.isEmpty()
                          ? 0
                          : typeIndex(raw.mimeType, raw.typeDescription);
    stored.attributes = raw.attributes;
    stored.shown = raw.shown;
    stored.sizeUnit = int8_t(raw.sizeUnit);
    if (raw.failed)
        stored.flags |= Failed;
    return stored;
}

uint32_t ResultsTable::typeIndex(const QString &name, const QString &description)
{
    // Each distinct (name, description) pair is kept once in m_types, so rows of the same type
    // share one 32-bit index.
    std::pair<QString, QString> type{name, description};
    auto it = m_typeIndex.constFind(type);
    if (it != m_typeIndex.constEnd())
        return *it;
    const auto index = uint32_t(m_types.size());
    m_types.push_back(type);
    m_typeIndex.insert(std::move(type), index);
    return index;
}

RawValues ResultsTable::rawValues(qsizetype row) const
{
    const RawRow &stored = m_raw[size_t(row)];
    RawValues raw;
    raw.size = stored.size;
    raw.sizeUnit = stored.sizeUnit;
    FileTime *times[3] = {&raw.created, &raw.accessed, &raw.modified};
    for (int t = 0; t < 3; ++t) {
        if (stored.flags & (CreatedValid << t))
            *times[t] = FileTime{stored.seconds[t], stored.nanoseconds[t], true};
    }
    raw.attributes = stored.attributes;
    const std::pair<QString, QString> &type = m_types[stored.type];
    raw.mimeType = type.first;
    raw.typeDescription = type.second;
    raw.failed = (stored.flags & Failed) != 0;
    raw.shown = stored.shown;
    return raw;
}

FileTime ResultsTable::rawTime(qsizetype row, Property property) const
{
    // Only the three date properties have stored times; any other property, or a time without its
    // flag, gives a default FileTime.
    int t = 0;
    switch (property) {
    case Property::DateCreated:
        t = 0;
        break;
    case Property::DateLastAccessed:
        t = 1;
        break;
    case Property::DateLastModified:
        t = 2;
        break;
    default:
        return {};
    }
    const RawRow &stored = m_raw[size_t(row)];
    if (!(stored.flags & (CreatedValid << t)))
        return {};
    return FileTime{stored.seconds[t], stored.nanoseconds[t], true};
}

void ResultsTable::append(const QString *cells, int count, const RawRow &raw, bool checked)
{
    // cellCount is 16 bits wide, so a row holds at most 65535 cells.
    if (count < 0 || count > 0xFFFF)
        throw std::length_error("too many cells in a results row");
    // Room for the worst case (three bytes per UTF-16 unit), encoded straight
    // into the arena; what the row does not use goes back at once.
    size_t bound = 0;
    for (int i = 0; i < count; ++i)
        bound += size_t(cells[i].size()) * 3;
    // The arena offsets and the values in m_ends are 32-bit, so the bound must fit in them.
    if (bound > 0xFFFFFFFFu)
        throw std::length_error("results row too long");
    Row row{};
    char *const start = allocate(bound, &row.chunk, &row.offset);
    row.endsIndex = uint32_t(m_ends.size());
    row.cellCount = uint16_t(count);
    row.checked = checked ? 1 : 0;
    row.serial = m_nextSerial;
    // Stateless, so each cell is encoded on its own and no state carries between cells.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *out = start;
    for (int i = 0; i < count; ++i) {
        out = utf8.appendToBuffer(out, cells[i]);
        // Ends are offsets from the row's start. Cells 'ab' and 'é' reserve 9 bytes, write 4 and
        // record 2 and 4, and the 5 unused bytes are handed back to the chunk just below.
        m_ends.push_back(uint32_t(out - start));
    }
    m_chunks[row.chunk].used -= bound - size_t(out - start);
    m_rows.push_back(row);
    try {
        m_raw.push_back(raw);
    } catch (...) {
        m_rows.pop_back(); // the two stay the same length
        throw;
    }
    // The serial counter moves only once the row is fully in, so a failed append reuses its
    // serial.
    ++m_nextSerial;
    if (m_observer)
        m_observer->appended();
}

void ResultsTable::appendRow(std::initializer_list<QString> cells, bool checked)
{
    appendRow(cells.begin(), int(cells.size()), checked);
}

void ResultsTable::removeRow(qsizetype row)
{
    if (m_observer)
        m_observer->aboutToRemove(row);
    // The row's text and cell end offsets stay in the arena until clearRows or forgetRows.
    m_rows.erase(m_rows.begin() + row);
    m_raw.erase(m_raw.begin() + row);
    if (m_observer)
        m_observer->removed(row);
}

void ResultsTable::reorderRows(const std::vector<uint32_t> &order)
{
    const size_t n = m_rows.size();
    // order[i] is the row that goes to place i, and every index below n must appear exactly once.
    // The check runs before the observer hears of anything, so a bad order changes nothing.
    if (order.size() != n)
        throw std::invalid_argument("row order of the wrong length");
    std::vector<bool> seen(n, false);
    for (const uint32_t from : order) {
        if (from >= n || seen[from])
            throw std::invalid_argument("row order is no permutation");
        seen[from] = true;
    }
    if (m_observer)
        m_observer->aboutToReorder();
    // Follows each cycle of the permutation, so no second copy of the rows is
    // ever held; `seen` now marks the places not yet filled.
    for (size_t start = 0; start < n; ++start) {
        if (!seen[start])
            continue;
        const Row row = m_rows[start];
        const RawRow raw = m_raw[start];
        size_t to = start;
        // With order {2,0,1}, place 0 takes row 2, place 2 takes row 1, and place 1, whose source
        // is the start, takes the saved row 0, giving rows 2, 0, 1.
        for (;;) {
            seen[to] = false;
            const size_t from = order[to];
            if (from == start) {
                m_rows[to] = row;
                m_raw[to] = raw;
                break;
            }
            m_rows[to] = m_rows[from];
            m_raw[to] = m_raw[from];
            to = from;
        }
    }
    if (m_observer)
        m_observer->reordered();
}

std::vector<uint32_t> ResultsTable::addedOrder() const
{
    // Copied into a std::vector, the form that reorderRows takes.
    const platform::ScratchVector<uint32_t> order = storedOrder();
    return std::vector<uint32_t>(order.begin(), order.end());
}

platform::ScratchVector<uint32_t> ResultsTable::storedOrder() const
{
    // Serials are unique and below m_nextSerial: a place for each, then the
    // rows in the order of their places, in the same array.
    constexpr uint32_t None = std::numeric_limits<uint32_t>::max();
    // Serials of removed rows are never written, so their slots stay None and are dropped below.
    platform::ScratchVector<uint32_t> order(m_nextSerial, None);
    for (size_t i = 0; i < m_rows.size(); ++i)
        order[m_rows[i].serial] = uint32_t(i);
    size_t kept = 0;
    // Compacting in place works because kept never passes the element being read. Rows at places
    // 0, 1 and 2 with serials 2, 0 and 1 give [1, 2, 0], which passed to reorderRows brings back
    // the order they were added in.
    for (const uint32_t row : order) {
        if (row != None)
            order[kept++] = row;
    }
    order.resize(kept);
    return order;
}

void ResultsTable::removeRows(qsizetype first, qsizetype count)
{
    // A start outside the table or a non-positive count removes nothing, and a count past the end
    // is cut to the rows that remain.
    if (first < 0 || first >= rowCount() || count <= 0)
        return;
    count = std::min(count, rowCount() - first);
    if (m_observer)
        m_observer->aboutToRemoveRange(first, count);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
    m_raw.erase(m_raw.begin() + first, m_raw.begin() + first + count);
    if (m_observer)
        m_observer->removedRange(first, count);
}

void ResultsTable::reserveRows(qsizetype rows, int cells)
{
    if (rows <= 0 || cells < 0)
        return;
    // A failed reservation is not fatal, because rows still append one by one.
    try {
        m_rows.reserve(m_rows.size() + size_t(rows));
        m_raw.reserve(m_raw.size() + size_t(rows));
        m_ends.reserve(m_ends.size() + size_t(rows) * size_t(cells));
    } catch (const std::exception &) {
        // The vectors grow as rows come instead.
    }
}

void ResultsTable::clearRows()
{
    if (m_observer)
        m_observer->aboutToReset();
    m_rows.clear();
    m_raw.clear();
    m_ends.clear();
    // Frees every chunk, each vector's capacity and the type table, and restarts serials at 0.
    // forgetRows, below, keeps memory for reuse instead.
    m_chunks.clear();
    m_rows.shrink_to_fit();
    m_raw.shrink_to_fit();
    m_ends.shrink_to_fit();
    // Index 0 stays the empty type pair that rows without a type point at.
    m_types.assign(1, {});
    m_typeIndex.clear();
    m_exactPaths.clear();
    m_nextSerial = 0;
    if (m_observer)
        m_observer->reset();
}

void ResultsTable::forgetRows()
{
    if (m_observer)
        m_observer->aboutToReset();
    m_rows.clear();
    m_raw.clear();
    m_ends.clear();
    // Keeps the first chunk's memory, the vectors' capacity and the type table for the next rows,
    // and serials go on counting from where they were.
    if (!m_chunks.empty()) {
        m_chunks.resize(1);
        m_chunks.front().used = 0;
    }
    m_exactPaths.clear();
    if (m_observer)
        m_observer->reset();
}

QByteArrayView ResultsTable::cellUtf8(qsizetype row, int column) const
{
    const Row &r = m_rows[size_t(row)];
    // A column beyond the row's own cells reads as empty.
    if (column < 0 || column >= r.cellCount)
        return {};
    // A cell spans from the end of the cell before it (0 for the first) to its own end; with ends
    // 2 and 4, column 1 is bytes 2 to 4.
    const uint32_t begin = column == 0 ? 0 : m_ends[r.endsIndex + uint32_t(column) - 1];
    const uint32_t end = m_ends[r.endsIndex + uint32_t(column)];
    return QByteArrayView(m_chunks[r.chunk].data.get() + r.offset + begin, qsizetype(end - begin));
}

QString ResultsTable::path(qsizetype row) const
{
    if (!m_exactPaths.isEmpty()) {
        // Exact paths are keyed by serial, so they follow their row through reorders.
        const auto exact = m_exactPaths.constFind(m_rows[size_t(row)].serial);
        if (exact != m_exactPaths.cend())
            return *exact;
    }
    return cell(row, 0);
}

void ResultsTable::setExactPath(qsizetype row, const QString &path)
{
    m_exactPaths.insert(m_rows[size_t(row)].serial, path);
}

QString ResultsTable::cell(qsizetype row, int column) const
{
    const QByteArrayView bytes = cellUtf8(row, column);
    // An empty cell gives a null QString without decoding.
    return bytes.isEmpty() ? QString() : platform::utf8Text(bytes);
}

qsizetype ResultsTable::utf16Length(QByteArrayView utf8)
{
    // Most cells are ASCII: skip eight bytes at a time while no high bit is set.
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    qsizetype units = 0;
    while (end - p >= 8) {
        uint64_t word;
        // memcpy reads the eight bytes without needing an aligned load.
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
            break;
        p += 8;
        units += 8;
    }
    for (const char ch : QByteArrayView(p, end - p)) {
        const auto b = static_cast<unsigned char>(ch);
        // Counts every byte that is not a continuation byte (10xxxxxx); 'a', 'é' and a four-byte
        // emoji give 1 + 1 + 2 = 4 units.
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1; // a four-byte sequence is a surrogate pair
    }
    return units;
}

qsizetype ResultsTable::cellLength(qsizetype row, int column) const
{
    return utf16Length(cellUtf8(row, column));
}

size_t ResultsTable::memoryUsage() const
{
    // Counts reserved capacity and whole chunks, used or not; the type table, the hashes and the
    // exact paths are not counted.
    size_t bytes = m_rows.capacity() * sizeof(Row) + m_raw.capacity() * sizeof(RawRow)
                   + m_ends.capacity() * sizeof(uint32_t);
    for (const Chunk &c : m_chunks)
        bytes += c.size;
    return bytes;
}

} // namespace qf
