#include "bios/toolrunner.h"

#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "platform/programdir.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <unistd.h>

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

namespace {

// Splits what arrived into whole lines; a part line waits for the rest unless `flush`.
void TakeLines(QByteArray& pending, const QByteArray& more, bool flush,
               const std::function<void(const QString&)>& onLine, QString* lastNonEmpty)
{
    pending += more;
    for (;;) {
        qsizetype nl = pending.indexOf('\n');
        if (nl < 0 && !(flush && !pending.isEmpty()))
            return;
        const qsizetype take = nl < 0 ? pending.size() : nl;
        const QString line = QString::fromLocal8Bit(pending.left(take)).trimmed();
        pending.remove(0, nl < 0 ? take : nl + 1);
        if (line.isEmpty())
            continue;
        if (lastNonEmpty)
            *lastNonEmpty = line;
        if (onLine)
            onLine(line);
    }
}

void KillGroup(QProcess& process)
{
    const qint64 pid = process.processId();
    if (pid > 0) {
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    process.waitForFinished(-1);
}

} // namespace

WatchedRun RunToolWatched(const std::string& file, const std::vector<std::string>& params,
                          const std::string& workDir, int timeoutMs,
                          const std::function<void(const QString& line)>& onLine,
                          const std::function<bool()>& stopRequested)
{
    WatchedRun run;
    QProcess process;
    QStringList args;
    for (const std::string& p : params)
        args << QString::fromStdString(p);
    process.setProgram(QString::fromStdString(file));
    process.setArguments(args);
    process.setWorkingDirectory(QString::fromStdString(workDir));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(-1)) {
        run.errorText = process.errorString();
        return run;
    }
    run.result.started = true;

    QElapsedTimer clock;
    clock.start();
    QByteArray out, err;
    QString lastOut;
    for (;;) {
        const bool finished = process.waitForFinished(50) ||
                              process.state() == QProcess::NotRunning;
        TakeLines(out, process.readAllStandardOutput(), finished, onLine, &lastOut);
        TakeLines(err, process.readAllStandardError(), finished, onLine, &run.lastErrorLine);
        if (finished)
            break;
        if (stopRequested && stopRequested()) {
            KillGroup(process);
            run.stopped = true;
            break;
        }
        if (timeoutMs != platform::kInfinite && clock.elapsed() >= timeoutMs) {
            KillGroup(process);
            run.result.timedOut = true;
            break;
        }
    }
    if (!run.stopped && !run.result.timedOut && process.exitStatus() == QProcess::NormalExit) {
        run.result.exited = true;
        run.result.exitCode = process.exitCode();
    }
    return run;
}
