#pragma once

#include <QList>
#include <QRadioButton>

namespace qf {

// A size-unit option button; the option buttons of one parent form a group.
// The window keeps the group exclusive itself, so that restoring "False" for
// every unit can leave none selected; a click on a selected button keeps it
// selected instead of clearing it. Toward the keyboard the group is a radio
// group: one tab stop, the selected button (with none selected, the one
// selected or focused last), and the arrow keys select the next or previous
// button in reading order, wrapping around, by clicking it, so that the
// choice is stored as a click stores it.
class OptionButton final : public QRadioButton
{
    Q_OBJECT
public:
    explicit OptionButton(const QString &text, QWidget *parent = nullptr);

protected:
    void nextCheckState() override { setChecked(true); }
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // The group's enabled, visible buttons, top to bottom, left to right.
    QList<OptionButton *> group() const;
    // Only this button of the group is reached with Tab and Backtab.
    void becomeTabStop();
};

} // namespace qf
