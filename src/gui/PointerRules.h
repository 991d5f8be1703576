#pragma once

#include <QHash>
#include <QObject>

class QWidget;

namespace qf {

class WindowPointer;

// The window's pointer rules. A move over a surface with the hand rule sets
// the window's pointer to the hand (99), one over a surface with the arrow
// rule sets the default (0); neither touches the hourglass (11). A move over
// a child of a surface (a check box inside a frame, a button on the window)
// belongs to that child alone, so surfaces without a rule keep whatever
// pointer was last set.
class PointerRules final : public QObject
{
public:
    enum class Rule { Hand, Arrow };

    explicit PointerRules(WindowPointer &pointer, QObject *parent = nullptr);

    // Gives the surface its rule and turns its mouse tracking on.
    void add(QWidget *surface, Rule rule);

    // The rules themselves, for moves that reach the window some other way.
    void applyRule(Rule rule);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowPointer &m_pointer;
    QHash<QObject *, Rule> m_rules;
};

} // namespace qf
