// The file list's other sources: list files and dropped files and folders.

#include "gui/Form1.h"
#include "gui/WindowTags.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "filelist/FolderScan.h"
#include "filelist/ListFileLoader.h"
#include "filelist/PathSlashes.h"

namespace qf {

void Form1::PushButton3_Click()
{
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, Tag::LoadLists);
    // Statements 100 to 106 configure the dialog; the dialog function does
    // that itself, so their failures surface with the dialog at 108.
    QStringList parts;
    guard.run(108, [&] { parts = m_openLists(); });
    const qsizetype n = parts.size() - 1;
    guard.run(112, [&] { setPointerState(PointerBusy); });
    auto load = [&](const QString &path) {
        if (LoadFileToListview(m_fileList.paths(), path) == ListFileResult::NotFound)
            message(QStringLiteral("File not found"));
    };
    if (n == 0) {
        QString path;
        guard.run(116, [&] { path = parts.at(0); });
        guard.run(118, [&] { load(path); });
    } else if (n > 0) {
        for (qsizetype i = 1; i <= n; ++i) {
            QString path;
            guard.run(128, [&] { path = parts.at(0) + u'/' + parts.at(i); });
            guard.run(130, [&] { path = FixPathSlashes(path); });
            guard.run(132, [&] { load(path); });
        }
    }
    m_fileList.flush();
    guard.run(136, [&] { setPointerState(PointerDefault); });
}

void Form1::ListView1_OLEDragDrop(const QStringList &paths)
{
    // A drop has no guard of its own: the folder walk reports its failures
    // under its own tag, and anything else that fails is reported here
    // rather than ending the program.
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, QStringLiteral("in Quillfacet2021/08/31.Form1.ListView1_OLEDragDrop "));
    guard.run(0, [&] { AddDroppedPaths(paths, m_fileList.paths(), m_reporter, *this); });
    m_fileList.flush();
}

} // namespace qf
