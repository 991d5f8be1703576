/*
 * Builds the context menu of the file list from three actions, held in m_actions under the
 * reporter and the tag "ListView1", plus the window's shared Stop action. Remove and Add Folder…
 * call into FileListController, and Add Folder… takes the same path as a drop. Open Containing
 * Folder and the folder chooser go through replaceable functions. The object's parent is the view,
 * so it is deleted along with it.
 */
#include "gui/FileListMenu.h"

#include "gui/FileListController.h"
#include "gui/FileListModel.h"
#include "gui/FileListView.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

namespace qf {

FileListMenu::FileListMenu(FileListController &controller, FileListView &view, MessageBoxReporter &reporter,
                           QAction &stop, QWidget &window)
    : QObject(&view),
      m_controller(controller),
      m_view(view),
      m_stop(stop),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      m_chooseFolder([&window] { return QFileDialog::getExistingDirectory(&window, QStringLiteral("Add Folder")); }),
      m_actions(*this, reporter, QStringLiteral("ListView1"))
{
    m_actions.add(QStringLiteral("&Remove"), "actionRemove", [this] { remove(); });
    m_actions.add(QStringLiteral("Open Containing &Folder"), "actionOpenContainingFolder", [this] { openFolder(); });
    m_actions.add(QStringLiteral("&Add Folder…"), "actionAddFolder", [this] { addFolder(); });
}

void FileListMenu::remove()
{
    m_controller.removeSelected();
}

void FileListMenu::openFolder()
{
    const QModelIndex current = m_view.currentIndex();
    auto *list = qobject_cast<FileListModel *>(m_view.model());
    // The current index must be valid, the view's model must be a FileListModel, and the row must
    // be inside the list.
    if (!current.isValid() || !list || current.row() >= list->count())
        return;
    // For "/data/a/b.txt" this opens "/data/a". The desktop's answer is ignored.
    m_openUrl(QUrl::fromLocalFile(QFileInfo(list->text(current.row())).absolutePath()));
}

void FileListMenu::addFolder()
{
    // A missing chooser function behaves like a cancelled dialog.
    const QString folder = m_chooseFolder ? m_chooseFolder() : QString();
    if (!folder.isEmpty())
        m_controller.addDropped({folder});
}

QMenu *FileListMenu::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const bool hasCurrent = m_view.currentIndex().isValid();
    for (QAction *action : m_actions.all()) {
        // The actions are shared by every menu built, so their enabled state is set afresh each
        // time. Add Folder… needs no current row and keeps whatever state it already had. The
        // caller owns the returned menu.
        if (action->objectName() != QLatin1String("actionAddFolder"))
            action->setEnabled(hasCurrent);
        menu->addAction(action);
    }
    menu->addSeparator();
    menu->addAction(&m_stop);
    return menu;
}

} // namespace qf
