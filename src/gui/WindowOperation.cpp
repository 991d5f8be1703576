/*
 * Lets long operations use the window: message boxes through a replaceable m_show function,
 * progress and status on the status bar, the busy pointer, and spaced-out event processing. Run is
 * a scope guard that counts nested runs; a user's stop request holds only while at least one run
 * is active and is cleared when the last one ends. While m_stopping is set, messages are not shown
 * and yield processes no events.
 */
#include "gui/WindowOperation.h"

#include "gui/FileListModel.h"
#include "gui/ResultsModel.h"
#include "gui/StatusProgressBar.h"
#include "gui/WindowPointer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {
// Each event-loop pass costs far more than a file's properties; a pass every
// few milliseconds keeps the window answering just as well.
constexpr qint64 YieldIntervalMs = 10;
} // namespace

WindowOperation::WindowOperation(StatusProgressBar &bar, WindowPointer &pointer, FileListModel &files,
                                 ResultsModel &results)
    : m_bar(bar), m_pointer(pointer), m_files(files), m_results(results)
{
}

MessageAnswer WindowOperation::show(const MessageRequest &request)
{
    // Whatever a box is about is in the lists while it is on screen: an error
    // report about a file comes with that file's row.
    m_results.flush();
    m_files.flush();
    // The lists are flushed even when no box is shown. Without a show function, or while stopping,
    // a default-constructed answer comes back.
    if (m_stopping || !m_show)
        return {};
    return m_show(request);
}

bool WindowOperation::ask(const QString &question)
{
    MessageRequest request;
    request.title = m_title;
    request.text = question;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    return show(request).button == QMessageBox::Yes;
}

void WindowOperation::requestUserStop()
{
    // A stop request outside any run is ignored.
    if (m_running > 0)
        m_userStop = true;
}

WindowOperation::Run::Run(WindowOperation &operation) : m_operation(operation)
{
    ++m_operation.m_running;
}

WindowOperation::Run::~Run()
{
    // Clearing the flag with the last run keeps the next operation from stopping at once.
    if (--m_operation.m_running == 0)
        m_operation.m_userStop = false;
}

QString stoppedMessage(qsizetype done, qsizetype total)
{
    return QStringLiteral("Stopped after %1 of %2 files.").arg(done).arg(total);
}

QString countedStatus(const QString &status, qsizetype file, qsizetype total, const QLocale &locale)
{
    return status + QStringLiteral(" (%1 of %2)").arg(locale.toString(file), locale.toString(total));
}

bool WindowOperation::isBusy() const
{
    return m_pointer.isBusy();
}

void WindowOperation::setBusy(bool busy)
{
    m_pointer.setState(busy ? WindowPointer::Busy : WindowPointer::Default);
}

int WindowOperation::barValue(double value)
{
    // NaN and infinities show as 0. Otherwise the value is floored and clamped: 99.9 gives 99, -5
    // gives 0, 250 gives 100.
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::floor(value), 0.0, 100.0));
}

void WindowOperation::setProgress(double value)
{
    m_bar.setValue(barValue(value));
}

void WindowOperation::setStatus(const QString &text)
{
    m_bar.setStatus(text);
}

void WindowOperation::setStatusTip(const QString &text)
{
    m_bar.setToolTip(text);
}

void WindowOperation::yield()
{
    if (m_stopping)
        return;
    // Events are processed at most once every YieldIntervalMs. The first call always processes,
    // since the clock has not yet been started.
    if (m_sinceYield.isValid() && m_sinceYield.elapsed() < YieldIntervalMs)
        return;
    QCoreApplication::processEvents();
    // Started after processEvents, so the interval counts from the end of the pass.
    m_sinceYield.start();
}

void WindowOperation::messageWithLinks(const QString &text)
{
    MessageRequest request;
    request.title = m_title;
    request.text = text;
    request.links = true;
    show(request);
}

void WindowOperation::message(const QString &text)
{
    MessageRequest request;
    request.title = m_title;
    request.text = text;
    show(request);
}

} // namespace qf
