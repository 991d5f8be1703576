/*
 * Adapts the status-bar progress bar to the Operation interface: progress is floored and clamped
 * to a whole percentage, while status text and yields are passed on.
 */
#include "gui/ProgressBarDisplay.h"

#include "gui/StatusProgressBar.h"

#include <algorithm>
#include <cmath>

namespace qf {

ProgressBarDisplay::ProgressBarDisplay(StatusProgressBar &bar, std::function<void()> yield)
    : m_bar(bar), m_yield(std::move(yield))
{
}

int ProgressBarDisplay::barValue(double value)
{
    // NaN and infinities show as an empty bar instead of reaching the int conversion.
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::floor(value), 0.0, 100.0));
}

void ProgressBarDisplay::setProgress(double value)
{
    m_bar.setValue(barValue(value));
}

void ProgressBarDisplay::setStatus(const QString &text)
{
    m_bar.setStatus(text);
}

void ProgressBarDisplay::yield()
{
    if (m_yield)
        m_yield();
}

} // namespace qf
