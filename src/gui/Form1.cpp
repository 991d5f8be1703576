#include "gui/Form1.h"

#include "base/ApplicationTitle.h"
#include "base/ErrorReport.h"
#include "base/SettingsStore.h"
#include "extract/Formatting.h"
#include "filelist/Samples.h"
#include "gui/Appearance.h"
#include "gui/ApplicationIcon.h"
#include "gui/ExtractionController.h"
#include "gui/FileDrops.h"
#include "gui/FileListController.h"
#include "gui/FileListMenu.h"
#include "gui/FileListView.h"
#include "gui/OptionButton.h"
#include "gui/OutputsController.h"
#include "gui/PointerRules.h"
#include "gui/ResultsMenu.h"
#include "gui/ResultsView.h"
#include "gui/StatusProgressBar.h"
#include "gui/SummaryWindow.h"
#include "gui/Twips.h"
#include "gui/WindowLayout.h"
#include "gui/WindowOperation.h"
#include "gui/WindowTags.h"
#include "platform/PathExists.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace qf {

namespace {

constexpr int ClientWidthTwips = 8040;
constexpr int ClientHeightTwips = 10995;
// The blank edge left and right of the controls.
constexpr int LayoutMarginTwips = 120;
// As small as the window goes; below its design size it scrolls.
constexpr QSize MinimumWindowSize(240, 200);
// Our own setting: the window's size when it was last closed, "WxH".
const QString WindowSizeKey = QStringLiteral("WindowSize");
constexpr int ListColumnTwips = 7000;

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
        {1, 240, 650, 1365, 13},   {4, 1800, 650, 1725, 14},  {7, 3960, 650, 1485, 17},  {10, 5760, 650, 1845, 19},
        {2, 240, 1000, 1365, 21},  {5, 1800, 1000, 2085, 15}, {8, 3960, 1000, 1605, 18}, {11, 5760, 1000, 1845, 20},
        {3, 240, 1350, 1365, 22},  {6, 1800, 1350, 1965, 16}, {9, 3960, 1350, 1485, 23}, {12, 5760, 1350, 1845, 24},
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

// Both lists are report-style lists of single rows.
void configureListView(QTreeView *view, const QString &name)
{
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    // Shift and Ctrl extend the selection; Ctrl+A selects every row.
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAllColumnsShowFocus(true);
    // Columns keep the widths they are given, as report-style lists do.
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
}

// A stored value, or nothing when the store cannot be read.
QString silentlyRead(const QString &key)
{
    QString value;
    silently([&] { value = SettingsStore::read(key); });
    return value;
}

} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent),
      m_programFolder(QCoreApplication::applicationDirPath()),
      m_pointer(*this),
      m_reporter([this](const MessageRequest &request) { return m_operation->show(request); })
{
    setObjectName(QStringLiteral("Form1"));
    // The design-time caption; Form_Load gives the real one.
    setWindowTitle(QStringLiteral("Form1"));
    // The design size first; the user may enlarge the window (the lists take
    // the room) and a small screen may shrink it (the view then scrolls).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(MinimumWindowSize);
    resize(designSize());

    applyDesignColours();
    setAutoFillBackground(true);
    setFont(arialBold(9));

    buildControls();
    m_layout = new WindowLayout(*this, designSize(), twipsToPixels(LayoutMarginTwips), *m_listView1, *m_listView2);
    m_layout->captureDesign();
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                [this](QWidget *, QWidget *now) { m_layout->ensureVisible(now); });

    m_operation = std::make_unique<WindowOperation>(*m_progressBar1, m_pointer, m_fileList, m_results);
    m_operation->setMessageFunction([this](const MessageRequest &request) { return showMessageBox(this, request); });
    m_operation->setTitle(ApplicationTitle(ProductName));
    m_fileLists = std::make_unique<FileListController>(m_fileList, *m_listView1, *m_operation, m_reporter, *this,
                                                       m_programFolder);
    m_extraction = std::make_unique<ExtractionController>(m_check, *m_check111, m_option, m_fileList, m_results,
                                                          *m_operation, m_reporter);
    m_outputs = std::make_unique<OutputsController>(m_results, *m_listView2, *m_operation, m_reporter, *this);

    m_stopAction = new QAction(QStringLiteral("&Stop"), this);
    m_stopAction->setObjectName(QStringLiteral("actionStop"));
    m_stopAction->setShortcut(Qt::Key_Escape);
    m_stopAction->setShortcutContext(Qt::WindowShortcut);
    m_stopAction->setToolTip(QStringLiteral("Stop the operation under way after its current file"));
    addAction(m_stopAction);
    connect(m_stopAction, &QAction::triggered, this, [this] { m_operation->requestUserStop(); });
    m_resultsMenu = new ResultsMenu(m_results, *m_listView2, *m_operation, m_reporter, *m_stopAction, *this);
    m_fileListMenu = new FileListMenu(*m_fileLists, *m_listView1, m_reporter, *m_stopAction, *this);
    m_resultsMenu->setSummaryFunction([this] { showSummary(); });
    // The summary's key works anywhere in the window, as on the menu.
    m_resultsMenu->summaryAction().setShortcutContext(Qt::WindowShortcut);
    addAction(&m_resultsMenu->summaryAction());

    connectHandlers();
    setTabOrderByIndex();
    describeControls();
}

// The design colours are a white window with black captions. Where the
// desktop's palette is dark, the window keeps the palette's own window and
// text colours instead, so that no caption is lost as white on white.
void Form1::applyDesignColours()
{
    QPalette palette = QGuiApplication::palette();
    if (palette.color(QPalette::Active, QPalette::Window).lightness() >= 128) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Window, Qt::white);
            palette.setColor(group, QPalette::WindowText, Qt::black);
        }
        palette.setColor(QPalette::Disabled, QPalette::Window, Qt::white);
    }
    setPalette(palette);
}

void Form1::changeEvent(QEvent *event)
{
    // The desktop switched between a light and a dark scheme.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyDesignColours();
    QWidget::changeEvent(event);
}

int16_t Form1::selectedUnit() const
{
    for (int16_t unit = 0; unit < 4; ++unit) {
        if (m_extraction->isUnitSelected(unit))
            return unit;
    }
    return 0;
}

void Form1::showSummary()
{
    if (!m_summary) {
        m_summary = new SummaryWindow(m_results, *m_listView2, *this);
        m_summary->setSizeUnitFunction([this] { return int(selectedUnit()); });
        m_summary->setMessageFunction([this](const QString &text) { m_operation->message(text); });
    }
    m_summary->showBeside();
}

Form1::~Form1()
{
    // The summary reads the results table, which goes before the children do.
    delete m_summary;
    m_summary = nullptr;
    // Focus moves while the base class destroys the controls; this window is
    // no longer a Form1 then, so the scroll-into-view must not run.
    disconnect(m_focusConnection);
    // The filters watch the lists and their viewports; they go before the
    // widgets do, so no event of a half-destroyed list reaches them.
    delete m_pointerRules;
    m_pointerRules = nullptr;
    delete m_dropTarget;
    m_dropTarget = nullptr;
}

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
        m_pushButton[size_t(item.number)] = button;
    }

    m_listView1 = new FileListView(this);
    configureListView(m_listView1, QStringLiteral("ListView1"));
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

    for (const CheckLayout &item : Checks) {
        auto *box = new QCheckBox(Properties[size_t(item.number - 1)].captionText(), m_frame1);
        box->setObjectName(QStringLiteral("Check%1").arg(item.number));
        box->setGeometry(twipsRect(item.left, item.top, item.width, CheckHeight));
        box->setProperty("tabIndex", item.tabIndex);
        m_check[size_t(item.number - 1)] = box;
    }

    m_frame2 = new QGroupBox(QStringLiteral("Size Unit"), this);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setGeometry(twipsRect(120, 5920, 7800, 705));
    // Frames show the window's colour inside, not a tint of the style's own.
    QStyle *frameStyle = createFrameStyle(this);
    m_frame1->setStyle(frameStyle);
    m_frame2->setStyle(frameStyle);
    for (int i = 0; i < 4; ++i) {
        const OptionLayout &item = Options[i];
        auto *option = new OptionButton(QString::fromLatin1(item.caption), m_frame2);
        option->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        option->setGeometry(twipsRect(item.left, 300, item.width, 255));
        option->setAutoExclusive(false);
        option->setProperty("tabIndex", item.tabIndex);
        m_option[size_t(i)] = option;
    }
    // The design state: Bytes selected, every property box clear.
    m_option[0]->setChecked(true);

    m_progressBar1 = new StatusProgressBar(this);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setGeometry(twipsRect(120, 7290, 7800, 405));
    m_progressBar1->setRange(0, 100);
    m_progressBar1->setValue(0);
    m_progressBar1->setTextVisible(true);
    m_progressBar1->setAlignment(Qt::AlignCenter);
    m_progressBar1->setStatus(StatusAtRest);

    m_listView2 = new ResultsView(this);
    configureListView(m_listView2, QStringLiteral("ListView2"));
    m_listView2->setGeometry(twipsRect(120, 7815, 7800, 2070));
    m_listView2->setResultsModel(&m_results);
    m_listView2->setProperty("tabIndex", 8);
}

void Form1::connectHandlers()
{
    connectClicks();
    connectLists();
    addPointerRules();
    connectResultsMenus();
    connectResultsHeader();
}

void Form1::connectClicks()
{
    // Handlers without a guard of their own (the boxes' and buttons' clicks,
    // the lists' double-clicks and keys) still report what fails in them.
    connect(m_check111, &QCheckBox::clicked, this,
            [this] { runWithoutGuard(m_reporter, u"Check111_Click", [this] { Check111_Click(); }); });
    for (int number = 1; number <= PropertyCount; ++number) {
        // A user's click always changes a two-state box; changes made by the
        // program run the handler themselves.
        connect(m_check[size_t(number - 1)], &QCheckBox::clicked, this, [this, number] {
            runWithoutGuard(m_reporter, QStringLiteral("Check%1_Click").arg(number),
                            [this, number] { Check_Click(number); });
        });
    }
    for (int number = 1; number <= 4; ++number) {
        connect(m_option[size_t(number - 1)], &QRadioButton::clicked, this, [this, number] {
            runWithoutGuard(m_reporter, QStringLiteral("Option%1_Click").arg(number),
                            [this, number] { Option_Click(number); });
        });
    }

    connect(m_pushButton[4], &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(m_pushButton[5], &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(m_pushButton[3], &QPushButton::clicked, this, &Form1::PushButton3_Click);
    m_dropTarget = new FileDropTarget(m_listView1, [this](const QStringList &paths) { ListView1_OLEDragDrop(paths); });
    connect(m_pushButton[7], &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(m_pushButton[8], &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(m_pushButton[9], &QPushButton::clicked, this, &Form1::PushButton9_Click);
    connect(m_pushButton[11], &QPushButton::clicked, this, &Form1::PushButton11_Click);
    connect(m_pushButton[6], &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(m_pushButton[12], &QPushButton::clicked, this, &Form1::PushButton12_Click);
    connect(m_pushButton[18], &QPushButton::clicked, this, &Form1::PushButton18_Click);
}

void Form1::connectLists()
{
    m_listView1->setDragPointerSource([this] { return m_fileLists->dragPointer(); });
    connect(m_listView1, &FileListView::listDoubleClicked, this, [this](int row) {
        runWithoutGuard(m_reporter, u"ListView1_DblClick", [this, row] { ListView1_DblClick(row); });
    });
    connect(m_listView2, &ResultsView::keyPressed, this, [this](int key) {
        runWithoutGuard(m_reporter, u"ListView2_KeyDown", [this, key] { ListView2_KeyDown(key); });
    });
    connect(m_listView2, &ResultsView::listDoubleClicked, this, [this](int row) {
        runWithoutGuard(m_reporter, u"ListView2_DblClick", [this, row] { ListView2_DblClick(row); });
    });
}

void Form1::addPointerRules()
{
    auto *rules = new PointerRules(m_pointer, this);
    m_pointerRules = rules;
    // Every push button shows the hand.
    for (const ButtonLayout &item : Buttons)
        rules->add(m_pushButton[size_t(item.number)], PointerRules::Rule::Hand);
    rules->add(this, PointerRules::Rule::Arrow);
    rules->add(m_frame1, PointerRules::Rule::Arrow);
    rules->add(m_frame2, PointerRules::Rule::Arrow);
    rules->add(m_listView2, PointerRules::Rule::Arrow);
    rules->add(m_listView2->viewport(), PointerRules::Rule::Arrow);
    // The file list's own move handling starts with the arrow rule.
    connect(m_listView1, &FileListView::pointerMoved, this, [rules] { rules->applyRule(PointerRules::Rule::Arrow); });
}

void Form1::connectResultsMenus()
{
    // Sorting reorders the table the outputs read: not while one of them,
    // or the extraction, is at work.
    m_listView2->setSortAllowed([this] { return !m_operation->isBusy(); });
    connect(m_listView2, &ResultsView::copyRequested, this, [this] { m_resultsMenu->copySelection(); });
    m_listView2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listView2, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = m_resultsMenu->buildMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_listView2->viewport()->mapToGlobal(at));
    });
    m_listView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = m_fileListMenu->buildMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_listView1->viewport()->mapToGlobal(at));
    });

    // The header's tool tip gives the totals, sizes in the unit chosen now.
    m_results.setSizeText([this](qint64 bytes) {
        RecordingReporter quiet;
        return ConvertUnitTo(selectedUnit(), double(bytes), quiet, QString());
    });
}

void Form1::connectResultsHeader()
{
    m_listView2->header()->setSectionsMovable(true);
    connect(m_listView2, &ResultsView::columnWidthsApplied, this, &Form1::restoreColumnState);
    connect(m_listView2, &ResultsView::columnsChangedByUser, this, &Form1::storeColumnState);
    connect(m_listView2, &ResultsView::columnsReset, this, [this] {
        if (m_results.columnCount() >= 2)
            silently([&] { SettingsStore::write(columnStateKey(), QString()); });
    });

    // The header's own menu: the ways back from a sort and from dragged columns.
    auto *listOrder = new QAction(QStringLiteral("&List Order"), this);
    listOrder->setObjectName(QStringLiteral("actionListOrder"));
    listOrder->setToolTip(QStringLiteral("Puts the rows back in the order of the file list"));
    connect(listOrder, &QAction::triggered, m_listView2, &ResultsView::restoreListOrder);
    auto *resetColumns = new QAction(QStringLiteral("&Reset Column Widths"), this);
    resetColumns->setObjectName(QStringLiteral("actionResetColumnWidths"));
    resetColumns->setToolTip(QStringLiteral("Gives the columns their first widths and order again"));
    connect(resetColumns, &QAction::triggered, m_listView2, &ResultsView::resetColumns);
    QHeaderView *header = m_listView2->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header, listOrder, resetColumns](const QPoint &at) {
                auto *menu = new QMenu(this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                listOrder->setEnabled(m_results.sortColumn() >= 0 && !m_operation->isBusy());
                menu->addAction(listOrder);
                menu->addAction(resetColumns);
                menu->popup(header->mapToGlobal(at));
            });
}

QString Form1::columnStateKey() const
{
    // One key per set of columns: the properties shown, as bits.
    uint bits = 0;
    for (int c = 0; c < m_results.columnCount(); ++c) {
        if (const std::optional<Property> property = m_results.table().columnProperty(c))
            bits |= 1u << int(*property);
    }
    return QStringLiteral("ResultsColumns%1x%2").arg(m_results.columnCount()).arg(bits, 4, 16, QLatin1Char('0'));
}

void Form1::restoreColumnState()
{
    if (m_results.columnCount() < 2)
        return;
    const QString stored = silentlyRead(columnStateKey());
    if (stored.isEmpty())
        return;
    m_applyingColumnState = true;
    m_listView2->header()->restoreState(QByteArray::fromBase64(stored.toLatin1()));
    m_applyingColumnState = false;
}

void Form1::storeColumnState()
{
    // Only what the user changes is remembered, never the widths the
    // program gives the columns itself.
    if (m_applyingColumnState || m_results.columnCount() < 2)
        return;
    const QString state = QString::fromLatin1(m_listView2->header()->saveState().toBase64());
    silently([&] { SettingsStore::write(columnStateKey(), state); });
}

void Form1::describeControls()
{
    struct Description
    {
        QWidget *control;
        const char *name;
        const char *description;
    };
    const Description descriptions[] = {
            {m_pushButton[7], "Help", "Shows how to reach Team Tarnwell"},
            {m_listView1, "File list", "The files to examine. Drop files or folders here."},
            {m_pushButton[5], "Add Files To List", "Chooses files to add to the file list"},
            {m_pushButton[3], "Load File List From Text File", "Adds the paths listed in text files"},
            {m_pushButton[11], "Clear file list", "Removes every file from the file list"},
            {m_pushButton[8], "Load Sample/Example Files", "Adds the sample files to the file list"},
            {m_frame1, "Property Options", "The properties that become columns of the results"},
            {m_check111, "Select All", "Ticks or clears every property"},
            {m_frame2, "Size Unit", "The unit sizes are shown in"},
            {m_pushButton[4], "Start Extracting", "Reads every listed file's properties into the results table"},
            {m_progressBar1, "Progress Bar", "Progress and status of the operation under way"},
            {m_listView2, "Results table",
             "One row per file. Click a header to sort; Ctrl+C copies the selected rows; Delete removes them."},
            {m_pushButton[6], "Save Results As Text File", "Saves the ticked rows as a column-aligned text file"},
            {m_pushButton[12], "Save Results As Excel File", "Opens the ticked rows in the spreadsheet application"},
            {m_pushButton[18], "Copy Results To Clipboard", "Copies the ticked rows as column-aligned text"},
            {m_pushButton[9], "Clear results", "Removes every row from the results table"},
    };
    for (const Description &d : descriptions) {
        d.control->setAccessibleName(QString::fromUtf8(d.name));
        d.control->setAccessibleDescription(QString::fromUtf8(d.description));
    }
    for (int number = 1; number <= PropertyCount; ++number) {
        QCheckBox *box = m_check[size_t(number - 1)];
        const QString header = Properties[size_t(number - 1)].headerText();
        box->setAccessibleName(header);
        box->setAccessibleDescription(QStringLiteral("Adds the column \"%1\" to the results").arg(header));
    }
    for (int i = 0; i < 4; ++i) {
        m_option[size_t(i)]->setAccessibleName(QString::fromLatin1(Options[i].caption));
        m_option[size_t(i)]->setAccessibleDescription(
                QStringLiteral("Shows sizes in %1").arg(QString::fromLatin1(Options[i].caption)));
    }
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

void Form1::setMessageFunction(MessageFunction show)
{
    m_operation->setMessageFunction(std::move(show));
}

const QString &Form1::applicationTitle() const
{
    return m_operation->title();
}

QSize Form1::designSize()
{
    return QSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));
}

void Form1::showCentred()
{
    // The size the user last gave the window, or the design size; on the
    // screen's free area, as large as fits, title bar and edges inside it.
    QSize wanted = designSize();
    silently([&] {
        const QStringList parts = SettingsStore::read(WindowSizeKey).split(u'x');
        if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
            wanted = QSize(parts[0].toInt(), parts[1].toInt()).expandedTo(MinimumWindowSize);
    });
    placeOnScreen(wanted);
    show();
    // The frame's real size is known once the window is on screen.
    QTimer::singleShot(0, this, [this, wanted] {
        if (!isMaximized() && !isFullScreen())
            placeOnScreen(wanted);
    });
}

void Form1::placeOnScreen(QSize wanted)
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        // Not known yet: a title bar and thin borders, as most desktops draw them.
        const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        frame = QMargins(4, std::max(title, 24) + 4, 4, 4);
    }
    setGeometry(placeWindow(wanted, screen->availableGeometry(), frame));
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_layout)
        m_layout->apply();
}

void Form1::wheelEvent(QWheelEvent *event)
{
    // Over the window's own surface the wheel scrolls a window too small for
    // its controls.
    QScrollBar &bar = m_layout->verticalBar().isHidden() ? m_layout->horizontalBar() : m_layout->verticalBar();
    if (!bar.isHidden())
        QCoreApplication::sendEvent(&bar, event);
    else
        QWidget::wheelEvent(event);
}

void Form1::Form_Load()
{
    MessageBoxReporter::Operation scope(m_reporter);
    Guard guard(m_reporter, Tag::FormLoad);

    // Without a skin file the window keeps its white design colours.
    guard.run(100, [&] { applyAppearance(this, m_programFolder); });

    const QString handPath = m_programFolder + u'/' + HandCursorFile;
    bool handExists = false;
    guard.run(104, [&] { handExists = PathExists(handPath); });
    if (handExists)
        guard.run(106, [&] { m_pointer.loadHandCursor(handPath); });

    guard.run(108, [&] {
        const QString snapshot = SettingsStore::read(QStringLiteral("Snapshot"), QString());
        if (snapshot.isEmpty())
            CaptureSampleList(m_programFolder);
    });

    guard.run(126, [&] {
        setWindowTitle(ProductName);
        const QIcon icon = applicationIcon();
        setWindowIcon(icon);
        QApplication::setWindowIcon(icon);
        m_operation->setTitle(ApplicationTitle(ProductName));
        QCoreApplication::setApplicationName(m_operation->title());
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

    for (int number = 1; number <= 4; ++number)
        guard.run(136 + 2 * (number - 1), [&] { m_extraction->restoreOption(number); });
    for (int number = 1; number <= PropertyCount; ++number)
        guard.run(146 + 2 * (number - 1), [&] { m_extraction->restoreCheck(number); });
}

void Form1::PushButton7_Click()
{
    MessageBoxReporter::Operation scope(m_reporter);
    Guard guard(m_reporter, Tag::Help);
    guard.run(100, [&] {
        m_operation->messageWithLinks(QStringLiteral("Questions? Please contact Team Tarnwell at ")
                                      + SettingsStore::contactPage());
    });
}

void Form1::PushButton5_Click()
{
    m_fileLists->addFiles();
}

void Form1::PushButton3_Click()
{
    m_fileLists->loadListFiles();
}

void Form1::ListView1_OLEDragDrop(const QStringList &paths)
{
    m_fileLists->addDropped(paths);
}

void Form1::PushButton8_Click()
{
    m_fileLists->loadSamples();
}

void Form1::ListView1_DblClick(int row)
{
    m_fileLists->removeRow(row);
}

void Form1::PushButton11_Click()
{
    m_fileLists->clear();
}

void Form1::Check_Click(int number)
{
    m_extraction->checkClicked(number);
}

void Form1::Check111_Click()
{
    m_extraction->selectAllClicked();
}

void Form1::Option_Click(int number)
{
    m_extraction->optionClicked(number);
    if (m_summary)
        m_summary->sizeUnitChanged();
}

void Form1::PushButton4_Click()
{
    m_extraction->start();
    // The run has ended (unless this click came while it went on): the
    // summary counts its rows again, the last one complete.
    if (m_summary && !m_extraction->isRunning())
        m_summary->recount();
}

void Form1::ListView2_DblClick(int row)
{
    m_outputs->removeRow(row);
}

void Form1::ListView2_KeyDown(int key)
{
    m_outputs->keyPressed(key);
}

void Form1::PushButton9_Click()
{
    m_outputs->clear();
}

void Form1::PushButton6_Click()
{
    m_outputs->saveTextReport();
}

void Form1::PushButton12_Click()
{
    m_outputs->saveWorkbook();
}

void Form1::PushButton18_Click()
{
    m_outputs->copyToClipboard();
}

bool Form1::SaveResultsAsExcelFileIsExcelInstalled()
{
    return m_outputs->isSpreadsheetInstalled();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing ends the program at once: nothing is asked, and an operation
    // still under way finishes without showing anything. Only the window's
    // size is kept, for the next start.
    const QSize size = normalGeometry().size();
    if (size.isValid())
        silently([&] {
            SettingsStore::write(WindowSizeKey, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        });
    m_operation->requestStop();
    m_reporter.setMuted(true);
    event->accept();
}

} // namespace qf
