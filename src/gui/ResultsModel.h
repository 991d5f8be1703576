#pragma once

#include "extract/ResultsTable.h"

#include <QAbstractTableModel>
#include <QTimer>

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
    // Commits pending rows now.
    void flush();
    // Rows including those not yet committed.
    qsizetype totalRows() const { return m_table.rowCount(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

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

    ResultsTable m_table;
    qsizetype m_committed = 0;
    bool m_removingCommitted = false;
    QTimer m_commitTimer;
};

} // namespace qf
