#pragma once

#include "extract/Property.h"
#include "platform/FileService.h"
#include "platform/ScratchMemory.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qf {

// The values a results row's cells were made from, beside their texts: what
// the writers and sorting read instead of parsing the texts back.
struct RawValues
{
    int64_t size = 0;     // bytes
    int16_t sizeUnit = 0; // the unit code the Size cell shows it in (0 bytes ... 3 GB)
    FileTime created;     // invalid: none (the cell is empty)
    FileTime accessed;
    FileTime modified;
    uint16_t attributes = 0;
    QString mimeType;        // e.g. "text/plain"; empty when the type was not looked up
    QString typeDescription; // e.g. "plain text document", as the type's cell begins
    // The row's file could not be looked up: there are no values.
    bool failed = false;
    // The properties whose cells in this row were made from these values and
    // sit in that property's own column (bit 1 << Property). A cell that a box
    // ticked mid-run pushed into another column is not among them.
    uint16_t shown = 0;

    bool shows(Property property) const { return (shown >> int(property)) & 1u; }
    // The time a date property's cell shows; null for any other property.
    const FileTime *time(Property property) const
    {
        switch (property) {
        case Property::DateCreated:
            return &created;
        case Property::DateLastAccessed:
            return &accessed;
        case Property::DateLastModified:
            return &modified;
        default:
            return nullptr;
        }
    }
    void setShown(Property property) { shown = uint16_t(shown | (1u << int(property))); }
};

// The rows of the results table in compact form: every row's texts sit in one
// text arena (UTF-8, in chunks), addressed by offsets, so a million rows of
// fourteen cells fit in a few hundred MiB. Cell 0 of a row is its own text
// (the path); cell c >= 1 is sub-item c. Columns are kept apart from rows: a
// row may hold fewer cells than there are columns (the missing ones read empty).
// Beside its texts a row keeps the raw values they were made from, compactly,
// and each column the property it shows.
class ResultsTable
{
public:
    struct Column
    {
        QString header;
        int widthTwips = 0;
        std::optional<Property> property; // none for the path column
        bool holdsPaths = false;          // the path column
    };

    // Someone watching the table (the window's model) hears of every change
    // to its shape; appended rows are announced after the fact, in any number.
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void aboutToReset() = 0;
        virtual void reset() = 0;
        virtual void aboutToAddColumn(int column) = 0;
        virtual void columnAdded(int column) = 0;
        virtual void columnWidthChanged(int column) = 0;
        virtual void appended() = 0;
        virtual void aboutToRemove(qsizetype row) = 0;
        virtual void removed(qsizetype row) = 0;
        // The rows were put in a new order (reorderRows).
        virtual void aboutToReorder() { }
        virtual void reordered() { }
        // Rows first .. first + count - 1 leave at once (removeRows).
        virtual void aboutToRemoveRange(qsizetype first, qsizetype count) = 0;
        virtual void removedRange(qsizetype first, qsizetype count) = 0;
        // The last row's cells and raw values were replaced (replaceLastRow).
        virtual void lastRowChanged() { }
    };

    ResultsTable();
    ~ResultsTable();
    ResultsTable(const ResultsTable &) = delete;
    ResultsTable &operator=(const ResultsTable &) = delete;

    void setObserver(Observer *observer) { m_observer = observer; }

    // Columns
    int columnCount() const { return int(m_columns.size()); }
    const QString &header(int column) const { return m_columns[size_t(column)].header; }
    int columnWidth(int column) const { return m_columns[size_t(column)].widthTwips; }
    // The property a column shows; none for the path column and for any
    // column that does not exist.
    std::optional<Property> columnProperty(int column) const;
    // Whether the column is the path column: the one without a property,
    // headed PathColumnHeader.
    bool isPathColumn(int column) const;
    void addColumn(const QString &header, int widthTwips, std::optional<Property> property = std::nullopt);
    void setColumnWidth(int column, int widthTwips);
    void clearColumns();

    // Rows
    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    // Appends a row whose cells are cells[0..count); a null QString cell is
    // stored empty. A row given without raw values has none (shows nothing,
    // is not failed).
    void appendRow(const QString *cells, int count, bool checked = true);
    void appendRow(const QString *cells, int count, const RawValues &raw, bool checked = true);
    void appendRow(std::initializer_list<QString> cells, bool checked = true);
    // Gives the last row new cells and raw values; its check mark stays. A
    // row shown before it was complete (while a report about it is on
    // screen) gets the rest of its cells this way.
    void replaceLastRow(const QString *cells, int count, const RawValues &raw);
    void removeRow(qsizetype row);
    // Removes `count` rows from `first` on in one step; a range reaching
    // past the table is cut at its end.
    void removeRows(qsizetype first, qsizetype count);
    void clearRows();
    // Lets every row go, and keeps the memory that held them for the rows
    // that follow, and the types the rows named: a reader that takes each
    // row as it comes (the batch command's records) holds one at a time.
    // Rows still get serials in the order they were added.
    void forgetRows();
    // Makes room for `rows` more rows of `cells` cells, so that a run that
    // knows how many it will add does not copy the table as it grows. Only
    // what is filled is touched; where the room cannot be had, nothing happens.
    void reserveRows(qsizetype rows, int cells);
    // Puts the rows in a new order: row i becomes the row that was at
    // order[i]. `order` must hold every row index exactly once; otherwise
    // nothing changes and std::invalid_argument is thrown. Texts stay where
    // they are in the arena; only the small row records move.
    void reorderRows(const std::vector<uint32_t> &order);
    // The order that puts the rows back as they were added (for
    // reorderRows): undoes every sort. Read in this order, the rows' texts
    // come front to back as they are stored: the quickest way through all
    // of them.
    std::vector<uint32_t> addedOrder() const;

    // Calls visit(row, text) with the UTF-8 text of every row's cell in the
    // column, row by row in the order the texts are stored (addedOrder): the
    // quickest way through all of them.
    template<typename Visit>
    void forEachCellInStoredOrder(int column, Visit &&visit) const
    {
        const platform::ScratchVector<uint32_t> order = storedOrder();
        // Row records are read out of order, and texts a row's length apart:
        // each is asked for early, the record first, then the cell's end
        // offsets, then its text.
        constexpr size_t Ahead = 16;
        const size_t n = order.size();
        for (size_t i = 0; i < n; ++i) {
            if (i + 3 * Ahead < n)
                __builtin_prefetch(&m_rows[order[i + 3 * Ahead]]);
            if (i + 2 * Ahead < n) {
                const Row &r = m_rows[order[i + 2 * Ahead]];
                __builtin_prefetch(&m_ends[r.endsIndex + uint32_t(std::max(column - 1, 0))]);
            }
            if (i + Ahead < n)
                __builtin_prefetch(cellUtf8(order[i + Ahead], column).data());
            visit(order[i], cellUtf8(order[i], column));
        }
    }

    int cellCount(qsizetype row) const { return m_rows[size_t(row)].cellCount; }
    QString cell(qsizetype row, int column) const;
    QByteArrayView cellUtf8(qsizetype row, int column) const;
    // Length in UTF-16 units, as the table's widths are measured.
    qsizetype cellLength(qsizetype row, int column) const;

    // The path a row was made for, by its exact bytes (as
    // platform::decodeFileName gives them): cell 0 shows a name that is not
    // valid UTF-8 with U+FFFD, and the run keeps the exact one aside.
    QString path(qsizetype row) const;
    void setExactPath(qsizetype row, const QString &path);

    RawValues rawValues(qsizetype row) const;
    // Single raw values, read without making the whole RawValues (sorting
    // reads one of them for every row): the size, a date property's time
    // (invalid for any other property), and whether the row's cell of a
    // property was made from the values.
    int64_t rawSize(qsizetype row) const { return m_raw[size_t(row)].size; }
    FileTime rawTime(qsizetype row, Property property) const;
    bool rawShows(qsizetype row, Property property) const { return (m_raw[size_t(row)].shown >> int(property)) & 1u; }
    // The row's file could not be looked up (its raw values' `failed`).
    bool isFailed(qsizetype row) const { return (m_raw[size_t(row)].flags & Failed) != 0; }

    bool isChecked(qsizetype row) const { return m_rows[size_t(row)].checked != 0; }
    void setChecked(qsizetype row, bool checked) { m_rows[size_t(row)].checked = checked ? 1 : 0; }

    // Bytes held by the arena, the row index and the raw values, for benchmarks.
    size_t memoryUsage() const;

    static qsizetype utf16Length(QByteArrayView utf8);

private:
    struct Row
    {
        uint32_t chunk;
        uint32_t offset;
        uint32_t endsIndex;
        uint16_t cellCount;
        uint8_t checked;
        uint32_t serial; // the row's place in the order rows were added
    };
    // A row's raw values as stored: times as seconds and nanoseconds with
    // their validity in `flags`, the type (MIME name and description) as an
    // index into m_types.
    struct RawRow
    {
        int64_t size;
        int64_t seconds[3]; // created, accessed, modified
        uint32_t nanoseconds[3];
        uint32_t type;
        uint16_t attributes;
        uint16_t shown;
        int8_t sizeUnit;
        uint8_t flags;
    };
    enum RawFlag : uint8_t { Failed = 1, CreatedValid = 2, AccessedValid = 4, ModifiedValid = 8 };
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        size_t size;
        size_t used;
    };

    // The rows in the order they were added (addedOrder).
    platform::ScratchVector<uint32_t> storedOrder() const;
    char *allocate(size_t bytes, uint32_t *chunk, uint32_t *offset);
    void append(const QString *cells, int count, const RawRow &raw, bool checked);
    RawRow stored(const RawValues &raw);
    uint32_t typeIndex(const QString &name, const QString &description);

    std::vector<Column> m_columns;
    // The row index, raw values and cell ends grow to millions of entries:
    // their blocks are backed by huge pages once large (ScratchVector), so
    // that growing them maps a few pages instead of one per 4 KiB.
    platform::ScratchVector<Row> m_rows;
    platform::ScratchVector<RawRow> m_raw; // one per row
    // The distinct types of the rows, each a MIME name and its description; 0 is none.
    std::vector<std::pair<QString, QString>> m_types{{}};
    QHash<std::pair<QString, QString>, uint32_t> m_typeIndex;
    platform::ScratchVector<uint32_t> m_ends; // cell end offsets, relative to the row's start
    std::vector<Chunk> m_chunks;
    Observer *m_observer = nullptr;
    uint32_t m_nextSerial = 0;
    QHash<uint32_t, QString> m_exactPaths; // by serial; only names that need them
};

} // namespace qf
