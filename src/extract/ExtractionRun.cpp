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

void ExtractionRun::start(Operation &operation)
{
    if (m_busy) // 100
        return;
    Guard g(m_reporter, m_tags.run);
    m_busy = true; // 102
    m_examined = 0;
    m_current = 0;
    m_count = 0;

    bool empty = false;
    g.run(104, [&] { empty = m_files.count() == 0; });
    if (empty) {
        g.run(320, [&] { operation.message(QStringLiteral("No files added.")); });
        m_busy = false; // 322
        return;
    }

    g.run(106, [&] { operation.setBusy(true); });
    std::unique_ptr<FileService> service;
    g.run(108, [&] { service = std::make_unique<FileService>(); });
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

    const DateText dates;
    const int columnCount = m_results.columnCount();
    RowCells row(columnCount);
    QString currentPath;
    qsizetype total = 0;
    g.run(196, [&] { total = m_files.count(); });
    m_count = total;
    m_results.reserveRows(total, columnCount);

    // The boxes ticked now: what the look-ahead gathers. A box ticked later
    // gets its facts when its cell is filled, from the same file object.
    auto tickedNow = [&](qsizetype scanRootLength) {
        FactRequest wanted;
        wanted.sha256 = m_extras.sha256;
        wanted.md5 = m_extras.md5;
        wanted.typeName = m_extras.typeName;
        wanted.linkTarget = m_extras.linkTarget;
        wanted.scanRootLength = scanRootLength;
        for (int p = 0; p < PropertyCount; ++p) {
            try {
                wanted.set(size_t(p), m_choices.isTicked(Property(p)));
            } catch (...) {
                // Its own statement reports it when the cell is filled.
            }
        }
        return wanted;
    };
    std::unique_ptr<LookAhead> lookAhead;
    if (total > 1 && service) {
        std::vector<QString> sample;
        for (qsizetype j = 0; j < std::min<qsizetype>(total, 16); ++j)
            sample.push_back(m_files.text(j * (total / std::min<qsizetype>(total, 16))));
        const int workers = m_workers > 0 ? m_workers : LookAhead::workersFor(sample);
        const int batch = LookAhead::batchSizeFor(LookAhead::anyOnSlowFileSystem(sample));
        try {
            lookAhead = std::make_unique<LookAhead>(workers, batch, 4 * workers + 2, m_factSource);
        } catch (const std::bad_alloc &) {
            // No memory for a pool: the run gathers every file itself.
        }
        if (lookAhead && lookAhead->workerCount() == 0)
            lookAhead.reset(); // no thread could be started
    }
    // Hands the files ahead of row `i` (1-based) over to the workers, read
    // from the list as it stands now. The files of one batch share how
    // they are reached (a batch ends where the folder a scan started from
    // changes).
    auto feed = [&](qsizetype i) {
        if (!lookAhead)
            return;
        const qsizetype listed = m_files.count();
        while (lookAhead->hasRoom() && lookAhead->nextIndex() < listed) {
            const qsizetype first = std::max(lookAhead->nextIndex(), i - 1);
            const qsizetype scanRoot = m_files.scanRootLength(first);
            qsizetype end = first + 1;
            const qsizetype last = std::min<qsizetype>(listed, first + lookAhead->batchSize());
            while (end < last && m_files.scanRootLength(end) == scanRoot)
                ++end;
            std::vector<QString> paths;
            paths.reserve(size_t(end - first));
            for (qsizetype j = first; j < end; ++j)
                paths.push_back(m_files.text(j));
            lookAhead->submit(first, std::move(paths), tickedNow(scanRoot));
        }
    };
    FileFacts here; // a file the look-ahead did not gather, or gathered under another path

    for (qsizetype i = 1; i <= total && !operation.stopRequested(); ++i) {
        m_current = i;
        g.run(198, [&] {
            const qsizetype n = m_files.count();
            if (n == 0)
                throw Failure(11, QStringLiteral("Division by zero"));
            operation.setProgress(std::trunc(double(i) / double(n) * 100.0));
        });
        qsizetype scanRoot = 0;
        g.run(200, [&] {
            if (i > m_files.count())
                throw Failure(35600, QStringLiteral("Index out of bounds"));
            currentPath = m_files.text(i - 1);
            scanRoot = m_files.scanRootLength(i - 1);
        });
        g.run(202, [&] {
            operation.setStatus(QStringLiteral("Processing: ")
                                + platform::displayFileName(FileNameFromPath(currentPath)));
        });
        g.run(204, [&] { operation.yield(); });

        feed(i);
        FileFacts *facts = lookAhead ? lookAhead->take(
                                   i - 1, [&] { operation.wait(); }, [&] { return operation.stopRequested(); })
                                     : nullptr;
        // Stopped while a worker is on this file: whoever reads the file now
        // may wait as long as that worker does, so the run ends without it.
        if (facts == nullptr && lookAhead && operation.stopRequested())
            break;
        if (facts == nullptr || !facts->lookedUp || facts->path != currentPath || facts->scanRootLength != scanRoot) {
            here.gather(*service, currentPath, tickedNow(scanRoot));
            facts = &here;
        }
        std::optional<FileObject> file;
        g.run(206, [&] {
            if (!service)
                throw objectRequired();
            if (facts->lookupFailure)
                std::rethrow_exception(facts->lookupFailure);
            file = facts->file;
        });
        ++m_examined;
        row.start(platform::displayFileName(currentPath)); // 208
        int cursor = 1;                                    // 210
        // Every raw value of the row comes from the same file object as its texts.
        RawValues raw;
        // The row is in the table from 208 on. It is added whole at its end,
        // or, when a report about one of its cells comes first, as it stands
        // then and completed at its end. A row cleared away meanwhile stays away.
        qsizetype shownAt = -1;
        RowFirstReporter rowReporter(m_reporter, [&] {
            if (shownAt < 0) {
                m_results.appendRow(row.data(), row.size(), raw);
                shownAt = m_results.rowCount() - 1;
            }
        });
        Guard rowGuard(rowReporter, m_tags.run);
        raw.failed = !file;
        if (file) {
            raw.size = int64_t(file->size);
            raw.created = file->created;
            raw.accessed = file->accessed;
            raw.modified = file->modified;
            raw.attributes = uint16_t(file->attributes);
        }
        // Marks a property's cell, just stored under the cursor, as made from
        // the raw values when it sits in that property's own column.
        auto markShown = [&](Property property) {
            if (m_results.columnProperty(cursor) == property)
                raw.setShown(property);
        };
        auto object = [&]() -> const FileObject & {
            if (!file)
                throw objectRequired();
            return *file;
        };
        // A fact the file service works out, gathered with the file object.
        auto fact = [&](Property property) -> const FileFacts::Fact & {
            if (!service)
                throw objectRequired();
            if (property != Property::Version)
                object();
            facts->complete(*service, property);
            return facts->fact(property);
        };

        for (int p = 0; p < PropertyCount; ++p) {
            const Property property = Property(p);
            const int test = propertyInfo(property).cellStatement;
            bool ticked = false;
            rowGuard.run(test, [&] { ticked = m_choices.isTicked(property); });
            if (!ticked)
                continue;
            if (property == Property::Size) {
                int16_t unit = 0;
                if (m_choices.isUnitSelected(0))      // 262
                    unit = 0;                         // 264
                else if (m_choices.isUnitSelected(1)) // 266
                    unit = 1;                         // 268
                else if (m_choices.isUnitSelected(2)) // 270
                    unit = 2;                         // 272
                else if (m_choices.isUnitSelected(3)) // 274
                    unit = 3;                         // 276
                rowGuard.run(278, [&] {
                    row.store(cursor, ConvertUnitTo(unit, double(object().size), rowReporter, m_tags.convertUnit));
                    raw.sizeUnit = unit;
                    markShown(property);
                });
                rowGuard.run(280, [&] { ++cursor; });
                continue;
            }
            rowGuard.run(test + 2, [&] {
                switch (property) {
                case Property::Attributes: {
                    const uint32_t bits = object().attributes;
                    if (bits > 255)
                        throw Failure(FailureCode::Overflow, QStringLiteral("Overflow"));
                    row.store(cursor, FileStrAttributes(uint8_t(bits)));
                    markShown(property);
                    break;
                }
                case Property::Name:
                    row.store(cursor, object().name);
                    break;
                case Property::DateCreated:
                    row.store(cursor, dates.format(object().created));
                    markShown(property);
                    break;
                case Property::DateLastAccessed:
                    row.store(cursor, dates.format(object().accessed));
                    markShown(property);
                    break;
                case Property::DateLastModified:
                    row.store(cursor, dates.format(object().modified));
                    markShown(property);
                    break;
                case Property::Path:
                    row.store(cursor, object().path);
                    break;
                case Property::ShortName:
                case Property::Drive:
                case Property::ParentFolder:
                case Property::ShortPath:
                    row.store(cursor, fact(property).text);
                    break;
                case Property::Type: {
                    const FileFacts::Fact &type = fact(property);
                    row.store(cursor, type.text + QLatin1String("; ") + FileService::extensionName(currentPath));
                    raw.mimeType = type.typeName;
                    raw.typeDescription = type.text;
                    markShown(property);
                    break;
                }
                case Property::Version:
                    // Asked of the path when there is no file object: a missing
                    // file still gets its cell, empty and without a report.
                    row.store(cursor, fact(property).text);
                    break;
                case Property::Size:
                case Property::Count:
                    break;
                }
            });
            rowGuard.run(test + 4, [&] {
                if (cursor == 255) // the column cursor is an 8-bit counter
                    throw Failure(FailureCode::Overflow, QStringLiteral("Overflow"));
                ++cursor;
            });
        }
        bool added = false;
        if (shownAt < 0) {
            added = g.run(208, [&] { m_results.appendRow(row.data(), row.size(), raw); });
        } else if (m_results.rowCount() == shownAt + 1) {
            added = g.run(208, [&] { m_results.replaceLastRow(row.data(), row.size(), raw); });
        }
        if (added && !platform::isExactFileName(currentPath))
            m_results.setExactPath(m_results.rowCount() - 1, currentPath);
        if (added && m_rowListener) {
            m_rowFacts = facts;
            m_rowListener(m_results.rowCount() - 1, currentPath, file ? &*file : nullptr);
            m_rowFacts = nullptr;
        }
        file.reset(); // 306
    }

    lookAhead.reset(); // stops the workers, leaving any still on a file to end on their own
    service.reset();   // 310
    g.run(312, [&] { operation.setBusy(false); });
    g.run(314, [&] { operation.setProgress(0); });
    g.run(316, [&] { operation.setStatus(QStringLiteral("Progress Bar")); });
    g.run(318, [&] { operation.message(QStringLiteral("Done.")); });
    m_busy = false; // 322
}

} // namespace qf
