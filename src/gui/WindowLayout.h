#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <vector>

class QScrollBar;
class QWidget;

namespace qf {

// Lays a window's controls out at whatever size the window has. At its design
// size every control stands where it was designed. Larger, the two lists
// take the extra height, half each, the controls below each list move down
// with it, and every control's width and place grow in proportion to the
// window's inner width (the contents of frames keep their places). Smaller,
// the design size stays and scroll bars along the right and bottom edges move
// the view over it.
class WindowLayout final : public QObject
{
    Q_OBJECT
public:
    // `upperList` and `lowerList` are direct children of `window`; `margin`
    // is the design's blank edge left and right of the controls.
    WindowLayout(QWidget &window, QSize design, int margin, QWidget &upperList, QWidget &lowerList);

    // Takes the places the window's direct children have now as their
    // places at the design size.
    void captureDesign();
    // Places every control for the window's present size; the window calls
    // it whenever it is resized.
    void apply();
    // Scrolls, where the window scrolls, so that `widget` (inside the window)
    // is in view.
    void ensureVisible(const QWidget *widget);

    QScrollBar &horizontalBar() const { return *m_horizontal; }
    QScrollBar &verticalBar() const { return *m_vertical; }

private:
    QRect placed(const QWidget *control, const QRect &design, QSize content) const;

    QWidget &m_window;
    QSize m_design;
    int m_margin;
    QWidget &m_upperList;
    QWidget &m_lowerList;
    std::vector<std::pair<QWidget *, QRect>> m_designRects;
    QRect m_upperDesign;
    QRect m_lowerDesign;
    QScrollBar *m_horizontal;
    QScrollBar *m_vertical;
    bool m_applying = false;
};

// Where a window whose inside is `wanted` large goes on a screen area
// `available`, with `frame` around it (title bar and borders): as large as
// wanted where that fits, else as large as the area allows; centred on the
// area, and never with its title bar or any edge outside it. The result is
// the inside's geometry.
QRect placeWindow(QSize wanted, const QRect &available, const QMargins &frame);

} // namespace qf
