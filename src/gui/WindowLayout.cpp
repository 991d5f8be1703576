/*
 * Places a window's direct children from their design rectangles at any window size, with its own
 * two scroll bars for when the window is smaller than the design. captureDesign must run first to
 * record each child's rectangle and the two lists' ones; until then apply does nothing. apply
 * decides which bars are needed, sets their ranges and places each recorded control through
 * placed, which scales x and shifts or stretches y. A change in either bar's value runs apply
 * again, and ensureVisible moves the bars so that a given widget comes into view.
 */
#include "gui/WindowLayout.h"

#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace qf {

WindowLayout::WindowLayout(QWidget &window, QSize design, int margin, QWidget &upperList, QWidget &lowerList)
    : QObject(&window),
      m_window(window),
      m_design(design),
      m_margin(margin),
      m_upperList(upperList),
      m_lowerList(lowerList),
      m_horizontal(new QScrollBar(Qt::Horizontal, &window)),
      m_vertical(new QScrollBar(Qt::Vertical, &window))
{
    m_horizontal->setObjectName(QStringLiteral("WindowHorizontalScrollBar"));
    m_vertical->setObjectName(QStringLiteral("WindowVerticalScrollBar"));
    for (QScrollBar *bar : {m_horizontal, m_vertical}) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);
        // Scrolling moves every control by running the whole layout again with the new value.
        connect(bar, &QScrollBar::valueChanged, this, &WindowLayout::apply);
    }
}

void WindowLayout::captureDesign()
{
    m_designRects.clear();
    const auto children = m_window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // The layout's own bars and top-level children such as dialogs are not laid out.
        if (child == m_horizontal || child == m_vertical || child->isWindow())
            continue;
        m_designRects.emplace_back(child, child->geometry());
    }
    // The lists' design rects tell which controls lie between or below them.
    m_upperDesign = m_upperList.geometry();
    m_lowerDesign = m_lowerList.geometry();
}

QRect WindowLayout::placed(const QWidget *control, const QRect &design, QSize content) const
{
    // Across: in proportion to the inner width, so that rows of buttons keep
    // their shares and full-width controls stay full width.
    const int inner = m_design.width() - 2 * m_margin;
    const int grownInner = content.width() - 2 * m_margin;
    // Rounded to the nearest pixel. With margin 10 and design width 620, inner is 600; at a
    // content width of 920, grownInner is 900, and x = 310 maps to 10 + (300·900 + 300)/600 = 460.
    auto across = [&](int x) { return m_margin + int((qint64(x - m_margin) * grownInner + inner / 2) / inner); };
    const int left = across(design.left());
    // The right edge is mapped on its own, so controls that touched in the design still touch.
    const int right = across(design.left() + design.width());
    // Down: the lists take the extra height, half each.
    const int extra = content.height() - m_design.height();
    // An odd extra goes one pixel more to the lower list: 7 gives 3 and 4.
    const int upperExtra = extra / 2;
    int top = design.top();
    int height = design.height();
    if (control == &m_upperList) {
        height += upperExtra;
    } else if (control == &m_lowerList) {
        top += upperExtra;
        height += extra - upperExtra;
    } else if (design.top() >= m_lowerDesign.bottom()) {
        top += extra;
    } else if (design.top() >= m_upperDesign.bottom()) {
        top += upperExtra;
    }
    // A hidden bar counts as no scroll, even if it still holds an old value.
    const int scrolledAcross = m_horizontal->isHidden() ? 0 : m_horizontal->value();
    const int scrolledDown = m_vertical->isHidden() ? 0 : m_vertical->value();
    return QRect(left - scrolledAcross, top - scrolledDown, right - left, height);
}

void WindowLayout::apply()
{
    // setRange can change a bar's value and emit valueChanged, which would enter apply again. The
    // flag stops that.
    if (m_applying || m_designRects.empty())
        return;
    m_applying = true;
    const QSize size = m_window.size();
    const int extent = m_window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &m_window);
    // A bar takes room from the other direction, which may then need one too.
    bool across = size.width() < m_design.width();
    bool down = size.height() < m_design.height();
    // Two passes settle the bars: a vertical bar can take enough width to need a horizontal one,
    // which in turn takes height.
    for (int pass = 0; pass < 2; ++pass) {
        across = size.width() - (down ? extent : 0) < m_design.width();
        down = size.height() - (across ? extent : 0) < m_design.height();
    }
    const int shownWidth = size.width() - (down ? extent : 0);
    const int shownHeight = size.height() - (across ? extent : 0);
    m_horizontal->setVisible(across);
    m_vertical->setVisible(down);
    if (across) {
        m_horizontal->setGeometry(0, size.height() - extent, shownWidth, extent);
        // The range is what the design overhangs the shown area.
        m_horizontal->setRange(0, m_design.width() - shownWidth);
        m_horizontal->setPageStep(shownWidth);
        m_horizontal->setSingleStep(20);
        m_horizontal->raise();
    }
    if (down) {
        m_vertical->setGeometry(size.width() - extent, 0, extent, shownHeight);
        m_vertical->setRange(0, m_design.height() - shownHeight);
        m_vertical->setPageStep(shownHeight);
        m_vertical->setSingleStep(20);
        m_vertical->raise();
    }
    // Never below the design size; anything smaller is reached by scrolling.
    const QSize content(std::max(m_design.width(), shownWidth), std::max(m_design.height(), shownHeight));
    for (const auto &[control, design] : m_designRects)
        control->setGeometry(placed(control, design, content));
    m_applying = false;
}

void WindowLayout::ensureVisible(const QWidget *widget)
{
    if (!widget || !m_window.isAncestorOf(widget) || (m_horizontal->isHidden() && m_vertical->isHidden()))
        return;
    const QRect area(widget->mapTo(&m_window, QPoint(0, 0)), widget->size());
    const int shownWidth = m_window.width() - (m_vertical->isHidden() ? 0 : m_vertical->width());
    const int shownHeight = m_window.height() - (m_horizontal->isHidden() ? 0 : m_horizontal->height());
    auto scroll = [](QScrollBar *bar, int start, int length, int shown) {
        if (bar->isHidden())
            return;
        // Before the view, the bar moves back by the overhang; past it, forward by the overhang
        // but no further than the start, so a widget larger than the view keeps its left or top
        // edge shown.
        if (start < 0)
            bar->setValue(bar->value() + start);
        else if (start + length > shown)
            bar->setValue(bar->value() + std::min(start, start + length - shown));
    };
    scroll(m_horizontal, area.left(), area.width(), shownWidth);
    scroll(m_vertical, area.top(), area.height(), shownHeight);
}

QRect placeWindow(QSize wanted, const QRect &available, const QMargins &frame)
{
    // The inside is capped to what the area holds after the frame, and is at least 1 pixel.
    const int width = std::max(1, std::min(wanted.width(), available.width() - frame.left() - frame.right()));
    const int height = std::max(1, std::min(wanted.height(), available.height() - frame.top() - frame.bottom()));
    QRect outer(0, 0, width + frame.left() + frame.right(), height + frame.top() + frame.bottom());
    outer.moveCenter(available.center());
    // Kept inside the area, the title bar first.
    outer.moveLeft(std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())));
    outer.moveTop(std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
    return QRect(outer.left() + frame.left(), outer.top() + frame.top(), width, height);
}

} // namespace qf
