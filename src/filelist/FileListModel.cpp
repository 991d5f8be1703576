/*
 * Rows go into m_rows at once but views learn of them only up to m_committed. An append starts a
 * 150 ms single-shot timer, and its timeout calls flush, which announces all pending rows in one
 * insert. Edits and removals of pending rows send no signals, since views have not seen those
 * rows.
 */
#include "filelist/FileListModel.h"

namespace qf {

FileListModel::FileListModel(QObject *parent) : QAbstractListModel(parent)
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(150);
    connect(&m_commitTimer, &QTimer::timeout, this, &FileListModel::flush);
}

void FileListModel::append(const QString &text)
{
    m_rows.append(text);
    // A running timer is not restarted, so a steady stream of appends still commits every 150 ms.
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

void FileListModel::append(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    m_rows.append(texts);
    if (!m_commitTimer.isActive())
        m_commitTimer.start();
}

void FileListModel::setText(qsizetype row, const QString &text)
{
    m_rows[row] = text;
    // A pending row's new text reaches views when flush commits it.
    if (row < m_committed) {
        const QModelIndex i = index(int(row));
        emit dataChanged(i, i, {Qt::DisplayRole});
    }
}

void FileListModel::removeAt(qsizetype row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Views never saw this row, and it lies past m_committed, so the count stays as it is.
    if (row >= m_committed) {
        m_rows.removeAt(row);
        return;
    }
    beginRemoveRows(QModelIndex(), int(row), int(row));
    m_rows.removeAt(row);
    --m_committed;
    endRemoveRows();
}

void FileListModel::clear()
{
    m_commitTimer.stop();
    beginResetModel();
    m_rows.clear();
    m_committed = 0;
    endResetModel();
}

void FileListModel::flush()
{
    m_commitTimer.stop();
    if (m_rows.size() <= m_committed)
        return;
    // With 3 rows committed and 10 held, rows 3..9 are announced and m_committed becomes 10.
    beginInsertRows(QModelIndex(), int(m_committed), int(m_rows.size() - 1));
    m_committed = m_rows.size();
    endInsertRows();
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_committed);
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_committed || index.column() != 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_rows.at(index.row());
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("File(s)");
    return QAbstractListModel::headerData(section, orientation, role);
}

} // namespace qf
