#include "output/WorkbookWriter.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/Operation.h"
#include "extract/ResultsTable.h"
#include "output/LocaleDates.h"
#include "platform/AtomicFile.h"

#include <QFile>

#include <xlsxwriter.h>

#include <memory>
#include <string>
#include <vector>

namespace qf {

namespace {

constexpr qsizetype SheetRows = 1048576;
constexpr int SheetColumns = 16384;
constexpr double MaxColumnWidth = 255;

Failure sheetFailure(lxw_error error)
{
    return Failure(FailureCode::PathFileAccessError, QString::fromUtf8(lxw_strerror(error)));
}

struct WorkbookCloser
{
    void operator()(lxw_workbook *workbook) const
    {
        if (workbook)
            workbook_close(workbook);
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

} // namespace

void writeWorkbook(const ResultsTable &table, const QString &path, Guard *cellGuard,
                   const QLocale &locale, Operation *operation)
{
    const qsizetype rows = table.rowCount();
    const int columns = table.columnCount();
    if (rows + 1 > SheetRows)
        throw Failure(FailureCode::PathFileAccessError,
                      QStringLiteral("The table has %1 rows; a worksheet holds at most %2.")
                              .arg(rows)
                              .arg(SheetRows - 1));
    if (columns > SheetColumns)
        throw Failure(FailureCode::PathFileAccessError,
                      QStringLiteral("The table has %1 columns; a worksheet holds at most %2.")
                              .arg(columns)
                              .arg(SheetColumns));

    // The library writes the atomic writer's temporary file by name; the
    // commit below puts it in place (or sends it to a FIFO or device).
    platform::AtomicFile file(path);
    file.open();
    const QByteArray partialName = QFile::encodeName(file.temporaryPath());
    QByteArray folder = QFile::encodeName(file.temporaryFolder());

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = folder.data();
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(
            workbook_new_opt(partialName.constData(), &options));
    if (!workbook)
        throw Failure(7, QStringLiteral("Out of memory"));
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), nullptr);
    if (!sheet)
        throw Failure(7, QStringLiteral("Out of memory"));

    const LocaleDates dates(locale);
    lxw_format *dateFormat = workbook_add_format(workbook.get());
    format_set_num_format(dateFormat, dates.sheetDateFormat().c_str());
    lxw_format *dateTimeFormat = workbook_add_format(workbook.get());
    format_set_num_format(dateTimeFormat, dates.sheetDateTimeFormat().c_str());

    std::vector<qsizetype> widths(size_t(columns), 0);
    Guard *const guard = cellGuard;
    auto put = [&](int statement, lxw_error error) {
        if (error == LXW_NO_ERROR)
            return;
        if (!guard)
            throw sheetFailure(error);
        guard->run(statement, [&] { throw sheetFailure(error); });
    };

    for (int c = 0; c < columns; ++c) {
        const QString &header = table.header(c);
        put(124, worksheet_write_string(sheet, 0, lxw_col_t(c), header.toUtf8().constData(), nullptr));
        widths[size_t(c)] = header.size();
    }

    std::string text;
    for (qsizetype r = 0; r < rows; ++r) {
        if (operation) {
            operation->yield();
            if (r >= table.rowCount())
                throw Failure(9, QStringLiteral("Index out of bounds"));
        }
        if (!table.isChecked(r))
            continue;
        const auto sheetRow = lxw_row_t(r + 1);
        for (int c = 0; c < columns; ++c) {
            const QByteArrayView cell = table.cellUtf8(r, c);
            text = c == 0 ? std::string(cell.data(), size_t(cell.size())) : withoutEquals(cell);
            if (text.empty())
                continue;
            const qsizetype length = ResultsTable::utf16Length(text);
            if (length > widths[size_t(c)])
                widths[size_t(c)] = length;
            if (c > 0) {
                if (const auto date = dates.parse(QString::fromUtf8(text.data(), qsizetype(text.size())))) {
                    lxw_datetime value{date->year, date->month, date->day,
                                       date->hour, date->minute, double(date->second)};
                    // The sheet's calendar starts in 1900; earlier dates stay text.
                    if (date->year >= 1900) {
                        put(156, worksheet_write_datetime(sheet, sheetRow, lxw_col_t(c), &value,
                                                          date->hasTime ? dateTimeFormat : dateFormat));
                        continue;
                    }
                }
            }
            put(c == 0 ? 152 : 156,
                worksheet_write_string(sheet, sheetRow, lxw_col_t(c), text.c_str(), nullptr));
        }
    }

    // Roughly what fitting to content gives in the default font.
    for (int c = 0; c < columns; ++c) {
        if (widths[size_t(c)] > 0)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                 qMin(MaxColumnWidth, double(widths[size_t(c)]) * 1.1 + 2), nullptr);
    }

    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        throw sheetFailure(closed);

    file.commit();
}

} // namespace qf
