#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qf {

// The rows of the results table in compact form: every row's texts sit in one
// text arena (UTF-8, in chunks), addressed by offsets, so a million rows of
// fourteen cells fit in a few hundred MiB. Cell 0 of a row is its own text
// (the path); cell c >= 1 is sub-item c. Columns are kept apart from rows: a
// row may hold fewer cells than there are columns (the missing ones read empty).
class ResultsTable
{
public:
    struct Column
    {
        QString header;
        int widthTwips = 0;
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
    void addColumn(const QString &header, int widthTwips);
    void setColumnWidth(int column, int widthTwips);
    void clearColumns();

    // Rows
    qsizetype rowCount() const { return qsizetype(m_rows.size()); }
    // Appends a row whose cells are cells[0..count); a null QString cell is stored empty.
    void appendRow(const QString *cells, int count, bool checked = true);
    void appendRow(std::initializer_list<QString> cells, bool checked = true);
    void removeRow(qsizetype row);
    void clearRows();

    int cellCount(qsizetype row) const { return m_rows[size_t(row)].cellCount; }
    QString cell(qsizetype row, int column) const;
    QByteArrayView cellUtf8(qsizetype row, int column) const;
    // Length in UTF-16 units, as the table's widths are measured.
    qsizetype cellLength(qsizetype row, int column) const;

    bool isChecked(qsizetype row) const { return m_rows[size_t(row)].checked != 0; }
    void setChecked(qsizetype row, bool checked) { m_rows[size_t(row)].checked = checked ? 1 : 0; }

    // Bytes held by the arena and the row index, for benchmarks.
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
    };
    struct Chunk
    {
        std::unique_ptr<char[]> data;
        size_t size;
        size_t used;
    };

    char *allocate(size_t bytes, uint32_t *chunk, uint32_t *offset);

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    std::vector<uint32_t> m_ends; // cell end offsets, relative to the row's start
    std::vector<Chunk> m_chunks;
    Observer *m_observer = nullptr;
};

} // namespace qf
