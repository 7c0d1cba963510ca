#include "bios/biospipeline.h"

#include "bios/toolrunner.h"
#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRomlockTimeoutMs = 2000;
constexpr int kCbromTimeoutMs = 5000;

bool NonEmptyFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// "ended with status 3", "was ended after its time-out", "could not be started", ...
QString HowItEnded(const platform::ProcessResult& r)
{
    if (!r.started)
        return QStringLiteral("could not be started");
    if (r.timedOut)
        return QStringLiteral("did not finish in time and was stopped");
    if (!r.exited)
        return QStringLiteral("was terminated");
    return QStringLiteral("ended with status %1").arg(r.exitCode);
}

} // namespace

std::string UtilityDir()
{
    std::string dir = GetProgramDir();
    return platform::ShortPath(dir).value_or(dir) + "/utility";
}

bool CopyLogoToUtility(const std::string& bitmapPath)
{
    return CopyFileOrWarn(bitmapPath, UtilityDir() + "/bios.Bmp");
}

PipelineOutcome RunBiosPipeline(const std::string& logoArgument)
{
    CWaitCursor wait;
    const std::string u = UtilityDir();
    const std::string romlock = u + "/Romlock.exe";
    const std::string winflash = u + "/WinFlash.exe";
    const std::string cbrom = u + "/Cbrom.exe";
    const std::string oldBin = u + "/old.bin";

    // A stale old.bin from an earlier run must never be taken for a fresh save.
    ::unlink(oldBin.c_str());

    RunTool(romlock, {"d"}, u, kRomlockTimeoutMs);

    PipelineOutcome outcome = PipelineOutcome::Programmed;
    QString failure;
    auto save = RunTool(winflash, {"virtual.bin", "old.bin", "/Pn", "/Sy", "/E", "/Exit"}, u,
                        platform::kInfinite);
    if (!save.succeeded() || !NonEmptyFile(oldBin)) {
        outcome = PipelineOutcome::SaveFailed;
        failure = save.succeeded()
                      ? QStringLiteral("Saving the BIOS failed: WinFlash.exe left no old.bin.")
                      : QStringLiteral("Saving the BIOS failed: WinFlash.exe %1.")
                            .arg(HowItEnded(save));
    } else {
        auto edit = RunTool(cbrom, {"old.bin", "/logo", logoArgument}, u, kCbromTimeoutMs);
        if (!edit.succeeded()) {
            outcome = PipelineOutcome::EditFailed;
            failure = QStringLiteral("Editing the BIOS image failed: Cbrom.exe %1.")
                          .arg(HowItEnded(edit));
        } else {
            auto program = RunTool(winflash, {"old.bin", "/Py", "/Sn", "/Exit"}, u,
                                   platform::kInfinite);
            if (!program.succeeded()) {
                outcome = PipelineOutcome::ProgramFailed;
                failure = QStringLiteral("Programming the BIOS failed: WinFlash.exe %1.")
                              .arg(HowItEnded(program));
            }
        }
    }

    RunTool(romlock, {"e"}, u, kRomlockTimeoutMs);

    if (outcome == PipelineOutcome::SaveFailed || outcome == PipelineOutcome::EditFailed)
        platform::AppMessageBox(failure + QStringLiteral("\nThe BIOS was not changed."));
    else if (outcome == PipelineOutcome::ProgramFailed)
        platform::AppMessageBox(failure);
    return outcome;
}
