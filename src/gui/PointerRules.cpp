#include "gui/PointerRules.h"

#include "gui/WindowPointer.h"

#include <QMouseEvent>
#include <QWidget>

namespace qf {

PointerRules::PointerRules(WindowPointer &pointer, QObject *parent) : QObject(parent), m_pointer(pointer) { }

void PointerRules::add(QWidget *surface, Rule rule)
{
    surface->setMouseTracking(true);
    surface->installEventFilter(this);
    m_rules.insert(surface, rule);
    connect(surface, &QObject::destroyed, this, [this](QObject *gone) { m_rules.remove(gone); });
}

void PointerRules::applyRule(Rule rule)
{
    if (m_pointer.isBusy())
        return;
    m_pointer.setState(rule == Rule::Hand ? WindowPointer::Custom : WindowPointer::Default);
}

bool PointerRules::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove)
        return false;
    const auto rule = m_rules.constFind(watched);
    if (rule == m_rules.constEnd())
        return false;
    // A move a child did not take travels on to its parent; it was still a
    // move over the child, not over this surface.
    auto *surface = static_cast<QWidget *>(watched);
    const auto *move = static_cast<QMouseEvent *>(event);
    if (surface->childAt(move->position().toPoint()))
        return false;
    applyRule(*rule);
    return false;
}

} // namespace qf
