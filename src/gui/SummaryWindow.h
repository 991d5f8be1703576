#pragma once

#include "extract/ResultsSummary.h"
#include "gui/SummaryPicture.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractItemView;
class QLabel;
class QPushButton;
class QScrollArea;

namespace qf {

class ResultsModel;

// The picture of the summary on screen: a click on a chart's row asks for
// that group's rows, the pointer over a row says what it holds.
class SummaryView final : public QWidget
{
    Q_OBJECT
public:
    explicit SummaryView(SummaryPicture &picture, QWidget *parent = nullptr);
    // Lays the picture out again for the width the view has.
    void relayOut();

signals:
    void rowClicked(ResultsSummary::Chart chart, int row);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    SummaryPicture &m_picture;
    int m_laidOutWidth = -1;
};

// The summary window beside the main window ("Summary…" on the results'
// menu): what the current results add up to, as SummaryPicture draws it.
// The rows are counted a slice at a time from a zero timer, so that the
// window keeps answering over a million rows; counting starts over when rows
// are removed or the results cleared, goes on as rows are added, and is done
// afresh when a run ends (recount). A click on a chart's row selects that
// group's rows in the results table, found in slices the same way. The
// picture can be saved as PNG or SVG.
class SummaryWindow final : public QWidget
{
    Q_OBJECT
public:
    SummaryWindow(ResultsModel &results, QAbstractItemView &view, QWidget &mainWindow);
    ~SummaryWindow() override;

    // The size unit the labels use (0 bytes ... 3 GB; default bytes).
    void setSizeUnitFunction(std::function<int()> unit) { m_unit = std::move(unit); }
    // Tells the user something (a failed save).
    void setMessageFunction(std::function<void(const QString &)> message) { m_message = std::move(message); }
    // The save dialog: the chosen file for the filter given, empty when cancelled.
    using SaveFileFunction = std::function<QString(const QString &caption, const QString &filter)>;
    void setSaveFileFunction(SaveFileFunction save) { m_saveFile = std::move(save); }

    // Shows the window beside the main one (the first time) and brings it up.
    void showBeside();
    // Counts every row again (after a run, whose last row may have changed).
    void recount();
    // The size unit changed: the labels follow.
    void sizeUnitChanged();

    bool isWorking() const { return m_timer.isActive(); }
    const SummaryPicture &picture() const { return m_picture; }
    SummaryView &view() const { return *m_view; }

    // Selects the rows of a chart's row in the results table (as a click does).
    void selectRows(ResultsSummary::Chart chart, int row);
    // Saves the picture; a failure is told once, naming the file.
    void savePng(const QString &path);
    void saveSvg(const QString &path);

    // The picture as PNG and SVG bytes.
    QByteArray pngBytes() const;
    QByteArray svgBytes() const;

private:
    void restart();
    void tableChanged();
    void workSlice();
    bool countSlice(const QElapsedTimer &clock);
    bool selectSlice(const QElapsedTimer &clock);
    void showFigures();
    void showProgress();
    void save(const QString &path, const QByteArray &bytes);
    void chooseAndSave(bool svg);

    ResultsModel &m_results;
    QAbstractItemView &m_resultsView;
    QWidget &m_mainWindow;
    std::function<int()> m_unit;
    std::function<void(const QString &)> m_message;
    SaveFileFunction m_saveFile;

    SummaryPicture m_picture;
    SummaryView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_savePng = nullptr;
    QPushButton *m_saveSvg = nullptr;
    bool m_placed = false;

    // Counting: the rows before m_counted are in m_summary.
    std::unique_ptr<ResultsSummary> m_summary;
    qsizetype m_counted = 0;
    qint64 m_failedRows = 0;
    bool m_stale = true;     // to count again from the start once shown
    bool m_upToDate = false; // the picture shows every row

    // A selection being found: the rows before m_selectNext are looked at.
    struct Selecting
    {
        SummaryPicture::Target target;
        QString commonFolder;
        qsizetype next = 0;
        std::vector<std::pair<qsizetype, qsizetype>> ranges; // first, last
    };
    std::unique_ptr<Selecting> m_selecting;
    QTimer m_timer;
};

// Where a window of outer size `wanted` goes beside the window `main` (both
// with their frames) on the screen area `available`: right of it where it
// fits there, else left of it; else, narrowed to no less than
// `minimumWidth`, on the side with more room; else over it as little as may
// be. It is never larger than the area nor outside it, and its top is the
// main window's where the area allows.
QRect placeBeside(const QRect &main, QSize wanted, int minimumWidth, const QRect &available);

} // namespace qf
