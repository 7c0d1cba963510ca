#include "bios/pipelineengine.h"
#include "platform/programdir.h"

#include "bios/backupstore.h"
#include "bios/jobjournal.h"
#include "boardini.h"

#include "bios/biospipeline.h"
#include "bios/elevation.h"
#include "bios/toolrunner.h"
#include "platform/fileutil.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

namespace {

constexpr int kRomlockTimeoutMs = 2000;
constexpr int kCbromTimeoutMs = 5000;
// What a tool that may ask for root's rights gets beyond its own limit and the time to
// authenticate (it ends the elevation command itself when that passes).
constexpr int kElevationMarginMs = 30 * 1000;
constexpr const char* kNotChanged = "\nThe BIOS was not changed.";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A tool's own reason, without the full stop the message adds.
QString Reason(const QString& line)
{
    QString r = line.trimmed();
    while (r.endsWith(QLatin1Char('.')))
        r.chop(1);
    return r;
}

// A reason as the start of a sentence.
QString Sentence(QString reason)
{
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    return reason;
}

// "ended with status 1: the chip is write-protected", "could not be started: No such
// file or directory", ...
QString HowItEnded(const WatchedRun& r)
{
    QString how;
    if (r.authenticationRefused)
        return QStringLiteral("ran nothing: the authentication was refused");
    if (r.elevationNotAnswered)
        return QStringLiteral("ran nothing: %1").arg(Reason(r.lastErrorLine));
    if (!r.result.started)
        return r.errorText.isEmpty() ? QStringLiteral("could not be started")
                                     : QStringLiteral("could not be started: %1").arg(Reason(r.errorText));
    if (r.result.timedOut)
        how = QStringLiteral("did not finish in time and was stopped");
    else if (!r.result.exited)
        how = QStringLiteral("was terminated");
    else
        how = QStringLiteral("ended with status %1").arg(r.result.exitCode);
    if (!r.lastErrorLine.isEmpty() && !(r.result.exited && r.result.exitCode == 0))
        how += QStringLiteral(": ") + Reason(r.lastErrorLine);
    return how;
}

// Reports to an observer that may be missing.
struct Report {
    CPipelineObserver* observer;
    // The user's picture, named in the editor's lines where they name the program's copy.
    QString picture = {};
    void Started(int step) const
    {
        if (observer)
            observer->StepStarted(step);
    }
    void Line(int step, const QString& line) const
    {
        if (!observer)
            return;
        if (picture.isEmpty())
            observer->ToolOutput(step, line);
        else
            observer->ToolOutput(step, QString(line).replace(QLatin1String(kLogoInsert), picture));
    }
    void Ended(int step, StepState state, const QString& reason = {}) const
    {
        if (observer)
            observer->StepEnded(step, state, reason);
    }
};

} // namespace

int FlashTimeoutMs(std::size_t chipBytes)
{
    award::BoardIni board;
    std::string error;
    if (award::ReadBoardIni(platform::StateDir(platform::StateKind::Data) + "/Board.ini", board, error) && board.flashTimeoutMinutes)
        return static_cast<int>(*board.flashTimeoutMinutes) * 60 * 1000;
    // Two minutes, and four more for each MiB: a slow chip on a real board programs 1 MiB in
    // well under that. A chip whose size is not known yet counts as the largest.
    const std::size_t bytes = chipBytes ? std::min(chipBytes, rom::kMaxChipBytes) : rom::kMaxChipBytes;
    return static_cast<int>((2 * 60 + 4 * 60 * bytes / rom::kMaxChipBytes) * 1000);
}

namespace {

WatchedRun Run(const Report& report, int step, const std::string& tool,
               const std::vector<std::string>& params, int timeoutMs,
               const std::function<bool()>& stop = {})
{
    const std::string u = UtilityDir();
    const std::string programDir = GetProgramDir();
    const std::string stateDir = platform::StateDir(platform::StateKind::Data);
    const ElevationSetting elevation = ReadElevation(stateDir + "/Board.ini");
    const ToolStart start = ToolCommand(elevation, RunningAsRoot(),
                                        platform::ShortPath(programDir).value_or(programDir) + "/utility/" + tool,
                                        params);
    // A tool that may ask for root's rights gets the time the user takes to authenticate too
    // (the tool itself ends an elevation command that does not answer within it).
    const int limit = start.elevated ? timeoutMs + elevation.authenticationSeconds * 1000 + kElevationMarginMs
                                     : timeoutMs;
    if (start.elevated) {
        const char* path = std::getenv("PATH");
        if (FindElevationProgram(elevation.command.front(), path ? path : "").empty()) {
            WatchedRun missing;
            missing.errorText = QStringLiteral(
                "the elevation command %1, which starts it with root's rights for the chip, is not "
                "installed (install it, or name another with ELEVATE= in [FLASH] of Board.ini)")
                                    .arg(QString::fromStdString(elevation.command.front()));
            return missing;
        }
    }
    WatchedRun run = RunToolWatched(start.argv.front(), {start.argv.begin() + 1, start.argv.end()}, u,
                                    limit, [&](const QString& line) { report.Line(step, line); }, stop,
                                    !start.elevated);
    run.authenticationRefused = start.elevated && run.result.exited &&
                                AuthenticationRefused(run.result.exitCode);
    run.elevationNotAnswered = start.elevated && run.result.exited &&
                               ElevationNotAnswered(run.result.exitCode);
    return run;
}

std::set<std::string> BackupNames()
{
    std::set<std::string> names;
    const QDir dir(Q(BackupDir()));
    for (const QString& n : dir.entryList({QStringLiteral("*.bin")}, QDir::Files))
        names.insert(n.toStdString());
    return names;
}

bool WriteBytes(const std::string& path, const rom::Bytes& bytes)
{
    return platform::WriteFileAtomically(path, std::string(bytes.begin(), bytes.end()));
}

// A copy of the chip as it was before programming: the flash utility's own backup made
// during this run when there is one, else a new file "YYYYMMDD-HHMMSS-saved.bin" (never
// replacing another). Empty when neither exists nor can be written.
std::string KeepBackup(const rom::Bytes& saved, const std::set<std::string>& before)
{
    for (const std::string& name : BackupNames()) {
        if (before.count(name))
            continue;
        rom::Bytes bytes;
        QString error;
        const std::string path = BackupDir() + "/" + name;
        if (rom::ReadImageFile(path, bytes, error) && bytes == saved)
            return path;
    }
    QString why;
    return WriteNewBackup(saved, "-saved", why);
}

// The files of step 3: the image the editor edits in place, the picture it inserts, and for
// the EPA logo's removal the copy whose EPA logo it puts back; each a name in the utility
// folder or a full path.
struct EditFiles {
    std::string image;
    std::string bitmap;
    std::string original;
};

struct EditRun {
    bool stopped = false;
    QString failure; // empty when the edit checks
};

std::string InUtility(const std::string& path)
{
    return path.rfind('/', 0) == 0 ? path : UtilityDir() + "/" + path;
}

// The editor's switches for the edit: the full-screen logo in or out, the EPA logo in or the
// original's back.
std::vector<std::string> EditorArguments(bool insert, LogoKind logo, const EditFiles& files)
{
    if (logo == LogoKind::Epa)
        return insert ? std::vector<std::string>{files.image, "/epa", files.bitmap}
                      : std::vector<std::string>{files.image, "/epa", "restore", files.original};
    return {files.image, "/logo", insert ? files.bitmap : kLogoRelease};
}

// What the logo module must hold after the edit: the picture in the form the editor stores
// it, the original's EPA logo, or nothing (the full-screen logo taken out). False with the
// reason when that cannot be worked out.
bool ExpectedLogo(bool insert, LogoKind logo, const EditFiles& files, const rom::Bytes& saved,
                  std::optional<rom::Bytes>& expected, QString& why)
{
    QString error;
    rom::Bytes input;
    const std::string& from = insert ? files.bitmap : files.original;
    if (!insert && logo == LogoKind::FullScreen) {
        expected.reset();
        return true;
    }
    if (!rom::ReadImageFile(InUtility(from), input, error)) {
        why = QStringLiteral("%1 cannot be read (%2)").arg(Q(platform::BaseName(from)), Reason(error));
        return false;
    }
    rom::Bytes data;
    if (logo == LogoKind::Epa && !insert) {
        const rom::HeldEpa kept = rom::HeldEpaLogo(input);
        if (!kept.present || kept.data.empty()) {
            why = QStringLiteral("%1 holds no EPA logo to put back").arg(Q(platform::BaseName(from)));
            return false;
        }
        data = kept.data;
    } else if (logo == LogoKind::Epa ? !rom::EditorEpaData(saved, input, data, error)
                                     : !rom::EditorLogoData(saved, input, platform::StateDir(platform::StateKind::Data), data, error)) {
        why = QStringLiteral("Cbrom.exe ended with status 0 but the logo it stores cannot be "
                             "worked out (%1)").arg(Reason(error));
        return false;
    }
    expected = std::move(data);
    return true;
}

// Step 3: the editor puts the picture into the image (or takes the logo out, or puts the
// original's EPA logo back), and the result must be `saved` with the logo module holding
// what was asked in the form the editor stores it, and nothing else changed.
EditRun RunEditor(const Report& shared, bool insert, LogoKind logo, const EditFiles& files,
                  const rom::Bytes& saved, rom::Bytes& edited, const std::function<bool()>& cancelled,
                  const QString& picture)
{
    EditRun out;
    Report report = shared;
    report.picture = picture;
    const WatchedRun edit = Run(report, kStepEdit, "Cbrom.exe", EditorArguments(insert, logo, files),
                                kCbromTimeoutMs, cancelled);
    if (edit.stopped) {
        out.stopped = true;
        return out;
    }
    const QString name = Q(platform::BaseName(files.image));
    QString error;
    std::optional<rom::Bytes> expected;
    if (!edit.result.succeeded()) {
        out.failure = QStringLiteral("Cbrom.exe %1").arg(HowItEnded(edit));
    } else if (!ExpectedLogo(insert, logo, files, saved, expected, error)) {
        out.failure = error;
    } else if (!rom::ReadImageFile(InUtility(files.image), edited, error)) {
        out.failure = QStringLiteral("Cbrom.exe ended with status 0 but %1 cannot be read (%2)")
                          .arg(name, Reason(error));
    } else if (!rom::CheckEdit(saved, edited, expected ? &*expected : nullptr, error,
                               logo == LogoKind::Epa ? rom::kEpaLogoModule : rom::kFullScreenLogoModule)) {
        out.failure = QStringLiteral("Cbrom.exe ended with status 0 but the edited %1 %2")
                          .arg(name, error.startsWith(QLatin1String("it ")) ? error.mid(3) : error);
    }
    return out;
}

// Writes a new file, never replacing one; a file left half written is taken away again.
bool WriteNewFile(const std::string& path, const rom::Bytes& bytes, QString& why)
{
    int error = 0;
    if (platform::WriteNewFile(path, std::string(bytes.begin(), bytes.end()), &error))
        return true;
    why = error == EEXIST ? QStringLiteral("it exists already; it is not replaced")
                          : QString::fromLocal8Bit(std::strerror(error));
    return false;
}

} // namespace

QString StepTitle(PipelineJob job, int step, LogoKind logo)
{
    switch (step) {
    case kStepUnlock:
        return QStringLiteral("Unlock the flash (Romlock.exe d)");
    case kStepSave:
        return QStringLiteral("Save the BIOS to old.bin (WinFlash.exe)");
    case kStepEdit:
        if (job == PipelineJob::Restore)
            return QStringLiteral("Check the backup and copy it to old.bin");
        if (logo == LogoKind::Epa)
            return job == PipelineJob::Remove ? QStringLiteral("Put the BIOS's own EPA logo back into old.bin (Cbrom.exe)")
                                              : QStringLiteral("Put the EPA logo into old.bin (Cbrom.exe)");
        return job == PipelineJob::Remove ? QStringLiteral("Take the logo out of old.bin (Cbrom.exe)")
                                          : QStringLiteral("Put the logo into old.bin (Cbrom.exe)");
    case kStepProgram:
        return QStringLiteral("Program old.bin and read it back (WinFlash.exe)");
    case kStepLock:
        return QStringLiteral("Lock the flash again (Romlock.exe e)");
    default:
        return {};
    }
}

QString StepStateName(StepState state)
{
    switch (state) {
    case StepState::Waiting:
        return QStringLiteral("waiting");
    case StepState::Running:
        return QStringLiteral("running");
    case StepState::Done:
        return QStringLiteral("done");
    case StepState::Failed:
        return QStringLiteral("failed");
    case StepState::Skipped:
        return QStringLiteral("skipped");
    case StepState::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

std::string OriginalEpaCopy(const rom::Bytes& image, rom::Bytes* epaData)
{
    const QDir dir(Q(BackupDir()));
    for (const QString& name : dir.entryList({QStringLiteral("original-*.bin")}, QDir::Files, QDir::Name)) {
        const std::string path = BackupDir() + "/" + name.toStdString();
        rom::Bytes copy;
        QString error;
        if (!rom::ReadImageFile(path, copy, error) || !rom::CheckImage(copy, error))
            continue;
        if (!rom::CompareBioses(copy, name, image, QString()).isEmpty())
            continue;
        rom::HeldEpa epa = rom::HeldEpaLogo(copy);
        if (!epa.present)
            continue;
        if (epaData)
            *epaData = std::move(epa.data);
        return path;
    }
    return {};
}

namespace {

// Whether the EPA logo of `saved` can be replaced (an update) or put back from the original
// copy (a removal): empty when it can, with `original` set for a removal; otherwise the
// sentence that says why not, about `subject` ("The BIOS", or an image file's name), and the
// outcome that goes with it.
QString EpaRefusal(PipelineJob job, const rom::Bytes& saved, const QString& subject, std::string& original,
                   PipelineOutcome& outcome)
{
    const rom::HeldEpa held = rom::HeldEpaLogo(saved);
    const bool update = job == PipelineJob::Update;
    // No insisting makes a place for an EPA logo, so an update is refused outright, never
    // offered to be forced.
    outcome = update ? PipelineOutcome::EditFailed : PipelineOutcome::NoLogo;
    if (!held.present)
        return update ? QStringLiteral("%1 has no EPA logo (module 4002h), so it draws no small logo at the top "
                                       "right of its power-on screen; the program puts one only where the BIOS "
                                       "has one.").arg(subject)
                      : QStringLiteral("%1 has no EPA logo (module 4002h), so there is none to put back.").arg(subject);
    if (!held.readable)
        return QStringLiteral("%1 holds an EPA logo of a form the program does not read (%2), so it is left alone.")
            .arg(subject, held.description);
    if (update)
        return {};
    rom::Bytes originalEpa;
    original = OriginalEpaCopy(saved, &originalEpa);
    if (original.empty()) {
        outcome = PipelineOutcome::EditFailed;
        return QStringLiteral("No copy of this BIOS with its own EPA logo is kept in %1, so the program cannot "
                              "put that logo back. Setup keeps one: it copies the BIOS it is set up for to "
                              "original-DATE.bin there.").arg(Q(BackupDir()));
    }
    if (originalEpa == held.data)
        return QStringLiteral("%1 shows its own EPA logo already (the one in %2), so there is nothing to put back.")
            .arg(subject, Q(platform::BaseName(original)));
    return {};
}

// A restore of a copy of another BIOS than the board's: the sentence that names both, or
// empty. The reference is the BIOS the program was set up for, else the chip's own.
QString RestoreOfOtherBios(const rom::Bytes& copy, const QString& copyName, const rom::Bytes& chip)
{
    const rom::BiosCheck setUp = rom::CheckSetUpBios(copy, platform::StateDir(platform::StateKind::Data));
    if (setUp.match == rom::BiosMatch::Other)
        return QStringLiteral("it holds %1, but the program was set up for %2, another BIOS").arg(setUp.image, setUp.setUpFor);
    if (setUp.match == rom::BiosMatch::Same)
        return {};
    const QString other = rom::CompareBioses(copy, copyName, chip, QStringLiteral("the chip's"));
    return other.isEmpty() ? QString() : other + QStringLiteral(", another BIOS");
}

} // namespace

QString CancelledMessage()
{
    return QStringLiteral("Cancelled before programming; the BIOS was not changed.");
}

SavedImage JudgeSavedImage(const rom::Bytes& image, const QString& name, QString& why)
{
    QString error;
    const rom::ImageState state = rom::JudgeImage(image, error);
    if (state == rom::ImageState::Sound)
        return SavedImage::Sound;
    // Flash chips hold a power of two of at least 64 KiB: a file of another size is a save
    // cut short, which is the flash utility's doing and says nothing of the chip.
    const std::size_t size = image.size();
    if (size < 64 * 1024 || (size & (size - 1)) != 0) {
        why = QStringLiteral("WinFlash.exe left %1 of %2 bytes, which is no flash chip's size")
                  .arg(name)
                  .arg(size);
        return SavedImage::ToolFault;
    }
    why = QStringLiteral("the BIOS on the chip looks damaged (%1)").arg(Reason(error));
    return SavedImage::ChipDamaged;
}

std::string BackupDir()
{
    const std::string dir = platform::StateDir(platform::StateKind::Data);
    return platform::ShortPath(dir).value_or(dir) + "/utility/backup";
}

std::string WriteNewBackup(const rom::Bytes& image, const char* suffix, QString& why)
{
    QDir().mkpath(Q(BackupDir()));
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    const std::string data(image.begin(), image.end());
    int error = EEXIST;
    for (int n = 1; n < 100 && error == EEXIST; ++n) {
        const std::string path = BackupDir() + "/" + stamp +
                                 (n == 1 ? std::string() : QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0')).toStdString()) +
                                 suffix + ".bin";
        if (platform::WriteNewFile(path, data, &error))
            return path;
    }
    why = error == EEXIST ? QStringLiteral("every name for a copy made this second is taken")
                          : QString::fromLocal8Bit(std::strerror(error));
    return {};
}

void NoteSavedImage(const rom::Bytes& image)
{
    // The size probe measures against the board's own image, so it follows the chip.
    const std::string sample = platform::StateDir(platform::StateKind::Data) + "/sample.bin";
    rom::Bytes current;
    QString error;
    if (!rom::ReadImageFile(sample, current, error) || current != image)
        WriteBytes(sample, image);

    const QDir dir(Q(BackupDir()));
    if (!dir.entryList({QStringLiteral("original-*.bin")}, QDir::Files).isEmpty())
        return;
    QDir().mkpath(dir.path());
    const std::string path = BackupDir() + "/original-" +
                             QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() +
                             ".bin";
    WriteBytes(path, image);
}

bool SaveChip(const std::string& target, rom::Bytes& image, QString& failure,
              CPipelineObserver* observer, int step, const std::function<bool()>& stopRequested,
              bool requireGoodImage, bool* chipDamaged, bool* ranNothing)
{
    const Report report{observer};
    const std::string u = UtilityDir();
    const std::string path = target.rfind('/', 0) == 0 ? target : u + "/" + target;
    // A stale file from an earlier run must never be taken for a fresh save.
    ::unlink(path.c_str());
    const WatchedRun save = Run(report, step, "WinFlash.exe",
                                {"virtual.bin", target, "/Pn", "/Sy", "/E", "/Exit"},
                                FlashTimeoutMs(0), stopRequested);
    const QString name = Q(platform::BaseName(path));
    if (save.stopped) {
        failure = QStringLiteral("WinFlash.exe was stopped");
        return false;
    }
    if (!save.result.succeeded()) {
        failure = QStringLiteral("WinFlash.exe %1").arg(HowItEnded(save));
        if (ranNothing)
            *ranNothing = save.authenticationRefused || save.elevationNotAnswered;
        return false;
    }
    QString error;
    if (!platform::FileExists(path) || !rom::ReadImageFile(path, image, error) || image.empty()) {
        failure = QStringLiteral("WinFlash.exe left no %1").arg(name);
        return false;
    }
    if (!rom::CheckImage(image, error)) {
        if (!requireGoodImage)
            return true;
        switch (JudgeSavedImage(image, name, failure)) {
        case SavedImage::ChipDamaged:
            if (chipDamaged)
                *chipDamaged = true;
            break;
        case SavedImage::Sound: // CheckImage and JudgeImage disagree: never taken as good
        case SavedImage::ToolFault:
            break;
        }
        return false;
    }
    NoteSavedImage(image);
    return true;
}

namespace {

enum class Protection { On, Off, NotSwitchable, Unknown };

// The chip's write protection as the chip tells it (Romlock.exe s), never as a tool's status
// says: 0 on, 6 off, 7 the board's cannot be switched.
Protection ReadProtection(const Report& report, int step, QString* why)
{
    const WatchedRun state = Run(report, step, "Romlock.exe", {"s"}, kRomlockTimeoutMs);
    if (state.result.exited) {
        switch (state.result.exitCode) {
        case 0: return Protection::On;
        case 6: return Protection::Off;
        case 7: return Protection::NotSwitchable;
        default: break;
        }
    }
    if (why)
        *why = QStringLiteral("Romlock.exe s %1").arg(HowItEnded(state));
    return Protection::Unknown;
}

} // namespace

bool RunLockStep(CPipelineObserver* observer, QString* failure)
{
    const Report report{observer};
    report.Started(kStepLock);
    const WatchedRun lock = Run(report, kStepLock, "Romlock.exe", {"e"}, kRomlockTimeoutMs);
    // Whatever the tool's status says, the chip's own state decides; a tool that ran nothing
    // (no root's rights) leaves it as it was.
    QString unread;
    const bool ranSomething = lock.result.started && !lock.authenticationRefused && !lock.elevationNotAnswered;
    const Protection state = ranSomething ? ReadProtection(report, kStepLock, &unread) : Protection::Unknown;
    bool locked = lock.result.succeeded();
    if (state == Protection::On)
        locked = true;
    else if (state == Protection::Off)
        locked = false;
    if (locked) {
        if (!lock.result.succeeded())
            report.Line(kStepLock, QStringLiteral("Romlock.exe %1, but the chip reads as write-protected.")
                                       .arg(HowItEnded(lock)));
        else if (state == Protection::Unknown && !unread.isEmpty())
            report.Line(kStepLock, QStringLiteral("The chip's protection could not be read back: %1.").arg(unread));
        report.Ended(kStepLock, StepState::Done);
        ClearJournal();
        return true;
    }
    const QString why = lock.result.succeeded()
                            ? QStringLiteral("Romlock.exe ended with status 0, but the chip reads as writable")
                            : QStringLiteral("Romlock.exe %1").arg(HowItEnded(lock));
    if (failure)
        *failure = QStringLiteral("Locking the BIOS again failed: %1.\nThe chip %2 left writable; "
                                  "\"bootcrest lock\" locks it.")
                       .arg(why, state == Protection::Off ? QStringLiteral("is") : QStringLiteral("may be"));
    report.Ended(kStepLock, StepState::Failed, why);
    return false;
}

PipelineResult RunPipeline(const PipelineRequest& request, CPipelineObserver* observer)
{
    const Report report{observer};
    const std::string u = UtilityDir();
    const std::string oldBin = u + "/old.bin";
    const auto cancelled = [&] { return request.cancelRequested && request.cancelRequested(); };
    PipelineResult result;
    int next = kStepUnlock; // the first step not yet run

    // Ends the road early: the steps before the lock that did not run are skipped.
    const auto stop = [&](PipelineOutcome outcome, const QString& message) {
        result.outcome = outcome;
        result.message = message;
        for (int s = next; s < kStepLock; ++s)
            report.Ended(s, StepState::Skipped);
        next = kStepLock;
    };
    const auto cancel = [&](int step) {
        report.Ended(step, StepState::Cancelled, QStringLiteral("the running tool was ended"));
        next = step + 1;
        stop(PipelineOutcome::Cancelled, CancelledMessage());
    };

    rom::Bytes saved;
    rom::Bytes edited;
    bool neverUnlocked = false;
    bool programRan = false;
    std::set<std::string> backupsBefore;
    do {
        // 1: unlock.
        if (cancelled()) {
            stop(PipelineOutcome::Cancelled, CancelledMessage());
            break;
        }
        report.Started(kStepUnlock);
        // From here on the chip may be writable: a job cut short is found at the next start.
        WriteJournal(request.job, JournalStage::Unlocking);
        const WatchedRun unlock = Run(report, kStepUnlock, "Romlock.exe", {"d"}, kRomlockTimeoutMs, cancelled);
        if (unlock.stopped) {
            cancel(kStepUnlock);
            break;
        }
        next = kStepSave;
        if (unlock.authenticationRefused) {
            // The user said no: a cancel, and the protection never came off.
            report.Ended(kStepUnlock, StepState::Failed, HowItEnded(unlock));
            stop(PipelineOutcome::Cancelled, QLatin1String(kAuthenticationRefused));
            neverUnlocked = true;
            break;
        }
        if (unlock.elevationNotAnswered) {
            // Ends the job once: nothing ran, so there is nothing to lock again.
            report.Ended(kStepUnlock, StepState::Failed, HowItEnded(unlock));
            stop(PipelineOutcome::UnlockFailed,
                 QStringLiteral("No tool ran: %1. The chip was not unlocked.").arg(Reason(unlock.lastErrorLine)) +
                     QLatin1String(kNotChanged));
            neverUnlocked = true;
            break;
        }
        if (!unlock.result.succeeded()) {
            const QString why = QStringLiteral("Romlock.exe %1").arg(HowItEnded(unlock));
            report.Ended(kStepUnlock, StepState::Failed, why);
            stop(PipelineOutcome::UnlockFailed,
                 QStringLiteral("Unlocking the BIOS failed: %1.").arg(why) + QLatin1String(kNotChanged));
            // A tool that could not start did not take the protection off. Otherwise the chip
            // tells: a tool may have switched it off and failed after; one stopped midway may
            // have. A chip that cannot tell is taken as the tool's status says.
            if (!unlock.result.started) {
                neverUnlocked = true;
                break;
            }
            switch (ReadProtection(report, kStepUnlock, nullptr)) {
            case Protection::On:
            case Protection::NotSwitchable: neverUnlocked = true; break;
            case Protection::Off: neverUnlocked = false; break;
            case Protection::Unknown: neverUnlocked = unlock.result.exited; break;
            }
            break;
        }
        report.Ended(kStepUnlock, StepState::Done);

        // 2: save.
        if (cancelled()) {
            stop(PipelineOutcome::Cancelled, CancelledMessage());
            break;
        }
        report.Started(kStepSave);
        QString why;
        // A chip to be restored may hold a broken image: that is what a restore mends. For an
        // edit the saved image is judged below, so that a damaged BIOS is named as such.
        bool ranNothing = false;
        if (!SaveChip("old.bin", saved, why, observer, kStepSave, cancelled, false, nullptr, &ranNothing)) {
            if (cancelled()) {
                cancel(kStepSave);
                break;
            }
            if (ranNothing) {
                // No root's rights for the chip: nothing was read, and the chip is as it was.
                report.Ended(kStepSave, StepState::Failed, why);
                next = kStepEdit;
                stop(PipelineOutcome::Cancelled, why.contains(QLatin1String("authentication was refused"))
                                                     ? QLatin1String(kAuthenticationRefused)
                                                     : QStringLiteral("Saving the BIOS failed: %1.").arg(why) +
                                                           QLatin1String(kNotChanged));
                break;
            }
            report.Ended(kStepSave, StepState::Failed, why);
            next = kStepEdit;
            stop(PipelineOutcome::SaveFailed,
                 QStringLiteral("Saving the BIOS failed: %1.").arg(why) + QLatin1String(kNotChanged));
            break;
        }
        if (request.job != PipelineJob::Restore) {
            const SavedImage state = JudgeSavedImage(saved, QStringLiteral("old.bin"), why);
            if (state == SavedImage::ToolFault) {
                report.Ended(kStepSave, StepState::Failed, why);
                next = kStepEdit;
                stop(PipelineOutcome::SaveFailed,
                     QStringLiteral("Saving the BIOS failed: %1.").arg(why) + QLatin1String(kNotChanged));
                break;
            }
            if (state == SavedImage::ChipDamaged) {
                // The save worked; the edit is refused, since it would keep the BIOS broken.
                report.Ended(kStepSave, StepState::Done);
                report.Started(kStepEdit);
                report.Ended(kStepEdit, StepState::Failed, why);
                next = kStepProgram;
                stop(PipelineOutcome::Damaged,
                     Sentence(why) + QStringLiteral(", so it is not edited.") + QLatin1String(kNotChanged));
                break;
            }
        }
        // The board description belongs to one BIOS: another one on the chip is not edited,
        // since its form and room are not what the description says.
        rom::BiosCheck bios = rom::CheckSetUpBios(saved, platform::StateDir(platform::StateKind::Data));
        if (request.job != PipelineJob::Restore &&
            (bios.match == rom::BiosMatch::NotSetUp || bios.match == rom::BiosMatch::Other)) {
            report.Ended(kStepSave, StepState::Done);
            report.Started(kStepEdit);
            report.Ended(kStepEdit, StepState::Failed,
                         bios.match == rom::BiosMatch::Other ? QStringLiteral("another BIOS than the one set up for")
                                                             : QStringLiteral("the program is not set up for this BIOS"));
            next = kStepProgram;
            stop(PipelineOutcome::OtherBios, bios.message + QLatin1String(kNotChanged));
            break;
        }
        report.Ended(kStepSave, StepState::Done);
        next = kStepEdit;

        std::string originalEpa;
        if (request.job != PipelineJob::Restore && request.logo == LogoKind::Epa) {
            PipelineOutcome outcome = PipelineOutcome::NoLogo;
            const QString refusal = EpaRefusal(request.job, saved, QStringLiteral("The BIOS"), originalEpa, outcome);
            if (!refusal.isEmpty()) {
                stop(outcome, refusal + QLatin1String(kNotChanged));
                break;
            }
        }
        if (request.job == PipelineJob::Update && request.logo == LogoKind::FullScreen && !bios.showsLogo &&
            !request.force) {
            stop(PipelineOutcome::NoLogoShown, Sentence(bios.noLogoReason) + QStringLiteral(".") +
                                                   QLatin1String(kNotChanged));
            break;
        }
        if (request.job == PipelineJob::Remove && request.logo == LogoKind::FullScreen) {
            const rom::HeldForm held = rom::HeldLogoForm(saved);
            if (held == rom::HeldForm::None || held == rom::HeldForm::Other) {
                stop(PipelineOutcome::NoLogo,
                     (held == rom::HeldForm::Other
                          ? QStringLiteral("The BIOS holds no full-screen logo to remove: its module 4000h "
                                           "holds a picture of another form, the board's own, which is "
                                           "left alone.")
                          : QStringLiteral("The BIOS holds no full-screen logo, so there is nothing to remove.")) +
                         QLatin1String(kNotChanged));
                break;
            }
        }

        // 3: edit (or check the backup to restore).
        if (cancelled()) {
            stop(PipelineOutcome::Cancelled, CancelledMessage());
            break;
        }
        report.Started(kStepEdit);
        if (request.job == PipelineJob::Restore) {
            QString error;
            bool otherBios = false;
            const QString name = Q(request.image);
            if (!rom::ReadImageFile(request.image, edited, error))
                why = QStringLiteral("it cannot be read (%1)").arg(Reason(error));
            else if (edited.size() != saved.size())
                why = QStringLiteral("it is %1 bytes long and the chip %2 bytes").arg(edited.size()).arg(saved.size());
            else if (!rom::CheckImage(edited, error))
                why = QStringLiteral("it is not a whole Award BIOS image (%1)").arg(Reason(error));
            else if (!request.force && !(why = RestoreOfOtherBios(edited, name, saved)).isEmpty())
                otherBios = true;
            else if (!WriteBytes(oldBin, edited))
                why = QStringLiteral("it cannot be copied to old.bin");
            if (!why.isEmpty()) {
                report.Ended(kStepEdit, StepState::Failed, why);
                next = kStepProgram;
                stop(otherBios ? PipelineOutcome::OtherBios : PipelineOutcome::EditFailed,
                     QStringLiteral("The backup %1 cannot be programmed: %2.").arg(name, why) +
                         (otherBios ? QStringLiteral(" ") + QLatin1String(rom::kSetUpAdvice) : QString()) +
                         QLatin1String(kNotChanged));
                break;
            }
        } else {
            const EditRun edit = RunEditor(report, request.job == PipelineJob::Update, request.logo,
                                           {"old.bin", kLogoInsert, originalEpa}, saved, edited, cancelled,
                                           request.picture);
            if (edit.stopped) {
                cancel(kStepEdit);
                break;
            }
            why = edit.failure;
            if (!why.isEmpty()) {
                report.Ended(kStepEdit, StepState::Failed, why);
                next = kStepProgram;
                stop(PipelineOutcome::EditFailed,
                     QStringLiteral("Editing the BIOS image failed: %1.").arg(why) +
                         QLatin1String(kNotChanged));
                break;
            }
        }
        report.Ended(kStepEdit, StepState::Done);
        next = kStepProgram;

        // 4: program, then read the chip back. From here on nothing is cancelled.
        if (cancelled()) {
            stop(PipelineOutcome::Cancelled, CancelledMessage());
            break;
        }
        report.Started(kStepProgram);
        WriteJournal(request.job, JournalStage::Programming);
        backupsBefore = BackupNames();
        programRan = true;
        const WatchedRun program = Run(report, kStepProgram, "WinFlash.exe",
                                       {"old.bin", "/Py", "/Sn", "/Exit"}, FlashTimeoutMs(edited.size()));
        report.Line(kStepProgram, QStringLiteral("Reading the chip back to compare it..."));
        rom::Bytes readBack;
        QString readFailure;
        const bool haveReadBack = SaveChip("check.bin", readBack, readFailure, observer, kStepProgram);
        ::unlink((u + "/check.bin").c_str());
        next = kStepLock;
        // The read-back decides: a tool that programmed the chip correctly and then ended
        // with a failing status has still done the job.
        if (haveReadBack && readBack == edited) {
            report.Ended(kStepProgram, StepState::Done);
            if (!program.result.succeeded())
                report.Line(kStepProgram,
                            QStringLiteral("WinFlash.exe %1, but the chip reads back exactly as the "
                                           "image programmed.")
                                .arg(HowItEnded(program)));
            result.outcome = PipelineOutcome::Programmed;
            switch (request.job) {
            case PipelineJob::Update:
                if (request.logo == LogoKind::Epa) {
                    result.message = QStringLiteral("The new EPA logo was written to the BIOS and read back "
                                                    "correctly. It shows at the top right of the power-on "
                                                    "screen at the next start.");
                    break;
                }
                result.message = bios.showsLogo
                                     ? QStringLiteral("The new logo was written to the BIOS and read back "
                                                      "correctly. It will show at the next start.")
                                     : QStringLiteral("The new logo was written to the BIOS and read back "
                                                      "correctly. Nothing in this BIOS says that it shows a "
                                                      "full-screen logo, so it may not show.");
                break;
            case PipelineJob::Remove:
                if (request.logo == LogoKind::Epa) {
                    result.message = QStringLiteral("The BIOS's own EPA logo was put back and the BIOS read "
                                                    "back correctly. The next start shows it again.");
                    break;
                }
                result.message = QStringLiteral("The logo was taken out of the BIOS and the BIOS "
                                                "read back correctly. The next start shows no "
                                                "full-screen logo.");
                break;
            case PipelineJob::Restore:
                result.message = QStringLiteral("The backup %1 was written to the BIOS and read "
                                                "back correctly.")
                                     .arg(Q(platform::BaseName(request.image)));
                break;
            }
            break;
        }
        QString what = program.result.succeeded()
                           ? QStringLiteral("WinFlash.exe ended with status 0 but ")
                           : QStringLiteral("WinFlash.exe %1; ").arg(HowItEnded(program));
        result.outcome = PipelineOutcome::ProgramFailed;
        if (haveReadBack && readBack == saved) {
            what += QStringLiteral("the chip still holds the BIOS as it was");
            report.Ended(kStepProgram, StepState::Failed, what);
            result.message = QStringLiteral("Programming the BIOS failed: %1.").arg(what) +
                             QLatin1String(kNotChanged);
            break;
        }
        if (!haveReadBack) {
            what += QStringLiteral("the chip could not be read back (%1)").arg(readFailure);
        } else {
            const std::size_t at = rom::FirstDifference(readBack, edited).value_or(0);
            what += QStringLiteral("the chip does not read back as the image programmed (first "
                                   "difference at offset 0x%1)")
                        .arg(at, 0, 16);
        }
        report.Ended(kStepProgram, StepState::Failed, what);
        result.backupPath = KeepBackup(saved, backupsBefore);
        result.message = QStringLiteral("Programming the BIOS failed: %1.\nDo not switch the "
                                        "computer off or restart it.")
                             .arg(what);
        if (!result.backupPath.empty())
            result.message += QStringLiteral(" The BIOS as it was before is kept in %1.")
                                  .arg(Q(result.backupPath));
    } while (false);

    // 5: lock, whatever happened, unless the protection never came off.
    if (neverUnlocked) {
        report.Ended(kStepLock, StepState::Skipped, QStringLiteral("the chip was never unlocked"));
        result.locked = true;
    } else {
        result.locked = RunLockStep(observer, &result.lockFailure);
    }
    if (result.locked)
        ClearJournal();
    else
        WriteJournal(request.job, JournalStage::LockFailed);

    // The copies kept while programming (the flash utility's own, or the one kept after a
    // failure) say what they were taken before; then the folder is pruned.
    if (programRan) {
        std::vector<std::string> made;
        for (const std::string& name : BackupNames())
            if (!backupsBefore.count(name))
                made.push_back(BackupDir() + "/" + name);
        const QString what = request.job == PipelineJob::Restore ? Q(platform::BaseName(request.image))
                             : request.logo == LogoKind::Epa && !request.picture.isEmpty()
                                 ? request.picture + QStringLiteral(" (EPA logo)")
                                 : request.picture;
        const QString pruning = RecordNewBackups(
            made, request.job == PipelineJob::Remove && request.logo == LogoKind::Epa
                      ? QStringLiteral("before putting the EPA logo back")
                      : BackupNoteBefore(request.job, what));
        if (!pruning.isEmpty())
            result.message += QLatin1Char('\n') + pruning;
    }
    return result;
}

PipelineResult EditImageFile(const ImageFileRequest& request, CPipelineObserver* observer)
{
    const Report report{observer};
    const bool insert = request.job == PipelineJob::Update;
    const QString name = Q(request.image);
    const QString unchanged = QStringLiteral("\nNothing was written.");
    PipelineResult result;
    result.locked = true; // no chip is unlocked on this road
    const auto fail = [&](PipelineOutcome outcome, const QString& message) {
        result.outcome = outcome;
        result.message = message + unchanged;
        return result;
    };

    if (!request.inPlace && platform::FileExists(request.output))
        return fail(PipelineOutcome::EditFailed,
                    QStringLiteral("Cannot write %1: it exists already; it is not replaced.").arg(Q(request.output)));
    rom::Bytes saved;
    QString error;
    if (!rom::ReadImageFile(request.image, saved, error))
        return fail(PipelineOutcome::SaveFailed, QStringLiteral("%1 cannot be read: %2.").arg(name, Reason(error)));
    switch (rom::JudgeImage(saved, error)) {
    case rom::ImageState::NotAward:
        return fail(PipelineOutcome::SaveFailed,
                    QStringLiteral("%1 is not a whole Award BIOS image (%2).").arg(name, Reason(error)));
    case rom::ImageState::Damaged:
        return fail(PipelineOutcome::Damaged,
                    QStringLiteral("%1 is a damaged BIOS image (%2), so it is not edited.").arg(name, Reason(error)));
    case rom::ImageState::Sound:
        break;
    }
    std::string originalEpa;
    if (request.logo == LogoKind::Epa) {
        PipelineOutcome outcome = PipelineOutcome::NoLogo;
        const QString refusal = EpaRefusal(request.job, saved, name, originalEpa, outcome);
        if (!refusal.isEmpty())
            return fail(outcome, refusal);
    }
    const rom::HeldForm held = rom::HeldLogoForm(saved);
    if (request.logo == LogoKind::FullScreen && !insert && held == rom::HeldForm::Other)
        return fail(PipelineOutcome::NoLogo,
                    QStringLiteral("%1 holds no full-screen logo to remove: its module 4000h holds a picture "
                                   "of another form, the board's own, which is left alone.")
                        .arg(name));
    if (request.logo == LogoKind::FullScreen && !insert && held == rom::HeldForm::None)
        return fail(PipelineOutcome::NoLogo,
                    QStringLiteral("%1 holds no full-screen logo, so there is nothing to remove.").arg(name));
    // A file is judged by itself: only the record of this very BIOS, or what it holds,
    // says that it shows a full-screen logo.
    const rom::BiosCheck bios = rom::CheckSetUpBios(saved, platform::StateDir(platform::StateKind::Data));
    if (request.logo == LogoKind::FullScreen && insert && !bios.showsLogo && !request.force)
        return fail(PipelineOutcome::NoLogoShown,
                    QStringLiteral("%1: %2. Give --force to put the logo in all the same.").arg(name, bios.noLogoReason));

    // The editor works on private copies: the picture under the name the program gives
    // every logo, and the image, which it edits in place.
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(PipelineOutcome::EditFailed,
                    QStringLiteral("Cannot make a private folder: %1.").arg(dir.errorString()));
    const EditFiles files{dir.filePath(QStringLiteral("image.bin")).toStdString(),
                          dir.filePath(QLatin1String(kLogoInsert)).toStdString(), originalEpa};
    if (!WriteBytes(files.image, saved) ||
        (insert && !platform::CopyFileReplacing(request.bitmap, files.bitmap)))
        return fail(PipelineOutcome::EditFailed, QStringLiteral("Cannot copy the files to edit into %1.").arg(dir.path()));

    report.Started(kStepEdit);
    rom::Bytes edited;
    const EditRun edit = RunEditor(report, insert, request.logo, files, saved, edited, {},
                                   insert ? Q(platform::BaseName(request.bitmap)) : QString());
    if (!edit.failure.isEmpty()) {
        report.Ended(kStepEdit, StepState::Failed, edit.failure);
        return fail(PipelineOutcome::EditFailed,
                    QStringLiteral("Editing %1 failed: %2.").arg(name, edit.failure));
    }
    report.Ended(kStepEdit, StepState::Done);

    const std::string target = request.inPlace ? request.image : request.output;
    QString why;
    const bool written = request.inPlace ? WriteBytes(target, edited) : WriteNewFile(target, edited, why);
    if (!written)
        return fail(PipelineOutcome::EditFailed,
                    QStringLiteral("Cannot write %1: %2.")
                        .arg(Q(target), why.isEmpty() ? QStringLiteral("the file cannot be replaced") : why));
    result.outcome = PipelineOutcome::Programmed;
    if (request.logo == LogoKind::Epa) {
        result.message = insert ? QStringLiteral("The new EPA logo was put into %1 and the image checks.").arg(Q(target))
                                : QStringLiteral("The BIOS's own EPA logo was put back; %1 holds it, and the image checks.")
                                      .arg(Q(target));
        return result;
    }
    result.message = insert ? QStringLiteral("The new logo was put into %1 and the image checks.").arg(Q(target)) +
                                  (bios.showsLogo ? QString()
                                                  : QStringLiteral(" Nothing in this BIOS says that it shows a "
                                                                   "full-screen logo, so it may not show."))
                            : QStringLiteral("The logo was taken out; %1 holds the image without it, and it checks.").arg(Q(target));
    return result;
}
