/*
 * Presents a ResultsTable to Qt views while holding back newly appended rows. appendRow stores a
 * row in the table at once, but views only learn of rows up to m_committed, which flush advances
 * with a single insert notification. The single-shot timer is started by the first pending row and
 * calls flush 150 ms later, so rows arriving in that span reach views together. rowCount, data and
 * setData all stop at m_committed, so a pending row is invisible and cannot be ticked.
 */
#include "extract/ResultsModel.h"

namespace qf {

namespace {
constexpr int CommitIntervalMs = 150;
}

ResultsModel::ResultsModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(CommitIntervalMs);
    connect(&m_commitTimer, &QTimer::timeout, this, &ResultsModel::flush);
}

void ResultsModel::clearRows()
{
    m_commitTimer.stop();
    beginResetModel();
    m_table.clearRows();
    m_committed = 0;
    endResetModel();
}

void ResultsModel::clearColumns()
{
    beginResetModel();
    m_table.clearColumns();
    endResetModel();
    emit columnsRebuilt();
}

void ResultsModel::addColumn(const QString &header, int widthTwips)
{
    const int c = m_table.columnCount();
    beginInsertColumns(QModelIndex(), c, c);
    m_table.addColumn(header, widthTwips);
    endInsertColumns();
    emit columnsRebuilt();
}

void ResultsModel::setColumnWidthTwips(int column, int widthTwips)
{
    m_table.setColumnWidth(column, widthTwips);
    emit columnsRebuilt();
}

void ResultsModel::appendRow(const QString *cells, int count, bool checked)
{
    m_table.appendRow(cells, count, checked);
    scheduleCommit();
}

void ResultsModel::appendRow(const QStringList &cells, bool checked)
{
    appendRow(cells.constData(), int(cells.size()), checked);
}

void ResultsModel::scheduleCommit()
{
    // Only the first pending row starts the timer; later rows do not push the deadline back, so a
    // steady stream of rows still commits every 150 ms.
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

void ResultsModel::flush()
{
    m_commitTimer.stop();
    const qsizetype total = m_table.rowCount();
    if (total <= m_committed)
        return;
    // Example: with 10 rows committed and 25 stored, rows 10 to 24 are announced in one insert;
    // m_committed must be 25 before endInsertRows, when views ask for the new rows.
    beginInsertRows(QModelIndex(), int(m_committed), int(total - 1));
    m_committed = total;
    endInsertRows();
}

void ResultsModel::removeRowAt(qsizetype row)
{
    if (row < 0 || row >= m_table.rowCount())
        return;
    // Views have never seen a pending row, so it is removed without notification, and m_committed
    // does not change because the row lies at or above it.
    if (row >= m_committed) {
        m_table.removeRow(row);
        return;
    }
    beginRemoveRows(QModelIndex(), int(row), int(row));
    m_table.removeRow(row);
    // Rows behind the removed one move down by one, so the committed count shrinks with them.
    --m_committed;
    endRemoveRows();
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_committed);
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_committed)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_table.cell(index.row(), index.column());
    if (role == Qt::CheckStateRole && index.column() == 0)
        return m_table.isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ResultsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole
        || index.row() >= m_committed)
        return false;
    // Any value other than Qt::Checked, including partially checked, unticks the row.
    m_table.setChecked(index.row(), value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_table.columnCount())
        return m_table.header(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace qf
