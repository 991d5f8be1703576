#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace qf {

class Failure;

// The default support address; the setting "SupportAddress" overrides it.
inline const QString DefaultSupportAddress = QStringLiteral("support@tarnwell.example");

// The text of an error report: description, CR LF, tag, "at line ", number,
// two bare CRs, then the request to send a screenshot to the support address.
QString errorReportText(const QString &description, const QString &tag, int line, const QString &supportAddress);

// Receives the failures of guarded procedures. The window shows a message box,
// the batch command writes to standard error, tests record.
class Reporter
{
public:
    virtual ~Reporter() = default;
    virtual void report(const QString &description, const QString &tag, int line) = 0;
};

// Keeps every report; for tests and for callers that decide later what to show.
class RecordingReporter final : public Reporter
{
public:
    struct Entry
    {
        QString description;
        QString tag;
        int line;
    };
    void report(const QString &description, const QString &tag, int line) override;
    QList<Entry> entries;
    QList<int> lines() const;
};

// Writes each report's full text to standard error.
class StderrReporter final : public Reporter
{
public:
    explicit StderrReporter(QString supportAddress);
    void report(const QString &description, const QString &tag, int line) override;
    int count() const { return m_count; }

private:
    QString m_supportAddress;
    int m_count = 0;
};

// One activation of a guarded procedure. Each numbered statement runs through
// run(); a failure inside it (also one raised by an unguarded callee) is
// reported with this procedure's tag and that statement's number, and the
// procedure goes on with its next statement.
class Guard
{
public:
    Guard(Reporter &reporter, QString tag) : m_reporter(reporter), m_tag(std::move(tag)) { }

    // Returns true when the statement completed.
    template<typename F>
    bool run(int line, F &&statement)
    {
        try {
            statement();
            return true;
        } catch (...) {
            reportCurrent(line);
            return false;
        }
    }

    const QString &tag() const { return m_tag; }
    Reporter &reporter() const { return m_reporter; }

private:
    void reportCurrent(int line);

    Reporter &m_reporter;
    QString m_tag;
};

// Silent mode: runs the statement with failures suppressed and returns the
// failure code, 0 when it completed.
int silently(const std::function<void()> &statement);

} // namespace qf
