#include "output/WorkbookWriter.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/Operation.h"
#include "extract/Formatting.h"
#include "extract/ResultsTable.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"

#include "output/SheetValues.h"
#include "output/XlsxLibrary.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qf {

namespace {

constexpr qsizetype SheetRows = 1048576;
constexpr int SheetColumns = 16384;
constexpr double MaxColumnWidth = 255;

Failure sheetFailure(lxw_error error)
{
    return Failure(FailureCode::PathFileAccessError, QString::fromUtf8(xlsxLibrary().strerror(error)));
}

struct WorkbookCloser
{
    void operator()(lxw_workbook *workbook) const
    {
        if (workbook)
            xlsxLibrary().workbookClose(workbook);
    }
};

std::string withoutEquals(QByteArrayView utf8)
{
    // "=" is ASCII and never part of a multi-byte sequence.
    std::string out;
    out.reserve(size_t(utf8.size()));
    for (const char ch : utf8) {
        if (ch != '=')
            out.push_back(ch);
    }
    return out;
}

// The sheet's number formats for dates and sizes, made when first needed.
class NumberFormats
{
public:
    NumberFormats(lxw_workbook *workbook, const QLocale &locale) : m_workbook(workbook), m_dates(locale) { }

    const DateText &dates() const { return m_dates; }

    lxw_format *date(bool withTime)
    {
        lxw_format *&format = withTime ? m_dateTime : m_date;
        if (!format)
            format = make(withTime ? m_dates.sheetDateTimeFormat() : m_dates.sheetDateFormat());
        return format;
    }

    // A size's format (see sheetSize), one per code.
    lxw_format *size(const std::string &code)
    {
        lxw_format *&format = m_sizes[code];
        if (!format)
            format = make(code);
        return format;
    }

private:
    lxw_format *make(const std::string &code)
    {
        lxw_format *format = xlsxLibrary().workbookAddFormat(m_workbook);
        if (!format)
            throw Failure(7, QStringLiteral("Out of memory"));
        xlsxLibrary().formatSetNumFormat(format, code.c_str());
        return format;
    }

    lxw_workbook *m_workbook;
    DateText m_dates;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
    std::map<std::string, lxw_format *> m_sizes;
};

// A size cell as the number its text shows, in a format that writes that
// text: the number of decimals ConvertUnitTo's text has. Sizes whose text is
// in exponent form (from 10^15 on) have no such format and stay text.
bool writeSize(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const RawValues &raw, NumberFormats &formats,
               lxw_error *error)
{
    const std::optional<SheetNumber> size = sheetSize(raw);
    if (!size)
        return false;
    *error = xlsxLibrary().worksheetWriteNumber(sheet, row, column, size->value, formats.size(size->format));
    return true;
}

// A date cell as the local date and time its text shows. The sheet's
// calendar starts in 1900; earlier dates stay text.
bool writeDate(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const FileTime &time, NumberFormats &formats,
               lxw_error *error)
{
    std::optional<DateText::LocalTime> local;
    try {
        local = formats.dates().localTime(time);
    } catch (const Failure &) {
        return false;
    }
    if (!local || local->year < 1900 || local->year > 9999)
        return false;
    lxw_datetime value{local->year, local->month, local->day, local->hour, local->minute, double(local->second)};
    *error = xlsxLibrary().worksheetWriteDatetime(sheet, row, column, &value, formats.date(local->showsTime()));
    return true;
}

// Writes a cell whose text was made from the row's raw values from those
// values; false when the cell is to be written as text.
bool writeFromRawValues(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, std::optional<Property> property,
                        const RawValues &raw, NumberFormats &formats, lxw_error *error)
{
    if (!property || !raw.shows(*property))
        return false;
    switch (*property) {
    case Property::Size:
        return writeSize(sheet, row, column, raw, formats, error);
    case Property::DateCreated:
        return writeDate(sheet, row, column, raw.created, formats, error);
    case Property::DateLastAccessed:
        return writeDate(sheet, row, column, raw.accessed, formats, error);
    case Property::DateLastModified:
        return writeDate(sheet, row, column, raw.modified, formats, error);
    default:
        return false;
    }
}

} // namespace

namespace {

using Workbook = std::unique_ptr<lxw_workbook, WorkbookCloser>;

void checkSheetLimits(qsizetype rows, int columns)
{
    if (rows + 1 > SheetRows)
        throw Failure(
                FailureCode::PathFileAccessError,
                QStringLiteral("The table has %1 rows; a worksheet holds at most %2.").arg(rows).arg(SheetRows - 1));
    if (columns > SheetColumns)
        throw Failure(FailureCode::PathFileAccessError,
                      QStringLiteral("The table has %1 columns; a worksheet holds at most %2.")
                              .arg(columns)
                              .arg(SheetColumns));
}

// The library writes the atomic writer's temporary file by name; the commit
// puts it in place (or sends it to a FIFO or device).
Workbook newWorkbook(platform::AtomicFile &file)
{
    const QByteArray partialName = platform::encodeFileName(file.temporaryPath());
    QByteArray folder = platform::encodeFileName(file.temporaryFolder());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = folder.data();
    Workbook workbook(xlsxLibrary().workbookNewOpt(partialName.constData(), &options));
    if (!workbook)
        throw Failure(7, QStringLiteral("Out of memory"));
    // The workbook says when it was made; where SOURCE_DATE_EPOCH is set (the
    // convention for reproducible output), that time, so that two runs over
    // the same files give the same bytes.
    bool epochOk = false;
    const qlonglong epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&epochOk);
    if (epochOk && epoch >= 0) {
        lxw_doc_properties properties{};
        properties.created = time_t(epoch);
        xlsxLibrary().workbookSetProperties(workbook.get(), &properties);
    }
    return workbook;
}

// The table's one worksheet, filled header first, then the ticked rows.
class SheetWriter
{
public:
    SheetWriter(const ResultsTable &table, lxw_workbook *workbook, Guard *guard, const QLocale &locale)
        : m_table(table),
          m_sheet(xlsxLibrary().workbookAddWorksheet(workbook, nullptr)),
          m_formats(workbook, locale),
          m_guard(guard),
          m_columns(table.columnCount()),
          m_properties(size_t(m_columns)),
          m_widths(size_t(m_columns), 0)
    {
        if (!m_sheet)
            throw Failure(7, QStringLiteral("Out of memory"));
        // Taken once: a cell is written from its row's raw values only where
        // its column shows the property they belong to.
        for (int c = 1; c < m_columns; ++c) {
            m_properties[size_t(c)] = table.columnProperty(c);
            m_anyRawColumn = m_anyRawColumn || m_properties[size_t(c)].has_value();
        }
    }

    void writeHeader()
    {
        for (int c = 0; c < m_columns; ++c) {
            const QString &header = m_table.header(c);
            put(124,
                xlsxLibrary().worksheetWriteString(m_sheet, 0, lxw_col_t(c), header.toUtf8().constData(), nullptr));
            m_widths[size_t(c)] = header.size();
        }
    }

    void writeRows(Operation *operation)
    {
        const qsizetype rows = m_table.rowCount();
        for (qsizetype r = 0; r < rows; ++r) {
            if (operation) {
                operation->yield();
                if (r >= m_table.rowCount())
                    throw Failure(9, QStringLiteral("Index out of bounds"));
            }
            if (m_table.isChecked(r))
                writeRow(r);
        }
    }

    // Roughly what fitting to content gives in the default font.
    void fitColumns()
    {
        for (int c = 0; c < m_columns; ++c) {
            if (m_widths[size_t(c)] > 0)
                xlsxLibrary().worksheetSetColumn(m_sheet, lxw_col_t(c), lxw_col_t(c),
                                                 qMin(MaxColumnWidth, double(m_widths[size_t(c)]) * 1.1 + 2), nullptr);
        }
    }

private:
    void put(int statement, lxw_error error)
    {
        if (error == LXW_NO_ERROR)
            return;
        if (!m_guard)
            throw sheetFailure(error);
        m_guard->run(statement, [&] { throw sheetFailure(error); });
    }

    void writeRow(qsizetype r)
    {
        const auto sheetRow = lxw_row_t(r + 1);
        if (m_anyRawColumn)
            m_raw = m_table.rawValues(r);
        for (int c = 0; c < m_columns; ++c) {
            const QByteArrayView cell = m_table.cellUtf8(r, c);
            m_text = c == 0 ? std::string(cell.data(), size_t(cell.size())) : withoutEquals(cell);
            if (m_text.empty())
                continue;
            const qsizetype length = ResultsTable::utf16Length(m_text);
            if (length > m_widths[size_t(c)])
                m_widths[size_t(c)] = length;
            lxw_error error = LXW_NO_ERROR;
            if (c > 0 && m_anyRawColumn
                && writeFromRawValues(m_sheet, sheetRow, lxw_col_t(c), m_properties[size_t(c)], m_raw, m_formats,
                                      &error)) {
                put(156, error);
                continue;
            }
            put(c == 0 ? 152 : 156,
                xlsxLibrary().worksheetWriteString(m_sheet, sheetRow, lxw_col_t(c), m_text.c_str(), nullptr));
        }
    }

    const ResultsTable &m_table;
    lxw_worksheet *m_sheet;
    NumberFormats m_formats;
    Guard *const m_guard;
    const int m_columns;
    std::vector<std::optional<Property>> m_properties;
    bool m_anyRawColumn = false;
    std::vector<qsizetype> m_widths;
    std::string m_text;
    RawValues m_raw;
};

// Into `opened`, or else into the file at `path`.
void writeWorkbookTo(const ResultsTable &table, const QString &path, platform::AtomicFile *opened, Guard *cellGuard,
                     const QLocale &locale, Operation *operation)
{
    checkSheetLimits(table.rowCount(), table.columnCount());
    // Loaded before anything is created, so that a missing library leaves no trace.
    (void)xlsxLibrary();
    std::optional<platform::AtomicFile> own;
    if (!opened) {
        own.emplace(path);
        own->open();
    }
    platform::AtomicFile &file = opened ? *opened : *own;
    Workbook workbook = newWorkbook(file);
    SheetWriter sheet(table, workbook.get(), cellGuard, locale);
    sheet.writeHeader();
    sheet.writeRows(operation);
    sheet.fitColumns();
    const lxw_error closed = xlsxLibrary().workbookClose(workbook.release());
    if (closed != LXW_NO_ERROR)
        throw sheetFailure(closed);
    file.commit();
}

} // namespace

void writeWorkbook(const ResultsTable &table, const QString &path, Guard *cellGuard, const QLocale &locale,
                   Operation *operation)
{
    writeWorkbookTo(table, path, nullptr, cellGuard, locale, operation);
}

void writeWorkbook(const ResultsTable &table, platform::AtomicFile &file, Guard *cellGuard, const QLocale &locale,
                   Operation *operation)
{
    writeWorkbookTo(table, QString(), &file, cellGuard, locale, operation);
}

} // namespace qf
