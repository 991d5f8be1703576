#pragma once

#include "extract/ResultsTable.h"

#include <QAbstractTableModel>
#include <QTimer>

namespace qf {

// The results table as a Qt model (ListView2). Rows are added to the table at
// once but reach views in batches: pending rows are committed with one insert
// when the commit timer fires or when flush() is called, never one per row.
// Column 0 carries each row's check mark; new rows start ticked.
class ResultsModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ResultsModel(QObject *parent = nullptr);

    // The table with every row, committed or pending. Writers read it after flush().
    const ResultsTable &table() const { return m_table; }

    // Replaces all columns (and drops all rows): "Filename" and the ticked properties.
    void clearRows();
    void clearColumns();
    void addColumn(const QString &header, int widthTwips);
    int columnWidthTwips(int column) const { return m_table.columnWidth(column); }
    void setColumnWidthTwips(int column, int widthTwips);

    // Appends a row; it becomes visible at the next commit.
    void appendRow(const QString *cells, int count, bool checked = true);
    void appendRow(const QStringList &cells, bool checked = true);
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
    void columnsRebuilt();

private:
    void scheduleCommit();

    ResultsTable m_table;
    qsizetype m_committed = 0;
    QTimer m_commitTimer;
};

} // namespace qf
