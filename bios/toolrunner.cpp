/*
 * Wraps the platform process runner for the outside tools. RunTool and RunAndWait start a command
 * and return its result, and CopyFileOrWarn reports a failed copy in a message box. RunToolWatched
 * gives each output stream its own CLineCutter, so both standard output and standard error reach
 * `onLine` line by line while the tool runs. When the process has ended, both cutters are flushed,
 * so a last line without a newline is still delivered; the last non-empty standard error line goes
 * into the result.
 */
#include "bios/toolrunner.h"

#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "platform/programdir.h"


#include <algorithm>
#include <cstring>
#include <unistd.h>

std::string GetProgramDir()
{
    return platform::ProgramDir();
}

platform::ProcessResult RunTool(const std::string& file, const std::vector<std::string>& params,
                                const std::string& workDir, int timeoutMs)
{
    // The tool's own path is the first word of argv, and the caller's parameters follow it.
    std::vector<std::string> argv{file};
    argv.insert(argv.end(), params.begin(), params.end());
    platform::ProcessOptions options;
    options.workingDir = workDir;
    options.timeoutMs = timeoutMs;
    options.environment = platform::ToolEnvironment();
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
        // Walks the chunk one newline at a time; bytes after the last newline stay in m_line until
        // more arrives.
        qsizetype from = 0;
        while (from < more.size()) {
            const qsizetype nl = more.indexOf('\n', from);
            const qsizetype end = nl < 0 ? more.size() : nl;
            // Only the room left up to kMaxToolLine is kept, and the rest is counted. With 4000
            // bytes held and 200 new bytes before a newline, room is 96: 96 bytes are appended and
            // m_cut grows by 104.
            const qsizetype room = std::max<qsizetype>(0, kMaxToolLine - m_line.size());
            m_line.append(more.constData() + from, std::min(room, end - from));
            m_cut += std::max<qsizetype>(0, end - from - room);
            from = end;
            if (nl >= 0) {
                Emit(onLine, lastNonEmpty);
                // Skips the newline itself, so it never becomes part of the next line.
                from = nl + 1;
            }
        }
        // A flush emits a final unterminated line, including one made up only of cut bytes.
        if (flush && (!m_line.isEmpty() || m_cut > 0))
            Emit(onLine, lastNonEmpty);
    }

private:
    void Emit(const std::function<void(const QString&)>& onLine, QString* lastNonEmpty)
    {
        // trimmed() also removes a trailing '\r', so a tool that ends its lines with CRLF gives
        // the same lines.
        QString line = QString::fromLocal8Bit(m_line).trimmed();
        if (m_cut > 0)
            line += QStringLiteral(" ... (%1 bytes cut)").arg(m_cut);
        // The buffer and the cut count are reset before the blank-line check, so a blank line
        // still starts the next line empty.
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

} // namespace

WatchedRun RunToolWatched(const std::string& file, const std::vector<std::string>& params,
                          const std::string& workDir, int timeoutMs,
                          const std::function<void(const QString& line)>& onLine,
                          const std::function<bool()>& stopRequested, bool ownGroup)
{
    WatchedRun run;
    std::vector<std::string> argv{file};
    argv.insert(argv.end(), params.begin(), params.end());
    CLineCutter out, err;
    QString lastOut;
    platform::ProcessOptions options;
    options.workingDir = workDir;
    options.timeoutMs = timeoutMs;
    // Stream 1 is standard output and anything else is standard error. The lambda captures locals
    // by reference, which is valid because RunProcess calls it only before it returns.
    options.onOutput = [&](int stream, const char* data, std::size_t size) {
        const QByteArray bytes(data, static_cast<qsizetype>(size));
        if (stream == 1)
            out.Take(bytes, false, onLine, &lastOut);
        else
            err.Take(bytes, false, onLine, &run.lastErrorLine);
    };
    options.cancel = stopRequested;
    options.environment = platform::ToolEnvironment();
    options.ownGroup = ownGroup;
    run.result = platform::RunProcess(argv, options);
    // Flushes after the process has ended, when no more output can arrive.
    out.Take({}, true, onLine, &lastOut);
    err.Take({}, true, onLine, &run.lastErrorLine);
    run.stopped = run.result.cancelled;
    // errorText is filled only for a start failure that carries an errno.
    if (!run.result.started && run.result.startErrno)
        run.errorText = QString::fromLocal8Bit(std::strerror(run.result.startErrno));
    return run;
}
