/*
 * Collects the failures an extraction run reports. Each one becomes a line naming the file and
 * property, or is handed to a listener. report() counts each failure, and in the box form writes
 * it to standard error at once. flushRow() gives waiting failures the row's path, and a failed
 * look-up stands in for that row's per-property failures. flush() writes failures that belong to
 * no row, and fileError() writes at once.
 */
#include "cli/BatchReporter.h"

#include "base/ProcedureTags.h"
#include "base/SettingsStore.h"
#include "cli/BatchOptions.h"
#include "extract/Property.h"

#include <optional>

namespace qf::batch {

namespace {

// The property whose cell a failure of the extraction run was about: its
// statements run from the box test to the cursor's advance (Size's through
// the unit tests to 280); the size conversion reports under its own tag.
std::optional<Property> propertyOf(const RecordingReporter::Entry &e)
{
    if (e.tag == Tag::ConvertUnit)
        return Property::Size;
    if (e.tag != Tag::Extract)
        return std::nullopt;
    for (const PropertyInfo &info : Properties) {
        const int last = info.property == Property::Size ? 280 : info.cellStatement + 4;
        if (e.line >= info.cellStatement && e.line <= last)
            return info.property;
    }
    return std::nullopt;
}

// The statement of the run that looks the file up.
constexpr int LookupStatement = 206;

} // namespace

// The stderr reporter gets SettingsStore::supportAddress() only in the box form, and an empty
// string otherwise.
BatchReporter::BatchReporter(bool box, bool quiet, LineWriter writeLine, std::function<void()> beforeBox)
    : m_box(box),
      m_quiet(quiet),
      m_writeLine(std::move(writeLine)),
      m_beforeBox(std::move(beforeBox)),
      m_stderr(box ? SettingsStore::supportAddress() : QString())
{
}

void BatchReporter::report(const QString &description, const QString &tag, int line)
{
    ++m_count;
    if (m_box && !m_quiet) {
        if (m_beforeBox)
            m_beforeBox();
        m_stderr.report(description, tag, line);
    }
    // An entry is kept only when a line will be written later or a listener must see it; otherwise
    // it is only counted.
    if ((!m_box && !m_quiet) || m_listener)
        m_pending.append({description, tag, line});
}

void BatchReporter::flushRow(const QString &path)
{
    // The look-up failure is found before any entry is written, wherever it stands, so no
    // per-property line slips out ahead of it.
    bool lookupFailed = false;
    for (const RecordingReporter::Entry &e : std::as_const(m_pending))
        if (e.tag == Tag::Extract && e.line == LookupStatement)
            lookupFailed = true;
    for (const RecordingReporter::Entry &e : std::as_const(m_pending)) {
        const std::optional<Property> property = propertyOf(e);
        if (lookupFailed && property)
            continue; // follows from the failed look-up
        if (m_listener)
            m_listener(path, property ? QString(propertyInfo(*property).batchNameText()) : QString(), e.description);
        // The box form already wrote the entry in report(), and the quiet form writes nothing; the
        // listener above still saw it.
        if (m_box || m_quiet)
            continue;
        QString text = quotedName(path) + QStringLiteral(": ");
        if (property)
            text += propertyInfo(*property).batchNameText() + QStringLiteral(": ");
        line(text + e.description);
    }
    m_pending.clear();
}

void BatchReporter::flush()
{
    for (const RecordingReporter::Entry &e : std::as_const(m_pending)) {
        if (m_listener)
            m_listener(QString(), QString(), e.description);
        if (!m_box && !m_quiet)
            line(e.description);
    }
    m_pending.clear();
}

// The path is already known, so the failure is written at once rather than waiting.
void BatchReporter::fileError(const QString &path, QLatin1StringView property, const QString &reason)
{
    ++m_count;
    if (m_listener)
        m_listener(path, property, reason);
    if (!m_quiet)
        line(quotedName(path) + QStringLiteral(": ") + property + QStringLiteral(": ") + reason);
}

void BatchReporter::line(const QString &text)
{
    m_writeLine(text);
}

} // namespace qf::batch
