/*
 * Presents the results table to Qt views and keeps the view in step through observer callbacks
 * that the table makes around resets, column additions, appends, reorders and removals. Appended
 * rows stay pending: m_committed counts the rows the view has been told about, and a single-shot
 * timer or an explicit flush announces the rest. Per-row failure messages live in a hash keyed by
 * row number, which is re-keyed whenever rows move or leave. Sorting computes a new order with
 * ResultsSort and applies it through reorder, which records each old row's new place for the
 * reordered callback.
 */
#include "gui/ResultsModel.h"

#include "extract/ResultsSort.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <limits>

namespace qf {

namespace {
// Rows appended during one interval are announced to the view together, instead of one insert
// signal per row.
constexpr int CommitIntervalMs = 150;

// A time that has no epoch value becomes an invalid QVariant, so the raw value reads as missing.
QVariant epochNanosecondsValue(const FileTime &time)
{
    const std::optional<qint64> value = epochNanoseconds(time);
    return value ? QVariant(*value) : QVariant();
}
} // namespace

ResultsModel::ResultsModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(CommitIntervalMs);
    connect(&m_commitTimer, &QTimer::timeout, this, &ResultsModel::flush);
    // The table reports changes to this model from here on. The destructor unregisters it so the
    // table never calls into a destroyed model.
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
        // With the rows gone, the remembered sort column and order no longer describe anything, so
        // they are reset.
        m_sortColumn = -1;
        m_sortOrder = Qt::AscendingOrder;
        m_failures.clear();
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
    // The timer is not restarted while running, so a steady stream of rows is still committed
    // every interval rather than only after a pause.
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

void ResultsModel::lastRowChanged()
{
    const qsizetype last = m_table.rowCount() - 1;
    // A pending last row needs no signal, because the view will read its current content when
    // flush announces it.
    if (last >= 0 && last < m_committed && m_table.columnCount() > 0)
        emit dataChanged(index(int(last), 0), index(int(last), m_table.columnCount() - 1));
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

void ResultsModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_table.columnCount())
        return;
    // Pending rows are committed first, so the layout change that follows covers every row the
    // table holds.
    flush();
    reorder(ResultsSort::order(m_table, column, order == Qt::DescendingOrder, m_collator));
    m_sortColumn = column;
    m_sortOrder = order;
}

void ResultsModel::restoreAddedOrder()
{
    flush();
    reorder(m_table.addedOrder());
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
}

void ResultsModel::reorder(const std::vector<uint32_t> &newOrder)
{
    // Inverts the permutation: newOrder[i] is the old row placed at position i, so m_newPlace[old]
    // = i. For example, {2,0,1} gives {1,2,0}. The map is kept only across reorderRows and
    // released afterwards.
    m_newPlace.assign(newOrder.size(), 0);
    for (size_t i = 0; i < newOrder.size(); ++i)
        m_newPlace[newOrder[i]] = uint32_t(i);
    m_table.reorderRows(newOrder);
    m_newPlace.clear();
    m_newPlace.shrink_to_fit();
}

void ResultsModel::aboutToReorder()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultsModel::reordered()
{
    // Failures are re-keyed only when the map covers every row of the table.
    if (!m_failures.isEmpty() && m_newPlace.size() == size_t(m_table.rowCount())) {
        QHash<qsizetype, QStringList> moved;
        for (auto it = m_failures.cbegin(); it != m_failures.cend(); ++it)
            moved.insert(qsizetype(m_newPlace[size_t(it.key())]), it.value());
        m_failures.swap(moved);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before) {
        const auto row = size_t(index.row());
        // Persistent indexes with no entry in the map are left as they are.
        after.append(row < m_newPlace.size() ? createIndex(int(m_newPlace[row]), index.column()) : index);
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultsModel::flush()
{
    m_commitTimer.stop();
    const qsizetype total = m_table.rowCount();
    if (total <= m_committed)
        return;
    // For example, with 10 rows committed and 14 in the table, rows 10 to 13 are announced.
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
    // The outcome is kept for removed, which must end the removal only if one was begun here.
    if (m_removingCommitted)
        beginRemoveRows(QModelIndex(), int(row), int(row));
}

void ResultsModel::removed(qsizetype row)
{
    // Failures are re-keyed for pending rows as well, since they are keyed by table row.
    dropFailures(row, 1);
    if (!m_removingCommitted)
        return;
    m_removingCommitted = false;
    --m_committed;
    endRemoveRows();
}

void ResultsModel::removeRowsAt(std::vector<qsizetype> rows)
{
    // After the flush every row is committed. Out-of-range and duplicate numbers are then dropped,
    // and the rest are sorted.
    flush();
    const qsizetype count = m_table.rowCount();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [count](qsizetype r) { return r < 0 || r >= count; }),
               rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the end, so the rows still to go keep their numbers.
    size_t end = rows.size();
    while (end > 0) {
        size_t begin = end - 1;
        // Each run of consecutive rows is removed in one call. For example, rows {1,2,5} give
        // removeRows(5,1) and then removeRows(1,2).
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        m_table.removeRows(rows[begin], rows[end - 1] - rows[begin] + 1);
        end = begin;
    }
}

void ResultsModel::aboutToRemoveRange(qsizetype first, qsizetype count)
{
    // Only the committed part of the range is announced. For example, with 10 committed, first 8
    // and count 5 give min(13,10) − 8 = 2 rows (8 and 9). A range starting at or past the
    // committed rows gives 0 and no signal.
    m_removingCommittedCount = std::max<qsizetype>(0, std::min(first + count, m_committed) - first);
    if (m_removingCommittedCount > 0)
        beginRemoveRows(QModelIndex(), int(first), int(first + m_removingCommittedCount - 1));
}

void ResultsModel::removedRange(qsizetype first, qsizetype count)
{
    dropFailures(first, count);
    if (m_removingCommittedCount == 0)
        return;
    m_committed -= m_removingCommittedCount;
    m_removingCommittedCount = 0;
    endRemoveRows();
}

void ResultsModel::dropFailures(qsizetype first, qsizetype count)
{
    if (m_failures.isEmpty())
        return;
    // Failures inside the range are dropped, and those after it shift down by count. For example,
    // removing 2 rows from row 4 keeps a failure at row 3 and moves one at row 7 to row 5.
    QHash<qsizetype, QStringList> kept;
    for (auto it = m_failures.cbegin(); it != m_failures.cend(); ++it) {
        if (it.key() < first)
            kept.insert(it.key(), it.value());
        else if (it.key() >= first + count)
            kept.insert(it.key() - count, it.value());
    }
    m_failures.swap(kept);
}

void ResultsModel::setRowFailures(qsizetype row, const QStringList &failures)
{
    if (row < 0 || row >= m_table.rowCount())
        return;
    if (failures.isEmpty())
        m_failures.remove(row);
    else
        m_failures.insert(row, failures);
    // A pending row gets its icon and tooltip when flush announces it, so no signal is needed now.
    if (row < m_committed)
        emit dataChanged(index(int(row), 0), index(int(row), 0), {Qt::DecorationRole, Qt::ToolTipRole});
}

bool ResultsModel::rowFailed(qsizetype row) const
{
    // A row counts as failed if the table flags it as unread or if messages were recorded for it.
    return row >= 0 && row < m_table.rowCount() && (m_table.isFailed(row) || m_failures.contains(row));
}

std::vector<qsizetype> ResultsModel::failedRows() const
{
    std::vector<qsizetype> rows;
    for (qsizetype r = 0; r < m_table.rowCount(); ++r) {
        if (rowFailed(r))
            rows.push_back(r);
    }
    return rows;
}

void ResultsModel::setChecked(const std::vector<qsizetype> &rows, bool checked)
{
    for (const qsizetype r : rows) {
        // Pending rows are skipped, so their check state is left unchanged.
        if (r >= 0 && r < m_committed) {
            m_table.setChecked(r, checked);
            emit dataChanged(index(int(r), 0), index(int(r), 0), {Qt::CheckStateRole});
        }
    }
}

void ResultsModel::setAllChecked(bool checked)
{
    flush();
    for (qsizetype r = 0; r < m_table.rowCount(); ++r)
        m_table.setChecked(r, checked);
    // One dataChanged signal covers column 0 of every row, instead of one signal per row.
    if (m_committed > 0)
        emit dataChanged(index(0, 0), index(int(m_committed - 1), 0), {Qt::CheckStateRole});
}

ResultsModel::Totals ResultsModel::totals() const
{
    Totals t;
    t.rows = m_table.rowCount();
    for (qsizetype r = 0; r < t.rows; ++r) {
        if (!m_table.isChecked(r))
            continue;
        ++t.ticked;
        // A ticked failed row is counted among the ticked rows, but its size is not added to the
        // bytes.
        if (!m_table.isFailed(r))
            t.tickedBytes += m_table.rawValues(r).size;
    }
    return t;
}

QString ResultsModel::totalsText() const
{
    const Totals t = totals();
    // Without a size formatter, the total shows as a plain byte count.
    const QString size = m_sizeText ? m_sizeText(t.tickedBytes) : QStringLiteral("%1 bytes").arg(t.tickedBytes);
    return QStringLiteral("%1 rows, %2 ticked, %3 in the ticked rows").arg(t.rows).arg(t.ticked).arg(size);
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    // Only committed rows are reported, so pending rows stay invisible until a flush.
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
    if (role == Qt::DisplayRole)
        return m_table.cell(index.row(), index.column());
    if (role == Qt::ToolTipRole) {
        QString tip = m_table.cell(index.row(), index.column());
        if (index.column() == 0) {
            // Recorded failure messages take precedence; the generic unread-file line appears only
            // when there are none.
            const QStringList failures = m_failures.value(index.row());
            if (!failures.isEmpty())
                tip += u'\n' + failures.join(u'\n');
            else if (m_table.isFailed(index.row()))
                tip += QStringLiteral("\nThe file could not be read.");
        }
        return tip;
    }
    if (role == Qt::DecorationRole && index.column() == 0 && rowFailed(index.row()))
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    if (role == Qt::CheckStateRole && index.column() == 0)
        return m_table.isChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
    if (role == RawValueRole)
        return rawValue(index.row(), index.column());
    return {};
}

QVariant ResultsModel::rawValue(int row, int column) const
{
    const std::optional<Property> property = m_table.columnProperty(column);
    // Count stands for "no property", so such columns fall to the default and give their display
    // text like every other column without a raw value.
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
    // A property the row does not show gives an invalid QVariant rather than a stale or zero
    // value.
    if (!raw.shows(*property))
        return {};
    switch (*property) {
    case Property::Size:
        return qint64(raw.size);
    case Property::DateCreated:
        return epochNanosecondsValue(raw.created);
    case Property::DateLastAccessed:
        return epochNanosecondsValue(raw.accessed);
    case Property::DateLastModified:
        return epochNanosecondsValue(raw.modified);
    case Property::Attributes:
        return uint(raw.attributes);
    default:
        // The only property that reaches this point is Type, which yields the MIME type.
        return raw.mimeType;
    }
}

bool ResultsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= m_committed)
        return false;
    // Any state other than Checked, PartiallyChecked included, unticks the row.
    m_table.setChecked(index.row(), value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_table.columnCount())
        return m_table.header(section);
    // Every horizontal section gives the same totals line as its tooltip.
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole)
        return totalsText();
    // A first click on a column sorts it ascending.
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only column 0 carries the check box that setData and the CheckStateRole read.
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace qf
