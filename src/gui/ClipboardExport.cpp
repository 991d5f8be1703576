#include "gui/ClipboardExport.h"

#include "output/ClipboardText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace qf {

namespace {

constexpr int MaxAttempts = 1000;

QClipboard *systemClipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// An attempt counts as taken when the clipboard reads back what was placed.
// While this program owns the clipboard the read-back is local, not a round
// trip to the display server.
template<typename Attempt, typename Took>
bool retry(Attempt attempt, Took took)
{
    for (int i = 0; i < MaxAttempts; ++i) {
        attempt();
        if (took())
            return true;
    }
    return false;
}

} // namespace

void ClearClipboard()
{
    QClipboard *clipboard = systemClipboard();
    if (!clipboard)
        return;
    retry([&] { clipboard->clear(); },
          [&] {
              const QMimeData *data = clipboard->mimeData();
              return !data || data->formats().isEmpty() || clipboard->text().isEmpty();
          });
}

bool SetClipboardText(const QString &text)
{
    QClipboard *clipboard = systemClipboard();
    if (!clipboard)
        return false;
    return retry([&] { clipboard->setText(text); }, [&] { return clipboard->text() == text; });
}

void CopyListviewToClipboard(const ResultsTable &table, Operation *operation)
{
    const std::optional<QString> text = CopyListviewToClipboardText(table, operation);
    if (!text)
        return;
    ClearClipboard();
    SetClipboardText(*text);
}

} // namespace qf
