#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

namespace qf {

// The local paths a drag offers, in the drag's order: the file URLs of its
// text/uri-list. Empty when it offers no local file at all.
QStringList localPathsOf(const QMimeData *data);

// Lets files and folders be dropped on a list: a drag that offers local
// files is accepted with its proposed action; anything else shows the
// no-drop pointer and a drop of it changes nothing. The dropped paths are
// handed on after the drop has completed, so the dragging program is not
// kept waiting while a folder is scanned.
class FileDropTarget final : public QObject
{
    Q_OBJECT
public:
    using DropFunction = std::function<void(const QStringList &paths)>;

    FileDropTarget(QWidget *list, DropFunction dropped);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DropFunction m_dropped;
};

} // namespace qf
