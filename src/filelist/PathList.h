#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace qf {

// The file list: an ordered sequence of path texts. Scans, list files and
// samples append to it; the extraction reads it afresh at each use. A view
// learns of changes through its observer (the window's model, which hands
// appended rows on in batches).
//
// Beside its text, a row a folder scan found keeps how long the leading text
// naming the folder the scan started from is: the extraction reaches the
// folders below that one without following links, as the scan did.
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
    // The length of the row's leading text that names the folder the scan
    // that found it started from (ending in "/"); 0 for a path named directly.
    qsizetype scanRootLength(qsizetype row) const
    {
        return size_t(row) < m_scanRoots.size() ? qsizetype(m_scanRoots[size_t(row)] & RootMask) : 0;
    }
    // Whether the row was seen as a regular file where it was listed: by the
    // listing of the folder a scan found it in, or, for a list's line, by the
    // look that told it from a folder (see FileService::getFile); false for
    // a row whose text has changed since.
    bool listedRegular(qsizetype row) const
    {
        return size_t(row) < m_scanRoots.size() && (m_scanRoots[size_t(row)] & RegularBit) != 0;
    }
    // Whether the row's attribute value is left to its look-up: a file the
    // scan took as its listing gave it, to be left out there when the value
    // is exactly 34 (see ScanOptions::hiddenByLookUp). Only with listedRegular.
    bool hiddenLeftToLookUp(qsizetype row) const
    {
        return size_t(row) < m_scanRoots.size() && (m_scanRoots[size_t(row)] & HiddenLaterBit) != 0;
    }
    const QStringList &rows() const { return m_rows; }
    // True when some row has exactly this text (case-sensitive).
    bool contains(const QString &text) const { return m_rows.contains(text); }

    void append(const QString &text);
    void append(const QStringList &texts);
    void append(QStringList &&texts);
    // Rows a folder scan found below the folder named by each text's first
    // `scanRootLength` characters (0: paths named directly, as a list's
    // lines); `listedRegular`, when it has one flag per text, which of them
    // were seen as regular files where they were listed; `hiddenLater`,
    // whether those leave their attribute value to the look-up.
    void append(QStringList &&texts, qsizetype scanRootLength, const std::vector<bool> &listedRegular = {},
                bool hiddenLater = false);
    // A row whose new text still begins with the folder its scan started
    // from keeps it (rows exchanged within one scan's rows); otherwise the
    // row becomes a path named directly.
    void setText(qsizetype row, const QString &text);
    // Ignores a row that does not exist.
    void removeAt(qsizetype row);
    void clear();

private:
    // Fills the scan roots up to the rows, once some row has one.
    void padScanRoots();

    static constexpr uint32_t RegularBit = 0x80000000u;
    static constexpr uint32_t HiddenLaterBit = 0x40000000u;
    static constexpr uint32_t RootMask = HiddenLaterBit - 1;

    QStringList m_rows;
    // One per row from the first scanned row on (empty until then): the
    // scan root's length, with RegularBit for a row listed as a regular file
    // and HiddenLaterBit beside it for one whose attribute value is unjudged.
    std::vector<uint32_t> m_scanRoots;
    Observer *m_observer = nullptr;
};

} // namespace qf
