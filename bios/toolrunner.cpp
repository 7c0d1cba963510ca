#include "bios/toolrunner.h"

#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "platform/programdir.h"

std::string GetProgramDir()
{
    const std::string& dir = platform::ProgramDirOverride();
    return dir.empty() ? platform::ExecutableDir() : dir;
}

platform::ProcessResult RunTool(const std::string& file, const std::vector<std::string>& params,
                                const std::string& workDir, int timeoutMs)
{
    std::vector<std::string> argv{file};
    argv.insert(argv.end(), params.begin(), params.end());
    platform::ProcessOptions options;
    options.workingDir = workDir;
    options.timeoutMs = timeoutMs;
    return platform::RunProcess(argv, options);
}

platform::ProcessResult RunAndWait(const std::vector<std::string>& argv)
{
    return platform::RunProcess(argv, {});
}

bool CopyFileOrWarn(const std::string& source, const std::string& target)
{
    if (platform::CopyFileReplacing(source, target))
        return true;
    platform::AppMessageBox(QStringLiteral("Error: Can't Copy File:%1\n%2\nSystem will shut down")
                                .arg(QString::fromStdString(source), QString::fromStdString(target)),
                            platform::MbButtons::Ok);
    return false;
}
