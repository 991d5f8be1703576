#include "gui/AddFilesDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>

namespace qf {

QStringList dialogResultParts(const QString &folder, const QStringList &selectedPaths)
{
    if (selectedPaths.isEmpty())
        return {};
    if (selectedPaths.size() == 1)
        return selectedPaths;
    QStringList parts{folder};
    const QDir dir(folder);
    for (const QString &path : selectedPaths) {
        // Names typed into the dialog may lie in another folder; a relative
        // path still names the same file when joined to the folder.
        parts.append(dir.relativeFilePath(path));
    }
    return parts;
}

namespace {
void showEveryFile(QFileDialog &dialog)
{
    if (auto *model = dialog.findChild<QFileSystemModel *>())
        model->setNameFilters({QStringLiteral("*")});
}
} // namespace

void configureAddFilesDialog(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setWindowTitle(AddFilesTitle);
    dialog.setNameFilter(AddFilesFilter);
    showEveryFile(dialog);
    // Choosing the entry again would bring its literal patterns back.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog] { showEveryFile(dialog); });
}

QStringList runAddFilesDialog(QWidget *parent)
{
    QFileDialog dialog(parent);
    configureAddFilesDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialogResultParts(dialog.directory().absolutePath(), dialog.selectedFiles());
}

} // namespace qf
