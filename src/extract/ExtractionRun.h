#pragma once

#include "extract/FileFacts.h"
#include "extract/LookAhead.h"
#include "extract/Property.h"

#include <QString>

#include <functional>

namespace qf {

class Guard;
class Operation;
class PathList;
class Reporter;
class ResultsTable;

// The choices the run reads anew for every file: the property check boxes
// (true only for the ticked state) and the unit option buttons (0 = Bytes ...
// 3 = Gigabytes). The window reads its controls; the batch command its options.
struct FileObject;

class ExtractionChoices
{
public:
    virtual ~ExtractionChoices() = default;
    virtual bool isTicked(Property property) const = 0;
    virtual bool isUnitSelected(int unitCode) const = 0;
};

// Files for a run that starts before its list is complete: the batch command
// hands over what a folder walk finds while the walk goes on.
class FileSupply
{
public:
    virtual ~FileSupply() = default;
    // Appends to the run's list the files that have come in since the last
    // call; with `wait`, first waits until some come or the input ends. False
    // once the input has ended and every file is in the list (and at once on
    // every later call).
    virtual bool fetchMore(bool wait) = 0;
};

// The location tags the run's reports carry: the run's own, and that of the
// size conversion it calls.
struct ExtractionTags
{
    QString run;
    QString convertUnit;
};

// The extraction run of "Start Extracting": rebuilds the results table from
// the file list, one row per file and one cell per ticked property, reporting
// every failing statement with its number and going on. The file list is read
// afresh at each use, as it may change while the run yields.
class ExtractionRun
{
public:
    ExtractionRun(const PathList &files, const ExtractionChoices &choices, ResultsTable &results, Reporter &reporter,
                  ExtractionTags tags);

    // Called on the run's thread right after each row is appended, with the
    // row's path as listed and the file object its cells came from (null when
    // the file could not be looked up). The batch command uses it to stream
    // rows and to add facts of its own from the same look-up.
    using RowListener = std::function<void(qsizetype row, const QString &path, const FileObject *file)>;
    void setRowListener(RowListener listener) { m_rowListener = std::move(listener); }

    // Extras gathered with every file's look-up, from the same file (the
    // extras of a FactRequest: digests, type name, link target; its
    // properties and scan root are ignored). While the row listener runs,
    // rowFacts() holds them.
    void setExtraFacts(const FactRequest &extras) { m_extras = extras; }
    const FileFacts *rowFacts() const { return m_rowFacts; }

    // How many threads gather file facts ahead of the rows; 0 (the default)
    // chooses by the cores and the file systems (see LookAhead).
    void setWorkers(int workers) { m_workers = workers; }
    // How those threads get one file's facts (by default, each from a file
    // service of its own).
    void setFactSource(LookAhead::GatherMaker source) { m_factSource = std::move(source); }

    // Files still to come after the run starts: the run waits for them rather
    // than ending at the end of the list. Without one, the run takes the
    // files listed when it starts.
    void setSupply(FileSupply *supply) { m_supply = supply; }

    // The whole click handler. Returns at once while a run is under way.
    void start(Operation &operation);
    bool isBusy() const { return m_busy; }
    // How many files the last (or current) run has looked up so far: what a
    // stopped run reports, whatever rows were removed meanwhile.
    qsizetype filesExamined() const { return m_examined; }
    // The file the run is at (1-based, 0 before the first) and how many it
    // takes in all.
    qsizetype currentFile() const { return m_current; }
    qsizetype fileCount() const { return m_count; }
    // How many files of the list the last run left out, unrowed: files a
    // folder scan left to their look-up to judge (PathList::hiddenLeftToLookUp)
    // that turned out hidden.
    qsizetype filesLeftOut() const { return m_leftOut; }

private:
    class Pass;
    bool hasFiles(Guard &g);
    void buildColumns(Guard &g);
    void finish(Guard &g, Operation &operation);

    const PathList &m_files;
    const ExtractionChoices &m_choices;
    ResultsTable &m_results;
    Reporter &m_reporter;
    ExtractionTags m_tags;
    RowListener m_rowListener;
    FactRequest m_extras;
    const FileFacts *m_rowFacts = nullptr;
    int m_workers = 0;
    LookAhead::GatherMaker m_factSource;
    FileSupply *m_supply = nullptr;
    bool m_busy = false; // ExtractBusy
    qsizetype m_examined = 0;
    qsizetype m_current = 0;
    qsizetype m_count = 0;
    qsizetype m_leftOut = 0;
};

// The text after the last "/" of a path (the whole text when it has none).
QString FileNameFromPath(const QString &path);

} // namespace qf
