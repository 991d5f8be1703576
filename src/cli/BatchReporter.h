#pragma once

#include "base/ErrorReport.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <functional>

namespace qf::batch {

// Failures as one line each that names the file and the property:
// "PATH: PROPERTY: reason" (the caller puts the command's name in front). A
// file that cannot be looked up is one line, "PATH: reason", not one per
// property. The run reports a row's failures before it hands the row on, so
// they wait here until the row's path is known. With the box form, each
// report is written to standard error as the window shows it.
class BatchReporter final : public Reporter
{
public:
    using LineWriter = std::function<void(const QString &line)>;
    // `beforeBox` runs before a report in the box form is written.
    BatchReporter(bool box, bool quiet, LineWriter writeLine, std::function<void()> beforeBox = {});

    void report(const QString &description, const QString &tag, int line) override;

    // The waiting failures, which belong to the row of `path`.
    void flushRow(const QString &path);
    // The waiting failures, which belong to no row (a folder scan, a list file).
    void flush();
    // A failure of the batch command's own, for a property of a file.
    void fileError(const QString &path, QLatin1StringView property, const QString &reason);

    // Every failure so far, shown or not.
    int count() const { return m_count; }

    // Also hands every failure, shown or not, to `listener`: the path and
    // property it belongs to (empty where it belongs to none) and its reason.
    using FailureListener = std::function<void(const QString &path, const QString &property, const QString &reason)>;
    void setFailureListener(FailureListener listener) { m_listener = std::move(listener); }

private:
    void line(const QString &text);

    bool m_box;
    bool m_quiet;
    LineWriter m_writeLine;
    std::function<void()> m_beforeBox;
    StderrReporter m_stderr;
    QList<RecordingReporter::Entry> m_pending;
    FailureListener m_listener;
    int m_count = 0;
};

} // namespace qf::batch
