#pragma once

#include "base/ErrorReport.h"
#include "gui/MessageBoxes.h"

#include <vector>

namespace qf {

// The window's reporter: each report is a warning box titled "Application
// Error". Within an operation the box offers "Don't show further errors of
// this operation"; once ticked, the operation's later reports are only
// counted, and the count is shown when the operation ends. Operations nest
// (a click handled while a run yields): reports go to the innermost one.
class MessageBoxReporter final : public Reporter
{
public:
    static inline const QString Title = QStringLiteral("Application Error");
    static inline const QString SuppressText = QStringLiteral("Don't show further errors of this operation");

    explicit MessageBoxReporter(MessageFunction show);

    void setMessageFunction(MessageFunction show) { m_show = std::move(show); }
    // While muted (the program is ending) reports are dropped.
    void setMuted(bool muted) { m_muted = muted; }

    void report(const QString &description, const QString &tag, int line) override;

    void beginOperation();
    void endOperation();

    // Marks one operation for as long as it lives.
    class Operation
    {
    public:
        explicit Operation(MessageBoxReporter &reporter) : m_reporter(reporter) { m_reporter.beginOperation(); }
        ~Operation() { m_reporter.endOperation(); }
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        MessageBoxReporter &m_reporter;
    };

    static QString suppressedText(int count);

private:
    struct Scope
    {
        bool suppressing = false;
        int suppressed = 0;
    };

    MessageFunction m_show;
    std::vector<Scope> m_scopes;
    bool m_muted = false;
};

} // namespace qf
