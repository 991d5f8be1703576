#pragma once

#include <QString>
#include <QStringView>

// Location tags of the window's procedures, exactly as its reports show them:
// "in Quillfacet2021/08/31.Form1.", the procedure's name and one blank. They
// live below both front ends: the batch command reports under the same tags,
// so that its reports read as the window's do.
namespace qf::Tag {

inline QString ofForm1(QStringView procedure)
{
    QString tag = QStringLiteral("in Quillfacet2021/08/31.Form1.");
    tag += procedure;
    tag += u' ';
    return tag;
}

inline const QString FormLoad = ofForm1(u"Form_Load");
inline const QString Help = ofForm1(u"PushButton7_Click");
inline const QString LoadSamples = ofForm1(u"PushButton8_Click");
inline const QString AddFiles = ofForm1(u"PushButton5_Click");
inline const QString LoadLists = ofForm1(u"PushButton3_Click");
inline const QString ClearFileList = ofForm1(u"PushButton11_Click");
inline const QString ClearResults = ofForm1(u"PushButton9_Click");
inline const QString Extract = ofForm1(u"PushButton4_Click");
inline const QString ConvertUnit = ofForm1(u"ConvertUnitTo");
inline const QString SaveReport = ofForm1(u"PushButton6_Click");
inline const QString Clipboard = ofForm1(u"PushButton18_Click");
inline const QString Spreadsheet = ofForm1(u"PushButton12_Click");

} // namespace qf::Tag
