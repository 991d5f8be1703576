// The main window: layout, start-up from stored choices, the choices' click
// handlers, Help, Add Files and an extraction run from the button. Messages
// are answered through the window's message function.
#include "CursorBytes.h"
#include "FormFixture.h"
#include "TestFiles.h"

#include "base/ErrorReport.h"
#include "base/Failure.h"
#include "base/SettingsStore.h"
#include "extract/Formatting.h"
#include "gui/ExtractionController.h"
#include "gui/FileListController.h"
#include "gui/MessageBoxes.h"
#include "gui/WindowLayout.h"
#include "gui/WindowTags.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qf;

using Settings = QMap<QString, QString>;

// Drives the main window Form1 through a FormFixture. The fixture gives each test its own settings
// store and program folder, and it records every message request and error report instead of
// showing them. Its answer function decides how a request is answered.
class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartWithoutSettings();
    void windowIsFixedWhiteAndTitled();
    void windowGrowsAndScrolls_data();
    void windowGrowsAndScrolls();
    void windowIsPlacedOnTheScreen_data();
    void windowIsPlacedOnTheScreen();
    void controlsSitAtTheirPlaces_data();
    void controlsSitAtTheirPlaces();
    void tabOrderFollowsTabIndex();

    void startUpRestoresStoredChoices_data();
    void startUpRestoresStoredChoices();
    void unwritableSettingsAreReportedAndChoicesStay_data();
    void unwritableSettingsAreReportedAndChoicesStay();

    void handCursor_data();
    void handCursor();

    void checkBoxClickStoresAtOnce();
    void selectAllTwice();
    void selectAllStoresOnlyChangedBoxes();
    void selectAllWithUnwritableSettings();
    void optionClickRewritesAllFour_data();
    void optionClickRewritesAllFour();
    void clickingTheSelectedOptionKeepsIt();
    void optionClickAfterNoneSelected();
    void optionArrowKeysMoveTheSelection_data();
    void optionArrowKeysMoveTheSelection();
    void optionGroupIsOneTabStop_data();
    void optionGroupIsOneTabStop();

    void helpMessage();

    void addFilesAppendsDialogResult_data();
    void addFilesAppendsDialogResult();
    void addFilesDialogFailureIsReported();
    void addFilesUsesQtDialog();

    void extractionRunFromTheButton();
    void extractionWithEmptyList();
    void extractionOverVanishedFilesCanSuppressReports();
    void closingDuringRunEndsQuietly();

private:
    // The layout test passes false. Every other test builds the window with the default true.
    std::unique_ptr<Form1> makeForm(bool load = true) { return m_fixture->makeForm(load); }
    // Returns the values the fixture recorded for error reports whose tag matches, in report
    // order. Tests compare this list with the number of messages, so each report here is also one
    // message.
    QList<int> reportLines(const QString &tag) const { return m_fixture->reportLines(tag); }
    QStringList messageTexts(const QString &title) const { return m_fixture->messageTexts(title); }
    // The default "<absent>" tells a missing key apart from a key stored as an empty string, which
    // the Snapshot check relies on.
    static QString stored(const QString &key) { return SettingsStore::read(key, QStringLiteral("<absent>")); }
    // Returns the INI path QSettings uses in user scope for the organisation name given here. init
    // requires it to lie inside the fixture's private settings folder, so no test writes to the
    // real user settings.
    static QString settingsFile();

    // Recreated in init and destroyed in cleanup, so no settings, files or recorded messages pass
    // from one test or data row to the next.
    std::unique_ptr<FormFixture> m_fixture;
};

void TestForm1::init()
{
    // A fresh, private settings store for every test.
    m_fixture = std::make_unique<FormFixture>();
    // A fixture that failed to set up stops the test here, before any window is made.
    QVERIFY(m_fixture->isValid());
    // Proves the settings redirection took effect. Without it, tests that put a folder or FIFO at
    // this path would act on a different file.
    QCOMPARE(settingsFile(), m_fixture->settings.filePath(QStringLiteral("Tarnwell.ini")));
}

void TestForm1::cleanup()
{
    m_fixture.reset();
}

QString TestForm1::settingsFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tarnwell")).fileName();
}

namespace {
// Check1..Check13 are the property boxes and Check111 is the Select All box. control() looks the
// child up by object name.
QCheckBox *check(QWidget *form, int number)
{
    return control<QCheckBox>(form, QStringLiteral("Check%1").arg(number));
}

QRadioButton *option(QWidget *form, int number)
{
    return control<QRadioButton>(form, QStringLiteral("Option%1").arg(number));
}

// "1" for each ticked box Check1..Check13.
QString tickedBoxes(QWidget *form)
{
    // Example: with only Check5 unticked, the string is "1111011111111".
    QString s;
    for (int n = 1; n <= 13; ++n)
        s += check(form, n)->checkState() == Qt::Checked ? u'1' : u'0';
    return s;
}

// Gives four characters, Option1 first: "0010" means only Option3 is checked, and "0000" means
// none is.
QString selectedOptions(QWidget *form)
{
    QString s;
    for (int n = 1; n <= 4; ++n)
        s += option(form, n)->isChecked() ? u'1' : u'0';
    return s;
}

// Reads the horizontal header text of each model column, so a list's columns can be compared as
// one string list.
QStringList headers(QTreeView *view)
{
    QStringList list;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        list.append(view->model()->headerData(c, Qt::Horizontal).toString());
    return list;
}

// Widths come from the view in pixels, not from the model.
QList<int> columnWidths(QTreeView *view)
{
    QList<int> list;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        list.append(view->columnWidth(c));
    return list;
}
} // namespace

// With an empty settings store, checks the titles, the list headers and widths, the default
// choices, what start-up writes back, and the idle pointer and progress bar.
void TestForm1::firstStartWithoutSettings()
{
    auto form = makeForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("Quillfacet Software"));
    QCOMPARE(form->applicationTitle(), QStringLiteral("Quillfacet"));
    QVERIFY(!form->windowIcon().isNull());

    auto *list1 = control<QTreeView>(form.get(), QStringLiteral("ListView1"));
    auto *list2 = control<QTreeView>(form.get(), QStringLiteral("ListView2"));
    QCOMPARE(headers(list1), QStringList{QStringLiteral("File(s)")});
    QCOMPARE(headers(list2), QStringList{QStringLiteral("Filename")});
    // 7000 twips at 15 twips per pixel.
    QCOMPARE(columnWidths(list1), QList<int>{466});
    QCOMPARE(columnWidths(list2), QList<int>{466});
    // The results model keeps the width in twips. The views get 466 because 7000 / 15 = 466.67 and
    // the fraction is dropped.
    QCOMPARE(form->results().columnWidthTwips(0), 7000);

    // Bytes is the default unit and every property box starts ticked.
    QCOMPARE(selectedOptions(form.get()), QStringLiteral("1000"));
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("1111111111111"));
    // Select All starts unticked with its "Select All" caption, even though all thirteen boxes are
    // ticked.
    QCOMPARE(check(form.get(), 111)->checkState(), Qt::Unchecked);
    QCOMPARE(check(form.get(), 111)->text(), QStringLiteral("Select All"));

    // Restoring the boxes ran their handlers; Bytes was already selected.
    for (int n = 1; n <= 13; ++n)
        QCOMPARE(stored(QStringLiteral("Check%1").arg(n)), QStringLiteral("1"));
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(stored(QStringLiteral("Option%1").arg(n)), QStringLiteral("<absent>"));
    // The sample list is recorded, empty here: the program folder has no Samples.
    QCOMPARE(stored(QStringLiteral("Snapshot")), QString());

    // A first start makes no message request, and the pointer is in state 0 with no hand cursor
    // loaded.
    QVERIFY2(m_fixture->messages.isEmpty(), "a first start shows nothing");
    QVERIFY(!form->pointer().hasHandCursor());
    QCOMPARE(form->pointer().state(), 0);
    auto *bar = control<QProgressBar>(form.get(), QStringLiteral("ProgressBar1"));
    // While idle, the bar shows its caption text at value 0.
    QCOMPARE(bar->text(), QStringLiteral("Progress Bar"));
    QCOMPARE(bar->value(), 0);
}

// Checks the design size and the resize limits, the window buttons, the white filled background,
// the fonts of the window and its controls, the list views' settings, and centring once shown.
void TestForm1::windowIsFixedWhiteAndTitled()
{
    auto form = makeForm();
    // The design size to start with; the user may enlarge the window, and a
    // small screen may shrink it (it then scrolls).
    QCOMPARE(form->size(), QSize(536, 733));
    // The limits let the window shrink below and grow far above the design size 536 x 733.
    QVERIFY(form->minimumSize().width() < 536 && form->minimumSize().height() < 733);
    QVERIFY(form->maximumSize().width() > 2000 && form->maximumSize().height() > 2000);
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(form->autoFillBackground());

    QCOMPARE(form->font().family(), QStringLiteral("Arial"));
    QVERIFY(form->font().bold());
    QCOMPARE(form->font().pointSizeF(), 9.0);
    const auto buttons = form->findChildren<QPushButton *>();
    // Exactly ten push buttons exist, all at 11.25 point bold. Adding a button changes this count.
    QCOMPARE(buttons.size(), 10);
    for (QPushButton *b : buttons) {
        QCOMPARE(b->font().pointSizeF(), 11.25);
        QVERIFY(b->font().bold());
    }
    // One box, one option and one list stand in for the 9 point bold font of the other controls.
    for (QWidget *w : {static_cast<QWidget *>(check(form.get(), 5)), static_cast<QWidget *>(option(form.get(), 2)),
                       form->findChild<QWidget *>(QStringLiteral("ListView1"))}) {
        QCOMPARE(w->font().pointSizeF(), 9.0);
        QVERIFY(w->font().bold());
    }

    auto *list1 = control<QTreeView>(form.get(), QStringLiteral("ListView1"));
    QCOMPARE(list1->toolTip(), QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                                              "to right and out of window to reveal full names."));
    // Both lists are flat with uniform rows and extended selection. The last column does not
    // stretch, so the widths set by the code stay as set.
    for (QTreeView *view : {list1, control<QTreeView>(form.get(), QStringLiteral("ListView2"))}) {
        QVERIFY(!view->rootIsDecorated());
        QVERIFY(view->uniformRowHeights());
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(!view->header()->stretchLastSection());
    }
    auto *bar = control<QProgressBar>(form.get(), QStringLiteral("ProgressBar1"));
    // With a range of 0..100 the bar shows percentages: the first of three files gives 33 in the
    // extraction test.
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);

    // Shown centred on its screen; the frame, known only once shown, may
    // shift the client area by its border width.
    form->showCentred();
    // The window's geometry with its frame is only settled once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QRect screen = form->screen()->availableGeometry();
    const QPoint offset = form->geometry().center() - screen.center();
    // Allows up to 4 pixels either way for the frame border.
    QVERIFY2(qAbs(offset.x()) <= 4 && qAbs(offset.y()) <= 4,
             qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
}

void TestForm1::controlsSitAtTheirPlaces_data()
{
    // A caption is a button's text or a frame's title. It is left empty for the lists and the bar,
    // which have none.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("rect");
    // Twips divided by 15, partial pixels dropped; frame children relative to the frame.
    QTest::newRow("PushButton7") << "PushButton7"
                                 << "Help" << QRect(8, 8, 520, 27);
    QTest::newRow("ListView1") << "ListView1"
                               << "" << QRect(8, 42, 520, 138);
    QTest::newRow("PushButton5") << "PushButton5"
                                 << "Add Files To List" << QRect(8, 186, 256, 27);
    QTest::newRow("PushButton3") << "PushButton3"
                                 << "Load File List From Text File" << QRect(272, 186, 256, 27);
    QTest::newRow("PushButton11") << "PushButton11"
                                  << "Clear List" << QRect(8, 220, 256, 27);
    QTest::newRow("PushButton8") << "PushButton8"
                                 << "Load Sample/Example Files" << QRect(272, 220, 256, 27);
    QTest::newRow("Frame1") << "Frame1"
                            << "Property Options" << QRect(8, 250, 520, 141);
    QTest::newRow("Frame2") << "Frame2"
                            << "Size Unit" << QRect(8, 394, 520, 47);
    QTest::newRow("PushButton4") << "PushButton4"
                                 << "Start Extracting" << QRect(8, 450, 520, 27);
    QTest::newRow("ProgressBar1") << "ProgressBar1"
                                  << "" << QRect(8, 486, 520, 27);
    QTest::newRow("ListView2") << "ListView2"
                               << "" << QRect(8, 521, 520, 138);
    QTest::newRow("PushButton6") << "PushButton6"
                                 << "Save Results As Text File" << QRect(8, 665, 256, 27);
    QTest::newRow("PushButton12") << "PushButton12"
                                  << "Save Results As Excel File" << QRect(272, 665, 256, 27);
    QTest::newRow("PushButton18") << "PushButton18"
                                  << "Copy Results To Clipboard" << QRect(8, 699, 256, 27);
    QTest::newRow("PushButton9") << "PushButton9"
                                 << "Clear List" << QRect(272, 699, 256, 27);
    // Check111 through Check13 and the options have small coordinates because they are placed
    // relative to their frame.
    QTest::newRow("Check111") << "Check111"
                              << "Select All" << QRect(16, 20, 107, 19);
    QTest::newRow("Check1") << "Check1"
                            << "Attributes" << QRect(16, 43, 91, 19);
    QTest::newRow("Check4") << "Check4"
                            << "Date Created" << QRect(120, 43, 115, 19);
    QTest::newRow("Check7") << "Check7"
                            << "Drive" << QRect(264, 43, 99, 19);
    QTest::newRow("Check10") << "Check10"
                             << "Path" << QRect(384, 43, 123, 19);
    QTest::newRow("Check2") << "Check2"
                            << "Name" << QRect(16, 66, 91, 19);
    QTest::newRow("Check5") << "Check5"
                            << "Date Last Accessed" << QRect(120, 66, 139, 19);
    QTest::newRow("Check8") << "Check8"
                            << "Parent Folder" << QRect(264, 66, 107, 19);
    QTest::newRow("Check11") << "Check11"
                             << "Short Path" << QRect(384, 66, 123, 19);
    QTest::newRow("Check3") << "Check3"
                            << "Short Name" << QRect(16, 90, 91, 19);
    QTest::newRow("Check6") << "Check6"
                            << "Date Last Modified" << QRect(120, 90, 131, 19);
    QTest::newRow("Check9") << "Check9"
                            << "Size" << QRect(264, 90, 99, 19);
    QTest::newRow("Check12") << "Check12"
                             << "Type" << QRect(384, 90, 123, 19);
    // The caption starts with a space and is compared exactly.
    QTest::newRow("Check13") << "Check13"
                             << " Version" << QRect(16, 113, 83, 19);
    QTest::newRow("Option1") << "Option1"
                             << "Bytes" << QRect(16, 20, 57, 17);
    QTest::newRow("Option2") << "Option2"
                             << "Kilobytes (Kb)" << QRect(104, 20, 105, 17);
    QTest::newRow("Option3") << "Option3"
                             << "Megabytes(Mb)" << QRect(240, 20, 113, 17);
    QTest::newRow("Option4") << "Option4"
                             << "Gigabytes (Gb)" << QRect(384, 20, 113, 17);
}

void TestForm1::controlsSitAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, rect);
    // Only geometry and captions are checked here.
    auto form = makeForm(false);
    QWidget *w = control<QWidget>(form.get(), name);
    QCOMPARE(w->geometry(), rect);
    // Check boxes, option buttons and push buttons are all QAbstractButton, so their text is
    // compared. A group box compares its title instead.
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        QCOMPARE(button->text(), caption);
    else if (auto *frame = qobject_cast<QGroupBox *>(w))
        QCOMPARE(frame->title(), caption);
    // Check111 is left out of the parent check. The other boxes must belong to Frame1 and the
    // options to Frame2.
    if (name.startsWith(QLatin1String("Check")) && name != QLatin1String("Check111"))
        QCOMPARE(w->parentWidget()->objectName(), QStringLiteral("Frame1"));
    if (name.startsWith(QLatin1String("Option")))
        QCOMPARE(w->parentWidget()->objectName(), QStringLiteral("Frame2"));
}

// Walks nextInFocusChain from ListView1 and records each expected name the first time it comes up.
// Widgets not in the list, such as frames and the bar, are passed over.
void TestForm1::tabOrderFollowsTabIndex()
{
    auto form = makeForm();
    // The options run from Option4 back to Option1, and the boxes follow neither their numbers nor
    // their places on the form.
    const QStringList expected{"ListView1",    "PushButton5",  "PushButton3", "PushButton11", "PushButton6",
                               "PushButton9",  "PushButton4",  "PushButton8", "ListView2",    "PushButton7",
                               "PushButton12", "PushButton18", "Check1",      "Check4",       "Check5",
                               "Check6",       "Check7",       "Check8",      "Check10",      "Check11",
                               "Check2",       "Check3",       "Check9",      "Check12",      "Check13",
                               "Option4",      "Option3",      "Option2",     "Option1",      "Check111"};
    QStringList seen;
    QWidget *w = control<QWidget>(form.get(), expected.first());
    // The 500-step guard ends the walk if the chain cycles without reaching every name. The
    // comparison then shows which names are missing.
    for (int guard = 0; guard < 500 && seen.size() < expected.size(); ++guard) {
        if (expected.contains(w->objectName()) && !seen.contains(w->objectName()))
            seen.append(w->objectName());
        w = w->nextInFocusChain();
    }
    QCOMPARE(seen, expected);
}

// Columns are the keys written before start-up, the expected ticked boxes and options, the report
// values under the FormLoad tag, and the keys expected afterwards, where "<absent>" means the key
// must not exist.
void TestForm1::startUpRestoresStoredChoices_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QList<int>>("reportedLines");
    QTest::addColumn<Settings>("storedAfter");

    const QList<int> none;
    // Check4 "1" shows that the other boxes still write back their ticked state while Check5 stays
    // unticked.
    QTest::newRow("Check5 0") << Settings{{"Check5", "0"}} << "1111011111111"
                              << "1000" << none << Settings{{"Check5", "0"}, {"Check4", "1"}};
    // Values other than a leading 1, such as "2", a word, "" or "-1", leave the box unticked. No
    // handler runs, so the stored text is not rewritten.
    QTest::newRow("Check5 2") << Settings{{"Check5", "2"}} << "1111011111111"
                              << "1000" << none << Settings{{"Check5", "2"}};
    QTest::newRow("Check5 a word") << Settings{{"Check5", "ticked"}} << "1111011111111"
                                   << "1000" << none << Settings{{"Check5", "ticked"}};
    QTest::newRow("Check5 empty") << Settings{{"Check5", ""}} << "1111011111111"
                                  << "1000" << none << Settings{{"Check5", ""}};
    QTest::newRow("Check5 -1") << Settings{{"Check5", "-1"}} << "1111011111111"
                               << "1000" << none << Settings{{"Check5", "-1"}};
    // " 1", "1.0" and "1abc" all read as 1 and tick the box. Its handler then replaces the text
    // with "1".
    QTest::newRow("Check5 blank 1") << Settings{{"Check5", " 1"}} << "1111111111111"
                                    << "1000" << none << Settings{{"Check5", "1"}};
    QTest::newRow("Check5 1.0") << Settings{{"Check5", "1.0"}} << "1111111111111"
                                << "1000" << none << Settings{{"Check5", "1"}};
    QTest::newRow("Check5 1abc") << Settings{{"Check5", "1abc"}} << "1111111111111"
                                 << "1000" << none << Settings{{"Check5", "1"}};
    // With every box at "0", nothing is ticked and the keys keep their "0".
    QTest::newRow("all boxes 0") << Settings{{"Check1", "0"}, {"Check2", "0"},  {"Check3", "0"},  {"Check4", "0"},
                                             {"Check5", "0"}, {"Check6", "0"},  {"Check7", "0"},  {"Check8", "0"},
                                             {"Check9", "0"}, {"Check10", "0"}, {"Check11", "0"}, {"Check12", "0"},
                                             {"Check13", "0"}}
                                 << "0000000000000"
                                 << "1000" << none << Settings{{"Check13", "0"}};
    QTest::newRow("Option3 True, others False")
            << Settings{{"Option1", "False"}, {"Option2", "False"}, {"Option3", "True"}, {"Option4", "False"}}
            << "1111111111111"
            << "0010" << none
            << Settings{{"Option1", "False"}, {"Option2", "False"}, {"Option3", "True"}, {"Option4", "False"}};
    // With all four stored False, start-up selects no option at all instead of falling back to
    // Bytes.
    QTest::newRow("all four False")
            << Settings{{"Option1", "False"}, {"Option2", "False"}, {"Option3", "False"}, {"Option4", "False"}}
            << "1111111111111"
            << "0000" << none
            << Settings{{"Option1", "False"}, {"Option2", "False"}, {"Option3", "False"}, {"Option4", "False"}};
    // A value that is not a truth value gives one "Type mismatch" report. Start-up goes on with
    // Bytes selected, and since Option1 is never clicked its key stays absent.
    QTest::newRow("Option2 a word") << Settings{{"Option2", "maybe"}} << "1111111111111"
                                    << "1000" << QList<int>{138}
                                    << Settings{{"Option2", "maybe"}, {"Option1", "<absent>"}};
    // Option3 becoming selected rewrites all four keys before Option4 is read.
    QTest::newRow("Option3 True rewrites a broken Option4 before it is read")
            << Settings{{"Option3", "true"}, {"Option4", "yes"}} << "1111111111111"
            << "0010" << none << Settings{{"Option1", "False"}, {"Option3", "True"}, {"Option4", "False"}};
    // "0" reads as False and "-1" as True. Selecting Option4 rewrites the keys, so Option1 becomes
    // "False".
    QTest::newRow("numbers as truth values") << Settings{{"Option1", "0"}, {"Option4", "-1"}} << "1111111111111"
                                             << "0001" << none << Settings{{"Option1", "False"}, {"Option4", "True"}};
    // Option2 is read first and selected. Its handler writes Option3 as False before Option3 is
    // read, so the stored "1" never takes effect.
    QTest::newRow("two selected: the first one's click rewrites the second")
            << Settings{{"Option2", "TRUE"}, {"Option3", "1"}} << "1111111111111"
            << "0100" << none << Settings{{"Option2", "True"}, {"Option3", "False"}};
    // Each broken key gives its own report. No option becomes selected through a handler, so Bytes
    // stays and Option1 keeps "x".
    QTest::newRow("every option key broken")
            << Settings{{"Option1", "x"}, {"Option2", ""}, {"Option3", "1e"}, {"Option4", "True!"}} << "1111111111111"
            << "1000" << QList<int>{136, 138, 140, 142} << Settings{{"Option1", "x"}};
}

void TestForm1::startUpRestoresStoredChoices()
{
    QFETCH(Settings, settings);
    QFETCH(QString, ticked);
    QFETCH(QString, options);
    QFETCH(QList<int>, reportedLines);
    QFETCH(Settings, storedAfter);

    // The settings are written before the window exists, because start-up reads them.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        SettingsStore::write(it.key(), it.value());
    auto form = makeForm();

    QCOMPARE(tickedBoxes(form.get()), ticked);
    QCOMPARE(selectedOptions(form.get()), options);
    QCOMPARE(reportLines(Tag::FormLoad), reportedLines);
    QCOMPARE(m_fixture->messages.size(), reportedLines.size());
    if (!reportedLines.isEmpty())
        QVERIFY(m_fixture->messages.first().text.startsWith(QStringLiteral("Type mismatch\r\n")));
    for (auto it = storedAfter.cbegin(); it != storedAfter.cend(); ++it)
        QCOMPARE(stored(it.key()), it.value());
}

namespace {
// Lets a reader that waits in opening a FIFO go on: when the guarded code
// has not ended within a minute, the FIFO is opened for writing (and closed)
// until it has. A hang detector, not a clock: the code under test passes
// only if it never needed this.
class FifoRescue
{
public:
    // The watcher thread starts at once and first waits up to a minute for end(). If end() comes
    // first, it returns without touching the FIFO. After the minute it opens the FIFO for writing
    // every 50 ms until end(). A non-blocking write-open of a FIFO succeeds only while a reader
    // has it open, so success sets m_rescued, and the close lets that reader's blocked open
    // return.
    explicit FifoRescue(const QString &fifo) : m_fifo(QFile::encodeName(fifo))
    {
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (m_ended.wait_for(lock, std::chrono::minutes(1), [this] { return m_done; }))
                return;
            while (!m_ended.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; })) {
                // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
                const int fd = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_rescued = true;
                    ::close(fd);
                }
            }
        });
    }
    // The destructor always joins the thread, even when a failed QVERIFY returns from the test
    // early.
    ~FifoRescue() { end(); }

    // True when a reader was found waiting on the FIFO.
    bool end()
    {
        {
            // m_done is set under the mutex so the thread's wait predicate cannot miss it between
            // its check and its wait.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        // After the first join the thread is no longer joinable, so calling end() and then the
        // destructor joins only once.
        if (m_thread.joinable())
            m_thread.join();
        return m_rescued;
    }

private:
    // The path is encoded to bytes once, so the thread needs no QString work.
    QByteArray m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    // Written on the watcher thread and read by end().
    std::atomic<bool> m_rescued = false;
    std::thread m_thread;
};
} // namespace

void TestForm1::unwritableSettingsAreReportedAndChoicesStay_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("folder") << false;
    // Start-up must neither wait for a writer nor read from it.
    QTest::newRow("FIFO") << true;
}

// With a folder or FIFO at the settings file's path, each settings write fails. The test checks
// that every failure is reported and that the boxes and options still take their new states.
void TestForm1::unwritableSettingsAreReportedAndChoicesStay()
{
    // A folder or FIFO where the settings file belongs: every write fails.
    QFETCH(bool, fifo);
    const QString file = m_fixture->settings.filePath(QStringLiteral("Tarnwell.ini"));
    // mkfifo must succeed, otherwise the FIFO row would test nothing.
    if (fifo)
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkpath(file));
    // Made before the window, so a start-up that blocks opening the FIFO is released after a
    // minute. The test then fails through end() instead of hanging.
    FifoRescue rescue(file);
    auto form = makeForm();
    QVERIFY2(!rescue.end(), "start-up waited on the FIFO");
    // Recording the sample list (108), then each restored box writes back.
    QList<int> expected{108};
    // The loop adds thirteen values, one for each box Check1..Check13 whose write-back failed.
    for (int line = 146; line <= 170; line += 2)
        expected.append(line);
    QCOMPARE(reportLines(Tag::FormLoad), expected);
    // Failed writes do not undo the restored ticks.
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("1111111111111"));

    // Clearing leaves only what the click reports. Each click reports once, with value 0, under
    // its handler's tag.
    m_fixture->messages.clear();
    check(form.get(), 5)->click();
    QCOMPARE(reportLines(QStringLiteral("in Quillfacet2021/08/31.Form1.Check5_Click ")), QList<int>{0});
    // The box is unticked although storing the change failed.
    QCOMPARE(check(form.get(), 5)->checkState(), Qt::Unchecked);

    m_fixture->messages.clear();
    option(form.get(), 3)->click();
    QCOMPARE(reportLines(QStringLiteral("in Quillfacet2021/08/31.Form1.Option3_Click ")), QList<int>{0});
    // The selection moves to Option3 although all four writes failed.
    QCOMPARE(selectedOptions(form.get()), QStringLiteral("0010"));
}

void TestForm1::handCursor_data()
{
    // The bytes are written as HAND-M.CUR in the fixture's program folder. An empty value writes
    // no file.
    QTest::addColumn<QByteArray>("file"); // empty: no file at all
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QList<int>>("reportedLines");
    QTest::newRow("no cursor file") << QByteArray() << false << QList<int>{};
    // Unreadable bytes give one "Invalid picture" report and no hand cursor, and start-up
    // continues.
    QTest::newRow("garbage file") << QByteArray("MZ this is no cursor\n") << false << QList<int>{106};
    // The cursor built here has a 32 x 32 image with hot spot 5,7, which the test reads back
    // below.
    QTest::newRow("real cursor") << cursorbytes::cursorFile(cursorbytes::dib32(32), 32, 5, 7) << true << QList<int>{};
}

void TestForm1::handCursor()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, loaded);
    QFETCH(QList<int>, reportedLines);
    // Written before the window is made, because the cursor is loaded during start-up.
    if (!file.isEmpty())
        QVERIFY(writeFile(m_fixture->program.filePath(QStringLiteral("HAND-M.CUR")), file));
    auto form = makeForm();
    QCOMPARE(form->pointer().hasHandCursor(), loaded);
    QCOMPARE(reportLines(Tag::FormLoad), reportedLines);
    QCOMPARE(m_fixture->messages.size(), reportedLines.size());
    if (!reportedLines.isEmpty())
        QVERIFY(m_fixture->messages.first().text.startsWith(QStringLiteral("Invalid picture\r\n")));
    // Start-up went on: the rest of the sequence ran.
    QCOMPARE(form->windowTitle(), QStringLiteral("Quillfacet Software"));
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("1111111111111"));

    // Custom reads back as state 99. With a loaded cursor the window shows its bitmap and hot
    // spot, and without one it stays on the arrow.
    form->pointer().setState(WindowPointer::Custom);
    QCOMPARE(form->pointer().state(), 99);
    if (loaded) {
        QCOMPARE(form->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(form->cursor().hotSpot(), QPoint(5, 7));
        QCOMPARE(form->cursor().pixmap().size(), QSize(32, 32));
    } else {
        QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    }
    // Default puts the arrow back in both cases.
    form->pointer().setState(WindowPointer::Default);
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
}

// A click stores the new state of that box at once, "0" for unticked, and touches no other key.
// The Space key goes through the same handler.
void TestForm1::checkBoxClickStoresAtOnce()
{
    auto form = makeForm();
    QCheckBox *box = check(form.get(), 5);
    box->click();
    QCOMPARE(box->checkState(), Qt::Unchecked);
    QCOMPARE(stored(QStringLiteral("Check5")), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("Check6")), QStringLiteral("1"));
    // "Select All" is independent of the single boxes.
    QCOMPARE(check(form.get(), 111)->checkState(), Qt::Unchecked);
    QCOMPARE(check(form.get(), 111)->text(), QStringLiteral("Select All"));
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(box->checkState(), Qt::Checked);
    QCOMPARE(stored(QStringLiteral("Check5")), QStringLiteral("1"));
}

// All boxes start ticked, so the first click only changes the caption to "Deselect All". The
// second click unticks all thirteen, each handler stores "0", and nothing is reported.
void TestForm1::selectAllTwice()
{
    auto form = makeForm();
    QCheckBox *all = check(form.get(), 111);
    all->click();
    QCOMPARE(all->text(), QStringLiteral("Deselect All"));
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("1111111111111"));
    all->click();
    QCOMPARE(all->text(), QStringLiteral("Select All"));
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("0000000000000"));
    for (int n = 1; n <= 13; ++n)
        QCOMPARE(stored(QStringLiteral("Check%1").arg(n)), QStringLiteral("0"));
    QVERIFY(m_fixture->messages.isEmpty());
}

void TestForm1::selectAllStoresOnlyChangedBoxes()
{
    SettingsStore::write(QStringLiteral("Check2"), QStringLiteral("0"));
    SettingsStore::write(QStringLiteral("Check9"), QStringLiteral("0"));
    auto form = makeForm();
    // Check2 and Check9 stored as "0" give "1011111101111".
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("1011111101111"));
    // A box that is already ticked runs no handler: its key keeps this text.
    SettingsStore::write(QStringLiteral("Check1"), QStringLiteral("untouched"));
    // Select All ticks only Check2 and Check9, and only their handlers store "1".
    check(form.get(), 111)->click();
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("1111111111111"));
    QCOMPARE(stored(QStringLiteral("Check1")), QStringLiteral("untouched"));
    QCOMPARE(stored(QStringLiteral("Check2")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("Check9")), QStringLiteral("1"));
}

// With a folder at the settings path, Select All unticks and reticks the boxes. Many failed writes
// still give a single report per Select All click.
void TestForm1::selectAllWithUnwritableSettings()
{
    // A folder where the settings file belongs: every write fails.
    QVERIFY(QDir().mkpath(settingsFile()));
    auto form = makeForm();
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("1111111111111"));
    QCheckBox *all = check(form.get(), 111);
    // The report tag of the Select All click handler, matched as text.
    const QString tag = QStringLiteral("in Quillfacet2021/08/31.Form1.Check111_Click ");

    // Every box is ticked already: only the caption changes, nothing is stored.
    m_fixture->clearMessages();
    all->click();
    QCOMPARE(all->text(), QStringLiteral("Deselect All"));
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("1111111111111"));
    QVERIFY(m_fixture->messages.isEmpty());

    // Each box changes and fails to store: the cascade runs to the end and
    // reports once.
    all->click();
    QCOMPARE(all->text(), QStringLiteral("Select All"));
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("0000000000000"));
    QCOMPARE(reportLines(tag), QList<int>{0});
    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY(m_fixture->messages.first().text.startsWith(QStringLiteral("The settings could not be written")));

    // From mixed boxes back to all ticked.
    check(form.get(), 7)->click();
    m_fixture->clearMessages();
    all->click();
    QCOMPARE(all->text(), QStringLiteral("Deselect All"));
    QCOMPARE(tickedBoxes(form.get()), QStringLiteral("1111111111111"));
    // Twelve boxes change and fail to store, and the click still reports only once.
    QCOMPARE(reportLines(tag), QList<int>{0});
    QCOMPARE(m_fixture->messages.size(), 1);
}

// Gives the option clicked and the texts Option1..Option4 must hold afterwards.
void TestForm1::optionClickRewritesAllFour_data()
{
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("Kilobytes") << 2 << QStringList{"False", "True", "False", "False"};
    QTest::newRow("Megabytes") << 3 << QStringList{"False", "False", "True", "False"};
    QTest::newRow("Gigabytes") << 4 << QStringList{"False", "False", "False", "True"};
}

void TestForm1::optionClickRewritesAllFour()
{
    QFETCH(int, clicked);
    QFETCH(QStringList, stored);
    auto form = makeForm();
    // One click writes all four keys: "True" for the clicked option and "False" for the rest.
    option(form.get(), clicked)->click();
    QStringList actual;
    QString expectedSelection;
    for (int n = 1; n <= 4; ++n) {
        actual.append(TestForm1::stored(QStringLiteral("Option%1").arg(n)));
        expectedSelection += n == clicked ? u'1' : u'0';
    }
    QCOMPARE(actual, stored);
    QCOMPARE(selectedOptions(form.get()), expectedSelection);

    // The stored choice comes back at the next start.
    auto again = makeForm();
    QCOMPARE(selectedOptions(again.get()), expectedSelection);
}

// Clicking the option already selected still runs its handler. The keys are written although
// Option1's key was absent before and the selection does not change.
void TestForm1::clickingTheSelectedOptionKeepsIt()
{
    auto form = makeForm();
    option(form.get(), 1)->click();
    QCOMPARE(selectedOptions(form.get()), QStringLiteral("1000"));
    QCOMPARE(stored(QStringLiteral("Option1")), QStringLiteral("True"));
    QCOMPARE(stored(QStringLiteral("Option4")), QStringLiteral("False"));
}

// With no option selected, the extraction side has no unit selected either. Units are counted from
// 0, so Option2 is unit 1.
void TestForm1::optionClickAfterNoneSelected()
{
    for (int n = 1; n <= 4; ++n)
        SettingsStore::write(QStringLiteral("Option%1").arg(n), QStringLiteral("False"));
    auto form = makeForm();
    QCOMPARE(selectedOptions(form.get()), QStringLiteral("0000"));
    QVERIFY(!form->extraction().isUnitSelected(0));
    option(form.get(), 2)->click();
    QCOMPARE(selectedOptions(form.get()), QStringLiteral("0100"));
    QVERIFY(form->extraction().isUnitSelected(1));
    QCOMPARE(stored(QStringLiteral("Option2")), QStringLiteral("True"));
}

namespace {
// Restores the unit selection "1000" .. "0000" (Option1 first) at start-up.
void storeSelection(const QString &selection)
{
    // Any character other than '1' stores "False".
    for (int n = 1; n <= 4; ++n)
        SettingsStore::write(QStringLiteral("Option%1").arg(n),
                             selection[n - 1] == u'1' ? QStringLiteral("True") : QStringLiteral("False"));
}

QString focusName()
{
    // Returns an empty name when no widget in the application has focus.
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// The names focus passes through when `key` is pressed `count` times.
QStringList pressFocusKey(Qt::Key key, int count)
{
    // Each press goes to whatever has focus at that moment. The loop stops early if focus leaves
    // the application.
    QStringList names;
    for (int i = 0; i < count && QApplication::focusWidget(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), key);
        names.append(focusName());
    }
    return names;
}
} // namespace

void TestForm1::optionArrowKeysMoveTheSelection_data()
{
    QTest::addColumn<QString>("start"); // the selection at start-up, Option1 first
    QTest::addColumn<int>("focused");
    QTest::addColumn<Qt::Key>("key");
    // The option expected to be selected, focused and stored as True after the key press.
    QTest::addColumn<int>("selected"); // selected, focused and stored afterwards

    QTest::newRow("Right from Bytes") << "1000" << 1 << Qt::Key_Right << 2;
    QTest::newRow("Down from Kilobytes") << "0100" << 2 << Qt::Key_Down << 3;
    QTest::newRow("Left from Megabytes") << "0010" << 3 << Qt::Key_Left << 2;
    QTest::newRow("Up from Kilobytes") << "0100" << 2 << Qt::Key_Up << 1;
    // The arrow keys wrap around the group at both ends.
    QTest::newRow("Right from Gigabytes wraps to Bytes") << "0001" << 4 << Qt::Key_Right << 1;
    QTest::newRow("Left from Bytes wraps to Gigabytes") << "1000" << 1 << Qt::Key_Left << 4;
    // With none selected, the key moves from the focused button and selects the next one.
    QTest::newRow("none selected: Right from Megabytes") << "0000" << 3 << Qt::Key_Right << 4;
}

void TestForm1::optionArrowKeysMoveTheSelection()
{
    QFETCH(QString, start);
    QFETCH(int, focused);
    QFETCH(Qt::Key, key);
    QFETCH(int, selected);
    storeSelection(start);
    auto form = makeForm();
    QCOMPARE(selectedOptions(form.get()), start);
    QF_SHOW_OR_SKIP(form.get());
    // Keyboard focus and key events need a shown, active window.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    option(form.get(), focused)->setFocus();
    QCOMPARE(focusName(), QStringLiteral("Option%1").arg(focused));

    // The key goes straight to the focused option button.
    QTest::keyClick(option(form.get(), focused), key);
    QString expected(QStringLiteral("0000"));
    expected[selected - 1] = u'1';
    QCOMPARE(selectedOptions(form.get()), expected);
    QCOMPARE(focusName(), QStringLiteral("Option%1").arg(selected));
    // Stored as a click stores it.
    QStringList keys, expectedKeys;
    for (int n = 1; n <= 4; ++n) {
        keys.append(stored(QStringLiteral("Option%1").arg(n)));
        expectedKeys.append(n == selected ? QStringLiteral("True") : QStringLiteral("False"));
    }
    QCOMPARE(keys, expectedKeys);
    // Moving with the arrows reports nothing.
    QVERIFY(m_fixture->messages.isEmpty());
    // The group's tab stop moved with the selection.
    QCOMPARE(pressFocusKey(Qt::Key_Tab, 1), QStringList{QStringLiteral("Check111")});
    QCOMPARE(pressFocusKey(Qt::Key_Backtab, 1), QStringList{QStringLiteral("Option%1").arg(selected)});
}

// Gives the selection at start-up and the option where focus enters the group.
void TestForm1::optionGroupIsOneTabStop_data()
{
    QTest::addColumn<QString>("start"); // the selection at start-up, Option1 first
    QTest::addColumn<QString>("stop");  // where Tab and Backtab enter the group

    QTest::newRow("Bytes") << "1000"
                           << "Option1";
    QTest::newRow("Megabytes") << "0010"
                               << "Option3";
    QTest::newRow("Gigabytes") << "0001"
                               << "Option4";
    // None selected: the button selected last, Bytes from the design state.
    QTest::newRow("none selected") << "0000"
                                   << "Option1";
}

void TestForm1::optionGroupIsOneTabStop()
{
    QFETCH(QString, start);
    QFETCH(QString, stop);
    storeSelection(start);
    auto form = makeForm();
    QF_SHOW_OR_SKIP(form.get());
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    // Check13 and Check111 sit on either side of the four buttons in the tab order.
    check(form.get(), 13)->setFocus();
    // Tab twice from Check13 enters the group at its one stop and then leaves for Check111.
    // Backtab twice goes back to the same stop and then to Check13.
    QCOMPARE(pressFocusKey(Qt::Key_Tab, 2), (QStringList{stop, QStringLiteral("Check111")}));
    QCOMPARE(pressFocusKey(Qt::Key_Backtab, 2), (QStringList{stop, QStringLiteral("Check13")}));
    // Moving the focus selects nothing.
    QCOMPARE(selectedOptions(form.get()), start);
    QVERIFY(m_fixture->messages.isEmpty());
}

// Help sends one message request with the application title, no icon and no check box. The contact
// address comes from the ContactPage setting, read at each click.
void TestForm1::helpMessage()
{
    auto form = makeForm();
    control<QPushButton>(form.get(), QStringLiteral("PushButton7"))->click();
    QCOMPARE(m_fixture->messages.size(), 1);
    const MessageRequest &r = m_fixture->messages.first();
    QCOMPARE(r.text,
             QStringLiteral("Questions? Please contact Team Tarnwell at https://www.tarnwell.example/contact/"));
    QCOMPARE(r.title, QStringLiteral("Quillfacet"));
    QCOMPARE(r.icon, QMessageBox::NoIcon);
    QVERIFY(r.checkBoxText.isEmpty());

    // Written after the window exists, so the next message shows that this key is read at click
    // time.
    SettingsStore::write(QStringLiteral("ContactPage"), QStringLiteral("https://example.org/contact/"));
    control<QPushButton>(form.get(), QStringLiteral("PushButton7"))->click();
    QCOMPARE(m_fixture->messages.last().text,
             QStringLiteral("Questions? Please contact Team Tarnwell at https://example.org/contact/"));
    // Help leaves the file list empty.
    QCOMPARE(form->fileList().count(), 0);

    // The box on screen: the address is shown and is a link to itself.
    form->setMessageFunction(
            [window = form.get()](const MessageRequest &request) { return showMessageBox(window, request); });
    QString shown, html;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        html = box->text();
        // Turns the box's rich text into the plain text the user sees.
        QTextDocument document;
        document.setHtml(html);
        shown = document.toPlainText();
        box->button(QMessageBox::Ok)->click();
    });
    control<QPushButton>(form.get(), QStringLiteral("PushButton7"))->click();
    QCOMPARE(shown, QStringLiteral("Questions? Please contact Team Tarnwell at https://example.org/contact/"));
    // The address must appear as a link whose href and text are both the address.
    QVERIFY2(html.contains(QStringLiteral("<a href=\"https://example.org/contact/\">https://example.org/contact/</a>")),
             qPrintable(html));
}

void TestForm1::windowGrowsAndScrolls_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << QSize(536, 733);
    QTest::newRow("larger") << QSize(900, 1100);
    QTest::newRow("wider only") << QSize(800, 733);
    QTest::newRow("smaller") << QSize(420, 300);
    QTest::newRow("lower only") << QSize(536, 500);
}

void TestForm1::windowGrowsAndScrolls()
{
    QFETCH(QSize, size);
    auto form = makeForm();
    // Records the design geometry of the direct children. Children named Window… and separate
    // windows are left out, so the window's own scroll bars are not compared.
    QMap<QString, QRect> design;
    const auto controls = form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *c : controls)
        if (!c->objectName().startsWith(QLatin1String("Window")) && !c->isWindow())
            design.insert(c->objectName(), c->geometry());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->resize(size);
    // A shown window may apply the resize later, so the size is polled.
    QTRY_COMPARE(form->size(), size);
    auto *across = form->findChild<QScrollBar *>(QStringLiteral("WindowHorizontalScrollBar"));
    auto *down = form->findChild<QScrollBar *>(QStringLiteral("WindowVerticalScrollBar"));
    QVERIFY(across && down);
    // A bar shows where the room left beside the other one is too small.
    QCOMPARE(!across->isHidden(), size.width() - (down->isHidden() ? 0 : down->width()) < 536);
    QCOMPARE(!down->isHidden(), size.height() - (across->isHidden() ? 0 : across->height()) < 733);
    // No bar shows while the window is at least 536 x 733.
    QCOMPARE(!across->isHidden() || !down->isHidden(), size.width() < 536 || size.height() < 733);
    auto at = [&](const char *name) { return form->findChild<QWidget *>(QString::fromLatin1(name))->geometry(); };

    if (size.width() >= 536 && size.height() >= 733) {
        // Example: at 900 x 1100, dx = 364 and dy = 367. ListView1 grows 183 pixels in height and
        // ListView2 grows 184, so the odd pixel goes to the lower list.
        const int dx = size.width() - 536, dy = size.height() - 733;
        // The lists take the room; the rows of buttons keep their halves.
        QCOMPARE(at("ListView1").size(), design["ListView1"].size() + QSize(dx, dy / 2));
        QCOMPARE(at("ListView2").size(), design["ListView2"].size() + QSize(dx, dy - dy / 2));
        // The last row moves down by all of dy, while the Start button and the controls below
        // ListView1 move by dy / 2 only.
        QCOMPARE(at("PushButton9").bottom(), design["PushButton9"].bottom() + dy);
        QCOMPARE(at("PushButton4").top(), design["PushButton4"].top() + dy / 2);
        QCOMPARE(at("Frame1").size(), design["Frame1"].size() + QSize(dx, 0));
        // The two half-width buttons may differ by one pixel when the width is odd.
        QVERIFY(qAbs(at("PushButton5").width() - at("PushButton3").width()) <= 1);
        QCOMPARE(at("PushButton3").right(), at("ListView1").right());
        QCOMPARE(at("PushButton5").left(), 8);
    }
    // Nothing overlaps, and everything keeps its order top to bottom.
    for (auto a = design.cbegin(); a != design.cend(); ++a) {
        for (auto b = std::next(a); b != design.cend(); ++b) {
            const QRect ra = at(qPrintable(a.key())), rb = at(qPrintable(b.key()));
            QVERIFY2(!ra.intersects(rb), qPrintable(a.key() + QStringLiteral(" overlaps ") + b.key()));
            if (a.value().bottom() < b.value().top())
                QVERIFY(ra.bottom() < rb.top());
        }
    }
    // Scrolled to the end, the last control is in full view.
    if (!down->isHidden() || !across->isHidden()) {
        // Scrolling both bars to their maximum shows the lower right end, and PushButton9 is the
        // last control there.
        down->setValue(down->maximum());
        across->setValue(across->maximum());
        const QRect shown(0, 0, form->width() - (down->isHidden() ? 0 : down->width()),
                          form->height() - (across->isHidden() ? 0 : across->height()));
        QVERIFY(shown.contains(at("PushButton9")));
        // And a control given the focus is brought into view.
        auto *help = form->findChild<QWidget *>(QStringLiteral("PushButton7"));
        // Help sits at the top, so at this scroll position it is out of view before it takes
        // focus.
        QVERIFY(!shown.contains(help->geometry()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        help->setFocus();
        // Its top left corner and its whole height (it may be wider than the view).
        QTRY_VERIFY(shown.contains(help->geometry().topLeft()));
        QCOMPARE(shown.intersected(help->geometry()).height(), help->height());
    }
}

void TestForm1::windowIsPlacedOnTheScreen_data()
{
    QTest::addColumn<QSize>("wanted");
    // Example: at scale 1.5, 1920 x 1080 becomes 1280 x 720, and the 32-pixel panel becomes 21
    // pixels, leaving 1280 x 699.
    QTest::addColumn<QRect>("available"); // in logical pixels: the screen divided by its scale factor
    QTest::addColumn<QSize>("size");
    // A 32-pixel panel on top, at scale factors 1, 1.5 and 2.
    QTest::newRow("1920x1080 at 1") << QSize(536, 733) << QRect(0, 32, 1920, 1048) << QSize(536, 733);
    // 699 minus the 32-pixel frame height gives 667. The same rule gives 452 from 484 and 352 from
    // 384.
    QTest::newRow("1920x1080 at 1.5") << QSize(536, 733) << QRect(0, 21, 1280, 699) << QSize(536, 667);
    QTest::newRow("1600x1000 at 2") << QSize(536, 733) << QRect(0, 16, 800, 484) << QSize(536, 452);
    QTest::newRow("1280x800 at 1") << QSize(536, 733) << QRect(0, 0, 1280, 800) << QSize(536, 733);
    QTest::newRow("1366x768 at 2") << QSize(536, 733) << QRect(0, 0, 683, 384) << QSize(536, 352);
    QTest::newRow("second screen to the right") << QSize(536, 733) << QRect(1920, 0, 1280, 1024) << QSize(536, 733);
    // Both directions are clamped: 1366 - 8 = 1358 and 768 - 32 = 736.
    QTest::newRow("remembered size larger than the screen")
            << QSize(3000, 3000) << QRect(0, 0, 1366, 768) << QSize(1358, 736);
}

void TestForm1::windowIsPlacedOnTheScreen()
{
    QFETCH(QSize, wanted);
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    // Left 4, title bar 28, right 4, bottom 4: the frame adds 8 to the width and 32 to the height.
    const QMargins frame(4, 28, 4, 4);
    // placeWindow takes sizes and margins only and returns the client rectangle, so no real screen
    // is needed.
    const QRect inside = placeWindow(wanted, available, frame);
    QCOMPARE(inside.size(), size);
    // The frame, title bar included, lies on the screen's free area, centred.
    const QRect outer = inside.marginsAdded(frame);
    QVERIFY(available.contains(outer));
    // Allows 2 pixels in all for odd leftovers split between the sides.
    QVERIFY((outer.center() - available.center()).manhattanLength() <= 2);
}

void TestForm1::addFilesAppendsDialogResult_data()
{
    // An empty result is a cancel. A single entry is a full path, kept as given. With more
    // entries, the first is a folder and each following name is joined to it.
    QTest::addColumn<QStringList>("dialogResult");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("cancelled") << QStringList{} << QStringList{"first"};
    QTest::newRow("one file is kept as given") << QStringList{"/data//a.txt"} << QStringList{"first", "/data//a.txt"};
    QTest::newRow("two files in the root")
            << QStringList{"/", "a.txt", "b.txt"} << QStringList{"first", "/a.txt", "/b.txt"};
    QTest::newRow("dialog order is kept")
            << QStringList{"/srv/data", "b.txt", "a.txt"} << QStringList{"first", "/srv/data/b.txt", "/srv/data/a.txt"};
    // Doubled separators collapse only in the joined form: a lone "/data//a.txt" keeps its double
    // slash.
    QTest::newRow("doubled separators collapse")
            << QStringList{"/srv//data/", "x"} << QStringList{"first", "/srv/data/x"};
    // Duplicates are not removed.
    QTest::newRow("same file twice gives two rows")
            << QStringList{"/d", "a", "a"} << QStringList{"first", "/d/a", "/d/a"};
}

void TestForm1::addFilesAppendsDialogResult()
{
    QFETCH(QStringList, dialogResult);
    QFETCH(QStringList, rows);
    auto form = makeForm();
    // The existing row shows that results are appended after it and nothing is replaced.
    form->fileList().append(QStringLiteral("first"));
    // The function stands in for the dialog. It captures dialogResult by reference.
    form->fileLists().setOpenFilesFunction([&] { return dialogResult; });
    control<QPushButton>(form.get(), QStringLiteral("PushButton5"))->click();
    QCOMPARE(form->fileList().rows(), rows);
    QVERIFY(m_fixture->messages.isEmpty());
}

void TestForm1::addFilesDialogFailureIsReported()
{
    auto form = makeForm();
    // A Failure thrown by the dialog is reported once under the AddFiles tag, and nothing is
    // added.
    form->fileLists().setOpenFilesFunction(
            []() -> QStringList { throw Failure(32755, QStringLiteral("Cancel was selected.")); });
    control<QPushButton>(form.get(), QStringLiteral("PushButton5"))->click();
    QCOMPARE(reportLines(Tag::AddFiles), QList<int>{108});
    QCOMPARE(form->fileList().count(), 0);
}

void TestForm1::addFilesUsesQtDialog()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt")), "a"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("NOEXT")), "b"));
    auto form = makeForm();
    bool seen = false;
    // Runs inside the file dialog's modal loop. It points the dialog at the folder, types two
    // quoted names into the dialog's name field, found by object name, and accepts.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"));
        dialog->setDirectory(dir.path());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("\"NOEXT\" \"a.txt\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    control<QPushButton>(form.get(), QStringLiteral("PushButton5"))->click();
    QVERIFY(seen);
    // The rows follow the typed order, NOEXT first, and the name without an extension is accepted.
    QCOMPARE(form->fileList().rows(),
             (QStringList{dir.filePath(QStringLiteral("NOEXT")), dir.filePath(QStringLiteral("a.txt"))}));
}

void TestForm1::extractionRunFromTheButton()
{
    QTemporaryDir dir;
    // The '%' in the first name checks that the status text shows it literally: "Processing:
    // a%v.txt (1 of 3)".
    const QStringList names{QStringLiteral("a%v.txt"), QStringLiteral("b.txt"), QStringLiteral("c.dat")};
    for (const QString &name : names)
        QVERIFY(writeFile(dir.filePath(name), "content"));
    auto form = makeForm();
    form->show();
    QStringList dialogResult{dir.path()};
    dialogResult.append(names);
    form->fileLists().setOpenFilesFunction([&] { return dialogResult; });
    control<QPushButton>(form.get(), QStringLiteral("PushButton5"))->click();
    QCOMPARE(form->fileList().count(), 3);

    auto *bar = control<QProgressBar>(form.get(), QStringLiteral("ProgressBar1"));
    auto *start = control<QPushButton>(form.get(), QStringLiteral("PushButton4"));
    int pointerDuringRun = -1;
    Qt::CursorShape shapeDuringRun = Qt::ArrowCursor;
    QString statusDuringRun;
    int progressDuringRun = -1;
    // Runs at the run's first yield, while the first file is being processed.
    QTimer::singleShot(0, this, [&] {
        pointerDuringRun = form->pointer().state();
        shapeDuringRun = form->cursor().shape();
        statusDuringRun = bar->text();
        progressDuringRun = bar->value();
        // This second click lands during the run and starts nothing, which the single "Done."
        // below confirms.
        start->click(); // ignored while the run is under way
    });
    start->click();

    // During the run the pointer is in state 11 and shows the wait cursor.
    QCOMPARE(pointerDuringRun, 11);
    QCOMPARE(shapeDuringRun, Qt::WaitCursor);
    QCOMPARE(statusDuringRun, QStringLiteral("Processing: a%v.txt (1 of 3)"));
    // 1 of 3 files gives 100 / 3 = 33, with the fraction dropped.
    QCOMPARE(progressDuringRun, 33);

    // A finished run sends exactly one message, "Done.", with no icon.
    QCOMPARE(messageTexts(QStringLiteral("Quillfacet")), QStringList{QStringLiteral("Done.")});
    QCOMPARE(m_fixture->messages.size(), 1);
    QCOMPARE(m_fixture->messages.first().icon, QMessageBox::NoIcon);

    auto *list2 = control<QTreeView>(form.get(), QStringLiteral("ListView2"));
    // All thirteen boxes ticked give fourteen columns: Filename, then one per property, in this
    // order rather than by box number.
    QCOMPARE(headers(list2), (QStringList{"Filename", "Attributes", "Name", "Short Name", "Date Created",
                                          "Date Last Accessed", "Date Last Modified", "Drive", "Parent Folder", "Size",
                                          "Path", "Short Path", "Type", "Version"}));
    QCOMPARE(columnWidths(list2), (QList<int>{233, 166, 166, 166, 133, 133, 133, 53, 133, 120, 166, 166, 166, 66}));
    QCOMPARE(list2->model()->rowCount(), 3);
    // ConvertUnitTo needs a reporter. The expected Size text comes from the same function with
    // unit 0 and 7 bytes, the length of "content".
    RecordingReporter unused;
    for (int r = 0; r < 3; ++r) {
        // Column 0 holds the full path and column 2, Name, holds the file name.
        QCOMPARE(list2->model()->index(r, 0).data().toString(), dir.filePath(names[r]));
        QCOMPARE(list2->model()->index(r, 2).data().toString(), names[r]);
        QCOMPARE(list2->model()->index(r, 9).data().toString(), ConvertUnitTo(0, 7, unused, Tag::ConvertUnit));
    }

    // After the run, the pointer, cursor and bar are back to their idle state.
    QCOMPARE(form->pointer().state(), 0);
    QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->text(), QStringLiteral("Progress Bar"));

    // Only Name and Size ticked and Kilobytes chosen: a new run starts over.
    check(form.get(), 111)->click();
    check(form.get(), 111)->click();
    check(form.get(), 2)->click();
    check(form.get(), 9)->click();
    option(form.get(), 2)->click();
    m_fixture->messages.clear();
    start->click();
    // The new run rebuilds the columns from scratch instead of keeping the earlier fourteen.
    QCOMPARE(headers(list2), (QStringList{"Filename", "Name", "Size"}));
    QCOMPARE(columnWidths(list2), (QList<int>{233, 166, 120}));
    QCOMPARE(list2->model()->rowCount(), 3);
    // Row 2, column Size: 7 bytes converted with unit 1.
    QCOMPARE(list2->model()->index(2, 2).data().toString(), ConvertUnitTo(1, 7, unused, Tag::ConvertUnit));
    QCOMPARE(messageTexts(QStringLiteral("Quillfacet")), QStringList{QStringLiteral("Done.")});
}

// Each click on an empty list sends "No files added." and leaves the results with the single
// Filename column at 466 pixels and the pointer idle.
void TestForm1::extractionWithEmptyList()
{
    auto form = makeForm();
    auto *start = control<QPushButton>(form.get(), QStringLiteral("PushButton4"));
    start->click();
    start->click();
    QCOMPARE(messageTexts(QStringLiteral("Quillfacet")),
             (QStringList{QStringLiteral("No files added."), QStringLiteral("No files added.")}));
    QCOMPARE(m_fixture->messages.size(), 2);
    auto *list2 = control<QTreeView>(form.get(), QStringLiteral("ListView2"));
    QCOMPARE(headers(list2), QStringList{QStringLiteral("Filename")});
    QCOMPARE(columnWidths(list2), QList<int>{466});
    QCOMPARE(form->pointer().state(), 0);
    QCOMPARE(control<QProgressBar>(form.get(), QStringLiteral("ProgressBar1"))->text(), QStringLiteral("Progress Bar"));
}

void TestForm1::extractionOverVanishedFilesCanSuppressReports()
{
    QTemporaryDir dir;
    auto form = makeForm();
    // These files never exist in the empty temporary folder.
    form->fileList().append(dir.filePath(QStringLiteral("gone1.txt")));
    form->fileList().append(dir.filePath(QStringLiteral("gone2.txt")));
    auto *start = control<QPushButton>(form.get(), QStringLiteral("PushButton4"));

    start->click();
    const QList<int> lines = reportLines(Tag::Extract);
    // Each missing file reports at least once under the Extract tag, and both still get a row.
    QVERIFY2(lines.size() >= 2, "each vanished file gives at least its report at 206");
    QCOMPARE(lines.first(), 206);
    QCOMPARE(lines.count(206), 2);
    QCOMPARE(messageTexts(QStringLiteral("Quillfacet")), QStringList{QStringLiteral("Done.")});
    auto *list2 = control<QTreeView>(form.get(), QStringLiteral("ListView2"));
    QCOMPARE(list2->model()->rowCount(), 2);

    // The same run again, ticking "Don't show further errors" on the first report.
    m_fixture->messages.clear();
    // Ticks the suppress check box whenever a request offers it. That happens on the first report,
    // so later reports are counted instead of shown.
    m_fixture->answer = [](const MessageRequest &r) {
        MessageAnswer a;
        a.checkBoxTicked = r.checkBoxText == MessageBoxReporter::SuppressText;
        return a;
    };
    start->click();
    QCOMPARE(reportLines(Tag::Extract), QList<int>{206});
    QCOMPARE(messageTexts(QStringLiteral("Quillfacet")), QStringList{QStringLiteral("Done.")});
    // The reporter's last message gives the count of suppressed reports. Example: if the first run
    // gave 4 reports, 3 were suppressed.
    QCOMPARE(messageTexts(MessageBoxReporter::Title).last(), MessageBoxReporter::suppressedText(int(lines.size()) - 1));
}

void TestForm1::closingDuringRunEndsQuietly()
{
    QTemporaryDir dir;
    auto form = makeForm();
    form->show();
    // The five files never exist, so each one fails and the run keeps yielding to events.
    for (int i = 0; i < 5; ++i)
        form->fileList().append(dir.filePath(QStringLiteral("missing%1").arg(i)));
    bool closed = false;
    // At the run's first yield the user closes the window.
    QTimer::singleShot(0, this, [&] {
        closed = true;
        form->close();
    });
    control<QPushButton>(form.get(), QStringLiteral("PushButton4"))->click();
    QVERIFY(closed);
    QVERIFY(form->isHidden());
    QVERIFY2(m_fixture->messages.isEmpty(), "neither reports nor Done. after the window closed");
    // Nothing after the file in hand when the window closed: that file's row
    // is the last one, or, when a worker was still on it, the run ended
    // without it rather than wait.
    QVERIFY(form->results().totalRows() <= 1);
    // Column 0 holds the first list entry's text when its row was kept.
    if (form->results().totalRows() == 1)
        QCOMPARE(form->results().table().cell(0, 0), form->fileList().text(0));
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
