#include "gui/SaveReportDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>

#include <memory>

namespace qf {

namespace {

void showEveryFile(QFileDialog &dialog)
{
    if (auto *model = dialog.findChild<QFileSystemModel *>())
        model->setNameFilters({QStringLiteral("*")});
}

// On a change of filter, Qt's dialog gives a typed name the suffix of the
// filter's first pattern: "report.txt" would become "report.*" under "All
// Files". The name is kept as typed instead. The combo box reports the new
// index before the dialog applies the filter, so the name is taken there.
void keepTypedNameUnderAllFiles(QFileDialog &dialog)
{
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!combo || !edit)
        return;
    auto typed = std::make_shared<QString>();
    QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog, [edit, typed] { *typed = edit->text(); });
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [edit, typed](const QString &filter) {
        if (filter == AllFilesFilter && edit->text() != *typed)
            edit->setText(*typed);
    });
}

} // namespace

void configureSaveReportDialog(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowTitle(SaveReportTitle);
    dialog.setNameFilters({TextFilesFilter, AllFilesFilter});
    dialog.selectNameFilter(TextFilesFilter);
    dialog.setDefaultSuffix(QString());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        if (filter == AllFilesFilter)
            showEveryFile(dialog);
    });
    keepTypedNameUnderAllFiles(dialog);
}

QString runSaveReportDialog(QWidget *parent)
{
    QFileDialog dialog(parent);
    configureSaveReportDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace qf
