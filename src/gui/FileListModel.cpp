/*
 * Shows a PathList to item views as a one-column list and announces appended rows in batches. The
 * model observes its PathList. m_committed counts the rows the views know of and never exceeds the
 * list's count. An append starts a 150 ms single-shot timer, and its timeout or a direct flush()
 * inserts every pending row at once. Changes and removals are signalled only for committed rows,
 * and a clear resets the model.
 */
#include "gui/FileListModel.h"

#include "platform/FileNames.h"

namespace qf {

FileListModel::FileListModel(QObject *parent) : QAbstractListModel(parent)
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(150);
    connect(&m_commitTimer, &QTimer::timeout, this, &FileListModel::flush);
    m_paths.setObserver(this);
}

FileListModel::~FileListModel()
{
    // Detached before the members are destroyed, so the path list never calls back into a model
    // that is being torn down.
    m_paths.setObserver(nullptr);
}

void FileListModel::appended()
{
    // A running timer is not restarted. A stream of appends is therefore committed within 150 ms
    // of the first one, instead of being put off again and again.
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

void FileListModel::changed(qsizetype row)
{
    // A pending row that changes needs no signal, because it appears with its current text at the
    // next commit.
    if (row < m_committed) {
        const QModelIndex i = index(int(row));
        emit dataChanged(i, i, {Qt::DisplayRole});
    }
}

void FileListModel::aboutToRemove(qsizetype row)
{
    // A pending row leaves without the view ever having seen it.
    m_removingCommitted = row < m_committed;
    // The flag carries this decision to removed(). With 5 committed rows out of 8, removing row 2
    // signals and leaves 4 committed, while removing row 6 signals nothing and leaves 5.
    if (m_removingCommitted)
        beginRemoveRows(QModelIndex(), int(row), int(row));
}

void FileListModel::removed(qsizetype)
{
    if (!m_removingCommitted)
        return;
    m_removingCommitted = false;
    --m_committed;
    endRemoveRows();
}

void FileListModel::aboutToClear()
{
    // After a clear nothing is pending, so the timer has nothing to commit.
    m_commitTimer.stop();
    beginResetModel();
}

void FileListModel::cleared()
{
    m_committed = 0;
    endResetModel();
}

void FileListModel::flush()
{
    m_commitTimer.stop();
    if (m_paths.count() <= m_committed)
        return;
    // With 3 rows committed and 10 in the list, rows 3 to 9 are inserted in one batch.
    beginInsertRows(QModelIndex(), int(m_committed), int(m_paths.count() - 1));
    m_committed = m_paths.count();
    endInsertRows();
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // Pending rows stay invisible until they are committed.
    return parent.isValid() ? 0 : int(m_committed);
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_committed || index.column() != 0)
        return {};
    // A name that is not valid UTF-8 holds its bytes escaped; it is shown
    // with U+FFFD in their place.
    if (role == Qt::DisplayRole)
        return platform::displayFileName(m_paths.text(index.row()));
    if (role == Qt::EditRole)
        return m_paths.text(index.row());
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("File(s)");
    return QAbstractListModel::headerData(section, orientation, role);
}

} // namespace qf
