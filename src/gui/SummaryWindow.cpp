/*
 * Shows a summary picture of the results table in its own top-level window and keeps it in step
 * with the model. Counting and selection run in slices from a zero-interval timer: workSlice
 * serves a pending selection first, then counting, and stops the timer when neither has work.
 * Model signals decide whether counting starts over (tableChanged, restart), goes on (rows
 * inserted) or waits until the window is shown (m_stale). SummaryView draws the shared
 * SummaryPicture and turns a click on a chart row into rowClicked, which selectRows turns into a
 * search over the rows. The picture can be rendered to PNG or SVG bytes and written through an
 * atomic file.
 */
#include "gui/SummaryWindow.h"

#include "base/Failure.h"
#include "gui/ResultsModel.h"
#include "platform/AtomicFile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelection>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSvgGenerator>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace qf {

namespace {

// Work done per pass of the event loop: short enough that the window
// answers at once, long enough that a million rows take about a second.
constexpr qint64 SliceMs = 12;
// Rows handled between checks of the clock. A slice ends after the first block that finishes past
// SliceMs, so a slice can overrun by up to one block.
constexpr qsizetype RowsPerStep = 1024;

} // namespace

SummaryView::SummaryView(SummaryPicture &picture, QWidget *parent) : QWidget(parent), m_picture(picture)
{
    setObjectName(QStringLiteral("SummaryPicture"));
    setAccessibleName(QStringLiteral("Summary picture"));
    setAccessibleDescription(QStringLiteral("Click a row of a chart to select its files in the results table"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SummaryView::relayOut()
{
    // The layout at width 0 gives the narrowest width the picture can take. The layout at the real
    // width comes last, so it is the one the picture keeps. The minimum size, the narrow width and
    // the full height, makes the scroll area scroll sideways only below that width and always down
    // to the whole height.
    const QSize narrowest = m_picture.layOut(font(), 0);
    const QSize size = m_picture.layOut(font(), width());
    // Lets resizeEvent skip the layout when only the height changed.
    m_laidOutWidth = width();
    setMinimumSize(narrowest.width(), size.height());
    update();
}

bool SummaryView::event(QEvent *event)
{
    // rowAt gives the chart and row under the pointer. Passing rowRect as the tip's area makes Qt
    // hide the tip once the pointer leaves that row. Returning true consumes the event whether or
    // not a tip was shown.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const auto at = m_picture.rowAt(help->pos()))
            QToolTip::showText(help->globalPos(), m_picture.describe(at->first, at->second), this,
                               m_picture.rowRect(at->first, at->second));
        else
            QToolTip::hideText();
        return true;
    }
    // New font metrics change every text size. The event still goes on to QWidget afterwards.
    if (event->type() == QEvent::FontChange)
        relayOut();
    return QWidget::event(event);
}

void SummaryView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // With WA_OpaquePaintEvent Qt does not clear the background, so the whole rect is filled
    // before the picture paints.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    m_picture.paint(painter, palette());
}

void SummaryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() != m_laidOutWidth)
        relayOut();
}

void SummaryView::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(m_picture.rowAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void SummaryView::mousePressEvent(QMouseEvent *event)
{
    // Only a left click on a row is consumed. Any other press goes on to QWidget.
    if (event->button() == Qt::LeftButton) {
        if (const auto at = m_picture.rowAt(event->position().toPoint())) {
            emit rowClicked(at->first, at->second);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// Defaults: unit 0, warnings in a message box and the Qt save dialog. The set…Function setters
// replace them, for example in tests.
SummaryWindow::SummaryWindow(ResultsModel &results, QAbstractItemView &view, QWidget &mainWindow)
    : QWidget(&mainWindow, Qt::Window),
      m_results(results),
      m_resultsView(view),
      m_mainWindow(mainWindow),
      m_unit([] { return 0; }),
      m_message([this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); }),
      m_saveFile([this](const QString &caption, const QString &filter) {
          return QFileDialog::getSaveFileName(this, caption, QString(), filter);
      })
{
    setObjectName(QStringLiteral("SummaryWindow"));
    setWindowTitle(QStringLiteral("Summary"));
    // Its own font and palette, the desktop's, not the main window's
    // fixed design ones.
    setAttribute(Qt::WA_WindowPropagation, false);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("SummaryStatus"));
    // Created without a parent; setWidget then reparents it to the scroll area, which owns it from
    // then on.
    m_view = new SummaryView(m_picture);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_savePng = new QPushButton(QStringLiteral("Save as &PNG…"), this);
    m_savePng->setObjectName(QStringLiteral("SaveSummaryPng"));
    m_saveSvg = new QPushButton(QStringLiteral("Save as S&VG…"), this);
    m_saveSvg->setObjectName(QStringLiteral("SaveSummarySvg"));
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("CloseSummary"));
    // With autoDefault off, Enter in the window does not press a save button.
    for (QPushButton *button : {m_savePng, m_saveSvg, close})
        button->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_savePng);
    buttons->addWidget(m_saveSvg);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(buttons);

    connect(m_savePng, &QPushButton::clicked, this, [this] { chooseAndSave(false); });
    connect(m_saveSvg, &QPushButton::clicked, this, [this] { chooseAndSave(true); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_view, &SummaryView::rowClicked, this, &SummaryWindow::selectRows);

    // A zero-interval timer fires on every idle pass of the event loop, and each timeout runs one
    // slice.
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SummaryWindow::workSlice);

    connect(&m_results, &QAbstractItemModel::modelReset, this, [this] { tableChanged(); });
    connect(&m_results, &QAbstractItemModel::rowsRemoved, this, [this] { tableChanged(); });
    connect(&m_results, &QAbstractItemModel::layoutChanged, this, [this] {
        // The rows moved: a count half done, or a selection being found,
        // no longer knows which rows it has seen.
        m_selecting.reset();
        // Only a count still under way starts over; a count already complete is left as it is.
        if (m_summary && !m_upToDate)
            tableChanged();
    });
    connect(&m_results, &QAbstractItemModel::rowsInserted, this, [this] {
        // Rows after m_counted are still to be counted, so the count goes on from where it
        // stopped. When stale, the count is started afresh on show instead.
        m_upToDate = false;
        if (isVisible() && !m_stale)
            m_timer.start();
    });
    connect(&m_results, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &, const QList<int> &roles) {
                // Ticks change nothing here; a row made anew (the last row of a
                // run, completed) or given failures does.
                if (roles.size() == 1 && roles.first() == Qt::CheckStateRole)
                    return;
                // A change to a row already counted invalidates the sums. Rows not yet reached are
                // read when the count gets to them.
                if (topLeft.row() < m_counted)
                    tableChanged();
            });

    // Empty figures give the view something to lay out before any count has run.
    m_picture.setFigures(ResultsSummary::Figures{}, 0);
    m_view->relayOut();
    showProgress();
}

SummaryWindow::~SummaryWindow() = default;

void SummaryWindow::showBeside()
{
    // The window is placed only the first time. Later it keeps wherever the user moved it.
    if (!m_placed) {
        m_placed = true;
        QScreen *screen = m_mainWindow.screen() ? m_mainWindow.screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // Title bar height, at least 24 pixels, used only for the guessed frame below.
        const int title = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 24);
        // The real frame margins when the window system has given them; otherwise 4-pixel borders
        // with the title bar on top.
        const QMargins frame = m_mainWindow.windowHandle() && !m_mainWindow.windowHandle()->frameMargins().isNull()
                                       ? m_mainWindow.windowHandle()->frameMargins()
                                       : QMargins(4, title + 4, 4, 4);
        // Room around the picture: one scroll bar plus the layout margin on both sides, taken as
        // twice the left one.
        const int chrome = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * layout()->contentsMargins().left();
        const QSize inside(SummaryPicture::preferredWidth(m_view->font()) + chrome,
                           m_mainWindow.frameGeometry().height() - frame.top() - frame.bottom());
        const QSize outer = inside.grownBy(frame);
        // Narrowest width worth placing beside: 24 font heights plus chrome and side borders. With
        // a 16-pixel font that is 384 plus the rest.
        const int narrowest = QFontMetrics(m_view->font()).height() * 24 + chrome + frame.left() + frame.right();
        const QRect placed = placeBeside(m_mainWindow.frameGeometry(), outer, narrowest, available);
        // placeBeside works with outer frames, while setGeometry takes the inside, so the frame is
        // taken off again.
        setGeometry(placed.marginsRemoved(frame));
    }
    show();
    raise();
    activateWindow();
    // A count from the start when stale or never made; otherwise a count left unfinished goes on.
    if (m_stale || !m_summary)
        restart();
    else if (!m_upToDate)
        m_timer.start();
}

void SummaryWindow::recount()
{
    tableChanged();
}

void SummaryWindow::sizeUnitChanged()
{
    m_picture.setSizeUnit(m_unit());
    m_view->relayOut();
}

void SummaryWindow::tableChanged()
{
    // Row numbers found by a pending selection may no longer hold, so it is dropped. A hidden
    // window only marks itself stale and stops, and showBeside restarts it.
    m_selecting.reset();
    if (isVisible()) {
        restart();
    } else {
        m_stale = true;
        m_timer.stop();
    }
}

void SummaryWindow::restart()
{
    // The picture keeps showing the old figures until this count is complete, since showFigures
    // runs only when countSlice reports the end.
    m_summary = std::make_unique<ResultsSummary>(m_results.table());
    m_counted = 0;
    m_failedRows = 0;
    m_stale = false;
    m_upToDate = false;
    m_timer.start();
    showProgress();
}

void SummaryWindow::workSlice()
{
    QElapsedTimer clock;
    clock.start();
    // A selection goes first; counting waits until it is done. The status line is updated after
    // every slice.
    if (m_selecting) {
        if (selectSlice(clock))
            m_selecting.reset();
        showProgress();
        return;
    }
    if (m_summary && !m_upToDate) {
        if (countSlice(clock))
            showFigures();
        else
            showProgress();
        return;
    }
    // Nothing left to do, so isWorking turns false.
    m_timer.stop();
}

bool SummaryWindow::countSlice(const QElapsedTimer &clock)
{
    do {
        // Blocks are capped at the row count. With 2000 counted of 2500 rows, end is 2500 and step
        // gets 500. Failed rows are counted here, apart from the summary.
        const qsizetype end = std::min(m_results.totalRows(), m_counted + RowsPerStep);
        m_summary->step(end - m_counted);
        for (qsizetype row = m_counted; row < end; ++row)
            m_failedRows += m_results.rowFailed(row) ? 1 : 0;
        m_counted = end;
    } while (m_counted < m_results.totalRows() && clock.elapsed() < SliceMs);
    return m_counted >= m_results.totalRows();
}

bool SummaryWindow::selectSlice(const QElapsedTimer &clock)
{
    Selecting &s = *m_selecting;
    const qsizetype total = m_results.totalRows();
    do {
        const qsizetype end = std::min(total, s.next + RowsPerStep);
        for (qsizetype row = s.next; row < end; ++row) {
            // With allBut set, the rows selected are those whose bar is not among the keys;
            // without it, those whose bar is.
            const bool inGroup = s.target.keys.contains(m_summary->barOf(row, s.target.chart, s.commonFolder));
            if (inGroup == s.target.allBut)
                continue;
            // Neighbouring rows join one range: rows 5, 6, 7 and 10 give (5,7) and (10,10).
            if (!s.ranges.empty() && s.ranges.back().second == row - 1)
                s.ranges.back().second = row;
            else
                s.ranges.emplace_back(row, row);
        }
        s.next = end;
    } while (s.next < total && clock.elapsed() < SliceMs);
    if (s.next < total)
        return false;

    m_results.flush(); // every row found is in the view
    QItemSelectionModel *selection = m_resultsView.selectionModel();
    // With no selection model the search still counts as done, so workSlice drops it.
    if (!selection)
        return true;
    // max guards a model with no columns, which would give column -1.
    const int lastColumn = std::max(0, m_results.columnCount() - 1);
    QItemSelection rows;
    for (const auto &[first, last] : s.ranges)
        rows.select(m_results.index(int(first), 0), m_results.index(int(last), lastColumn));
    // ClearAndSelect with no ranges simply clears the selection.
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!s.ranges.empty()) {
        const QModelIndex first = m_results.index(int(s.ranges.front().first), 0);
        // NoUpdate moves the current index to the first row found without changing the selection
        // just made.
        selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        m_resultsView.scrollTo(first);
    }
    return true;
}

void SummaryWindow::selectRows(ResultsSummary::Chart chart, int row)
{
    SummaryPicture::Target target = m_picture.target(chart, row);
    // A target with no keys that is not allBut would select nothing, so no search is started.
    if (target.keys.isEmpty() && !target.allBut)
        return;
    // barOf needs a summary even when no count has run yet.
    if (!m_summary)
        m_summary = std::make_unique<ResultsSummary>(m_results.table());
    // A new search replaces any under way and starts again from row 0.
    m_selecting = std::make_unique<Selecting>();
    m_selecting->target = std::move(target);
    // The folder of the figures on screen, so rows fall into the bars the picture shows.
    m_selecting->commonFolder = m_picture.figures().commonFolder;
    m_timer.start();
    showProgress();
}

void SummaryWindow::showFigures()
{
    // The unit is set again each time, so the labels follow it even if the unit changed during
    // counting.
    m_picture.setFigures(m_summary->figures(), m_failedRows);
    m_picture.setSizeUnit(m_unit());
    m_view->relayOut();
    m_upToDate = m_counted >= m_results.totalRows();
    showProgress();
}

void SummaryWindow::showProgress()
{
    QString text;
    if (m_selecting)
        text = QStringLiteral("Selecting the rows…");
    else if (m_summary && m_counted < m_results.totalRows())
        text = QStringLiteral("Counting the rows: %1 of %2…")
                       .arg(SummaryPicture::countText(m_counted), SummaryPicture::countText(m_results.totalRows()));
    else
        text = QStringLiteral("Click a row of a chart to select its files in the results.");
    m_status->setText(text);
}

QByteArray SummaryWindow::pngBytes() const
{
    // The image has device pixels: a 400 by 300 picture at ratio 2 gives an 800 by 600 image that
    // paints in logical units.
    const qreal ratio = m_view->devicePixelRatioF();
    const QSize size = m_picture.size();
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Inches to metres: 96 dots per inch gives about 3779 dots per metre.
    const int dotsPerMeter = int(m_view->logicalDpiX() / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    {
        // The painter is scoped so painting ends before the image is encoded.
        QPainter painter(&image);
        m_picture.paint(painter, m_view->palette());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // save treats an empty result as a failure.
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray SummaryWindow::svgBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    const QSize size = m_picture.size();
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    // Fonts given in points come out as large as on screen.
    svg.setResolution(m_view->logicalDpiX());
    svg.setTitle(QStringLiteral("Summary of the results"));
    {
        QPainter painter(&svg);
        // The painter ends with its scope, which finishes the SVG in the buffer before the bytes
        // are returned.
        m_picture.paint(painter, m_view->palette());
    }
    return bytes;
}

void SummaryWindow::savePng(const QString &path)
{
    save(path, pngBytes());
}

void SummaryWindow::saveSvg(const QString &path)
{
    save(path, svgBytes());
}

void SummaryWindow::save(const QString &path, const QByteArray &bytes)
{
    QString why;
    try {
        // Reported as a failure like a write error, so the user gets the same one message.
        if (bytes.isEmpty())
            throw Failure(75, QStringLiteral("the picture could not be made"));
        platform::AtomicFile file(path);
        file.open();
        // A short write counts as a failure, with the device's own error text. commit runs only
        // after every byte was written.
        if (file.device().write(bytes) != bytes.size())
            throw Failure(75, file.device().errorString());
        file.commit();
        return;
    } catch (const Failure &failure) {
        why = failure.description();
    } catch (const std::exception &failure) {
        why = QString::fromLocal8Bit(failure.what());
    }
    // Reached only after a failure; the message names the file and the reason.
    m_message(QStringLiteral("The summary could not be saved as %1: %2").arg(path, why));
}

void SummaryWindow::chooseAndSave(bool svg)
{
    const QString suffix = svg ? QStringLiteral("svg") : QStringLiteral("png");
    QString path = m_saveFile(svg ? QStringLiteral("Save Summary as SVG") : QStringLiteral("Save Summary as PNG"),
                              svg ? QStringLiteral("SVG pictures (*.svg);;All files (*)")
                                  : QStringLiteral("PNG pictures (*.png);;All files (*)"));
    if (path.isEmpty())
        return;
    // A suffix is added only when there is none: "chart" becomes "chart.png", while "chart.old"
    // stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    if (svg)
        saveSvg(path);
    else
        savePng(path);
}

// QRect's right() is the last pixel inside, so right() + 1 is the first pixel past it. Example:
// with the main window at x 0–999 on an area 0–1919 and 600 wanted, roomRight is 920, so the
// window goes at x 1000.
QRect placeBeside(const QRect &main, QSize wanted, int minimumWidth, const QRect &available)
{
    const int width = std::max(1, std::min(wanted.width(), available.width()));
    const int height = std::max(1, std::min(wanted.height(), available.height()));
    const int roomRight = available.right() - main.right();
    const int roomLeft = main.left() - available.left();
    int left;
    int placedWidth = width;
    if (roomRight >= width) {
        left = main.right() + 1;
    } else if (roomLeft >= width) {
        left = main.left() - width;
    } else if (std::max(roomRight, roomLeft) >= std::min(minimumWidth, width)) {
        placedWidth = std::max(roomRight, roomLeft);
        left = roomRight >= roomLeft ? main.right() + 1 : main.left() - placedWidth;
    } else {
        // Over the main window, from the side with more room.
        left = roomRight >= roomLeft ? available.right() + 1 - width : available.left();
    }
    // Keeps the window inside the area in every case, whatever its width.
    left = std::clamp(left, available.left(), available.right() + 1 - placedWidth);
    const int top = std::clamp(main.top(), available.top(), available.bottom() + 1 - height);
    return QRect(left, top, placedWidth, height);
}

} // namespace qf
