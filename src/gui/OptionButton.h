#pragma once

#include <QRadioButton>

namespace qf {

// A size-unit option button. The window keeps its group exclusive itself, so
// that restoring "False" for every unit can leave none selected; a click on
// a selected button keeps it selected instead of clearing it.
class OptionButton final : public QRadioButton
{
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override { setChecked(true); }
};

} // namespace qf
