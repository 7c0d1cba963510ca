#include "frame/mainframe.h"

#include "app/logodoc.h"
#include "app/settings.h"
#include "bios/toolrunner.h"
#include "bitmap/bmpview.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "frame/windowclass.h"
#include "library/virtuallist.h"
#include "platform/commandtable.h"
#include "platform/palettemsg.h"
#include "res/icons.h"
#include "res/strings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QHelpEvent>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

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

constexpr int kNamePaneWidth = 80;
constexpr int kDatePaneWidth = 100;

// The desktop's opener: the help file is opened by the user's browser, started in the help
// file's folder (a started program inherits the working directory of the moment).
void OpenWithDesktop(const QUrl& url, const QString& workingDir)
{
    const QString previous = QDir::currentPath();
    const bool moved = QDir::setCurrent(workingDir);
    QDesktopServices::openUrl(url);
    if (moved)
        QDir::setCurrent(previous);
}

CMainFrame::HelpOpener& Opener()
{
    static CMainFrame::HelpOpener opener;
    return opener;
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

} // namespace

void CMainFrame::SetHelpOpener(HelpOpener opener) { Opener() = std::move(opener); }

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
    setCentralWidget(m_wndSplitter);
    for (QWidget* pane : Panes())
        pane->setMinimumSize(0, 0);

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

    QWidget* namePane = MakePane(m_wndStatusBar, kNamePaneWidth);
    m_pNameIcon = new QLabel(namePane);
    m_pNameIcon->setFixedSize(16, 16);
    m_pNameIcon->hide();
    m_pNameText = new QLabel(res::LoadStringRes(res::IDS_PANE_ITEM_NAME), namePane);
    namePane->layout()->addWidget(m_pNameIcon);
    namePane->layout()->addWidget(m_pNameText);
    m_wndStatusBar->addPermanentWidget(namePane);

    QWidget* datePane = MakePane(m_wndStatusBar, kDatePaneWidth);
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

void CMainFrame::RestorePlacement()
{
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
    // positions are kept in the file but not applied.
    resize(std::max(1, wp.right - wp.left), std::max(1, wp.bottom - wp.top));
    move(wp.left, wp.top);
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
    settings::Write(settings::SPLITTER1_COLUMN, m_wndSplitter->sizes().value(0));
    settings::Write(settings::SPLITTER2_ROW, m_wndLeftSplitter->sizes().value(0));
    settings::Write(settings::SPLITTER3_ROW, m_wndRightSplitter->sizes().value(0));

    const WindowPlacement wp = GetWindowPlacement();
    settings::Write(settings::WINDOW_FLAG, wp.flags);
    settings::Write(settings::MAX_POS_X, wp.maxPosition.x());
    settings::Write(settings::MAX_POS_Y, wp.maxPosition.y());
    settings::Write(settings::MIN_POS_X, wp.minPosition.x());
    settings::Write(settings::MIN_POS_Y, wp.minPosition.y());
    settings::Write(settings::NORMAL_LEFT, wp.left);
    settings::Write(settings::NORMAL_RIGHT, wp.right);
    settings::Write(settings::NORMAL_TOP, wp.top);
    settings::Write(settings::NORMAL_BOTTOM, wp.bottom);
    settings::Write(settings::WINDOW_SHOW, wp.showCmd);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    DestroyWindow();
    QMainWindow::closeEvent(event);
}

bool CMainFrame::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        ForwardPaletteMessage(platform::WM_QUERYNEWPALETTE);
        break;
    case QEvent::ApplicationPaletteChange:
        ForwardPaletteMessage(platform::WM_PALETTECHANGED);
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A disabled button still tells what it would do: its prompt and its tool tip.
    auto* button = qobject_cast<QToolButton*>(watched);
    QAction* action = button ? button->defaultAction() : nullptr;
    if (action && !button->isEnabled() && m_wndStatusBar) {
        switch (event->type()) {
        case QEvent::Enter:
            m_wndStatusBar->showMessage(action->statusTip());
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
    m_pNameText->setText(text);
    m_pNameIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
    m_pNameIcon->setVisible(!icon.isNull());
    m_pNameText->parentWidget()->repaint();
}

void CMainFrame::ShowItemDate(const QString& text)
{
    if (!m_pDatePane)
        return;
    m_pDatePane->setText(text);
    m_pDatePane->repaint();
}

QString CMainFrame::GetItemName() const { return m_pNameText ? m_pNameText->text() : QString(); }
QString CMainFrame::GetItemDate() const { return m_pDatePane ? m_pDatePane->text() : QString(); }

void CMainFrame::OnHelpContents()
{
    const std::string full = GetProgramDir() + "/" + settings::Read(settings::HELP);
    const std::string workingDir = full.substr(0, full.rfind('/'));
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(full));
    if (Opener())
        Opener()(url, QString::fromStdString(workingDir));
    else
        OpenWithDesktop(url, QString::fromStdString(workingDir));
}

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
