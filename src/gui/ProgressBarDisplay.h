#pragma once

#include "base/Operation.h"

#include <functional>

namespace qf {

class StatusProgressBar;

// The window's progress bar as a writer's progress display: the value shows
// as a whole percentage, the text is the status line, and yielding is the
// window's own throttled yield.
class ProgressBarDisplay final : public Operation
{
public:
    ProgressBarDisplay(StatusProgressBar &bar, std::function<void()> yield);

    // Values are cut to whole numbers and kept within 0..100, so the 100.05
    // that long tables reach on their last rows shows as 100.
    void setProgress(double value) override;
    void setStatus(const QString &text) override;
    void yield() override;

    static int barValue(double value);

private:
    StatusProgressBar &m_bar;
    std::function<void()> m_yield;
};

} // namespace qf
