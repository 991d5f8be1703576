#pragma once

#include "base/Operation.h"
#include "gui/MessageBoxes.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QString>

namespace qf {

class FileListModel;
class ResultsModel;
class StatusProgressBar;
class WindowPointer;

// What every long operation of the main window shows: the hourglass while
// busy, the progress bar with the status line as its text, a pass of the
// event loop at most every few milliseconds, and messages titled with the
// application title. Every message box of the window goes through here, so
// none shows once the window is closing; from then on the operation at hand
// is asked to stop.
class WindowOperation final : public Operation
{
public:
    WindowOperation(StatusProgressBar &bar, WindowPointer &pointer, FileListModel &files, ResultsModel &results);

    // Shows the window's message boxes (default: a modal QMessageBox).
    void setMessageFunction(MessageFunction show) { m_show = std::move(show); }
    void setTitle(const QString &title) { m_title = title; }
    const QString &title() const { return m_title; }

    // Shows the box as asked, or nothing once the window is closing.
    MessageAnswer show(const MessageRequest &request);
    // A titled question with Yes and No, shown as message() shows its text;
    // true only for Yes.
    bool ask(const QString &question);
    // The window is closing: nothing shows any more, yields return at once
    // and the operation under way ends after its file or row.
    void requestStop() { m_stopping = true; }
    bool isClosing() const { return m_stopping; }

    // The user asked the long operation under way to stop (Escape or Stop):
    // it ends after its file or row, as it would at the end, and says how far
    // it got. Asked while nothing runs, it does nothing.
    void requestUserStop();
    bool userStopRequested() const { return m_userStop; }
    // True while a stoppable operation runs.
    bool isRunning() const { return m_running > 0; }

    // Marks a stoppable operation for as long as it lives. Operations nest (a
    // click handled while another yields); a stop asked for ends them all,
    // and the flag falls when the outermost one ends.
    class Run
    {
    public:
        explicit Run(WindowOperation &operation);
        ~Run();
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;

    private:
        WindowOperation &m_operation;
    };
    // The hourglass shows (whoever set it).
    bool isBusy() const;

    void setBusy(bool busy) override;
    // Whole percentages within 0..100 (barValue).
    void setProgress(double value) override;
    void setStatus(const QString &text) override;
    // The status line's tool tip (empty: none).
    void setStatusTip(const QString &text);
    void yield() override;
    void wait() override { yield(); }
    bool stopRequested() const override { return m_stopping || m_userStop; }
    // Commits the rows both lists hold back first: what the message speaks
    // of is on screen when it shows.
    void message(const QString &text) override;
    // The same, with its web addresses clickable.
    void messageWithLinks(const QString &text);

    // Cut to a whole number and kept within 0..100, so the 100.05 that long
    // reports reach on their last rows shows as 100; 0 for NaN and infinities.
    static int barValue(double value);

private:
    StatusProgressBar &m_bar;
    WindowPointer &m_pointer;
    FileListModel &m_files;
    ResultsModel &m_results;
    MessageFunction m_show;
    QString m_title;
    QElapsedTimer m_sinceYield;
    bool m_stopping = false;
    bool m_userStop = false;
    int m_running = 0;
};

// The message a stopped operation ends with: "Stopped after N of M files."
QString stoppedMessage(qsizetype done, qsizetype total);
// The status line during a run: the run's own text, then how far it is, in
// the locale's digits: "Processing: a.txt (1,234 of 100,000)".
QString countedStatus(const QString &status, qsizetype file, qsizetype total, const QLocale &locale = QLocale());

} // namespace qf
