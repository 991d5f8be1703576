#pragma once

#include "extract/ResultsSummary.h"

#include <QFont>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QPainter;
class QPalette;

namespace qf {

// The summary of the results as one picture: the totals, then four charts
// (by type, by extension, by top-level folder, by year last modified), each
// group one row with a bar of its size and a bar of its number of files,
// labelled with their values. The same drawing goes to the screen, to PNG
// and to SVG. Every length follows the font, so the picture grows with the
// text at any scale; colours come from the palette it is painted with.
class SummaryPicture
{
public:
    // Groups beyond this many, the smallest, are drawn as one "Other" bar.
    static constexpr int MaxBars = 12;
    static const QString OtherLabel;

    // One row of a chart as drawn.
    struct Row
    {
        QString label;
        qint64 bytes = 0;
        qint64 files = 0;
        bool other = false; // the groups left out of the chart
        QString key;        // the group's key (ResultsSummary::barOf), not for "Other"
    };
    // What a click on a row stands for: the rows of the results whose key
    // in `chart` is among `keys`, or, for "Other", is not.
    struct Target
    {
        ResultsSummary::Chart chart = ResultsSummary::ByType;
        QSet<QString> keys;
        bool allBut = false;
    };

    // The figures to draw; `failedRows` counts every row that failed in any
    // way, `figures.failed` those whose file could not be read at all.
    void setFigures(const ResultsSummary::Figures &figures, qint64 failedRows);
    const ResultsSummary::Figures &figures() const { return m_figures; }
    // The unit code of the size labels (0 bytes ... 3 GB).
    void setSizeUnit(int unit) { m_unit = unit; }
    int sizeUnit() const { return m_unit; }
    const std::vector<Row> &rows(ResultsSummary::Chart chart) const { return m_rows[size_t(chart)]; }

    // Lays the picture out for this font at this width (or its narrowest
    // where that is less) and returns its size.
    QSize layOut(const QFont &font, int width);
    QSize size() const { return m_size; }
    // The width the picture reads well at, for this font.
    static int preferredWidth(const QFont &font);

    void paint(QPainter &painter, const QPalette &palette) const;

    // The chart row under a point of the last layout, as chart and row.
    std::optional<std::pair<ResultsSummary::Chart, int>> rowAt(QPoint point) const;
    QRect rowRect(ResultsSummary::Chart chart, int row) const;
    Target target(ResultsSummary::Chart chart, int row) const;
    // "label: size, N files", for tool tips.
    QString describe(ResultsSummary::Chart chart, int row) const;

    QString sizeText(qint64 bytes) const;
    static QString countText(qint64 files);
    static QString chartTitle(ResultsSummary::Chart chart, const QString &commonFolder);

private:
    struct Placed
    {
        QRect row;      // the whole row, what a click hits
        QRect label;    // the group's name
        QRect sizeBar;  // the full length a bar may take
        QRect countBar; //
    };
    struct Layout
    {
        QFont font;
        QFont bold;
        int em = 0;
        int margin = 0;
        int line = 0;
        int width = 0;
        std::vector<std::pair<QRect, QString>> headings; // bold lines
        std::vector<std::pair<QRect, QString>> texts;    // plain lines
        std::array<std::vector<Placed>, ResultsSummary::ChartCount> placed;
        std::array<std::pair<QRect, QRect>, ResultsSummary::ChartCount> captions; // "Size", "Files"
        int sizeValueWidth = 0;
        int countValueWidth = 0;
    };

    ResultsSummary::Figures m_figures;
    qint64 m_failedRows = 0;
    int m_unit = 0;
    std::array<std::vector<Row>, ResultsSummary::ChartCount> m_rows;
    Layout m_layout;
    QSize m_size;
};

} // namespace qf
