#pragma once

#include <QString>

namespace qf {

class Reporter;
class ResultsModel;

// The thirteen properties in the results table's column order.
enum class Property : int {
    Attributes = 0,
    Name,
    ShortName,
    DateCreated,
    DateLastAccessed,
    DateLastModified,
    Drive,
    ParentFolder,
    Size,
    Path,
    ShortPath,
    Type,
    Version,
    Count
};
inline constexpr int PropertyCount = int(Property::Count);

// What the run needs of its surroundings: the window, or the batch command.
class ExtractionHost
{
public:
    virtual ~ExtractionHost() = default;

    // The file list, read afresh at each use.
    virtual qsizetype fileCount() const = 0;
    virtual QString fileAt(qsizetype index) const = 0; // 0-based

    // The property check boxes (true only for the ticked state) and the unit
    // option buttons (0 = Bytes ... 3 = Gigabytes), read anew for every file.
    virtual bool isTicked(Property property) const = 0;
    virtual bool isUnitSelected(int unitCode) const = 0;

    // Busy pointer, progress bar and status line.
    virtual void setBusy(bool busy) = 0;
    virtual void setProgress(double value) = 0;
    virtual void setStatus(const QString &text) = 0;
    // Lets the window handle pending events; may skip calls that come too soon.
    virtual void yield() = 0;
    // A plain message ("No files added.", "Done.").
    virtual void message(const QString &text) = 0;
    // True once the program is ending: the run stops after the current file.
    virtual bool stopRequested() const { return false; }
};

// The extraction run of "Start Extracting": rebuilds the results table from
// the file list, one row per file and one cell per ticked property, reporting
// every failing statement with its number and going on.
class ExtractionRun
{
public:
    ExtractionRun(ExtractionHost &host, ResultsModel &results, Reporter &reporter);

    // The whole click handler. Returns at once while a run is under way.
    void start();
    bool isBusy() const { return m_busy; }

    static QString headerText(Property property);
    static int columnWidthTwips(Property property);

private:
    ExtractionHost &m_host;
    ResultsModel &m_results;
    Reporter &m_reporter;
    bool m_busy = false; // ExtractBusy
};

// The text after the last "/" of a path (the whole text when it has none).
QString FileNameFromPath(const QString &path);

} // namespace qf
