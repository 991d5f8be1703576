#pragma once

#include <QString>
#include <QStringList>

namespace qf {

// The file list: an ordered sequence of path texts. Scans, list files and
// samples append to it; the extraction reads it afresh at each use. A view
// learns of changes through its observer (the window's model, which hands
// appended rows on in batches).
class PathList
{
public:
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void aboutToClear() = 0;
        virtual void cleared() = 0;
        // Rows were added at the end.
        virtual void appended() = 0;
        virtual void aboutToRemove(qsizetype row) = 0;
        virtual void removed(qsizetype row) = 0;
        virtual void changed(qsizetype row) = 0;
    };

    PathList() = default;
    PathList(const PathList &) = delete;
    PathList &operator=(const PathList &) = delete;

    void setObserver(Observer *observer) { m_observer = observer; }

    qsizetype count() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const QString &text(qsizetype row) const { return m_rows.at(row); }
    const QStringList &rows() const { return m_rows; }
    // True when some row has exactly this text (case-sensitive).
    bool contains(const QString &text) const { return m_rows.contains(text); }

    void append(const QString &text);
    void append(const QStringList &texts);
    void append(QStringList &&texts);
    void setText(qsizetype row, const QString &text);
    // Ignores a row that does not exist.
    void removeAt(qsizetype row);
    void clear();

private:
    QStringList m_rows;
    Observer *m_observer = nullptr;
};

} // namespace qf
