#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QTimer>

namespace qf {

// The file list (ListView1): an ordered sequence of path texts, one column
// headed "File(s)". Rows appended in bulk (a folder scan) reach views in
// batches: they count at once for every reader, but the view learns of them
// at the next commit (timer or flush()).
class FileListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit FileListModel(QObject *parent = nullptr);

    // Every row, committed or pending; what the extraction run reads.
    qsizetype count() const { return m_rows.size(); }
    const QString &text(qsizetype row) const { return m_rows.at(row); }
    const QStringList &rows() const { return m_rows; }

    void append(const QString &text);
    void append(const QStringList &texts);
    void setText(qsizetype row, const QString &text);
    void removeAt(qsizetype row);
    void clear();
    void flush();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_rows;
    qsizetype m_committed = 0;
    QTimer m_commitTimer;
};

} // namespace qf
