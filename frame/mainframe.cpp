#include "frame/mainframe.h"
#include "frame/setupbar.h"

#include "app/logodoc.h"
#include "app/settings.h"
#include "bios/toolrunner.h"
#include "bitmap/bmpview.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "frame/helpwindow.h"
#include "frame/windowclass.h"
#include "library/virtuallist.h"
#include "platform/columnwidths.h"
#include "platform/commandtable.h"
#include "platform/fileutil.h"
#include "platform/inifile.h"
#include "platform/messagebox.h"
#include "platform/palettemsg.h"
#include "res/icons.h"
#include "res/strings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTableView>
#include <QHelpEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>
#include <algorithm>

using namespace cmd;

namespace {

// The file list's view styles, by command.
struct ViewStyleCommand {
    int id;
    int style;
};
constexpr ViewStyleCommand kViewStyles[] = {
    {ID_VIEW_LARGEICON, 0},
    {ID_VIEW_SMALLICON, 2},
    {ID_VIEW_LIST, 3},
    {ID_VIEW_DETAILS, 1},
};

const ViewStyleCommand* FindViewStyle(int id)
{
    for (const ViewStyleCommand& v : kViewStyles)
        if (v.id == id)
            return &v;
    return nullptr;
}

// The status-bar panes' widths at the least, and the texts they must show whole.
constexpr int kNamePaneWidth = 80;
constexpr int kDatePaneWidth = 100;
constexpr int kNameIconSize = 16;
const char* const kTypicalItemName = "bootlogo_640.bmp";
const char* const kTypicalItemDate = "12/14/01 14:27:05";

// The desktop's opener: the help file is opened by the user's browser, started in the help
// file's folder (a started program inherits the working directory of the moment). False
// when no program to open it could be started.
bool OpenWithDesktop(const QUrl& url, const QString& workingDir)
{
    const QString previous = QDir::currentPath();
    const bool moved = QDir::setCurrent(workingDir);
    const bool opened = QDesktopServices::openUrl(url);
    if (moved)
        QDir::setCurrent(previous);
    return opened;
}

// The rectangle of the first window, made with no settings file.
QRect FirstWindowRect(const QSize& wanted, const QRect& available)
{
    if (available.isEmpty())
        return QRect(QPoint(0, 0), wanted);
    return QRect(available.topLeft(), wanted.boundedTo(available.size()));
}

CMainFrame::HelpOpener& Opener()
{
    static CMainFrame::HelpOpener opener;
    return opener;
}

// How much of `a` and `b` lies between them: 0 when they touch or overlap.
int Distance(const QRect& a, const QRect& b)
{
    const int dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const int dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx + dy;
}

// The width of a status-bar pane showing `text`: as wide as the text needs, never narrower
// than `base` nor wider than `room`, where the text is cut.
int StatusPaneWidth(const QFontMetrics& metrics, const QString& text, int base, int extra, int room)
{
    const int needed = PaneWidthFor(metrics, text, base, extra);
    return std::max(base, std::min(needed, room));
}

// A sunken status-bar pane of fixed width.
QWidget* MakePane(QWidget* parent, int width)
{
    auto* pane = new QFrame(parent);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setFixedWidth(width);
    auto* layout = new QHBoxLayout(pane);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    return pane;
}

// Sees every window of the program show and hide. A file dialog of Qt's own gets columns
// wide enough for its sizes and dates. A dialog or job window that closes while it has the
// keys calls `closed` with the window it belonged to once the event loop runs again: the window system would otherwise
// leave the keys with the window that is gone.
class CWindowWatcher : public QObject {
public:
    CWindowWatcher(QWidget* mainWindow, std::function<void(QWidget*)> closed)
        : QObject(mainWindow), m_mainWindow(mainWindow), m_closed(std::move(closed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                FitFileDialogColumns(dialog);
            return false;
        }
        if (event->type() != QEvent::Hide || watched == m_mainWindow || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        // Only while the program has the keys: a window that closes while the user works in
        // another program leaves them there.
        if (window->isWindow() && type != Qt::ToolTip && type != Qt::Popup &&
            type != Qt::SplashScreen && QGuiApplication::focusWindow())
            QTimer::singleShot(0, this,
                               [this, owner = QPointer<QWidget>(window->parentWidget()
                                                                    ? window->parentWidget()->window()
                                                                    : nullptr)] { m_closed(owner); });
        return false;
    }

private:
    QWidget* m_mainWindow;
    std::function<void(QWidget*)> m_closed;
};

} // namespace

void CMainFrame::SetHelpOpener(HelpOpener opener) { Opener() = std::move(opener); }

QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width)
{
    QString line = text;
    line.replace(u'\n', u' ');
    if (metrics.horizontalAdvance(line) <= width)
        return line;
    const QString ellipsis(QChar(0x2026));
    // The longest run of whole words that leaves room for the ellipsis; the words' trailing
    // punctuation goes with the cut ("colours, ..." reads as a list going on).
    QString best;
    for (qsizetype space = line.indexOf(u' '); space > 0; space = line.indexOf(u' ', space + 1)) {
        QString head = line.left(space);
        while (!head.isEmpty() && (head.back().isSpace() || head.back().isPunct()))
            head.chop(1);
        if (head.isEmpty())
            continue;
        if (metrics.horizontalAdvance(head + ellipsis) > width)
            break;
        best = head;
    }
    // A first word too long for the room is cut where it must be.
    if (best.isEmpty())
        return metrics.elidedText(line, Qt::ElideRight, width);
    return best + ellipsis;
}

QRect PlaceOnScreens(const QRect& window, const QList<QRect>& screens)
{
    if (screens.isEmpty() || window.isEmpty())
        return window;
    // Enough of the window shows on some screen to be seen and dragged: it stays.
    const QSize enough(std::min(window.width(), 64), std::min(window.height(), 32));
    for (const QRect& screen : screens) {
        const QRect shown = window & screen;
        if (shown.width() >= enough.width() && shown.height() >= enough.height())
            return window;
    }
    // Otherwise it goes onto the nearest screen, as much of it as that screen holds.
    const QRect* nearest = &screens.front();
    for (const QRect& screen : screens)
        if (Distance(window, screen) < Distance(window, *nearest))
            nearest = &screen;
    QRect placed(window.topLeft(), window.size().boundedTo(nearest->size()));
    placed.moveLeft(
        std::clamp(placed.left(), nearest->left(), nearest->right() - placed.width() + 1));
    placed.moveTop(
        std::clamp(placed.top(), nearest->top(), nearest->bottom() - placed.height() + 1));
    return placed;
}

CMainFrame::CMainFrame(CLogoDoc* document, QWidget* parent)
    : QMainWindow(parent), m_pDocument(document)
{
    m_pCommands = std::make_unique<cmd::CCommandRouter>([this] {
        std::vector<CCmdTarget*> route;
        route.push_back(dynamic_cast<CCmdTarget*>(m_pActivePane.data()));
        route.push_back(dynamic_cast<CCmdTarget*>(static_cast<QObject*>(m_pDocument)));
        route.push_back(this);
        route.push_back(m_pApplication);
        return route;
    });
}

CMainFrame::~CMainFrame()
{
    DestroyWindow();
    // The panes go with the splitters; the route must not reach them while they do.
    m_pActivePane = nullptr;
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

bool CMainFrame::Create()
{
    if (!PreCreateWindow())
        return false;
    return OnCreate() == 0;
}

bool CMainFrame::PreCreateWindow()
{
    setWindowIcon(res::AppIcon());
    CreateWithWindowClass(this);
    return true;
}

int CMainFrame::OnCreate()
{
    if (!OnCreateClient())
        return -1;

    // Tool bar: flat buttons with tool tips, a gripper, dockable on every side.
    m_wndToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_wndToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_wndToolBar->setIconSize(QSize(res::kToolBarImageSize, res::kToolBarImageSize));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    BuildToolBar(m_wndToolBar, *m_pCommands, &res::ToolBarIcon);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    for (QAction* action : m_wndToolBar->actions())
        if (QWidget* button = m_wndToolBar->widgetForAction(action))
            button->installEventFilter(this);
    // Tool tips show whether or not the window has the focus, as tool bars' tips always did.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    CreateStatusBar();
    BuildMenuBar(menuBar(), *m_pCommands);
    InstallAccelerators(this, *m_pCommands);

    connect(m_pDocument, &CLogoDoc::titleChanged, this, &CMainFrame::UpdateCaption);
    UpdateCaption();
    connect(qApp, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    // Every window that closes is seen, so that the keys come back here after it.
    qApp->installEventFilter(new CWindowWatcher(this, [this](QWidget* owner) { ReturnFocus(owner); }));

    RestorePlacement();
    m_pCommands->UpdateAll();
    return 0;
}

bool CMainFrame::OnCreateClient()
{
    m_wndSplitter = new QSplitter(Qt::Horizontal, this);
    m_wndSplitter->setObjectName(QStringLiteral("Splitter"));
    m_wndLeftSplitter = new QSplitter(Qt::Vertical, m_wndSplitter);
    m_wndLeftSplitter->setObjectName(QStringLiteral("LeftSplitter"));
    m_wndRightSplitter = new QSplitter(Qt::Vertical, m_wndSplitter);
    m_wndRightSplitter->setObjectName(QStringLiteral("RightSplitter"));

    // The panes, in the order in which they store themselves in the document.
    m_wndLeftSplitter->addWidget(new CTView(m_pDocument, m_wndLeftSplitter));
    m_wndLeftSplitter->addWidget(new CBmpView(m_pDocument, m_wndLeftSplitter));
    m_wndRightSplitter->addWidget(new CLView(m_pDocument, m_wndRightSplitter));
    m_wndRightSplitter->addWidget(new CVirtualList(m_pDocument, m_wndRightSplitter));
    for (QSplitter* s : {m_wndSplitter, m_wndLeftSplitter, m_wndRightSplitter}) {
        // The first cell keeps its size; the second takes what the window gains or loses.
        s->setStretchFactor(0, 0);
        s->setStretchFactor(1, 1);
        s->setChildrenCollapsible(true);
    }
    // The message bar for a board the program is not set up for stands above the panes.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pSetUpBar = new CSetUpBar(central);
    column->addWidget(m_pSetUpBar);
    column->addWidget(m_wndSplitter, 1);
    setCentralWidget(central);
    m_pSetUpBar->Refresh();
    // Each pane keeps room for a few rows (or a small picture), so that no window size
    // can make one vanish; the window's least size follows from these.
    const QFontMetrics metrics = fontMetrics();
    const int rows = 5 * (metrics.height() + 4);
    const int chars = metrics.averageCharWidth();
    GetTreeView()->setMinimumSize(16 * chars, rows);
    GetBmpView()->setMinimumSize(16 * chars, rows);
    GetListView()->setMinimumSize(32 * chars, rows);
    GetLogoList()->setMinimumSize(32 * chars, rows);

    RestoreSplitterSizes();
    m_pActivePane = GetTreeView();
    return true;
}

void CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new QStatusBar(this);
    m_wndStatusBar->setObjectName(QStringLiteral("StatusBar"));
    // Pane 0: "Ready" when idle; prompts of menu items and buttons show over it.
    m_pIdlePane = new QLabel(res::LoadStringRes(res::AFX_IDS_IDLEMESSAGE), m_wndStatusBar);
    m_wndStatusBar->addWidget(m_pIdlePane, 1);
    // One text at a time: "Ready" goes while a message shows, whether or not the status bar
    // has hidden the pane yet (it does not when the message came before the window showed).
    connect(m_wndStatusBar, &QStatusBar::messageChanged, m_pIdlePane, [this](const QString& message) {
        m_pIdlePane->setText(message.isEmpty() ? res::LoadStringRes(res::AFX_IDS_IDLEMESSAGE)
                                               : QString());
        // The whole text of a cut message goes with it.
        if (message.isEmpty())
            m_wndStatusBar->setToolTip(QString());
    });

    // Each pane at least as wide as a typical name (with its icon) or a date with its
    // seconds needs in the status bar's font.
    const QFontMetrics metrics = m_wndStatusBar->fontMetrics();
    m_nameBaseWidth = PaneWidthFor(metrics, QString::fromLatin1(kTypicalItemName),
                                   kNamePaneWidth, kNameIconSize + 2);
    QWidget* namePane = MakePane(m_wndStatusBar, m_nameBaseWidth);
    m_pNameIcon = new QLabel(namePane);
    m_pNameIcon->setFixedSize(kNameIconSize, kNameIconSize);
    m_pNameIcon->hide();
    m_itemName = res::LoadStringRes(res::IDS_PANE_ITEM_NAME);
    m_pNameText = new QLabel(m_itemName, namePane);
    namePane->layout()->addWidget(m_pNameIcon);
    namePane->layout()->addWidget(m_pNameText);
    m_wndStatusBar->addPermanentWidget(namePane);

    m_dateBaseWidth = PaneWidthFor(metrics, QString::fromLatin1(kTypicalItemDate), kDatePaneWidth);
    QWidget* datePane = MakePane(m_wndStatusBar, m_dateBaseWidth);
    m_pDatePane = new QLabel(res::LoadStringRes(res::IDS_PANE_ITEM_DATE), datePane);
    datePane->layout()->addWidget(m_pDatePane);
    m_wndStatusBar->addPermanentWidget(datePane);
    setStatusBar(m_wndStatusBar);
}

void CMainFrame::RestoreSplitterSizes()
{
    const int column = settings::Read(settings::SPLITTER1_COLUMN);
    const int treeRow = settings::Read(settings::SPLITTER2_ROW);
    const int listRow = settings::Read(settings::SPLITTER3_ROW);
    // The second cell gets whatever is left once the window has its size.
    constexpr int kRest = 1 << 16;
    m_wndSplitter->setSizes({column, kRest});
    m_wndLeftSplitter->setSizes({treeRow, kRest});
    m_wndRightSplitter->setSizes({listRow, kRest});
}

bool CMainFrame::HasSavedPlacement()
{
    for (const settings::IntKey& key : {settings::NORMAL_LEFT, settings::NORMAL_TOP,
                                        settings::NORMAL_RIGHT, settings::NORMAL_BOTTOM})
        if (!platform::GetPrivateProfileString(settings::kSection, key.name, "", g_iniPath).empty())
            return true;
    return false;
}

QSize CMainFrame::FirstWindowSize() const
{
    // The panes at their usual sizes: the left column 250 pixels wide with the tree 400
    // high, and under it a preview of a 4:3 picture as wide as the column; on the right,
    // the file list's and the logo list's columns side by side.
    const int column = settings::SPLITTER1_COLUMN.def;
    const int treeRow = settings::SPLITTER2_ROW.def;
    const int previewRow = std::max(GetBmpView()->minimumHeight(), column * 3 / 4);
    int rightColumn = GetLogoList()->minimumWidth();
    for (QTableView* table : {static_cast<QTableView*>(GetLogoList()),
                              qobject_cast<QTableView*>(GetListView()->ActiveView())}) {
        if (!table)
            continue;
        int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < table->model()->columnCount(); ++c)
            width += OwnColumnWidth(table, c);
        rightColumn = std::max(rightColumn, width);
    }
    const int handle = m_wndSplitter->handleWidth();
    // Menu, tool bar and status bar above and below the panes.
    const int bars = menuBar()->sizeHint().height() + m_wndToolBar->sizeHint().height() +
                     m_wndStatusBar->sizeHint().height();
    return QSize(column + handle + rightColumn, bars + treeRow + handle + previewRow);
}

void CMainFrame::RestorePlacement()
{
    if (!HasSavedPlacement()) {
        // The first window shows all four panes, within the screen's free area.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect first =
            FirstWindowRect(FirstWindowSize(), screen ? screen->availableGeometry() : QRect());
        WindowPlacement wp;
        wp.flags = settings::WINDOW_FLAG.def;
        wp.showCmd = settings::WINDOW_SHOW.def;
        wp.left = first.left();
        wp.top = first.top();
        wp.right = first.right() + 1;
        wp.bottom = first.bottom() + 1;
        SetWindowPlacement(wp);
        return;
    }
    WindowPlacement wp;
    wp.flags = settings::Read(settings::WINDOW_FLAG);
    wp.maxPosition.setX(settings::Read(settings::MAX_POS_X));
    wp.maxPosition.setY(settings::Read(settings::MAX_POS_Y));
    wp.minPosition.setX(settings::Read(settings::MIN_POS_X));
    wp.minPosition.setY(settings::Read(settings::MIN_POS_Y));
    wp.left = settings::Read(settings::NORMAL_LEFT);
    wp.right = settings::Read(settings::NORMAL_RIGHT);
    wp.top = settings::Read(settings::NORMAL_TOP);
    wp.bottom = settings::Read(settings::NORMAL_BOTTOM);
    wp.showCmd = settings::Read(settings::WINDOW_SHOW);
    SetWindowPlacement(wp);
}

WindowPlacement CMainFrame::GetWindowPlacement() const
{
    WindowPlacement wp;
    const Qt::WindowStates state = windowState();
    const bool minimized = state.testFlag(Qt::WindowMinimized);
    const bool maximized = state.testFlag(Qt::WindowMaximized);
    wp.showCmd = minimized   ? WindowPlacement::SW_SHOWMINIMIZED
                 : maximized ? WindowPlacement::SW_SHOWMAXIMIZED
                             : WindowPlacement::SW_SHOWNORMAL;
    wp.flags = minimized && maximized ? WindowPlacement::WPF_RESTORETOMAXIMIZED : 0;
    // The window system keeps no minimized position; the maximized one is where it is now.
    wp.minPosition = QPoint(-1, -1);
    wp.maxPosition = maximized && !minimized ? frameGeometry().topLeft() : QPoint(-1, -1);
    // The frame's offset from the client area, to turn a client position into a frame one.
    const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
    const QRect normal = (minimized || maximized) ? normalGeometry() : geometry();
    const QPoint topLeft = normal.topLeft() - frameOffset;
    wp.left = topLeft.x();
    wp.top = topLeft.y();
    wp.right = wp.left + normal.width();
    wp.bottom = wp.top + normal.height();
    return wp;
}

void CMainFrame::SetWindowPlacement(const WindowPlacement& wp)
{
    // The window manager decides where a minimized or maximized window goes, so the two
    // positions are kept in the file but not applied. A window that would lie off every
    // screen (a monitor since unplugged) comes onto the nearest one.
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QRect placed = PlaceOnScreens(
        QRect(wp.left, wp.top, std::max(1, wp.right - wp.left), std::max(1, wp.bottom - wp.top)),
        screens);
    resize(placed.size());
    move(placed.topLeft());
    // Until the window is shown its frame is not known: the position is checked once it is.
    m_wantedFramePos = placed.topLeft();
    m_placedClientPos = geometry().topLeft();
    m_bPlacementPending = true;
    Qt::WindowStates state = Qt::WindowNoState;
    switch (wp.showCmd) {
    case WindowPlacement::SW_SHOWMAXIMIZED:
        state = Qt::WindowMaximized;
        break;
    case WindowPlacement::SW_SHOWMINIMIZED:
    case 6: // SW_MINIMIZE
    case 7: // SW_SHOWMINNOACTIVE
        state = Qt::WindowMinimized;
        if (wp.flags & WindowPlacement::WPF_RESTORETOMAXIMIZED)
            state |= Qt::WindowMaximized;
        break;
    default:
        break;
    }
    setWindowState(state);
}

void CMainFrame::DestroyWindow()
{
    if (m_bDestroyed || !m_wndSplitter)
        return;
    m_bDestroyed = true;
    // One rewrite of the file for all of them: a kill meanwhile leaves the old placement or
    // the new one, never a part of each.
    const WindowPlacement wp = GetWindowPlacement();
    settings::Write({{settings::SPLITTER1_COLUMN, m_wndSplitter->sizes().value(0)},
                     {settings::SPLITTER2_ROW, m_wndLeftSplitter->sizes().value(0)},
                     {settings::SPLITTER3_ROW, m_wndRightSplitter->sizes().value(0)},
                     {settings::WINDOW_FLAG, wp.flags},
                     {settings::MAX_POS_X, wp.maxPosition.x()},
                     {settings::MAX_POS_Y, wp.maxPosition.y()},
                     {settings::MIN_POS_X, wp.minPosition.x()},
                     {settings::MIN_POS_Y, wp.minPosition.y()},
                     {settings::NORMAL_LEFT, wp.left},
                     {settings::NORMAL_RIGHT, wp.right},
                     {settings::NORMAL_TOP, wp.top},
                     {settings::NORMAL_BOTTOM, wp.bottom},
                     {settings::WINDOW_SHOW, wp.showCmd}});
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    DestroyWindow();
    QMainWindow::closeEvent(event);
}

void CMainFrame::CheckFramePosition()
{
    if (!m_bPlacementPending || !isVisible())
        return;
    // Maximized, or moved since it was placed (by the user, or by a window manager that
    // places windows itself): where it is now is not to be corrected.
    if (windowState() != Qt::WindowNoState || geometry().topLeft() != m_placedClientPos) {
        m_bPlacementPending = false;
        return;
    }
    // No offset yet: the window manager has not framed the window (or there is none, and
    // the frame is the client area, already where it belongs).
    if ((geometry().topLeft() - frameGeometry().topLeft()).isNull())
        return;
    m_bPlacementPending = false;
    // Before the window was framed its position could only be given for the client area,
    // which the window manager then framed above and left of it: now that the frame is
    // known, the frame goes where it was.
    if (frameGeometry().topLeft() != m_wantedFramePos)
        move(m_wantedFramePos);
}

int CMainFrame::StatusMessageWidth() const
{
    // As the status bar lays out its message: from a small margin to the first permanent
    // pane, or to the size grip.
    int right = m_wndStatusBar->width() - 12;
    if (m_pNameText && m_pNameText->parentWidget()->isVisible())
        right = std::min(right, m_pNameText->parentWidget()->x() - 4);
    return std::max(0, right - 6);
}

void CMainFrame::ShowStatusText(const QString& text)
{
    if (!m_wndStatusBar)
        return;
    // A text longer than the room is cut after a whole word, with an ellipsis, and shows
    // whole as the status bar's tool tip.
    const QString shown = ElideAtWord(text, m_wndStatusBar->fontMetrics(), StatusMessageWidth());
    m_wndStatusBar->showMessage(shown);
    m_wndStatusBar->setToolTip(shown == text ? QString() : text);
}

bool CMainFrame::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StatusTip:
        if (m_wndStatusBar) {
            ShowStatusText(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        }
        break;
    case QEvent::Show:
        // The window manager frames the window soon after it shows, and Qt learns the frame
        // without an event of its own: it is looked for a few times. After that, moves are
        // the user's.
        if (m_bPlacementPending) {
            for (const int ms : {50, 150, 400, 1000, 2000})
                QTimer::singleShot(ms, this, [this] { CheckFramePosition(); });
            QTimer::singleShot(2500, this, [this] { m_bPlacementPending = false; });
        }
        break;
    case QEvent::WindowActivate:
        ForwardPaletteMessage(platform::WM_QUERYNEWPALETTE);
        // A job or a dialog may have read another BIOS from the chip meanwhile.
        if (m_pSetUpBar)
            m_pSetUpBar->Refresh();
        break;
    case QEvent::ApplicationPaletteChange:
        ForwardPaletteMessage(platform::WM_PALETTECHANGED);
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

namespace {

// Asks for `window` to be made active even where Qt counts it active already: a window
// whose child window was active, and has gone, still counts so, while the keys go nowhere.
void RequestActivate(QWidget* window)
{
    if (QWindow* handle = window->window()->windowHandle())
        handle->requestActivate();
}

} // namespace

void CMainFrame::ReturnFocus(QWidget* owner)
{
    // A window of the program that is up and has the keys keeps them. Otherwise they are with
    // the window that closed (or with none): another of the program's windows still up (the
    // progress window under its result box, a dialog that opened another) takes them; else
    // the main window, into the pane that had them.
    const QWidget* active = QApplication::activeWindow();
    const QWindow* focus = QGuiApplication::focusWindow();
    if (active && active->isVisible() && focus && focus->isVisible())
        return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
        RequestActivate(modal);
        return;
    }
    if (owner && owner != this && owner->isVisible()) {
        RequestActivate(owner);
        return;
    }
    if (!isVisible() || isMinimized())
        return;
    RequestActivate(this);
    if (m_pActivePane)
        m_pActivePane->setFocus(Qt::ActiveWindowFocusReason);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A disabled button still tells what it would do: its prompt and its tool tip.
    auto* button = qobject_cast<QToolButton*>(watched);
    QAction* action = button ? button->defaultAction() : nullptr;
    if (action && !button->isEnabled() && m_wndStatusBar) {
        switch (event->type()) {
        case QEvent::Enter:
            ShowStatusText(action->statusTip());
            break;
        case QEvent::Leave:
            m_wndStatusBar->clearMessage();
            break;
        case QEvent::ToolTip:
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), action->toolTip(),
                               button);
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ForwardPaletteMessage(int message)
{
    if (CBmpView* preview = GetBmpView()) {
        QEvent paletteEvent(static_cast<QEvent::Type>(message));
        QCoreApplication::sendEvent(preview, &paletteEvent);
    }
}

template <class T>
T* CMainFrame::PaneAt(QSplitter* splitter, int index) const
{
    return splitter ? qobject_cast<T*>(splitter->widget(index)) : nullptr;
}

CTView* CMainFrame::GetTreeView() const { return PaneAt<CTView>(m_wndLeftSplitter, 0); }
CBmpView* CMainFrame::GetBmpView() const { return PaneAt<CBmpView>(m_wndLeftSplitter, 1); }
CLView* CMainFrame::GetListView() const { return PaneAt<CLView>(m_wndRightSplitter, 0); }
CVirtualList* CMainFrame::GetLogoList() const
{
    return PaneAt<CVirtualList>(m_wndRightSplitter, 1);
}

QList<QWidget*> CMainFrame::Panes() const
{
    QList<QWidget*> panes;
    for (QSplitter* s : {m_wndLeftSplitter, m_wndRightSplitter})
        if (s)
            for (int i = 0; i < s->count(); ++i)
                panes << s->widget(i);
    return panes;
}

QWidget* CMainFrame::PaneOf(QWidget* widget) const
{
    const QList<QWidget*> panes = Panes();
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (panes.contains(w))
            return w;
    return nullptr;
}

void CMainFrame::SetActivePane(QWidget* pane)
{
    if (pane == m_pActivePane)
        return;
    m_pActivePane = pane;
    m_pCommands->UpdateAll();
}

void CMainFrame::OnFocusChanged(QWidget* /*old*/, QWidget* now)
{
    // Focus that leaves the panes (tool bar, a dialog) keeps the last pane active.
    if (QWidget* pane = PaneOf(now))
        SetActivePane(pane);
}

bool CMainFrame::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab go from pane to pane, as F6 and Shift+F6 do; inside a pane the
    // arrow keys move.
    if (Panes().isEmpty())
        return QMainWindow::focusNextPrevChild(next);
    ActivateNextPane(next ? 1 : -1);
    return true;
}

void CMainFrame::BringToFront()
{
    // Hidden while the bitmap editor runs: it comes back by itself when the editor ends.
    if (isHidden())
        return;
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void CMainFrame::ActivateNextPane(int step)
{
    const QList<QWidget*> panes = Panes();
    if (panes.isEmpty())
        return;
    const qsizetype current = panes.indexOf(m_pActivePane.data());
    const qsizetype count = panes.size();
    const qsizetype next = current < 0 ? 0 : ((current + step) % count + count) % count;
    QWidget* pane = panes.at(next);
    SetActivePane(pane);
    pane->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::UpdateCaption()
{
    setWindowTitle(m_pDocument->GetTitle() + QStringLiteral(" - Bootcrest"));
}

void CMainFrame::ShowItemName(const QString& text, const QIcon& icon)
{
    if (!m_pNameText)
        return;
    // The message that described the selection before goes with it.
    if (m_wndStatusBar)
        m_wndStatusBar->clearMessage();
    m_itemName = text;
    m_pNameIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
    m_pNameIcon->setVisible(!icon.isNull());
    // The pane widens for a long name, as far as the date pane and room for the prompt
    // ("Ready") leave it (never less than a third of the window); a name longer than that is
    // cut with an ellipsis, never silently, and the whole name is its tool tip.
    QWidget* pane = m_pNameText->parentWidget();
    const int extra = icon.isNull() ? 0 : kNameIconSize + 2;
    const QFontMetrics metrics = m_pNameText->fontMetrics();
    const int others = (m_pDatePane ? m_pDatePane->parentWidget()->width() : 0) +
                       metrics.horizontalAdvance(QStringLiteral("Ready")) + 4 * metrics.averageCharWidth() +
                       metrics.height(); // the size grip
    const int widest = std::max(width() / 3, width() - others);
    pane->setFixedWidth(StatusPaneWidth(metrics, text, m_nameBaseWidth, extra, widest));
    const int room = pane->width() - 2 * static_cast<QFrame*>(pane)->frameWidth() -
                     pane->layout()->contentsMargins().left() -
                     pane->layout()->contentsMargins().right() -
                     (icon.isNull() ? 0 : kNameIconSize + pane->layout()->spacing());
    const QString shown = m_pNameText->fontMetrics().elidedText(text, Qt::ElideMiddle, room);
    m_pNameText->setText(shown);
    m_pNameText->setToolTip(shown == text ? QString() : text);
    pane->repaint();
}

void CMainFrame::ShowItemDate(const QString& text)
{
    if (!m_pDatePane)
        return;
    m_pDatePane->parentWidget()->setFixedWidth(
        StatusPaneWidth(m_pDatePane->fontMetrics(), text, m_dateBaseWidth, 0, width() / 3));
    m_pDatePane->setText(text);
    m_pDatePane->repaint();
}

QString CMainFrame::GetItemName() const { return m_itemName; }
QString CMainFrame::GetItemDate() const { return m_pDatePane ? m_pDatePane->text() : QString(); }

void CMainFrame::OnHelpContents()
{
    const std::string full = GetProgramDir() + "/" + settings::Read(settings::HELP);
    const std::string workingDir = full.substr(0, full.rfind('/'));
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(full));
    const QString where = QString::fromStdString(full);
    if (!platform::FileExists(full)) {
        platform::AppMessageBox(
            QStringLiteral("The help file could not be opened: there is no readable file\n%1")
                .arg(where));
        return;
    }
    const bool opened = Opener() ? Opener()(url, QString::fromStdString(workingDir))
                                 : OpenWithDesktop(url, QString::fromStdString(workingDir));
    if (opened)
        return;
    // No web browser: the help shows in a window of the program's own, one at a time.
    if (!m_pHelpWindow) {
        m_pHelpWindow = new CHelpWindow(url, this);
        m_pHelpWindow->show();
    }
    m_pHelpWindow->raise();
    m_pHelpWindow->activateWindow();
}

CHelpWindow* CMainFrame::GetHelpWindow() const { return m_pHelpWindow; }

bool CMainFrame::OnCmdMsg(int id)
{
    if (const ViewStyleCommand* view = FindViewStyle(id)) {
        if (CLView* list = GetListView())
            list->SetViewStyle(view->style);
        return true;
    }
    switch (id) {
    case ID_UP_ONE_LEVEL:
        if (CTView* tree = GetTreeView())
            tree->UpOneLevel();
        return true;
    case ID_REFRESH:
        // The tree refreshes its folder whichever pane has the focus (F5 in the file list).
        if (CTView* tree = GetTreeView())
            tree->OnCmdMsg(ID_REFRESH);
        return true;
    case ID_HELP_CONTENTS:
        OnHelpContents();
        return true;
    case ID_VIEW_TOOLBAR:
        m_wndToolBar->setVisible(m_wndToolBar->isHidden());
        return true;
    case ID_VIEW_STATUS_BAR:
        m_wndStatusBar->setVisible(m_wndStatusBar->isHidden());
        return true;
    case ID_APP_EXIT:
        close();
        return true;
    case ID_NEXT_PANE:
        ActivateNextPane(1);
        return true;
    case ID_PREV_PANE:
        ActivateNextPane(-1);
        return true;
    default:
        return false;
    }
}

bool CMainFrame::OnUpdateCmdUI(CCmdUI& ui)
{
    if (const ViewStyleCommand* view = FindViewStyle(ui.m_nID)) {
        CLView* list = GetListView();
        ui.Enable(list != nullptr);
        if (list)
            ui.SetRadio(list->GetViewStyle() == view->style);
        return true;
    }
    switch (ui.m_nID) {
    case ID_UP_ONE_LEVEL: {
        CTView* tree = GetTreeView();
        ui.Enable(tree && tree->CanGoUp());
        return true;
    }
    case ID_REFRESH:
        ui.Enable(GetTreeView() != nullptr);
        return true;
    case ID_VIEW_TOOLBAR:
        ui.SetCheck(m_wndToolBar && !m_wndToolBar->isHidden());
        return true;
    case ID_VIEW_STATUS_BAR:
        ui.SetCheck(m_wndStatusBar && !m_wndStatusBar->isHidden());
        return true;
    case ID_REMOVE_LOGO: // the application runs it; the frame only keeps it available
    case ID_HELP_CONTENTS:
    case ID_APP_EXIT:
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        ui.Enable(true);
        return true;
    default:
        return false;
    }
}
