#include "gui/ResultsModel.h"

#include <limits>

namespace qf {

namespace {
constexpr int CommitIntervalMs = 150;

// Nanoseconds since the epoch. A time outside the ~292 years either side
// that these hold is kept at the nearer end, so the order stays.
QVariant epochNanoseconds(const FileTime &time)
{
    if (!time.valid)
        return {};
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 perSecond = 1000000000;
    if (time.seconds > max / perSecond - 1)
        return max;
    if (time.seconds < min / perSecond + 1)
        return min;
    return qint64(time.seconds) * perSecond + qint64(time.nanoseconds);
}
} // namespace

ResultsModel::ResultsModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(CommitIntervalMs);
    connect(&m_commitTimer, &QTimer::timeout, this, &ResultsModel::flush);
    m_table.setObserver(this);
}

ResultsModel::~ResultsModel()
{
    m_table.setObserver(nullptr);
}

void ResultsModel::aboutToReset()
{
    beginResetModel();
}

void ResultsModel::reset()
{
    // Clearing the rows drops the pending ones too; clearing the columns
    // keeps the rows, whose cells read empty until columns come back.
    if (m_table.rowCount() == 0) {
        m_commitTimer.stop();
        m_committed = 0;
    }
    endResetModel();
    emit columnsRebuilt();
}

void ResultsModel::aboutToAddColumn(int column)
{
    beginInsertColumns(QModelIndex(), column, column);
}

void ResultsModel::columnAdded(int)
{
    endInsertColumns();
    emit columnsRebuilt();
}

void ResultsModel::columnWidthChanged(int)
{
    emit columnsRebuilt();
}

void ResultsModel::appended()
{
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

void ResultsModel::appendRow(const QString *cells, int count, bool checked)
{
    m_table.appendRow(cells, count, checked);
}

void ResultsModel::appendRow(const QString *cells, int count, const RawValues &raw, bool checked)
{
    m_table.appendRow(cells, count, raw, checked);
}

void ResultsModel::appendRow(const QStringList &cells, bool checked)
{
    appendRow(cells.constData(), int(cells.size()), checked);
}

void ResultsModel::flush()
{
    m_commitTimer.stop();
    const qsizetype total = m_table.rowCount();
    if (total <= m_committed)
        return;
    beginInsertRows(QModelIndex(), int(m_committed), int(total - 1));
    m_committed = total;
    endInsertRows();
}

void ResultsModel::removeRowAt(qsizetype row)
{
    if (row < 0 || row >= m_table.rowCount())
        return;
    m_table.removeRow(row);
}

void ResultsModel::aboutToRemove(qsizetype row)
{
    // A pending row leaves without the view ever having seen it.
    m_removingCommitted = row < m_committed;
    if (m_removingCommitted)
        beginRemoveRows(QModelIndex(), int(row), int(row));
}

void ResultsModel::removed(qsizetype)
{
    if (!m_removingCommitted)
        return;
    m_removingCommitted = false;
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
    if (role == RawValueRole)
        return rawValue(index.row(), index.column());
    return {};
}

QVariant ResultsModel::rawValue(int row, int column) const
{
    const std::optional<Property> property = m_table.columnProperty(column);
    switch (property.value_or(Property::Count)) {
    case Property::Size:
    case Property::DateCreated:
    case Property::DateLastAccessed:
    case Property::DateLastModified:
    case Property::Attributes:
    case Property::Type:
        break;
    default:
        return m_table.cell(row, column);
    }
    const RawValues raw = m_table.rawValues(row);
    if (!raw.shows(*property))
        return {};
    switch (*property) {
    case Property::Size:
        return qint64(raw.size);
    case Property::DateCreated:
        return epochNanoseconds(raw.created);
    case Property::DateLastAccessed:
        return epochNanoseconds(raw.accessed);
    case Property::DateLastModified:
        return epochNanoseconds(raw.modified);
    case Property::Attributes:
        return uint(raw.attributes);
    default:
        return raw.mimeType;
    }
}

bool ResultsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= m_committed)
        return false;
    m_table.setChecked(index.row(), value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_table.columnCount())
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
