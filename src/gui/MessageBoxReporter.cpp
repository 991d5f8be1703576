/*
 * Turns each failure report into a warning box shown through the stored message function. It keeps
 * a stack of operation scopes: ticking the box's check box makes the innermost scope count later
 * reports instead of showing them. Ending that scope pops it and, if anything was counted, shows
 * the count in an information box.
 */
#include "gui/MessageBoxReporter.h"

#include "base/SettingsStore.h"

namespace qf {

MessageBoxReporter::MessageBoxReporter(MessageFunction show) : m_show(std::move(show)) { }

void MessageBoxReporter::report(const QString &description, const QString &tag, int line)
{
    if (m_muted)
        return;
    // Once the innermost operation is suppressing, its reports are only counted, never shown.
    if (!m_scopes.empty() && m_scopes.back().suppressing) {
        ++m_scopes.back().suppressed;
        return;
    }
    MessageRequest request;
    request.title = Title;
    request.icon = QMessageBox::Warning;
    // Reading the address must not fail the report itself.
    QString address = DefaultSupportAddress;
    silently([&] { address = SettingsStore::supportAddress(); });
    request.text = errorReportText(description, tag, line, address);
    if (!m_scopes.empty())
        request.checkBoxText = SuppressText;
    // The box may run events that start or end other operations: look the
    // scope up again afterwards.
    const size_t depth = m_scopes.size();
    const MessageAnswer answer = m_show(request);
    // If the box's events ended this scope, the size is below depth and the tick is dropped; if
    // they opened more scopes, index depth-1 is still the original one. Example: depth 2, one
    // operation ends meanwhile, size 1, nothing is marked.
    if (answer.checkBoxTicked && depth > 0 && m_scopes.size() >= depth)
        m_scopes[depth - 1].suppressing = true;
}

void MessageBoxReporter::beginOperation()
{
    m_scopes.push_back({});
}

void MessageBoxReporter::endOperation()
{
    if (m_scopes.empty())
        return;
    const int suppressed = m_scopes.back().suppressed;
    m_scopes.pop_back();
    // A count gathered while muted is dropped with its scope.
    if (suppressed > 0 && !m_muted) {
        MessageRequest request;
        request.title = Title;
        request.icon = QMessageBox::Information;
        request.text = suppressedText(suppressed);
        m_show(request);
    }
}

QString MessageBoxReporter::suppressedText(int count)
{
    if (count == 1)
        return QStringLiteral("1 further error report was not shown.");
    return QStringLiteral("%1 further error reports were not shown.").arg(count);
}

} // namespace qf
