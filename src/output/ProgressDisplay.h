#pragma once

class QString;

namespace qf {

// Where a long output reports its advance: the window's progress bar (whose
// text is the status line) or the batch command's status output.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;

    // 0 to 100; tables of 2000 rows or more reach up to 100.05 on their last rows.
    virtual void setValue(double value) = 0;
    virtual void setText(const QString &text) = 0;
    // Lets pending window events run. Writers call it once per row and around
    // every progress step, so implementations should return at once unless
    // their time slice (a few milliseconds) has run out.
    virtual void yield() = 0;
};

} // namespace qf
