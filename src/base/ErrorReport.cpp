/*
 * Builds error report text, implements the recording and standard-error reporters, and turns the
 * exception being handled into a code and description: Guard::reportCurrent sends the description
 * under its tag, while silently returns only the code.
 */
#include "base/ErrorReport.h"

#include "base/Failure.h"

#include <cstdio>
#include <exception>
#include <new>

namespace qf {

QString errorReportText(const QString &description, const QString &tag, int line, const QString &supportAddress)
{
    return description + QLatin1String("\r\n") + tag + QLatin1String("at line ") + QString::number(line)
           + QLatin1String("\r\r") + QLatin1String("Please email screenshot of this message to ") + supportAddress;
}

void RecordingReporter::report(const QString &description, const QString &tag, int line)
{
    entries.append({description, tag, line});
}

QList<int> RecordingReporter::lines() const
{
    QList<int> result;
    result.reserve(entries.size());
    for (const Entry &e : entries)
        result.append(e.line);
    return result;
}

StderrReporter::StderrReporter(QString supportAddress) : m_supportAddress(std::move(supportAddress)) { }

void StderrReporter::report(const QString &description, const QString &tag, int line)
{
    ++m_count;
    QByteArray text = errorReportText(description, tag, line, m_supportAddress).toUtf8();
    // The report's bare CRs would overwrite the line on a terminal.
    text.replace("\r\n", "\n").replace('\r', '\n');
    std::fprintf(stderr, "%s\n\n", text.constData());
    std::fflush(stderr);
}

namespace {
// Code and description of the exception being handled.
std::pair<int, QString> currentFailure()
{
    try {
        // Rethrows the exception in flight, so this must only be called from inside a catch
        // handler.
        throw;
    } catch (const Failure &f) {
        return {f.code(), f.description()};
    } catch (const std::bad_alloc &) {
        // Fixed codes for exceptions that carry none of their own.
        return {7, QStringLiteral("Out of memory")};
    } catch (const std::exception &e) {
        return {51, QString::fromUtf8(e.what())};
    } catch (...) {
        return {51, QStringLiteral("Internal error")};
    }
}
} // namespace

void Guard::reportCurrent(int line)
{
    const auto [code, description] = currentFailure();
    // Reports carry only the description; the code is used by silently.
    Q_UNUSED(code);
    m_reporter.report(description, m_tag, line);
}

int silently(const std::function<void()> &statement)
{
    try {
        statement();
        return 0;
    } catch (...) {
        return currentFailure().first;
    }
}

} // namespace qf
