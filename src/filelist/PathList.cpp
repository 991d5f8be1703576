#include "filelist/PathList.h"

namespace qf {

void PathList::append(const QString &text)
{
    m_rows.append(text);
    if (m_observer)
        m_observer->appended();
}

void PathList::append(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    m_rows.append(texts);
    if (m_observer)
        m_observer->appended();
}

void PathList::append(QStringList &&texts)
{
    if (texts.isEmpty())
        return;
    if (m_rows.isEmpty())
        m_rows = std::move(texts);
    else
        m_rows.append(texts);
    if (m_observer)
        m_observer->appended();
}

void PathList::setText(qsizetype row, const QString &text)
{
    m_rows[row] = text;
    if (m_observer)
        m_observer->changed(row);
}

void PathList::removeAt(qsizetype row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    if (m_observer)
        m_observer->aboutToRemove(row);
    m_rows.removeAt(row);
    if (m_observer)
        m_observer->removed(row);
}

void PathList::clear()
{
    if (m_observer)
        m_observer->aboutToClear();
    m_rows.clear();
    if (m_observer)
        m_observer->cleared();
}

} // namespace qf
