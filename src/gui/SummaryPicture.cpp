/*
 * Turns summary figures into a picture in three steps. setFigures groups each chart's bars into
 * rows, layOut measures those rows with a font and stores every rectangle in m_layout, and paint
 * draws from the rows and that stored layout. rowAt, rowRect, target and describe answer clicks
 * and tool tips from the same rows and rectangles, which share their indices within each chart. So
 * layOut must run after setFigures and before paint or any hit test. Every length is a multiple or
 * fraction of the font's line height.
 */
#include "gui/SummaryPicture.h"

#include "extract/Formatting.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace qf {

const QString SummaryPicture::OtherLabel = QStringLiteral("Other");

namespace {

using Chart = ResultsSummary::Chart;

// Both layOut and paint walk the charts in this order, so placed rectangles, captions and headings
// line up with the rows.
constexpr Chart Charts[] = {ResultsSummary::ByType, ResultsSummary::ByExtension, ResultsSummary::ByFolder,
                            ResultsSummary::ByYear};

// Lengths in units of the font's line height.
constexpr double LabelEmsMin = 6;
constexpr double LabelEmsMax = 12;
constexpr double BarEmsMin = 4;
// A row is 1.4 line heights tall; with a 20 px line that rounds to 28 px.
constexpr double RowEms = 1.4;

// The chart's groups as drawn: the largest MaxBars - 1 and one "Other" for
// the rest where there are more than MaxBars; years stay in year order.
std::vector<SummaryPicture::Row> rowsOf(const std::vector<ResultsSummary::Bar> &bars, bool keepOrder)
{
    std::vector<SummaryPicture::Row> rows;
    const auto rowOf = [](const ResultsSummary::Bar &bar) {
        return SummaryPicture::Row{bar.label, bar.bytes, bar.files, false, bar.key};
    };
    // Up to MaxBars groups are kept in their given order, with no "Other" row.
    if (bars.size() <= size_t(SummaryPicture::MaxBars)) {
        for (const ResultsSummary::Bar &bar : bars)
            rows.push_back(rowOf(bar));
        return rows;
    }
    std::vector<size_t> order(bars.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Groups are ranked by bytes and then by files, both descending. The sort is stable, so full
    // ties keep their input order. With 15 groups, the 11 largest are shown and the 4 smallest are
    // summed into "Other".
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (bars[a].bytes != bars[b].bytes)
            return bars[a].bytes > bars[b].bytes;
        return bars[a].files > bars[b].files;
    });
    const size_t kept = size_t(SummaryPicture::MaxBars - 1);
    std::vector<size_t> shown(order.begin(), order.begin() + qsizetype(kept));
    // For years, the kept groups go back to their input order by index instead of size order.
    if (keepOrder)
        std::sort(shown.begin(), shown.end());
    // "Other" has no key; target() describes it through the keys of the shown rows.
    SummaryPicture::Row other{SummaryPicture::OtherLabel, 0, 0, true, QString()};
    for (size_t i = kept; i < order.size(); ++i) {
        other.bytes += bars[order[i]].bytes;
        other.files += bars[order[i]].files;
    }
    for (const size_t i : shown)
        rows.push_back(rowOf(bars[i]));
    rows.push_back(other);
    return rows;
}

int barLength(qint64 value, qint64 largest, int full)
{
    if (value <= 0 || largest <= 0)
        return 0;
    // Bars scale to the chart's largest value and round, and any positive value gets at least 1
    // px. With full 200 and largest 1000, a value of 500 gives 100 and a value of 3 gives 1 (0.6
    // rounded up by the max).
    return std::max(1, int(std::lround(double(full) * double(value) / double(largest))));
}

} // namespace

// Only the rows change here; m_layout keeps the old rectangles until layOut runs again.
void SummaryPicture::setFigures(const ResultsSummary::Figures &figures, qint64 failedRows)
{
    m_figures = figures;
    m_failedRows = failedRows;
    for (const Chart chart : Charts)
        m_rows[size_t(chart)] = rowsOf(figures.charts[size_t(chart)], chart == ResultsSummary::ByYear);
}

QString SummaryPicture::sizeText(qint64 bytes) const
{
    // m_unit is passed to the shared formatting helpers as their unit code.
    return numberText(sizeInUnit(int16_t(m_unit), double(bytes))) + unitSuffix(int16_t(m_unit));
}

QString SummaryPicture::countText(qint64 files)
{
    return QLocale().toString(files);
}

QString SummaryPicture::chartTitle(ResultsSummary::Chart chart, const QString &commonFolder)
{
    switch (chart) {
    case ResultsSummary::ByType:
        return QStringLiteral("By type");
    case ResultsSummary::ByExtension:
        return QStringLiteral("By extension");
    case ResultsSummary::ByFolder:
        return commonFolder.isEmpty() ? QStringLiteral("By top-level folder")
                                      : QStringLiteral("By top-level folder in ") + commonFolder;
    // ByYear and ChartCount both fall out of the switch to the year title.
    case ResultsSummary::ByYear:
    case ResultsSummary::ChartCount:
        break;
    }
    return QStringLiteral("By year last modified");
}

int SummaryPicture::preferredWidth(const QFont &font)
{
    return QFontMetrics(font).height() * 40;
}

QSize SummaryPicture::layOut(const QFont &font, int width)
{
    Layout l;
    l.font = font;
    l.bold = font;
    l.bold.setBold(true);
    const QFontMetrics fm(font);
    // The line height is at least 1, so a degenerate font cannot give zero-sized rows or divisions
    // by nothing.
    l.em = std::max(1, fm.height());
    l.margin = l.em;
    l.line = int(std::lround(l.em * RowEms));
    const int gap = std::max(1, l.em / 2);

    int labelWidth = 0;
    // Widths are measured over the rows of all charts, so the value columns line up across every
    // chart.
    for (const Chart chart : Charts) {
        for (const Row &row : m_rows[size_t(chart)]) {
            labelWidth = std::max(labelWidth, fm.horizontalAdvance(row.label));
            l.sizeValueWidth = std::max(l.sizeValueWidth, fm.horizontalAdvance(sizeText(row.bytes)));
            l.countValueWidth = std::max(l.countValueWidth, fm.horizontalAdvance(countText(row.files)));
        }
    }
    const QFontMetrics boldMetrics(l.bold);
    // The bold captions "Size" and "Files" head the value columns, so each column is at least as
    // wide as its caption.
    l.sizeValueWidth = std::max(l.sizeValueWidth, boldMetrics.horizontalAdvance(QStringLiteral("Size")));
    l.countValueWidth = std::max(l.countValueWidth, boldMetrics.horizontalAdvance(QStringLiteral("Files")));
    // The label column, plus one gap, is held between 6 and 12 line heights; longer labels are
    // elided when painted.
    labelWidth = std::clamp(labelWidth + gap, int(LabelEmsMin * l.em), int(LabelEmsMax * l.em));
    const int fixed = 2 * l.margin + labelWidth + l.sizeValueWidth + l.countValueWidth + 5 * gap;
    // The two bars share what the width leaves after the fixed parts, each at least 4 line
    // heights. With em 20, fixed 400 and width 800, each bar is 200. With width 400, each is 80,
    // and the picture comes out wider than asked.
    const int bar = std::max(int(BarEmsMin * l.em), (width - fixed) / 2);
    l.width = fixed + 2 * bar;

    const int content = l.width - 2 * l.margin;
    int y = l.margin;
    // Each line takes the full content width and moves y down one row height; bold lines go to
    // headings, the rest to texts.
    auto text = [&](const QString &line, bool bold) {
        (bold ? l.headings : l.texts).emplace_back(QRect(l.margin, y, content, l.line), line);
        y += l.line;
    };
    QString failed = QStringLiteral("Failed rows: ") + countText(m_failedRows);
    // The unreadable count is only added when there is one, to explain why the total size may be
    // short.
    if (m_figures.failed > 0)
        failed +=
                QStringLiteral(" (%1 could not be read; their sizes are not counted)").arg(countText(m_figures.failed));
    text(QStringLiteral("Summary of the results"), true);
    text(QStringLiteral("Files: ") + countText(m_figures.files), false);
    text(QStringLiteral("Total size: ") + sizeText(m_figures.bytes), false);
    text(failed, false);
    if (!m_figures.commonFolder.isEmpty())
        text(QStringLiteral("All in: ") + m_figures.commonFolder, false);

    const int sizeLeft = l.margin + labelWidth + gap;
    // The count bar starts after the whole size bar, its widest value and the gaps around it. A
    // size value drawn right after even a full bar therefore ends before the count bar.
    const int countLeft = sizeLeft + bar + gap + l.sizeValueWidth + 2 * gap;
    for (const Chart chart : Charts) {
        y += l.em / 2;
        text(chartTitle(chart, m_figures.commonFolder), true);
        // The captions take the line below the chart's title and above its first row.
        l.captions[size_t(chart)] = {QRect(sizeLeft, y, bar, l.line), QRect(countLeft, y, bar, l.line)};
        y += l.line;
        // Bars are 0.8 line heights tall and are centred vertically in their row.
        const int barHeight = std::max(1, int(std::lround(l.em * 0.8)));
        for (size_t i = 0; i < m_rows[size_t(chart)].size(); ++i) {
            Placed p;
            p.row = QRect(l.margin, y, content, l.line);
            // The label's box stops one gap short of the size bar.
            p.label = QRect(l.margin, y, labelWidth - gap, l.line);
            const int barTop = y + (l.line - barHeight) / 2;
            p.sizeBar = QRect(sizeLeft, barTop, bar, barHeight);
            p.countBar = QRect(countLeft, barTop, bar, barHeight);
            l.placed[size_t(chart)].push_back(p);
            y += l.line;
        }
    }
    // The height is where the last row ended, plus the bottom margin.
    m_size = QSize(l.width, y + l.margin);
    m_layout = std::move(l);
    return m_size;
}

void SummaryPicture::paint(QPainter &painter, const QPalette &palette) const
{
    const Layout &l = m_layout;
    painter.save();
    // The whole picture is filled first, so PNG and SVG output gets the palette's window colour
    // and not transparency.
    painter.fillRect(QRect(QPoint(0, 0), m_size), palette.color(QPalette::Window));
    const QColor ink = palette.color(QPalette::WindowText);
    const QColor barColour = palette.color(QPalette::Highlight);
    const QFontMetrics fm(l.font);
    const QFontMetrics boldMetrics(l.bold);
    const int gap = std::max(1, l.em / 2);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    painter.setPen(ink);
    painter.setFont(l.bold);
    for (const auto &[rect, line] : l.headings)
        painter.drawText(rect, flags, boldMetrics.elidedText(line, Qt::ElideMiddle, rect.width()));
    for (const Chart chart : Charts) {
        // A chart with no rows still has its title among the headings, but it gets no
        // "Size"/"Files" captions.
        if (m_rows[size_t(chart)].empty())
            continue;
        const auto &[sizeCaption, countCaption] = l.captions[size_t(chart)];
        painter.drawText(sizeCaption, flags, QStringLiteral("Size"));
        painter.drawText(countCaption, flags, QStringLiteral("Files"));
    }
    painter.setFont(l.font);
    for (const auto &[rect, line] : l.texts)
        painter.drawText(rect, flags, fm.elidedText(line, Qt::ElideMiddle, rect.width()));

    for (const Chart chart : Charts) {
        const std::vector<Row> &rows = m_rows[size_t(chart)];
        // Bars scale within each chart; the "Other" row counts toward its largest value.
        qint64 largestBytes = 0;
        qint64 largestFiles = 0;
        for (const Row &row : rows) {
            largestBytes = std::max(largestBytes, row.bytes);
            largestFiles = std::max(largestFiles, row.files);
        }
        // Bounded by both sizes, since setFigures may have changed the rows since the last layout.
        for (size_t i = 0; i < rows.size() && i < l.placed[size_t(chart)].size(); ++i) {
            const Row &row = rows[i];
            const Placed &p = l.placed[size_t(chart)][i];
            painter.setPen(ink);
            painter.drawText(p.label, flags, fm.elidedText(row.label, Qt::ElideMiddle, p.label.width()));
            // Each value label starts one gap after the bar's drawn end, not after its full
            // length. It spans the row's full height.
            auto drawBar = [&](const QRect &full, qint64 value, qint64 largest, const QString &label) {
                const int length = barLength(value, largest, full.width());
                if (length > 0)
                    painter.fillRect(QRect(full.left(), full.top(), length, full.height()), barColour);
                const QRect valueRect(full.left() + length + gap, p.row.top(), fm.horizontalAdvance(label) + gap,
                                      p.row.height());
                painter.setPen(ink);
                painter.drawText(valueRect, flags, label);
            };
            drawBar(p.sizeBar, row.bytes, largestBytes, sizeText(row.bytes));
            drawBar(p.countBar, row.files, largestFiles, countText(row.files));
        }
    }
    painter.restore();
}

std::optional<std::pair<ResultsSummary::Chart, int>> SummaryPicture::rowAt(QPoint point) const
{
    for (const Chart chart : Charts) {
        const std::vector<Placed> &placed = m_layout.placed[size_t(chart)];
        for (size_t i = 0; i < placed.size(); ++i) {
            // Rows are stacked one row height apart and never overlap, so the first hit is the
            // only one.
            if (placed[i].row.contains(point))
                return std::make_pair(chart, int(i));
        }
    }
    return std::nullopt;
}

QRect SummaryPicture::rowRect(ResultsSummary::Chart chart, int row) const
{
    const std::vector<Placed> &placed = m_layout.placed[size_t(chart)];
    // Out of range, or before any layout, this gives an empty QRect.
    return row >= 0 && size_t(row) < placed.size() ? placed[size_t(row)].row : QRect();
}

SummaryPicture::Target SummaryPicture::target(ResultsSummary::Chart chart, int row) const
{
    Target t;
    t.chart = chart;
    const std::vector<Row> &rows = m_rows[size_t(chart)];
    // An out-of-range row gives a Target with no keys and allBut false.
    if (row < 0 || size_t(row) >= rows.size())
        return t;
    if (!rows[size_t(row)].other) {
        t.keys.insert(rows[size_t(row)].key);
        return t;
    }
    // "Other" is every group the chart does not show.
    t.allBut = true;
    for (const Row &shown : rows) {
        if (!shown.other)
            t.keys.insert(shown.key);
    }
    return t;
}

QString SummaryPicture::describe(ResultsSummary::Chart chart, int row) const
{
    const std::vector<Row> &rows = m_rows[size_t(chart)];
    if (row < 0 || size_t(row) >= rows.size())
        return QString();
    const Row &r = rows[size_t(row)];
    // "file" is singular only for exactly one file; zero and larger counts read "files".
    return QStringLiteral("%1: %2, %3 %4")
            .arg(r.label, sizeText(r.bytes), countText(r.files),
                 r.files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

} // namespace qf
