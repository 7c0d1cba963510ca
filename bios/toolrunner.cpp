#include "bios/toolrunner.h"

#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "platform/programdir.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <unistd.h>

std::string GetProgramDir()
{
    return platform::ProgramDir();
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

// Cuts what a tool writes into lines. A line longer than kMaxToolLine keeps its first
// kMaxToolLine bytes and says how many it lost, so that one endless line costs neither
// memory nor the window's time.
class CLineCutter {
public:
    // Takes what arrived; a part line waits for the rest unless `flush`.
    void Take(const QByteArray& more, bool flush, const std::function<void(const QString&)>& onLine,
              QString* lastNonEmpty)
    {
        qsizetype from = 0;
        while (from < more.size()) {
            const qsizetype nl = more.indexOf('\n', from);
            const qsizetype end = nl < 0 ? more.size() : nl;
            const qsizetype room = std::max<qsizetype>(0, kMaxToolLine - m_line.size());
            m_line.append(more.constData() + from, std::min(room, end - from));
            m_cut += std::max<qsizetype>(0, end - from - room);
            from = end;
            if (nl >= 0) {
                Emit(onLine, lastNonEmpty);
                from = nl + 1;
            }
        }
        if (flush && (!m_line.isEmpty() || m_cut > 0))
            Emit(onLine, lastNonEmpty);
    }

private:
    void Emit(const std::function<void(const QString&)>& onLine, QString* lastNonEmpty)
    {
        QString line = QString::fromLocal8Bit(m_line).trimmed();
        if (m_cut > 0)
            line += QStringLiteral(" ... (%1 bytes cut)").arg(m_cut);
        m_line.clear();
        m_cut = 0;
        if (line.isEmpty())
            return;
        if (lastNonEmpty)
            *lastNonEmpty = line;
        if (onLine)
            onLine(line);
    }

    QByteArray m_line;
    qint64 m_cut = 0;
};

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
                          const std::function<bool()>& stopRequested, bool ownGroup)
{
    WatchedRun run;
    QProcess process;
    QStringList args;
    for (const std::string& p : params)
        args << QString::fromStdString(p);
    process.setProgram(QString::fromStdString(file));
    process.setArguments(args);
    process.setWorkingDirectory(QString::fromStdString(workDir));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& entry : platform::ToolEnvironment()) {
        const std::size_t eq = entry.find('=');
        environment.insert(QString::fromStdString(entry.substr(0, eq)),
                           QString::fromStdString(entry.substr(eq + 1)));
    }
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    if (ownGroup)
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start();
    if (!process.waitForStarted(-1)) {
        run.errorText = process.errorString();
        return run;
    }
    run.result.started = true;

    QElapsedTimer clock;
    clock.start();
    CLineCutter out, err;
    QString lastOut;
    for (;;) {
        const bool finished = process.waitForFinished(50) ||
                              process.state() == QProcess::NotRunning;
        out.Take(process.readAllStandardOutput(), finished, onLine, &lastOut);
        err.Take(process.readAllStandardError(), finished, onLine, &run.lastErrorLine);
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
