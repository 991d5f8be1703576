#include "gui/SelectionCopy.h"

#include "extract/Formatting.h"
#include "extract/ResultsTable.h"
#include "output/CsvWriter.h"
#include "output/SheetValues.h"

#include <QMimeData>
#include <QStringList>

#include <cmath>
#include <optional>

namespace qf {

namespace {

QString tabField(const QString &text)
{
    if (!text.contains(u'\t') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString headerOf(const ResultsTable &table, int column)
{
    return column >= 0 && column < table.columnCount() ? table.header(column) : QString();
}

QString cellOf(const ResultsTable &table, qsizetype row, int column)
{
    if (row < 0 || row >= table.rowCount() || column < 0 || column >= table.columnCount())
        return QString();
    return table.cell(row, column);
}

} // namespace

QString SelectionCopy::tabSeparated(const ResultsTable &table, const std::vector<qsizetype> &rows,
                                    const std::vector<int> &columns)
{
    QString out;
    QStringList fields;
    for (const int c : columns)
        fields.append(tabField(headerOf(table, c)));
    out += fields.join(u'\t') + u'\n';
    for (const qsizetype r : rows) {
        fields.clear();
        for (const int c : columns)
            fields.append(tabField(cellOf(table, r, c)));
        out += fields.join(u'\t') + u'\n';
    }
    return out;
}

QString SelectionCopy::commaSeparated(const ResultsTable &table, const std::vector<qsizetype> &rows,
                                      const std::vector<int> &columns)
{
    QStringList fields;
    for (const int c : columns)
        fields.append(headerOf(table, c));
    QString out = csv::line(fields);
    for (const qsizetype r : rows) {
        fields.clear();
        for (const int c : columns)
            fields.append(cellOf(table, r, c));
        out += csv::line(fields);
    }
    return out;
}

QString SelectionCopy::html(const ResultsTable &table, const std::vector<qsizetype> &rows,
                            const std::vector<int> &columns)
{
    QString out = QStringLiteral("<table>\n<tr>");
    for (const int c : columns)
        out += QStringLiteral("<th>") + headerOf(table, c).toHtmlEscaped() + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n");
    std::optional<DateText> dates; // made when a date is first met: it reads the locale
    for (const qsizetype r : rows) {
        out += QStringLiteral("<tr>");
        const RawValues raw = r >= 0 && r < table.rowCount() ? table.rawValues(r) : RawValues();
        for (const int c : columns) {
            // Sizes and dates also as the numbers a spreadsheet keeps (sdval,
            // which spreadsheets read from HTML), so that a paste gives cells
            // that add up and sort as dates; every other cell is marked as
            // text ("@"), so that a name such as "2024" stays one. sdnum is
            // "language;language of the format;format". The import takes only
            // its own built-in formats: sizes come as plain numbers in the
            // unit shown, dates in the ISO layout.
            const std::optional<Property> property = table.columnProperty(c);
            std::optional<SheetNumber> number;
            const char *format = "General";
            if (property && raw.shows(*property)) {
                if (*property == Property::Size) {
                    number = sheetSize(raw);
                } else if (const FileTime *time = raw.time(*property)) {
                    if (!dates)
                        dates.emplace();
                    number = sheetDate(*time, *dates);
                    format = number && number->value != std::floor(number->value) ? "YYYY-MM-DD HH:MM:SS"
                                                                                  : "YYYY-MM-DD";
                }
            }
            if (number)
                out += QStringLiteral("<td sdval=\"%1\" sdnum=\"1033;1033;%2\">")
                               .arg(QString::number(number->value, 'g', 17), QLatin1String(format));
            else
                out += QStringLiteral("<td sdnum=\"1033;1033;@\">");
            out += cellOf(table, r, c).toHtmlEscaped() + QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    }
    return out + QStringLiteral("</table>\n");
}

std::unique_ptr<QMimeData> SelectionCopy::mimeData(const ResultsTable &table, const std::vector<qsizetype> &rows,
                                                   const std::vector<int> &columns)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(tabSeparated(table, rows, columns));
    // Three copies of a very large selection would take gigabytes: beyond
    // MaxRichRows rows only the plain text is offered.
    if (rows.size() <= MaxRichRows) {
        data->setData(QStringLiteral("text/csv"), commaSeparated(table, rows, columns).toUtf8());
        data->setHtml(html(table, rows, columns));
    }
    return data;
}

} // namespace qf
