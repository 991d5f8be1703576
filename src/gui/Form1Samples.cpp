// The main window's sample files: "Load Sample/Example Files" and the offer
// to open the sample folder.
#include "gui/Form1.h"
#include "gui/WindowTags.h"

#include "base/ErrorReport.h"
#include "filelist/Samples.h"

#include <QDesktopServices>
#include <QUrl>

namespace qf {

namespace {
const QString OpenFolderQuestion = QStringLiteral(
        "Would you like this software to open the folder where these sample files are stored (so that you can "
        "view them before working with them)?");
} // namespace

void Form1::PushButton8_Click()
{
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, Tag::LoadSamples);
    guard.run(100, [&] { LoadSampleFiles(m_fileList); });
}

void Form1::LoadSampleFiles(FileListModel &list)
{
    addRecordedSamples(list.paths());
    // The question shows over the rows just added.
    list.flush();

    MessageRequest request;
    request.title = m_applicationTitle;
    request.text = OpenFolderQuestion;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    if (showMessage(request).button != QMessageBox::Yes)
        return;
    const QString folder = sampleFolder(m_programFolder);
    // The file browser opens it; what it answers is not examined.
    if (m_openFolder)
        m_openFolder(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace qf
