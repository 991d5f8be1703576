#include "gui/Form1.h"
#include "gui/WindowTags.h"

#include "gui/AddFilesDialog.h"
#include "gui/Appearance.h"
#include "gui/ApplicationIcon.h"
#include "base/ApplicationTitle.h"
#include "gui/CursorFile.h"
#include "gui/FileDrops.h"
#include "gui/LoadListsDialog.h"
#include "base/ErrorReport.h"
#include "gui/OptionButton.h"
#include "platform/PathExists.h"
#include "filelist/Samples.h"
#include "base/SettingsStore.h"
#include "gui/StatusProgressBar.h"
#include "gui/Twips.h"
#include "gui/FileListView.h"
#include "filelist/PathSlashes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qf {

namespace {

constexpr int ClientWidthTwips = 8040;
constexpr int ClientHeightTwips = 10995;
constexpr int ListColumnTwips = 7000;
constexpr qint64 YieldIntervalMs = 10;

const QString StatusAtRest = QStringLiteral("Progress Bar");
const QString HandCursorFile = QStringLiteral("HAND-M.CUR");

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

struct ButtonLayout
{
    int number;
    const char *caption;
    int left, top, width, height;
    int tabIndex;
};

// The window's push buttons; the tab index decides the keyboard order.
constexpr ButtonLayout Buttons[] = {
    {7, "Help", 120, 120, 7800, 405, 9},
    {5, "Add Files To List", 120, 2790, 3840, 405, 1},
    {3, "Load File List From Text File", 4080, 2790, 3840, 405, 2},
    {11, "Clear List", 120, 3300, 3840, 405, 3},
    {8, "Load Sample/Example Files", 4080, 3300, 3840, 405, 7},
    {4, "Start Extracting", 120, 6750, 7800, 405, 6},
    {6, "Save Results As Text File", 120, 9975, 3840, 405, 4},
    {12, "Save Results As Excel File", 4080, 9975, 3840, 405, 11},
    {18, "Copy Results To Clipboard", 120, 10485, 3840, 405, 12},
    {9, "Clear List", 4080, 10485, 3840, 405, 5},
};

struct CheckLayout
{
    int number; // Check1 .. Check13; the caption is the catalogue's
    int left, top, width;
    int tabIndex;
};

// Inside Frame1; every box is 285 twips high.
constexpr CheckLayout Checks[] = {
    {1, 240, 650, 1365, 13},
    {4, 1800, 650, 1725, 14},
    {7, 3960, 650, 1485, 17},
    {10, 5760, 650, 1845, 19},
    {2, 240, 1000, 1365, 21},
    {5, 1800, 1000, 2085, 15},
    {8, 3960, 1000, 1605, 18},
    {11, 5760, 1000, 1845, 20},
    {3, 240, 1350, 1365, 22},
    {6, 1800, 1350, 1965, 16},
    {9, 3960, 1350, 1485, 23},
    {12, 5760, 1350, 1845, 24},
    {13, 240, 1700, 1245, 25},
};
constexpr int CheckHeight = 285;
constexpr int Check111TabIndex = 31;

struct OptionLayout
{
    const char *caption;
    int left, width;
    int tabIndex;
};

// Inside Frame2, one row at top 300, each 255 high; Option1 first.
constexpr OptionLayout Options[] = {
    {"Bytes", 240, 855, 30},
    {"Kilobytes (Kb)", 1560, 1575, 29},
    {"Megabytes(Mb)", 3600, 1695, 28},
    {"Gigabytes (Gb)", 5760, 1695, 27},
};

QFont arialBold(double pointSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

template<typename View = QTreeView>
View *makeListView(QWidget *parent, const QString &name)
{
    auto *view = new View(parent);
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAllColumnsShowFocus(true);
    // Columns keep the widths they are given, as report-style lists do.
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    return view;
}

} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent),
      m_showMessage([this](const MessageRequest &request) { return showMessageBox(this, request); }),
      m_reporter([this](const MessageRequest &request) { return showMessage(request); }),
      m_run(m_fileList.paths(), *this, m_results.table(), m_reporter, {Tag::Extract, Tag::ConvertUnit}),
      m_openFiles([this] { return runAddFilesDialog(this); }),
      m_openLists([this] { return runLoadListsDialog(this); }),
      m_programFolder(QCoreApplication::applicationDirPath()),
      m_applicationTitle(ApplicationTitle(ProductName))
{
    setObjectName(QStringLiteral("Form1"));
    // The design-time caption; Form_Load gives the real one.
    setWindowTitle(QStringLiteral("Form1"));
    // Fixed single border: minimise and close, no maximise, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    setFont(arialBold(9));

    buildControls();
    setTabOrderByIndex();
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    const QFont buttonFont = arialBold(11.25);
    for (const ButtonLayout &item : Buttons) {
        auto *button = new QPushButton(QString::fromLatin1(item.caption), this);
        button->setObjectName(QStringLiteral("PushButton%1").arg(item.number));
        button->setGeometry(twipsRect(item.left, item.top, item.width, item.height));
        button->setFont(buttonFont);
        button->setProperty("tabIndex", item.tabIndex);
        button->setAutoDefault(false);
    }

    m_listView1 = makeListView<FileListView>(this, QStringLiteral("ListView1"));
    m_listView1->setGeometry(twipsRect(120, 630, 7800, 2070));
    m_listView1->setModel(&m_fileList);
    m_listView1->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                                           "Move | line to right and out of window to reveal full names."));
    m_listView1->setProperty("tabIndex", 0);

    m_frame1 = new QGroupBox(QStringLiteral("Property Options"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(twipsRect(120, 3750, 7800, 2115));

    m_check111 = new QCheckBox(QStringLiteral("Select All"), m_frame1);
    m_check111->setObjectName(QStringLiteral("Check111"));
    m_check111->setGeometry(twipsRect(240, 300, 1605, CheckHeight));
    m_check111->setProperty("tabIndex", Check111TabIndex);
    connect(m_check111, &QCheckBox::clicked, this,
            [this] { runUnguarded(QStringLiteral("Check111_Click"), [this] { Check111_Click(); }); });

    for (const CheckLayout &item : Checks) {
        auto *box = new QCheckBox(Properties[size_t(item.number - 1)].captionText(), m_frame1);
        box->setObjectName(QStringLiteral("Check%1").arg(item.number));
        box->setGeometry(twipsRect(item.left, item.top, item.width, CheckHeight));
        box->setProperty("tabIndex", item.tabIndex);
        m_checks[size_t(item.number - 1)] = box;
        const int number = item.number;
        // A user's click always changes a two-state box; changes made by the
        // program call the handler themselves (setCheckValue).
        connect(box, &QCheckBox::clicked, this, [this, number] {
            runUnguarded(QStringLiteral("Check%1_Click").arg(number), [this, number] { Check_Click(number); });
        });
    }

    m_frame2 = new QGroupBox(QStringLiteral("Size Unit"), this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setGeometry(twipsRect(120, 5920, 7800, 705));
    for (int i = 0; i < 4; ++i) {
        const OptionLayout &item = Options[i];
        auto *option = new OptionButton(QString::fromLatin1(item.caption), m_frame2);
        option->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        option->setGeometry(twipsRect(item.left, 300, item.width, 255));
        option->setAutoExclusive(false);
        option->setProperty("tabIndex", item.tabIndex);
        m_options[size_t(i)] = option;
        connect(option, &QRadioButton::clicked, this, [this, i] {
            runUnguarded(QStringLiteral("Option%1_Click").arg(i + 1), [this, i] { optionClicked(i); });
        });
    }
    // The design state: Bytes selected, every property box clear.
    m_options[0]->setChecked(true);

    m_progressBar = new StatusProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setGeometry(twipsRect(120, 7290, 7800, 405));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setStatus(StatusAtRest);

    m_listView2 = makeListView(this, QStringLiteral("ListView2"));
    m_listView2->setGeometry(twipsRect(120, 7815, 7800, 2070));
    m_listView2->setModel(&m_results);
    m_listView2->setProperty("tabIndex", 8);
    connect(&m_results, &ResultsModel::columnsRebuilt, this, &Form1::applyResultColumnWidths);
    // A reset (rows cleared) gives the header default widths again.
    connect(&m_results, &QAbstractItemModel::modelReset, this, &Form1::applyResultColumnWidths);

    auto *start = findChild<QPushButton *>(QStringLiteral("PushButton4"));
    connect(start, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    auto *add = findChild<QPushButton *>(QStringLiteral("PushButton5"));
    connect(add, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    auto *loadLists = findChild<QPushButton *>(QStringLiteral("PushButton3"));
    connect(loadLists, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    new FileDropTarget(m_listView1, [this](const QStringList &paths) { ListView1_OLEDragDrop(paths); });
    auto *help = findChild<QPushButton *>(QStringLiteral("PushButton7"));
    connect(help, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connectEditing();
    auto *saveText = findChild<QPushButton *>(QStringLiteral("PushButton6"));
    connect(saveText, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    auto *saveWorkbook = findChild<QPushButton *>(QStringLiteral("PushButton12"));
    connect(saveWorkbook, &QPushButton::clicked, this, &Form1::PushButton12_Click);
    auto *copy = findChild<QPushButton *>(QStringLiteral("PushButton18"));
    connect(copy, &QPushButton::clicked, this, &Form1::PushButton18_Click);
}

void Form1::setTabOrderByIndex()
{
    std::vector<std::pair<int, QWidget *>> order;
    const auto children = findChildren<QWidget *>();
    for (QWidget *child : children) {
        const QVariant index = child->property("tabIndex");
        if (index.isValid())
            order.emplace_back(index.toInt(), child);
    }
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1].second, order[i].second);
    if (!order.empty())
        order.front().second->setFocus();
}

template<typename F>
void Form1::runUnguarded(const QString &procedure, F &&handler)
{
    Guard guard(m_reporter, QStringLiteral("in Quillfacet2021/08/31.Form1.") + procedure + u' ');
    guard.run(0, std::forward<F>(handler));
}

MessageAnswer Form1::showMessage(const MessageRequest &request)
{
    if (m_closing)
        return {};
    return m_showMessage(request);
}

void Form1::setMessageFunction(MessageFunction show)
{
    m_showMessage = std::move(show);
}

void Form1::showCentred()
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

void Form1::Form_Load()
{
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, Tag::FormLoad);

    guard.run(100, [&] { ApplyAppearance(); });

    const QString handPath = m_programFolder + u'/' + HandCursorFile;
    bool handExists = false;
    guard.run(104, [&] { handExists = PathExists(handPath); });
    if (handExists)
        guard.run(106, [&] { loadHandCursor(handPath); });

    guard.run(108, [&] {
        const QString snapshot = SettingsStore::read(QStringLiteral("Snapshot"), QString());
        if (snapshot.isEmpty())
            CaptureSampleList();
    });

    guard.run(126, [&] {
        setWindowTitle(ProductName);
        const QIcon icon = applicationIcon();
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
        m_applicationTitle = ApplicationTitle(ProductName);
        QCoreApplication::setApplicationName(m_applicationTitle);
    });

    // The file list's single column "File(s)" comes with its model.
    guard.run(128, [&] { m_listView1->setHeaderHidden(false); });
    guard.run(130, [&] { m_listView1->setColumnWidth(0, twipsToPixels(ListColumnTwips)); });

    guard.run(132, [&] {
        m_results.clearRows();
        m_results.clearColumns();
        m_results.addColumn(QStringLiteral("Filename"), ListColumnTwips);
    });
    guard.run(134, [&] { m_listView2->setColumnWidth(0, twipsToPixels(m_results.columnWidthTwips(0))); });

    static const QString OptionDefaults[4] = {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"),
                                              QStringLiteral("0")};
    for (int i = 0; i < 4; ++i) {
        guard.run(136 + 2 * i, [&] {
            const QString key = QStringLiteral("Option%1").arg(i + 1);
            setOptionValue(i, SettingsStore::truthValue(SettingsStore::read(key, OptionDefaults[i])));
        });
    }

    for (int number = 1; number <= PropertyCount; ++number) {
        guard.run(146 + 2 * (number - 1), [&] {
            const QString key = QStringLiteral("Check%1").arg(number);
            setCheckValue(number, SettingsStore::leadingNumber(SettingsStore::read(key, QStringLiteral("1"))) == 1);
        });
    }
}

void Form1::ApplyAppearance()
{
    // Without a skin file the window keeps its white design colours.
    applyAppearance(this, m_programFolder);
}

void Form1::CaptureSampleList()
{
    qf::CaptureSampleList(m_programFolder);
}

void Form1::loadHandCursor(const QString &path)
{
    const CursorImage cursor = readCursorFile(path);
    m_handCursor = QCursor(QPixmap::fromImage(cursor.image), cursor.hotSpot.x(), cursor.hotSpot.y());
}

void Form1::setPointerState(int state)
{
    m_pointerState = state;
    switch (state) {
    case PointerBusy:
        setCursor(Qt::WaitCursor);
        break;
    case PointerCustom:
        if (m_handCursor)
            setCursor(*m_handCursor);
        else
            unsetCursor();
        break;
    default:
        m_pointerState = PointerDefault;
        unsetCursor();
        break;
    }
}

void Form1::applyResultColumnWidths()
{
    for (int c = 0; c < m_results.columnCount(); ++c)
        m_listView2->setColumnWidth(c, twipsToPixels(m_results.columnWidthTwips(c)));
}

void Form1::setCheckValue(int number, bool ticked)
{
    QCheckBox *box = m_checks[size_t(number - 1)];
    const Qt::CheckState state = ticked ? Qt::Checked : Qt::Unchecked;
    if (box->checkState() == state)
        return;
    box->setCheckState(state);
    Check_Click(number);
}

void Form1::setOptionValue(int index, bool selected)
{
    OptionButton *option = m_options[size_t(index)];
    if (!selected) {
        option->setChecked(false);
        return;
    }
    if (option->isChecked())
        return;
    for (OptionButton *other : m_options)
        other->setChecked(other == option);
    Option_Click();
}

void Form1::optionClicked(int index)
{
    for (int i = 0; i < 4; ++i)
        m_options[size_t(i)]->setChecked(i == index);
    Option_Click();
}

void Form1::Check_Click(int number)
{
    const bool ticked = m_checks[size_t(number - 1)]->checkState() == Qt::Checked;
    SettingsStore::write(QStringLiteral("Check%1").arg(number), ticked ? QStringLiteral("1") : QStringLiteral("0"));
}

void Form1::Check111_Click()
{
    const bool ticked = m_check111->checkState() == Qt::Checked;
    m_check111->setText(ticked ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    for (int number = 1; number <= PropertyCount; ++number)
        setCheckValue(number, ticked);
}

void Form1::Option_Click()
{
    for (int i = 0; i < 4; ++i)
        SettingsStore::write(QStringLiteral("Option%1").arg(i + 1),
                             m_options[size_t(i)]->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
}

void Form1::PushButton7_Click()
{
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, Tag::Help);
    guard.run(100, [&] {
        MessageRequest request;
        request.title = m_applicationTitle;
        request.text = QStringLiteral("Questions? Please contact Team Tarnwell at ") + SettingsStore::contactPage();
        showMessage(request);
    });
}

void Form1::PushButton5_Click()
{
    MessageBoxReporter::Operation operation(m_reporter);
    Guard guard(m_reporter, Tag::AddFiles);
    // Statements 100 to 106 configure the dialog; the dialog function does
    // that itself, so their failures surface with the dialog at 108.
    QStringList parts;
    guard.run(108, [&] { parts = m_openFiles(); });
    bool cancelled = true;
    guard.run(110, [&] { cancelled = parts.isEmpty(); });
    if (cancelled)
        return;
    const qsizetype n = parts.size() - 1;
    if (n == 0) {
        QString path;
        guard.run(116, [&] { path = parts.at(0); });
        guard.run(118, [&] { m_fileList.append(path); });
        return;
    }
    for (qsizetype i = 1; i <= n; ++i) {
        QString path;
        guard.run(128, [&] { path = parts.at(0) + u'/' + parts.at(i); });
        guard.run(130, [&] { path = FixPathSlashes(path); });
        guard.run(132, [&] { m_fileList.append(path); });
    }
}

void Form1::PushButton4_Click()
{
    MessageBoxReporter::Operation operation(m_reporter);
    m_run.start(*this);
}

bool Form1::isTicked(Property property) const
{
    // Once the window is closing, the rest of a run only has to end.
    if (m_closing)
        return false;
    return m_checks[size_t(property)]->checkState() == Qt::Checked;
}

bool Form1::isUnitSelected(int unitCode) const
{
    return unitCode >= 0 && unitCode < 4 && m_options[size_t(unitCode)]->isChecked();
}

void Form1::setBusy(bool busy)
{
    setPointerState(busy ? PointerBusy : PointerDefault);
}

void Form1::setProgress(double value)
{
    const double whole = std::floor(value);
    m_progressBar->setValue(std::isfinite(whole) ? int(std::clamp(whole, 0.0, 100.0)) : 0);
}

void Form1::setStatus(const QString &text)
{
    m_progressBar->setStatus(text);
}

void Form1::yield()
{
    if (m_closing)
        return;
    // Each event-loop pass costs far more than a file's properties; a pass
    // every few milliseconds keeps the window answering just as well.
    if (m_sinceYield.isValid() && m_sinceYield.elapsed() < YieldIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_sinceYield.start();
}

void Form1::message(const QString &text)
{
    // What the message speaks of is on screen before it shows.
    m_results.flush();
    m_fileList.flush();
    MessageRequest request;
    request.title = m_applicationTitle;
    request.text = text;
    showMessage(request);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing ends the program at once: nothing is asked or saved, and an
    // operation still under way finishes without showing anything.
    m_closing = true;
    m_reporter.setMuted(true);
    event->accept();
}

} // namespace qf
