/*
 * Keeps the rows of the file list and, once any scanned row arrives, a parallel vector of per-row
 * words packing the scan root length with two flag bits. Every mutator changes m_rows and
 * m_scanRoots together and then tells the observer, so the vector is either empty or exactly as
 * long as the rows. Removals and clears notify the observer both before and after the change.
 */
#include "filelist/PathList.h"

#include <algorithm>

namespace qf {

// Once any row carries a scan root, rows appended later get 0 (named directly), so a row index
// always stays in range of m_scanRoots.
void PathList::padScanRoots()
{
    if (!m_scanRoots.empty())
        m_scanRoots.resize(size_t(m_rows.size()), 0);
}

void PathList::append(const QString &text)
{
    m_rows.append(text);
    padScanRoots();
    if (m_observer)
        m_observer->appended();
}

void PathList::append(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    m_rows.append(texts);
    padScanRoots();
    if (m_observer)
        m_observer->appended();
}

void PathList::append(QStringList &&texts)
{
    if (texts.isEmpty())
        return;
    // Into an empty list the incoming list is moved whole instead of copied row by row.
    if (m_rows.isEmpty())
        m_rows = std::move(texts);
    else
        m_rows.append(texts);
    padScanRoots();
    if (m_observer)
        m_observer->appended();
}

void PathList::append(QStringList &&texts, qsizetype scanRootLength, const std::vector<bool> &listedRegular,
                      bool hiddenLater)
{
    if (texts.isEmpty())
        return;
    // A length that would spill into the flag bits counts as no root.
    if (scanRootLength < 0 || scanRootLength > qsizetype(RootMask))
        scanRootLength = 0;
    const bool anyRegular = listedRegular.size() == size_t(texts.size())
                            && std::find(listedRegular.begin(), listedRegular.end(), true) != listedRegular.end();
    // With neither a root nor a regular flag, the plain append keeps m_scanRoots empty if it still
    // is.
    if (scanRootLength == 0 && !anyRegular) {
        append(std::move(texts));
        return;
    }
    const size_t first = size_t(m_rows.size());
    // First pads earlier rows with 0, then gives each new row the root length; e.g. 3 existing
    // rows plus 2 with root 5 give {0,0,0,5,5}.
    m_scanRoots.resize(first, 0);
    m_scanRoots.resize(first + size_t(texts.size()), uint32_t(scanRootLength));
    if (listedRegular.size() == size_t(texts.size()))
        for (size_t k = 0; k < listedRegular.size(); ++k)
            if (listedRegular[k])
                m_scanRoots[first + k] |= hiddenLater ? RegularBit | HiddenLaterBit : RegularBit;
    if (m_rows.isEmpty())
        m_rows = std::move(texts);
    else
        m_rows.append(texts);
    if (m_observer)
        m_observer->appended();
}

void PathList::setText(qsizetype row, const QString &text)
{
    if (size_t(row) < m_scanRoots.size() && m_scanRoots[size_t(row)] != 0 && text != m_rows[row]) {
        // Another text is another file: what the listing said of this one
        // no longer holds.
        const qsizetype root = scanRootLength(row);
        // E.g. root 5 on "/src/a.c": "/src/b.c" keeps 5 but loses both flags; "/tmp/b" or exactly
        // "/src/" becomes 0.
        const bool keepsRoot = root > 0 && text.size() > root
                               && QStringView(text).first(root) == QStringView(m_rows[row]).first(root);
        m_scanRoots[size_t(row)] = keepsRoot ? uint32_t(root) : 0;
    }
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
    // Padding keeps this true whenever m_scanRoots is non-empty; an empty vector has nothing to
    // erase.
    if (size_t(row) < m_scanRoots.size())
        m_scanRoots.erase(m_scanRoots.begin() + row);
    if (m_observer)
        m_observer->removed(row);
}

void PathList::clear()
{
    if (m_observer)
        m_observer->aboutToClear();
    m_rows.clear();
    m_scanRoots.clear();
    // Frees the vector's storage as well, returning the list to its state before any scanned row.
    m_scanRoots.shrink_to_fit();
    if (m_observer)
        m_observer->cleared();
}

} // namespace qf
