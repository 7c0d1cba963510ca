/*
 * Carries out the System menu's commands, each over the window that is active at the time, which
 * may be none. System Info looks the tool up in two registry keys through FindSystemInfoTool,
 * starts it through the replaceable environment or as a detached process, and otherwise shows a
 * message built by SystemInfoUnavailable. The other commands hand off to the logo, restore and
 * board-setup modules.
 */
#include "frame/syscommands.h"

#include "bios/biologodlg.h"
#include "bios/biospipeline.h"
#include "bios/progressdlg.h"
#include "bios/restoredlg.h"
#include "frame/setupboarddlg.h"
#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "platform/programdir.h"
#include "platform/registry.h"
#include "res/strings.h"

#include <QApplication>
#include <QProcess>
#include <QString>

using platform::HKey;

// A function-local static, made on first use and shared by every lookup, so that a test can
// replace its fields before the commands run.
SystemInfoEnvironment& SystemInfoEnv()
{
    static SystemInfoEnvironment env;
    return env;
}

std::optional<std::string> FindSystemInfoTool()
{
    // A value that exists but is not a string leaves the path empty, and so unavailable.
    std::string path;
    // The MSINFO key names the program itself; its value is returned as it stands, even when it is
    // empty.
    if (ReadRegistryString(HKey::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH",
                           path))
        return path;
    std::string location;
    // The second key is consulted only when the first has no PATH string.
    if (!ReadRegistryString(HKey::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools Location",
                            "MSINFO", location))
        return std::nullopt;
    // The value only says the tool is installed; it lives in the system directory.
    return SystemInfoEnv().systemDir + "/msinfo32.exe";
}

void OnSystemInfo()
{
    const std::optional<std::string> path = FindSystemInfoTool();
    // An empty path or a file that does not exist falls through to the message, which tells these
    // cases apart.
    if (path && !path->empty() && platform::FileExists(*path)) {
        const SystemInfoEnvironment& env = SystemInfoEnv();
        if (env.start)
            env.start(*path);
        else
            QProcess::startDetached(QString::fromStdString(*path), {});
        return;
    }
    platform::AppMessageBox(SystemInfoUnavailable(path), platform::MbButtons::Ok);
}

QString SystemInfoUnavailable(const std::optional<std::string>& path)
{
    QString what;
    // The three cases follow what FindSystemInfoTool returns: nothing, an empty path, or a path to
    // a missing file.
    if (!path) {
        QStringList tools;
        for (const std::string& name : platform::SystemInfoToolNames())
            tools << QString::fromStdString(name);
        what = QStringLiteral("None of the system-information tools %1 was found on PATH; install "
                              "one of them. Another program can be named by the PATH value of "
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO] "
                              "(or the MSINFO value of [HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\"
                              "Shared Tools Location]) in Registry.INI.")
                   .arg(tools.join(QStringLiteral(", ")));
    }
    else if (path->empty())
        what = QStringLiteral("The PATH value of [HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\"
                              "Shared Tools\\MSINFO] in Registry.INI names no program.");
    else
        what = QStringLiteral("The system-information tool %1 was looked for and is not there.")
                   .arg(QString::fromStdString(*path));
    // The string resource is followed by a full stop and a blank line, then the reason.
    return res::LoadStringRes(res::IDS_NO_MSINFO) + QStringLiteral(".\n\n") + what;
}

void OnRemoveLogo()
{
    // On a board with an EPA logo the user says which logo goes; otherwise it is the
    // full-screen logo, without a question.
    const std::optional<LogoKind> logo = ChooseLogoToRemove(platform::StateDir(platform::StateKind::Data));
    // Without a choice the command ends and the pipeline is not run.
    if (logo)
        RunPipelineWindow(LogoRemovalRequest(*logo), QApplication::activeWindow());
}

void OnShowBiosLogo() { ShowBiosLogo(QApplication::activeWindow()); }

void OnRestoreBios() { RestoreBios(QApplication::activeWindow()); }

void OnSetUpForBoard() { SetUpForBoard(QApplication::activeWindow()); }
