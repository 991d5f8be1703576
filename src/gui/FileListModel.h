#pragma once

#include "filelist/PathList.h"

#include <QAbstractListModel>
#include <QTimer>

namespace qf {

// The file list (ListView1) as a view sees it: the path list under one column
// headed "File(s)". Rows appended in bulk (a folder scan) reach views in
// batches: they count at once for every reader of the list, but the view
// learns of them at the next commit (timer or flush()).
class FileListModel final : public QAbstractListModel, private PathList::Observer
{
    Q_OBJECT
public:
    explicit FileListModel(QObject *parent = nullptr);
    ~FileListModel() override;

    // The list itself, with every row, committed or pending.
    PathList &paths() { return m_paths; }
    const PathList &paths() const { return m_paths; }

    qsizetype count() const { return m_paths.count(); }
    const QString &text(qsizetype row) const { return m_paths.text(row); }
    const QStringList &rows() const { return m_paths.rows(); }
    void append(const QString &text) { m_paths.append(text); }
    void append(const QStringList &texts) { m_paths.append(texts); }
    void setText(qsizetype row, const QString &text) { m_paths.setText(row, text); }
    void removeAt(qsizetype row) { m_paths.removeAt(row); }
    void clear() { m_paths.clear(); }
    // Commits pending rows now.
    void flush();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void aboutToClear() override;
    void cleared() override;
    void appended() override;
    void aboutToRemove(qsizetype row) override;
    void removed(qsizetype row) override;
    void changed(qsizetype row) override;

    PathList m_paths;
    qsizetype m_committed = 0;
    bool m_removingCommitted = false;
    QTimer m_commitTimer;
};

} // namespace qf
