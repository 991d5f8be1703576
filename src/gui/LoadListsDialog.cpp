/*
 * Runs a multi-select open dialog for list files, with a text-file filter first and an all-files
 * filter second. Picking the second widens the view's name filter to "*" so that names without a
 * dot also show. A cancelled dialog gives an empty list; otherwise the folder and chosen files go
 * through dialogResultParts.
 */
#include "gui/LoadListsDialog.h"

#include "gui/AddFilesDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>

namespace qf {

namespace {
const QString TextFiles = QStringLiteral("Text Files (*.txt)");
const QString AllFiles = QStringLiteral("All Files (*.*)");

// "*.*" would hide names without a dot; "All Files" means every file.
void followFilter(QFileDialog &dialog, const QString &filter)
{
    if (filter != AllFiles)
        return;
    // With no file model among the dialog's children, the filter is left as it is.
    if (auto *model = dialog.findChild<QFileSystemModel *>())
        model->setNameFilters({QStringLiteral("*")});
}
} // namespace

QStringList runLoadListsDialog(QWidget *parent)
{
    QFileDialog dialog(parent);
    // The all-files fix reaches into the dialog's own file model, which exists only in Qt's
    // widget-based dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setWindowTitle(LoadListsTitle);
    dialog.setNameFilters({TextFiles, AllFiles});
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &filter) { followFilter(dialog, filter); });
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialogResultParts(dialog.directory().absolutePath(), dialog.selectedFiles());
}

} // namespace qf
