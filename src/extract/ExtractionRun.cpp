#include "extract/ExtractionRun.h"

#include "app/ErrorReport.h"
#include "app/Failure.h"
#include "extract/Formatting.h"
#include "extract/ResultsModel.h"
#include "platform/FileService.h"

#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace qf {

namespace {

struct ColumnInfo
{
    const char *header;
    int widthTwips;
};

constexpr std::array<ColumnInfo, PropertyCount> Columns{{
    {"Attributes", 2500},
    {"Name", 2500},
    {"Short Name", 2500},
    {"Date Created", 2000},
    {"Date Last Accessed", 2000},
    {"Date Last Modified", 2000},
    {"Drive", 800},
    {"Parent Folder", 2000},
    {"Size", 1800},
    {"Path", 2500},
    {"Short Path", 2500},
    {"Type", 2500},
    {"Version", 1000},
}};

// The statement that tests each property's box while a row is filled.
constexpr std::array<int, PropertyCount> CellTestStatement{
        212, 218, 224, 230, 236, 242, 248, 254, 260, 282, 288, 294, 300};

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

    void start(const QString &path)
    {
        m_cells.assign(1, path);
    }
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

QString dateCell(const DateText &dates, const FileTime &time)
{
    return dates.format(time);
}

} // namespace

QString FileNameFromPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString ExtractionRun::headerText(Property property)
{
    return QString::fromLatin1(Columns[size_t(property)].header);
}

int ExtractionRun::columnWidthTwips(Property property)
{
    return Columns[size_t(property)].widthTwips;
}

ExtractionRun::ExtractionRun(ExtractionHost &host, ResultsModel &results, Reporter &reporter)
    : m_host(host), m_results(results), m_reporter(reporter)
{
}

void ExtractionRun::start()
{
    if (m_busy) // 100
        return;
    Guard g(m_reporter, Tag::Extract);
    m_busy = true; // 102

    bool empty = false;
    g.run(104, [&] { empty = m_host.fileCount() == 0; });
    if (empty) {
        g.run(320, [&] { m_host.message(QStringLiteral("No files added.")); });
        m_busy = false; // 322
        return;
    }

    g.run(106, [&] { m_host.setBusy(true); });
    std::unique_ptr<FileService> service;
    g.run(108, [&] { service = std::make_unique<FileService>(); });
    g.run(110, [&] { m_results.clearRows(); });
    g.run(112, [&] { m_results.clearColumns(); });
    g.run(114, [&] { m_results.addColumn(QStringLiteral("Filename"), 0); });
    g.run(116, [&] {
        if (m_results.table().columnCount() < 1)
            throw Failure(FailureCode::InvalidPropertyValue, QStringLiteral("Invalid property value"));
        m_results.setColumnWidthTwips(0, 3500);
    });
    for (int p = 0; p < PropertyCount; ++p) {
        const int test = 118 + 6 * p;
        bool ticked = false;
        g.run(test, [&] { ticked = m_host.isTicked(Property(p)); });
        if (!ticked)
            continue;
        g.run(test + 2, [&] { m_results.addColumn(headerText(Property(p)), 0); });
        g.run(test + 4, [&] {
            m_results.setColumnWidthTwips(m_results.table().columnCount() - 1,
                                          columnWidthTwips(Property(p)));
        });
    }

    const DateText dates;
    const int columnCount = m_results.table().columnCount();
    RowCells row(columnCount);
    QString currentPath;
    qsizetype total = 0;
    g.run(196, [&] { total = m_host.fileCount(); });
    for (qsizetype i = 1; i <= total && !m_host.stopRequested(); ++i) {
        g.run(198, [&] {
            const qsizetype n = m_host.fileCount();
            if (n == 0)
                throw Failure(11, QStringLiteral("Division by zero"));
            m_host.setProgress(std::trunc(double(i) / double(n) * 100.0));
        });
        g.run(200, [&] {
            if (i > m_host.fileCount())
                throw Failure(35600, QStringLiteral("Index out of bounds"));
            currentPath = m_host.fileAt(i - 1);
        });
        g.run(202, [&] { m_host.setStatus(QStringLiteral("Processing: ") + FileNameFromPath(currentPath)); });
        g.run(204, [&] { m_host.yield(); });

        std::optional<FileObject> file;
        g.run(206, [&] {
            if (!service)
                throw objectRequired();
            file = service->getFile(currentPath);
        });
        row.start(currentPath); // 208
        int cursor = 1;         // 210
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
            const int test = CellTestStatement[size_t(p)];
            bool ticked = false;
            g.run(test, [&] { ticked = m_host.isTicked(property); });
            if (!ticked)
                continue;
            if (property == Property::Size) {
                int16_t unit = 0;
                if (m_host.isUnitSelected(0)) // 262
                    unit = 0;                 // 264
                else if (m_host.isUnitSelected(1)) // 266
                    unit = 1;                      // 268
                else if (m_host.isUnitSelected(2)) // 270
                    unit = 2;                      // 272
                else if (m_host.isUnitSelected(3)) // 274
                    unit = 3;                      // 276
                g.run(278, [&] {
                    row.store(cursor, ConvertUnitTo(unit, double(object().size), m_reporter));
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
                    break;
                }
                case Property::Name:
                    row.store(cursor, object().name);
                    break;
                case Property::ShortName:
                    row.store(cursor, svc().shortName(object()));
                    break;
                case Property::DateCreated:
                    row.store(cursor, dateCell(dates, object().created));
                    break;
                case Property::DateLastAccessed:
                    row.store(cursor, dateCell(dates, object().accessed));
                    break;
                case Property::DateLastModified:
                    row.store(cursor, dateCell(dates, object().modified));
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
                case Property::Type:
                    row.store(cursor, svc().typeDescription(object()) + QLatin1String("; ")
                                      + FileService::extensionName(currentPath));
                    break;
                case Property::Version:
                    // Asked of the path when there is no file object: a missing
                    // file still gets its cell, empty and without a report.
                    row.store(cursor, file ? FileService::fileVersion(*file)
                                           : FileService::fileVersion(currentPath));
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
        g.run(208, [&] { m_results.appendRow(row.data(), row.size()); });
        file.reset(); // 306
    }

    service.reset(); // 310
    g.run(312, [&] { m_host.setBusy(false); });
    m_results.flush();
    g.run(314, [&] { m_host.setProgress(0); });
    g.run(316, [&] { m_host.setStatus(QStringLiteral("Progress Bar")); });
    g.run(318, [&] { m_host.message(QStringLiteral("Done.")); });
    m_busy = false; // 322
}

} // namespace qf
