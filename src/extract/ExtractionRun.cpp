#include "extract/ExtractionRun.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/Operation.h"
#include "extract/Formatting.h"
#include "extract/ResultsTable.h"
#include "filelist/PathList.h"
#include "platform/FileService.h"
#include "platform/PathText.h"

#include <array>
#include <cmath>
#include <memory>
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
    for (qsizetype i = 1; i <= total && !operation.stopRequested(); ++i) {
        g.run(198, [&] {
            const qsizetype n = m_files.count();
            if (n == 0)
                throw Failure(11, QStringLiteral("Division by zero"));
            operation.setProgress(std::trunc(double(i) / double(n) * 100.0));
        });
        g.run(200, [&] {
            if (i > m_files.count())
                throw Failure(35600, QStringLiteral("Index out of bounds"));
            currentPath = m_files.text(i - 1);
        });
        g.run(202, [&] { operation.setStatus(QStringLiteral("Processing: ") + FileNameFromPath(currentPath)); });
        g.run(204, [&] { operation.yield(); });

        std::optional<FileObject> file;
        g.run(206, [&] {
            if (!service)
                throw objectRequired();
            file = service->getFile(currentPath);
        });
        row.start(currentPath); // 208
        int cursor = 1;         // 210
        // Every raw value of the row comes from the same file object as its texts.
        RawValues raw;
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
        auto svc = [&]() -> FileService & {
            if (!service)
                throw objectRequired();
            return *service;
        };

        for (int p = 0; p < PropertyCount; ++p) {
            const Property property = Property(p);
            const int test = propertyInfo(property).cellStatement;
            bool ticked = false;
            g.run(test, [&] { ticked = m_choices.isTicked(property); });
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
                g.run(278, [&] {
                    row.store(cursor, ConvertUnitTo(unit, double(object().size), m_reporter, m_tags.convertUnit));
                    raw.sizeUnit = unit;
                    markShown(property);
                });
                g.run(280, [&] { ++cursor; });
                continue;
            }
            g.run(test + 2, [&] {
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
                case Property::ShortName:
                    row.store(cursor, svc().shortName(object()));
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
                case Property::Drive:
                    row.store(cursor, svc().drive(object()));
                    break;
                case Property::ParentFolder:
                    row.store(cursor, svc().parentFolder(object()));
                    break;
                case Property::Path:
                    row.store(cursor, object().path);
                    break;
                case Property::ShortPath:
                    row.store(cursor, svc().shortPath(object()));
                    break;
                case Property::Type: {
                    const FileType type = svc().type(object());
                    row.store(cursor, type.description + QLatin1String("; ") + FileService::extensionName(currentPath));
                    raw.mimeType = type.name;
                    markShown(property);
                    break;
                }
                case Property::Version:
                    // Asked of the path when there is no file object: a missing
                    // file still gets its cell, empty and without a report.
                    row.store(cursor, file ? FileService::fileVersion(*file) : FileService::fileVersion(currentPath));
                    break;
                case Property::Size:
                case Property::Count:
                    break;
                }
            });
            g.run(test + 4, [&] {
                if (cursor == 255) // the column cursor is an 8-bit counter
                    throw Failure(FailureCode::Overflow, QStringLiteral("Overflow"));
                ++cursor;
            });
        }
        g.run(208, [&] { m_results.appendRow(row.data(), row.size(), raw); });
        if (m_rowListener)
            m_rowListener(m_results.rowCount() - 1, currentPath, file ? &*file : nullptr);
        file.reset(); // 306
    }

    service.reset(); // 310
    g.run(312, [&] { operation.setBusy(false); });
    g.run(314, [&] { operation.setProgress(0); });
    g.run(316, [&] { operation.setStatus(QStringLiteral("Progress Bar")); });
    g.run(318, [&] { operation.message(QStringLiteral("Done.")); });
    m_busy = false; // 322
}

} // namespace qf
