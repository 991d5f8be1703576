#include "output/ClipboardText.h"

#include "base/Operation.h"
#include "extract/ResultsTable.h"
#include "output/TableAccess.h"
#include "platform/FileNames.h"

#include <string>
#include <vector>

namespace qf {

std::optional<QString> CopyListviewToClipboardText(const ResultsTable &table, Operation *operation)
{
    namespace ta = tableaccess;
    const qsizetype rows = table.rowCount();
    if (rows == 0)
        return std::nullopt;

    std::vector<qsizetype> widths(size_t(table.columnCount()), 0);
    // Names are measured and copied as lineSafeName shows them.
    const std::vector<char> names = ta::nameColumns(table);
    std::string scratch;
    for (qsizetype r = 0; r < rows; ++r) {
        if (operation)
            operation->yield();
        for (int c = 0; c < int(widths.size()); ++c) {
            const qsizetype length = ResultsTable::utf16Length(ta::lineSafeCell(table, r, c, names, scratch));
            if (length > widths[size_t(c)])
                widths[size_t(c)] = length;
        }
    }

    // Built as UTF-8 and converted once at the end.
    std::string text;
    for (qsizetype r = 0; r < rows; ++r) {
        if (operation)
            operation->yield();
        if (!ta::isChecked(table, r))
            continue;
        const size_t lineStart = text.size();
        const int columns = table.columnCount();
        if (columns > int(widths.size()))
            ta::throwOutOfRange();
        for (int c = 0; c < columns; ++c) {
            const QByteArrayView cell = ta::lineSafeCell(table, r, c, names, scratch);
            text.append(cell.data(), size_t(cell.size()));
            const qsizetype length = ResultsTable::utf16Length(cell);
            if (widths[size_t(c)] > length)
                text.append(size_t(widths[size_t(c)] - length), ' ');
            text.push_back('\t');
        }
        // Drop the tab after the last field, then the line's trailing blanks;
        // never anything before this line (a table without columns gives
        // empty lines).
        if (text.size() > lineStart)
            text.pop_back();
        while (text.size() > lineStart && text.back() == ' ')
            text.pop_back();
        text.append("\r\n", 2);
    }
    return platform::utf8Text(QByteArrayView(text.data(), qsizetype(text.size())));
}

} // namespace qf
