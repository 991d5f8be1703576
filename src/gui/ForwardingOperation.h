#pragma once

#include "base/Operation.h"
#include "gui/WindowOperation.h"

namespace qf {

// The window's operation as one long operation sees it: every call goes on
// to the window, and a subclass changes only what its operation does
// differently (what stops it, how it ends, what its status line says).
class ForwardingOperation : public Operation
{
public:
    explicit ForwardingOperation(WindowOperation &window) : m_window(window) { }

    void setBusy(bool busy) override { m_window.setBusy(busy); }
    void setProgress(double value) override { m_window.setProgress(value); }
    void setStatus(const QString &text) override { m_window.setStatus(text); }
    void yield() override { m_window.yield(); }
    void wait() override { m_window.wait(); }
    bool stopRequested() const override { return m_window.stopRequested(); }
    void message(const QString &text) override { m_window.message(text); }

protected:
    WindowOperation &window() const { return m_window; }

private:
    WindowOperation &m_window;
};

} // namespace qf
