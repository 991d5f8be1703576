#pragma once

#include <QCursor>

#include <optional>

class QString;
class QWidget;

namespace qf {

// The main window's pointer: one state for the whole window, the default
// arrow (0), the hourglass (11) or the custom pointer (99), which is the hand
// cursor read from HAND-M.CUR (the arrow while there is none). The window
// counts as busy while the hourglass shows.
class WindowPointer
{
public:
    static constexpr int Default = 0;
    static constexpr int Busy = 11;
    static constexpr int Custom = 99;

    explicit WindowPointer(QWidget &window) : m_window(window) { }

    int state() const { return m_state; }
    // Any other value sets the default.
    void setState(int state);
    bool isBusy() const { return m_state == Busy; }

    // Reads the hand cursor; a file that is no cursor throws Failure and
    // changes nothing.
    void loadHandCursor(const QString &path);
    bool hasHandCursor() const { return m_handCursor.has_value(); }

private:
    QWidget &m_window;
    int m_state = Default;
    std::optional<QCursor> m_handCursor;
};

} // namespace qf
