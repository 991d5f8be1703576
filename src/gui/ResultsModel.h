#pragma once

#include "extract/ResultsSort.h"
#include "extract/ResultsTable.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QTimer>

#include <functional>
#include <vector>

namespace qf {

// The results table (ListView2) as a view sees it. Rows are added to the
// table at once but reach views in batches: pending rows are committed with
// one insert when the commit timer fires or when flush() is called, never one
// per row. Column 0 carries each row's check mark; new rows start ticked.
class ResultsModel final : public QAbstractTableModel, private ResultsTable::Observer
{
    Q_OBJECT
public:
    // The value a cell was made from, for sorting: qint64 bytes for a size,
    // qint64 nanoseconds since the epoch for a date, the attribute bits as
    // uint, the MIME type name for a type; no value (an invalid QVariant)
    // where the row holds none (its file failed, a time the file system does
    // not keep, a cell out of its column). Other columns give their text.
    static constexpr int RawValueRole = Qt::UserRole + 1;

    explicit ResultsModel(QObject *parent = nullptr);
    ~ResultsModel() override;

    // The table with every row, committed or pending. The extraction fills it;
    // writers read it after flush().
    ResultsTable &table() { return m_table; }
    const ResultsTable &table() const { return m_table; }

    void clearRows() { m_table.clearRows(); }
    void clearColumns() { m_table.clearColumns(); }
    void addColumn(const QString &header, int widthTwips, std::optional<Property> property = std::nullopt)
    {
        m_table.addColumn(header, widthTwips, property);
    }
    int columnWidthTwips(int column) const { return m_table.columnWidth(column); }
    void setColumnWidthTwips(int column, int widthTwips) { m_table.setColumnWidth(column, widthTwips); }

    // Appends a row; it becomes visible at the next commit.
    void appendRow(const QString *cells, int count, bool checked = true);
    void appendRow(const QString *cells, int count, const RawValues &raw, bool checked = true);
    void appendRow(const QStringList &cells, bool checked = true);
    // Ignores a row that does not exist.
    void removeRowAt(qsizetype row);
    // Removes every listed row that exists (any order, repeats allowed),
    // each run of neighbouring rows in one step.
    void removeRowsAt(std::vector<qsizetype> rows);
    // Commits pending rows now.
    void flush();
    // Rows including those not yet committed.
    qsizetype totalRows() const { return m_table.rowCount(); }

    // What went wrong while a row was made, one line per failure
    // ("description (at line N)"), as the window's reporter was told. A row
    // whose file could not be looked up, or that has failures, shows a
    // warning icon in its first cell and lists them in its tool tip. The
    // failures follow their rows through sorting and removal.
    void setRowFailures(qsizetype row, const QStringList &failures);
    QStringList rowFailures(qsizetype row) const { return m_failures.value(row); }
    bool rowFailed(qsizetype row) const;
    // The rows that failed, in order, committed or not.
    std::vector<qsizetype> failedRows() const;

    // Sets the check mark of the listed rows, or of every row.
    void setChecked(const std::vector<qsizetype> &rows, bool checked);
    void setAllChecked(bool checked);

    struct Totals
    {
        qsizetype rows = 0;
        qsizetype ticked = 0;
        qint64 tickedBytes = 0; // sizes of the ticked rows whose file was read
    };
    Totals totals() const;
    // How the header's tool tip writes a number of bytes (default: "N bytes").
    void setSizeText(std::function<QString(qint64 bytes)> sizeText) { m_sizeText = std::move(sizeText); }
    // "R rows, T ticked, S in the ticked rows"
    QString totalsText() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Puts the table's rows themselves in the order of that column (see
    // ResultsSort), so every reader of the table, the outputs included, sees
    // the order the view shows. Pending rows are committed first. Sizes and
    // dates sort by their RawValueRole numbers, other columns by their text.
    // Selections and other persistent indexes follow their rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Puts the rows back in the order the run added them (the file list's
    // order), undoing every sort.
    void restoreAddedOrder();
    // The column the rows were last sorted by, or -1 while they stand in the
    // order they were made (a new extraction or clearing starts over).
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

signals:
    // The columns or their widths changed.
    void columnsRebuilt();

private:
    QVariant rawValue(int row, int column) const;

    void aboutToReset() override;
    void reset() override;
    void aboutToAddColumn(int column) override;
    void columnAdded(int column) override;
    void columnWidthChanged(int column) override;
    void appended() override;
    void aboutToRemove(qsizetype row) override;
    void removed(qsizetype row) override;
    void aboutToReorder() override;
    void reordered() override;
    void aboutToRemoveRange(qsizetype first, qsizetype count) override;
    void removedRange(qsizetype first, qsizetype count) override;
    void lastRowChanged() override;
    void reorder(const std::vector<uint32_t> &newOrder);
    // Moves the failures of the rows after `first` up by `count`.
    void dropFailures(qsizetype first, qsizetype count);

    ResultsTable m_table;
    QCollator m_collator = ResultsSort::collator();
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // While rows are reordered: where each old row goes.
    std::vector<uint32_t> m_newPlace;
    QHash<qsizetype, QStringList> m_failures;
    std::function<QString(qint64)> m_sizeText;
    qsizetype m_removingCommittedCount = 0;
    qsizetype m_committed = 0;
    bool m_removingCommitted = false;
    QTimer m_commitTimer;
};

} // namespace qf
