#include "extract/ExtractionRun.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/Operation.h"
#include "extract/FileFacts.h"
#include "extract/Formatting.h"
#include "extract/LookAhead.h"
#include "extract/ResultsTable.h"
#include "filelist/PathList.h"
#include "platform/FileNames.h"
#include "platform/FileService.h"
#include "platform/PathText.h"

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <optional>

namespace qf {

namespace {

Failure objectRequired()
{
    return Failure(424, QStringLiteral("Object required"));
}

// One results row under construction: cell 0 is the path, cell c the sub-item
// under column c. Storing past the last column fails, as a list view refuses
// a sub-item that has no column.
class RowCells
{
public:
    explicit RowCells(int columnCount) : m_columnCount(columnCount) { }

    void start(const QString &path) { m_cells.assign(1, path); }
    void store(int subItem, QString text)
    {
        if (subItem <= 0 || subItem >= m_columnCount)
            throw Failure(FailureCode::InvalidPropertyValue, QStringLiteral("Invalid property value"));
        if (int(m_cells.size()) <= subItem)
            m_cells.resize(size_t(subItem) + 1);
        m_cells[size_t(subItem)] = std::move(text);
    }
    const QString *data() const { return m_cells.data(); }
    int size() const { return int(m_cells.size()); }

private:
    int m_columnCount;
    std::vector<QString> m_cells;
};

// Passes reports on, but first lets the row they are about into the table, so
// that whoever reads a report can see its row with the cells filled so far.
class RowFirstReporter final : public Reporter
{
public:
    RowFirstReporter(Reporter &next, std::function<void()> showRow) : m_next(next), m_showRow(std::move(showRow)) { }
    void report(const QString &description, const QString &tag, int line) override
    {
        m_showRow();
        m_next.report(description, tag, line);
    }

private:
    Reporter &m_next;
    std::function<void()> m_showRow;
};

} // namespace

QString FileNameFromPath(const QString &path)
{
    return platform::lastComponent(path);
}

ExtractionRun::ExtractionRun(const PathList &files, const ExtractionChoices &choices, ResultsTable &results,
                             Reporter &reporter, ExtractionTags tags)
    : m_files(files), m_choices(choices), m_results(results), m_reporter(reporter), m_tags(std::move(tags))
{
}

// One pass of the run over the list: what its steps share.
class ExtractionRun::Pass
{
public:
    Pass(ExtractionRun &run, Operation &operation, Guard &guard, FileService *service)
        : m_run(run), m_operation(operation), g(guard), m_service(service), m_row(run.m_results.columnCount())
    {
    }

    void fillRows();

private:
    // The row being filled: its file, its cells and raw values, and how its
    // reports reach the table first.
    struct Row
    {
        explicit Row(Pass &pass)
            : cells(pass.m_row),
              reporter(pass.m_run.m_reporter,
                       [this, &pass] {
                           if (shownAt < 0) {
                               pass.m_run.m_results.appendRow(cells.data(), cells.size(), raw);
                               shownAt = pass.m_run.m_results.rowCount() - 1;
                           }
                       }),
              guard(reporter, pass.m_run.m_tags.run)
        {
        }

        RowCells &cells;
        FileFacts *facts = nullptr;
        std::optional<FileObject> file;
        int cursor = 1; // 210
        // Every raw value of the row comes from the same file object as its texts.
        RawValues raw;
        // The row is in the table from 208 on. It is added whole at its end,
        // or, when a report about one of its cells comes first, as it stands
        // then and completed at its end. A row cleared away meanwhile stays away.
        qsizetype shownAt = -1;
        RowFirstReporter reporter;
        Guard guard;
    };

    // How a listed file is reached and judged: see FactRequest.
    struct Listed
    {
        qsizetype scanRoot = 0;
        bool regular = false;
        bool hiddenLater = false;
        bool operator==(const Listed &) const = default;
    };
    Listed listed(qsizetype index) const;
    FactRequest tickedNow(const Listed &how) const;
    void startLookAhead();
    bool reach(qsizetype i);
    void fetch(bool wait);
    void feed(qsizetype i);
    bool takeFacts(qsizetype i, const Listed &how);
    void fillRow(qsizetype i);
    void lookUp(Row &row);
    void storeSize(Row &row);
    void storeCell(Row &row, Property property);
    void endRow(Row &row);
    const FileObject &object(const Row &row) const;
    const FileFacts::Fact &fact(Row &row, Property property) const;
    QString dateText(const FileTime &time);
    QString typeCell(const QString &description, QStringView extension);

    ExtractionRun &m_run;
    Operation &m_operation;
    Guard &g;
    FileService *m_service;
    RowCells m_row;
    const DateText m_dates;
    // The last dates shown, kept for the next: a file's three times are
    // often two seconds (it was read since it was written), as are those of
    // files written together.
    struct DateCell
    {
        int64_t seconds = 0;
        QString text;
    };
    std::array<DateCell, 4> m_dateCells;
    size_t m_nextDateCell = 0;
    // The Type cells made last, kept for the next: a run meets few pairs of
    // type and extension, often one after another.
    struct TypeCell
    {
        QString description;
        QString extension;
        QString cell;
    };
    std::array<TypeCell, 8> m_typeCells;
    size_t m_nextTypeCell = 0;
    std::unique_ptr<LookAhead> m_lookAhead;
    qsizetype m_total = 0;
    bool m_supplyOpen = false;
    QString m_currentPath;
    FileFacts m_here; // a file the look-ahead did not gather, or gathered under another path
    FileFacts *m_facts = nullptr;
    bool m_stoppedInLookAhead = false;
};

// The boxes ticked now: what the look-ahead gathers. A box ticked later gets
// its facts when its cell is filled, from the same file object.
ExtractionRun::Pass::Listed ExtractionRun::Pass::listed(qsizetype index) const
{
    const PathList &files = m_run.m_files;
    const bool regular = files.listedRegular(index);
    return {files.scanRootLength(index), regular, regular && files.hiddenLeftToLookUp(index)};
}

FactRequest ExtractionRun::Pass::tickedNow(const Listed &how) const
{
    FactRequest wanted;
    wanted.listedRegular = how.regular;
    wanted.leaveOutHidden = how.hiddenLater;
    wanted.sha256 = m_run.m_extras.sha256;
    wanted.md5 = m_run.m_extras.md5;
    wanted.typeName = m_run.m_extras.typeName;
    wanted.linkTarget = m_run.m_extras.linkTarget;
    wanted.scanRootLength = how.scanRoot;
    bool unsure = false;
    for (int p = 0; p < PropertyCount; ++p) {
        try {
            wanted.set(size_t(p), m_run.m_choices.isTicked(Property(p)));
        } catch (...) {
            // Its own statement reports it when the cell is filled.
            unsure = true;
        }
    }
    wanted.fileFacts = m_run.m_extras.fileFacts || wanted.any() || unsure;
    return wanted;
}

void ExtractionRun::Pass::startLookAhead()
{
    const PathList &files = m_run.m_files;
    if ((m_total <= 1 && !m_supplyOpen) || !m_service)
        return;
    std::vector<QString> sample;
    const qsizetype listed = files.count();
    const qsizetype samples = std::min<qsizetype>(listed, 16);
    for (qsizetype j = 0; j < samples; ++j)
        sample.push_back(files.text(j * (listed / samples)));
    const int workers = m_run.m_workers > 0 ? m_run.m_workers : LookAhead::workersFor(sample);
    const int batch = LookAhead::batchSizeFor(LookAhead::anyOnSlowFileSystem(sample));
    try {
        m_lookAhead = std::make_unique<LookAhead>(workers, batch, 4 * workers + 2, m_run.m_factSource);
    } catch (const std::bad_alloc &) {
        // No memory for a pool: the run gathers every file itself.
    }
    if (m_lookAhead && m_lookAhead->workerCount() == 0)
        m_lookAhead.reset(); // no thread could be started
}

// Takes in the files supplied since the last call.
void ExtractionRun::Pass::fetch(bool wait)
{
    m_supplyOpen = m_run.m_supply->fetchMore(wait);
    m_total = m_run.m_files.count();
    m_run.m_count = m_total;
}

// Whether there is a file `i` (1-based) to fill a row from, waiting for the
// supply to bring it.
bool ExtractionRun::Pass::reach(qsizetype i)
{
    while (i > m_total && m_supplyOpen)
        fetch(true);
    return i <= m_total;
}

// Hands the files ahead of row `i` (1-based) over to the workers, read from
// the list as it stands now. The files of one batch share how they are
// reached (a batch ends where the folder a scan started from changes, or
// whether the scan listed them as regular files).
void ExtractionRun::Pass::feed(qsizetype i)
{
    if (!m_lookAhead)
        return;
    const PathList &files = m_run.m_files;
    if (m_supplyOpen && m_lookAhead->hasRoom() && m_lookAhead->nextIndex() >= files.count())
        fetch(false);
    const qsizetype listed = files.count();
    while (m_lookAhead->hasRoom() && m_lookAhead->nextIndex() < listed) {
        const qsizetype first = std::max(m_lookAhead->nextIndex(), i - 1);
        const Listed how = this->listed(first);
        qsizetype end = first + 1;
        const qsizetype last = std::min<qsizetype>(listed, first + m_lookAhead->batchSize());
        while (end < last && this->listed(end) == how)
            ++end;
        const FactRequest wanted = tickedNow(how);
        if (!wanted.needsLookUp()) {
            // Files a scan found, of which only the path is wanted: the run
            // takes them as they are, with less work than a hand-over costs.
            m_lookAhead->pass(end);
            continue;
        }
        std::vector<QString> paths;
        paths.reserve(size_t(end - first));
        for (qsizetype j = first; j < end; ++j)
            paths.push_back(files.text(j));
        m_lookAhead->submit(first, std::move(paths), wanted);
    }
}

void ExtractionRun::Pass::fillRows()
{
    g.run(196, [&] { m_total = m_run.m_files.count(); });
    m_run.m_count = m_total;
    m_supplyOpen = m_run.m_supply != nullptr;
    m_run.m_results.reserveRows(m_total, m_run.m_results.columnCount());
    startLookAhead();
    for (qsizetype i = 1; !m_operation.stopRequested() && reach(i); ++i) {
        m_run.m_current = i;
        fillRow(i);
        if (m_stoppedInLookAhead)
            break;
    }
    m_lookAhead.reset(); // stops the workers, leaving any still on a file to end on their own
}

// Whether the run goes on with file `i`, whose facts are then in m_facts:
// from the look-ahead, or gathered now.
bool ExtractionRun::Pass::takeFacts(qsizetype i, const Listed &how)
{
    feed(i);
    FileFacts *facts = m_lookAhead ? m_lookAhead->take(
                               i - 1, [&] { m_operation.wait(); }, [&] { return m_operation.stopRequested(); })
                                   : nullptr;
    // Stopped while a worker is on this file: whoever reads the file now
    // may wait as long as that worker does, so the run ends without it.
    if (facts == nullptr && m_lookAhead && m_operation.stopRequested())
        return false;
    if (facts == nullptr || !facts->lookedUp || facts->path != m_currentPath || facts->scanRootLength != how.scanRoot) {
        m_here.gather(*m_service, m_currentPath, tickedNow(how));
        facts = &m_here;
    }
    m_facts = facts;
    return true;
}

void ExtractionRun::Pass::fillRow(qsizetype i)
{
    const PathList &files = m_run.m_files;
    g.run(198, [&] {
        const qsizetype n = files.count();
        if (n == 0)
            throw Failure(11, QStringLiteral("Division by zero"));
        m_operation.setProgress(std::trunc(double(i) / double(n) * 100.0));
    });
    Listed how;
    g.run(200, [&] {
        if (i > files.count())
            throw Failure(35600, QStringLiteral("Index out of bounds"));
        m_currentPath = files.text(i - 1);
        how = listed(i - 1);
    });
    g.run(202, [&] {
        if (m_operation.showsStatus())
            m_operation.setStatus(QStringLiteral("Processing: ")
                                  + platform::displayFileName(FileNameFromPath(m_currentPath)));
    });
    g.run(204, [&] { m_operation.yield(); });

    if (!takeFacts(i, how)) {
        m_stoppedInLookAhead = true;
        return;
    }
    if (m_facts->leftOut) {
        ++m_run.m_leftOut;
        return;
    }
    Row row(*this);
    row.facts = m_facts;
    lookUp(row);
    ++m_run.m_examined;
    row.cells.start(platform::displayFileName(m_currentPath)); // 208
    for (int p = 0; p < PropertyCount; ++p) {
        const Property property = Property(p);
        const int test = propertyInfo(property).cellStatement;
        bool ticked = false;
        row.guard.run(test, [&] { ticked = m_run.m_choices.isTicked(property); });
        if (!ticked)
            continue;
        if (property == Property::Size) {
            storeSize(row);
            continue;
        }
        row.guard.run(test + 2, [&] { storeCell(row, property); });
        row.guard.run(test + 4, [&] {
            if (row.cursor == 255) // the column cursor is an 8-bit counter
                throw Failure(FailureCode::Overflow, QStringLiteral("Overflow"));
            ++row.cursor;
        });
    }
    endRow(row);
}

// The row's file object, from the facts the look-up gathered.
void ExtractionRun::Pass::lookUp(Row &row)
{
    g.run(206, [&] {
        if (!m_service)
            throw objectRequired();
        if (row.facts->lookupFailure)
            std::rethrow_exception(row.facts->lookupFailure);
        row.file = row.facts->file;
    });
    row.raw.failed = !row.file;
    if (row.file) {
        row.raw.size = int64_t(row.file->size);
        row.raw.created = row.file->created;
        row.raw.accessed = row.file->accessed;
        row.raw.modified = row.file->modified;
        row.raw.attributes = uint16_t(row.file->attributes);
    }
}

const FileObject &ExtractionRun::Pass::object(const Row &row) const
{
    if (!row.file)
        throw objectRequired();
    return *row.file;
}

// A fact the file service works out, gathered with the file object.
const FileFacts::Fact &ExtractionRun::Pass::fact(Row &row, Property property) const
{
    if (!m_service)
        throw objectRequired();
    if (property != Property::Version)
        object(row);
    row.facts->complete(*m_service, property);
    return row.facts->fact(property);
}

void ExtractionRun::Pass::storeSize(Row &row)
{
    const ExtractionChoices &choices = m_run.m_choices;
    int16_t unit = 0;
    if (choices.isUnitSelected(0))      // 262
        unit = 0;                       // 264
    else if (choices.isUnitSelected(1)) // 266
        unit = 1;                       // 268
    else if (choices.isUnitSelected(2)) // 270
        unit = 2;                       // 272
    else if (choices.isUnitSelected(3)) // 274
        unit = 3;                       // 276
    row.guard.run(278, [&] {
        row.cells.store(row.cursor,
                        ConvertUnitTo(unit, double(object(row).size), row.reporter, m_run.m_tags.convertUnit));
        row.raw.sizeUnit = unit;
        if (m_run.m_results.columnProperty(row.cursor) == Property::Size)
            row.raw.setShown(Property::Size);
    });
    row.guard.run(280, [&] { ++row.cursor; });
}

QString ExtractionRun::Pass::dateText(const FileTime &time)
{
    if (!time.valid)
        return QString();
    for (const DateCell &kept : m_dateCells)
        if (kept.seconds == time.seconds && !kept.text.isNull())
            return kept.text;
    DateCell &made = m_dateCells[m_nextDateCell];
    m_nextDateCell = (m_nextDateCell + 1) % m_dateCells.size();
    made.text = m_dates.format(time.seconds);
    made.seconds = time.seconds;
    return made.text;
}

QString ExtractionRun::Pass::typeCell(const QString &description, QStringView extension)
{
    for (const TypeCell &kept : m_typeCells)
        if (!kept.cell.isNull() && kept.extension == extension && kept.description == description)
            return kept.cell;
    TypeCell &made = m_typeCells[m_nextTypeCell];
    m_nextTypeCell = (m_nextTypeCell + 1) % m_typeCells.size();
    made.description = description;
    made.extension = extension.toString();
    made.cell = description + QLatin1String("; ") + made.extension;
    return made.cell;
}

// Stores the cell of `property` under the cursor. A cell in that property's
// own column made from the raw values is marked so.
void ExtractionRun::Pass::storeCell(Row &row, Property property)
{
    RowCells &cells = row.cells;
    const int cursor = row.cursor;
    auto markShown = [&] {
        if (m_run.m_results.columnProperty(cursor) == property)
            row.raw.setShown(property);
    };
    switch (property) {
    case Property::Attributes: {
        const uint32_t bits = object(row).attributes;
        if (bits > 255)
            throw Failure(FailureCode::Overflow, QStringLiteral("Overflow"));
        cells.store(cursor, FileStrAttributes(uint8_t(bits)));
        markShown();
        break;
    }
    case Property::Name:
        cells.store(cursor, object(row).name);
        break;
    case Property::DateCreated:
        cells.store(cursor, dateText(object(row).created));
        markShown();
        break;
    case Property::DateLastAccessed:
        cells.store(cursor, dateText(object(row).accessed));
        markShown();
        break;
    case Property::DateLastModified:
        cells.store(cursor, dateText(object(row).modified));
        markShown();
        break;
    case Property::Path:
        cells.store(cursor, object(row).path);
        break;
    case Property::ShortName:
    case Property::Drive:
    case Property::ParentFolder:
    case Property::ShortPath:
        cells.store(cursor, fact(row, property).text);
        break;
    case Property::Type: {
        const FileFacts::Fact &type = fact(row, property);
        cells.store(cursor, typeCell(type.text, FileService::extensionOf(m_currentPath)));
        row.raw.mimeType = type.typeName;
        row.raw.typeDescription = type.text;
        markShown();
        break;
    }
    case Property::Version:
        // Asked of the path when there is no file object: a missing file
        // still gets its cell, empty and without a report.
        cells.store(cursor, fact(row, property).text);
        break;
    case Property::Size:
    case Property::Count:
        break;
    }
}

// Puts the finished row in the table and hands it to the listener.
void ExtractionRun::Pass::endRow(Row &row)
{
    ResultsTable &results = m_run.m_results;
    bool added = false;
    if (row.shownAt < 0) {
        added = g.run(208, [&] { results.appendRow(row.cells.data(), row.cells.size(), row.raw); });
    } else if (results.rowCount() == row.shownAt + 1) {
        added = g.run(208, [&] { results.replaceLastRow(row.cells.data(), row.cells.size(), row.raw); });
    }
    if (added && !platform::isExactFileName(m_currentPath))
        results.setExactPath(results.rowCount() - 1, m_currentPath);
    if (added && m_run.m_rowListener) {
        m_run.m_rowFacts = row.facts;
        m_run.m_rowListener(results.rowCount() - 1, m_currentPath, row.file ? &*row.file : nullptr);
        m_run.m_rowFacts = nullptr;
    }
    row.file.reset(); // 306
}

// Whether there is anything to run over, once the supply, if any, has
// brought the first file or ended.
bool ExtractionRun::hasFiles(Guard &g)
{
    if (m_supply) {
        while (m_files.count() == 0 && m_supply->fetchMore(true)) { }
    }
    bool empty = false;
    g.run(104, [&] { empty = m_files.count() == 0; });
    return !empty;
}

// The table's columns: the path, then one per ticked box.
void ExtractionRun::buildColumns(Guard &g)
{
    g.run(110, [&] { m_results.clearRows(); });
    g.run(112, [&] { m_results.clearColumns(); });
    g.run(114, [&] { m_results.addColumn(QLatin1StringView(PathColumnHeader), 0); });
    g.run(116, [&] {
        if (m_results.columnCount() < 1)
            throw Failure(FailureCode::InvalidPropertyValue, QStringLiteral("Invalid property value"));
        m_results.setColumnWidth(0, PathColumnWidthTwips);
    });
    for (int p = 0; p < PropertyCount; ++p) {
        const int test = propertyInfo(Property(p)).columnStatement;
        bool ticked = false;
        g.run(test, [&] { ticked = m_choices.isTicked(Property(p)); });
        if (!ticked)
            continue;
        const PropertyInfo &info = propertyInfo(Property(p));
        g.run(test + 2, [&] { m_results.addColumn(info.headerText(), 0, info.property); });
        g.run(test + 4, [&] { m_results.setColumnWidth(m_results.columnCount() - 1, info.widthTwips); });
    }
}

void ExtractionRun::finish(Guard &g, Operation &operation)
{
    g.run(312, [&] { operation.setBusy(false); });
    g.run(314, [&] { operation.setProgress(0); });
    g.run(316, [&] { operation.setStatus(QStringLiteral("Progress Bar")); });
    g.run(318, [&] { operation.message(QStringLiteral("Done.")); });
}

void ExtractionRun::start(Operation &operation)
{
    if (m_busy) // 100
        return;
    Guard g(m_reporter, m_tags.run);
    m_busy = true; // 102
    m_examined = 0;
    m_current = 0;
    m_count = 0;
    m_leftOut = 0;
    if (!hasFiles(g)) {
        g.run(320, [&] { operation.message(QStringLiteral("No files added.")); });
        m_busy = false; // 322
        return;
    }
    g.run(106, [&] { operation.setBusy(true); });
    std::unique_ptr<FileService> service;
    g.run(108, [&] { service = std::make_unique<FileService>(); });
    buildColumns(g);
    {
        Pass pass(*this, operation, g, service.get());
        pass.fillRows();
    }
    service.reset(); // 310
    finish(g, operation);
    m_busy = false; // 322
}

} // namespace qf
