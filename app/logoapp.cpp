#include "app/logoapp.h"
#include "platform/programdir.h"

#include "app/boardinfo.h"
#include "app/logodoc.h"
#include "app/settings.h"
#include "bios/jobjournal.h"
#include "bios/romimage.h"
#include "bios/toolrunner.h"
#include "frame/aboutdlg.h"
#include "frame/mainframe.h"
#include "frame/splashdlg.h"
#include "frame/syscommands.h"
#include "platform/fileutil.h"
#include "platform/instancemarker.h"
#include "platform/messagebox.h"
#include "res/strings.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcApp, "bootcrest.app", QtWarningMsg)

using platform::AppMessageBox;
using platform::MbButtons;
using platform::MbIcon;

CLogoApp::CLogoApp() : CLogoApp(Environment{}) {}

CLogoApp::CLogoApp(Environment environment) : m_env(std::move(environment)) {}

CLogoApp::~CLogoApp() = default;

std::string CLogoApp::RebootMarkerPath()
{
    const char* runDir = std::getenv("BOOTCREST_RUN_DIR");
    return std::string(runDir && *runDir ? runDir : "/run") + "/KEY.FLG";
}

QString CLogoApp::AlreadyRunningLine(bool raised)
{
    return raised ? QStringLiteral("Bootcrest is already running; its window was brought to the front.")
                  : QStringLiteral("Bootcrest is already running; its window could not be asked "
                                   "to come to the front.");
}

bool CLogoApp::InitInstance(const QStringList& arguments)
{
    // 1-2. Only one copy runs on a state folder; a second one asks the running copy to bring its window to
    // the front (the user who starts it again is looking for it), then ends.
    m_hInstanceMutex = std::make_unique<platform::InstanceMarker>(
        m_env.instanceFolder, platform::InstanceMarker::OwnStateDir());
    m_bAlreadyRunning = m_hInstanceMutex->alreadyRunning();
    if (m_bAlreadyRunning) {
        m_bRaisedRunningCopy = m_hInstanceMutex->AskRunningCopyToRaise();
        return false;
    }
    if (!m_hInstanceMutex->problem().empty()) {
        // Without the marker nothing stops a second copy: the user is told so.
        const QString why = QString::fromStdString(m_hInstanceMutex->problem());
        qCWarning(lcApp).noquote() << "no single-instance marker:" << why;
        AppMessageBox(QStringLiteral("Bootcrest cannot make sure that only one copy of it runs: "
                                     "%1.\n\nDo not start a second copy while this one runs.")
                          .arg(why),
                      MbButtons::Ok);
    }
    m_hInstanceMutex->ListenForRaise([this] {
        if (m_pMainWnd)
            m_pMainWnd->BringToFront();
    });

    // 3. Drag and drop between the panes needs the widget application.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        AppMessageBox(res::LoadStringRes(res::IDP_OLE_INIT_FAILED), MbButtons::Ok);
        return false;
    }

    // 4-6. Settings path, then the board must be an Award board we know.
    InitIniPath();
    if (!QueryBoardInfo()) {
        AppMessageBox(QStringLiteral("Bootcrest can not support your mainboard!"), MbButtons::Ok,
                      MbIcon::Error);
        return false;
    }

    // An explicit LOGO_FORMAT=BMP on a BIOS that carries the AWBM form is the user's word;
    // it is said once per start that such a board may ignore the logo or not start.
    const QString formWarning = rom::BoardLogoFormWarning(platform::StateDir(platform::StateKind::Data));
    if (!formWarning.isEmpty())
        AppMessageBox(QStringLiteral("Warning: %1.").arg(formWarning), MbButtons::Ok, MbIcon::Exclamation);

    // A job on the chip cut short earlier (the program killed, the power gone) is told
    // before anything else happens, with the offer to lock the chip again.
    ReportUnfinishedJob();

    // 7. A BIOS update waits for a reboot.
    const std::string marker =
        m_env.rebootMarker.empty() ? RebootMarkerPath() : m_env.rebootMarker;
    if (platform::FileExists(marker)) {
        AppMessageBox(QStringLiteral("Please run Bootcrest after reboot!"), MbButtons::Ok,
                      MbIcon::Error);
        return false;
    }

    // 9. The start-up picture, for at most five seconds.
    if (m_env.showSplash)
        RunSplashDialog();

    // 10. The framework's own profile (QSettings) lives under these names.
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    QCoreApplication::setApplicationName(QStringLiteral("Bootcrest"));

    // 11-12. The document and the main window with its panes.
    if (!ProcessShellCommand(arguments))
        return false;

    // 13.
    m_pMainWnd->show();
    qCInfo(lcApp) << "main window shown";
    return true;
}

bool CLogoApp::ProcessShellCommand(const QStringList& arguments)
{
    // A file named on the command line is opened as the document; the document stores
    // nothing, so it must only be readable.
    if (!arguments.isEmpty() && !platform::FileExists(arguments.first().toStdString())) {
        AppMessageBox(QStringLiteral("Cannot open the file %1.").arg(arguments.first()),
                      MbButtons::Ok);
        return false;
    }
    m_pDocument = std::make_unique<CLogoDoc>();
    if (!arguments.isEmpty())
        m_pDocument->SetTitle(QFileInfo(arguments.first()).fileName());
    m_pMainWnd = std::make_unique<CMainFrame>(m_pDocument.get());
    m_pMainWnd->SetApplication(this);
    if (!m_pMainWnd->Create()) {
        m_pMainWnd.reset();
        AppMessageBox(res::LoadStringRes(res::AFX_IDP_FAILED_TO_CREATE_DOC), MbButtons::Ok);
        return false;
    }
    return true;
}

int CLogoApp::ExitInstance(int exitCode)
{
    m_pMainWnd.reset();
    m_pDocument.reset();
    if (!m_bAlreadyRunning && m_hInstanceMutex)
        m_hInstanceMutex->release();
    return exitCode;
}

bool CLogoApp::OnCmdMsg(int id)
{
    switch (id) {
    case cmd::ID_APP_ABOUT:
        RunAboutDialog(m_pMainWnd.get());
        return true;
    case cmd::ID_SYSTEM_INFO:
        OnSystemInfo();
        return true;
    case cmd::ID_REMOVE_LOGO:
        OnRemoveLogo();
        return true;
    case cmd::ID_SHOW_BIOS_LOGO:
        OnShowBiosLogo();
        return true;
    case cmd::ID_RESTORE_BIOS:
        OnRestoreBios();
        return true;
    case cmd::ID_SETUP_BOARD:
        OnSetUpForBoard();
        return true;
    case cmd::ID_FILE_NEW:
        OnFileNew();
        return true;
    case cmd::ID_FILE_OPEN:
        OnFileOpen();
        return true;
    default:
        return false;
    }
}

bool CLogoApp::OnUpdateCmdUI(CCmdUI& ui)
{
    switch (ui.m_nID) {
    case cmd::ID_APP_ABOUT:
    case cmd::ID_SYSTEM_INFO: // no system here is the one that lacked the tool
    case cmd::ID_REMOVE_LOGO:
    case cmd::ID_SHOW_BIOS_LOGO:
    case cmd::ID_RESTORE_BIOS:
    case cmd::ID_SETUP_BOARD:
    case cmd::ID_FILE_NEW:
    case cmd::ID_FILE_OPEN:
        ui.Enable(true);
        return true;
    default:
        return false;
    }
}

// The document holds nothing, so a new one differs from the old only in its title.
void CLogoApp::OnFileNew()
{
    if (m_pDocument)
        m_pDocument->SetTitle(res::LoadStringRes(res::AFX_IDS_UNTITLED));
}

void CLogoApp::OnFileOpen()
{
    const QString file = QFileDialog::getOpenFileName(m_pMainWnd.get(), QStringLiteral("Open"));
    if (file.isEmpty() || !m_pDocument)
        return;
    if (!platform::FileExists(file.toStdString())) {
        AppMessageBox(QStringLiteral("Cannot open the file %1.").arg(file), MbButtons::Ok);
        return;
    }
    m_pDocument->SetTitle(QFileInfo(file).fileName());
}
