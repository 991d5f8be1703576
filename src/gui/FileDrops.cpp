/*
 * Turns drags over a list widget into local file paths and hands dropped paths to a callback.
 * localPathsOf keeps only the local-file URLs of the drag's data, and the event filter uses it
 * twice: to accept or refuse each DragEnter and DragMove, and to collect the paths on Drop. The
 * filter watches the widget and, for a scroll area, its viewport as well. The callback runs from a
 * zero-delay timer, after the drop event has returned.
 */
#include "gui/FileDrops.h"

#include "platform/FileNames.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace qf {

QStringList localPathsOf(const QMimeData *data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            // The path's bytes, as the URL carries them percent-encoded,
            // decoded as a file name: a leading U+FEFF or a byte that is not
            // UTF-8 must not turn the name into that of another file.
            const bool local = url.host().isEmpty() || url.host() == QLatin1String("localhost");
            // FullyEncoded keeps the path all ASCII, so toLatin1 loses nothing: "/tmp/%C3%A9.txt"
            // gives the bytes of "/tmp/" followed by 0xC3 0xA9 and ".txt". The name is then built
            // from those bytes. A URL naming another host goes through toLocalFile instead.
            const QString path = local ? platform::decodeFileName(
                                         QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()))
                                       : url.toLocalFile();
            // A URL whose path decodes to nothing adds no entry.
            if (!path.isEmpty())
                paths.append(path);
        }
    }
    return paths;
}

FileDropTarget::FileDropTarget(QWidget *list, DropFunction dropped) : QObject(list), m_dropped(std::move(dropped))
{
    list->setAcceptDrops(true);
    // Item views take drag events on their viewport.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(list)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
    list->installEventFilter(this);
}

bool FileDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // The cast also holds for DragEnter, because QDragEnterEvent derives from QDragMoveEvent.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (localPathsOf(drag->mimeData()).isEmpty()) {
            drag->setDropAction(Qt::IgnoreAction);
            drag->ignore();
        } else {
            drag->acceptProposedAction();
        }
        // Returning true keeps the item view's own drag handling out, whether the drag was
        // accepted or refused.
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = localPathsOf(drop->mimeData());
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The paths are captured by value. Because the timer is tied to this object, the callback
        // is dropped if the target is destroyed before the timer fires.
        QTimer::singleShot(0, this, [this, paths] { m_dropped(paths); });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace qf
