#include "gui/FileListMenu.h"

#include "gui/FileListController.h"
#include "gui/FileListModel.h"
#include "gui/FileListView.h"
#include "gui/MessageBoxReporter.h"
#include "gui/WindowTags.h"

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
      m_reporter(reporter),
      m_stop(stop),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); }),
      m_chooseFolder([&window] { return QFileDialog::getExistingDirectory(&window, QStringLiteral("Add Folder")); })
{
    addAction(QStringLiteral("&Remove"), "actionRemove", [this] { remove(); });
    addAction(QStringLiteral("Open Containing &Folder"), "actionOpenContainingFolder", [this] { openFolder(); });
    addAction(QStringLiteral("&Add Folder…"), "actionAddFolder", [this] { addFolder(); });
}

QAction *FileListMenu::addAction(const QString &text, const char *name, std::function<void()> triggered)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    const QString procedure = QString::fromLatin1(name).mid(6); // after "action"
    connect(action, &QAction::triggered, this, [this, procedure, triggered] {
        MessageBoxReporter::Operation scope(m_reporter);
        runWithoutGuard(m_reporter, QStringLiteral("ListView1_") + procedure, triggered);
    });
    m_actions.push_back(action);
    return action;
}

void FileListMenu::remove()
{
    m_controller.removeSelected();
}

void FileListMenu::openFolder()
{
    const QModelIndex current = m_view.currentIndex();
    auto *list = qobject_cast<FileListModel *>(m_view.model());
    if (!current.isValid() || !list || current.row() >= list->count())
        return;
    m_openUrl(QUrl::fromLocalFile(QFileInfo(list->text(current.row())).absolutePath()));
}

void FileListMenu::addFolder()
{
    const QString folder = m_chooseFolder ? m_chooseFolder() : QString();
    if (!folder.isEmpty())
        m_controller.addDropped({folder});
}

QMenu *FileListMenu::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const bool hasCurrent = m_view.currentIndex().isValid();
    for (QAction *action : m_actions) {
        if (action->objectName() != QLatin1String("actionAddFolder"))
            action->setEnabled(hasCurrent);
        menu->addAction(action);
    }
    menu->addSeparator();
    menu->addAction(&m_stop);
    return menu;
}

} // namespace qf
