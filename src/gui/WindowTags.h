#pragma once

#include <QString>

// Location tags of the window's guarded procedures, exactly as its reports
// show them. The batch command reports under the same tags, so that its
// reports read as the window's do.
namespace qf::Tag {
inline const QString FormLoad = QStringLiteral("in Quillfacet2021/08/31.Form1.Form_Load ");
inline const QString Help = QStringLiteral("in Quillfacet2021/08/31.Form1.PushButton7_Click ");
inline const QString LoadSamples = QStringLiteral("in Quillfacet2021/08/31.Form1.PushButton8_Click ");
inline const QString AddFiles = QStringLiteral("in Quillfacet2021/08/31.Form1.PushButton5_Click ");
inline const QString LoadLists = QStringLiteral("in Quillfacet2021/08/31.Form1.PushButton3_Click ");
inline const QString ClearFileList = QStringLiteral("in Quillfacet2021/08/31.Form1.PushButton11_Click ");
inline const QString ClearResults = QStringLiteral("in Quillfacet2021/08/31.Form1.PushButton9_Click ");
inline const QString Extract = QStringLiteral("in Quillfacet2021/08/31.Form1.PushButton4_Click ");
inline const QString ConvertUnit = QStringLiteral("in Quillfacet2021/08/31.Form1.ConvertUnitTo ");
inline const QString SaveReport = QStringLiteral("in Quillfacet2021/08/31.Form1.PushButton6_Click ");
inline const QString Clipboard = QStringLiteral("in Quillfacet2021/08/31.Form1.PushButton18_Click ");
inline const QString Spreadsheet = QStringLiteral("in Quillfacet2021/08/31.Form1.PushButton12_Click ");
} // namespace qf::Tag
