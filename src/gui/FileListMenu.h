#pragma once

#include "gui/ListMenuActions.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QUrl;

namespace qf {

class FileListController;
class FileListView;
class MessageBoxReporter;

// The file list's (ListView1) context menu: Remove,
// Open Containing Folder, Add Folder… (the same scan a drop starts) and Stop.
// Each action's object name is "action" and its words ("actionRemove").
class FileListMenu final : public QObject
{
    Q_OBJECT
public:
    FileListMenu(FileListController &controller, FileListView &view, MessageBoxReporter &reporter, QAction &stop,
                 QWidget &window);

    // Hands a folder to the desktop (default: QDesktopServices).
    using OpenUrlFunction = std::function<bool(const QUrl &)>;
    void setOpenUrlFunction(OpenUrlFunction open) { m_openUrl = std::move(open); }
    // The folder chooser of "Add Folder…": the chosen folder, empty when cancelled.
    using ChooseFolderFunction = std::function<QString()>;
    void setChooseFolderFunction(ChooseFolderFunction choose) { m_chooseFolder = std::move(choose); }

    void remove();
    void openFolder();
    void addFolder();

    QMenu *buildMenu(QWidget *parent);

private:
    FileListController &m_controller;
    FileListView &m_view;
    QAction &m_stop;
    OpenUrlFunction m_openUrl;
    ChooseFolderFunction m_chooseFolder;
    ListMenuActions m_actions;
};

} // namespace qf
