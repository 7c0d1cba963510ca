#include "app/cli.h"

#include "app/boardinfo.h"
#include "bios/biospipeline.h"
#include "bios/chiplogo.h"
#include "bios/toolrunner.h"
#include "bitmap/bmpfile.h"
#include "library/linkstore.h"
#include "library/logocheck.h"
#include "picture/fitsearch.h"
#include "picture/newlogocommand.h"
#include "platform/fileutil.h"
#include "platform/instancemarker.h"
#include "platform/messagebox.h"
#include "platform/programdir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

namespace cli {
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const QStringList kCommands = {"check", "update", "remove", "show-logo", "backup",
                               "restore", "make-logo", "list"};

const char* const kUsageText =
    "Usage: bootcrest [COMMAND [OPTIONS]]\n"
    "Without a command the program starts its window.\n"
    "\n"
    "Commands:\n"
    "  check FILE...            the logo check of each bitmap: verdict, compressed size, fits\n"
    "  update FILE              write FILE into the BIOS as the full-screen logo\n"
    "  remove                   take the full-screen logo out of the BIOS\n"
    "  show-logo [-o OUT]       show the logo the BIOS holds (write it to OUT.png or OUT.bmp)\n"
    "  backup [-o FILE]         save a copy of the chip\n"
    "  restore FILE             program a saved copy back into the chip\n"
    "  make-logo INPUT OUTPUT [--colours 256|16] [--fit]\n"
    "                           turn a picture into a logo bitmap\n"
    "  list                     the logo list: name, path, compressed size, fits\n"
    "\n"
    "Options:\n"
    "  --json                   one JSON object per result on standard output\n"
    "  --program-dir DIR        work on the program directory DIR\n"
    "  --yes, -y                answer the questions the window would ask with yes\n"
    "  --help, -h               help for the program or for one command\n"
    "  --version                the program's version\n"
    "\n"
    "Exit status: 0 done, 1 a refusal or a failure, 2 a usage error.\n";

QString CommandHelp(const QString& command)
{
    static const QHash<QString, QString> help = {
        {"check", "Usage: bootcrest check [--json] FILE...\n"
                  "For each bitmap: the logo check's verdict with its reason, the compressed size\n"
                  "and whether it fits the board's logo space. Exit 0 when every file fits.\n"},
        {"update", "Usage: bootcrest update [--yes] [--json] FILE\n"
                   "Checks FILE as Update does and writes it into the BIOS through the checked\n"
                   "five steps. Asks on the terminal first unless --yes is given; refuses when\n"
                   "there is no terminal to ask on.\n"},
        {"remove", "Usage: bootcrest remove [--yes] [--json]\n"
                   "Takes the full-screen logo out of the BIOS; programs nothing when the BIOS\n"
                   "holds none.\n"},
        {"show-logo", "Usage: bootcrest show-logo [--json] [-o OUT.png|OUT.bmp]\n"
                      "Saves the chip and prints the format and size of its full-screen logo, or\n"
                      "says there is none; with -o writes the logo to OUT.\n"},
        {"backup", "Usage: bootcrest backup [--json] [-o FILE]\n"
                   "Saves a copy of the chip to FILE, or into utility/backup/ of the program\n"
                   "directory. An existing FILE is never replaced.\n"},
        {"restore", "Usage: bootcrest restore [--yes] [--json] FILE\n"
                    "Checks FILE as an image for this board's chip and programs it back through\n"
                    "the checked steps.\n"},
        {"make-logo", "Usage: bootcrest make-logo INPUT OUTPUT [--colours 256|16] [--fit]\n"
                      "Turns a picture (any format the program reads) into a logo bitmap of\n"
                      "640 x 480 with 256 colours or 640 x 464 with 16; --fit reduces it until it\n"
                      "fits the board's logo space. An existing OUTPUT is never replaced. Exit 0\n"
                      "when OUTPUT was written and fits.\n"},
        {"list", "Usage: bootcrest list [--json]\n"
                 "The logo list: name, path, compressed size and whether it fits.\n"},
    };
    return help.value(command);
}

QString OneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

void Err(const QString& text) { std::cerr << text.toStdString() << std::endl; }

// Results go to the standard output the command was given; the outside tools, which write
// their own chatter to standard output, get standard error in its place.
int g_resultFd = STDOUT_FILENO;

void SeparateResultsFromToolOutput()
{
    std::cout.flush();
    const int saved = ::dup(STDOUT_FILENO);
    if (saved < 0)
        return;
    ::fcntl(saved, F_SETFD, FD_CLOEXEC);
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        ::close(saved);
        return;
    }
    g_resultFd = saved;
}

void WriteResult(const std::string& text)
{
    const std::string line = text + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(g_resultFd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

struct Options {
    QString command;
    QStringList files;
    QString output;
    QString colours;
    bool fit = false;
    bool json = false;
    bool yes = false;
    bool help = false;
};

class Printer {
public:
    explicit Printer(bool json) : m_json(json) {}
    // One result: a JSON object, or the text on standard output.
    void Result(const QJsonObject& object, const QString& text) const
    {
        if (m_json)
            WriteResult(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
        else if (!text.isEmpty())
            WriteResult(text.toStdString());
    }
    // A refusal or failure: one line on standard error (and a JSON result for scripts).
    int Fail(const QString& message, QJsonObject object = {}) const
    {
        Err(QStringLiteral("bootcrest: ") + OneLine(message));
        if (m_json) {
            object.insert("ok", false);
            object.insert("error", OneLine(message));
            Result(object, {});
        }
        return kFailed;
    }

private:
    bool m_json;
};

int Usage(const QString& message)
{
    Err(QStringLiteral("bootcrest: ") + message);
    Err(QStringLiteral("Try 'bootcrest --help'."));
    return kUsage;
}

QString Thousands(qint64 n) { return QLocale(QLocale::English).toString(static_cast<qlonglong>(n)); }

// Progress of the engine on standard error.
class CProgressPrinter : public CPipelineObserver {
public:
    explicit CProgressPrinter(PipelineJob job) : m_job(job) {}
    void StepStarted(int step) override
    {
        Err(QStringLiteral("[%1/%2] %3 ...").arg(step + 1).arg(kStepCount).arg(StepTitle(m_job, step)));
    }
    void ToolOutput(int, const QString& line) override { Err(QStringLiteral("      ") + line); }
    void StepEnded(int step, StepState state, const QString& reason) override
    {
        QString text = QStringLiteral("[%1/%2] %3").arg(step + 1).arg(kStepCount).arg(StepStateName(state));
        if (state == StepState::Skipped)
            text += QStringLiteral(": ") + StepTitle(m_job, step);
        if (!reason.isEmpty())
            text += QStringLiteral(": ") + reason;
        Err(text);
    }

private:
    PipelineJob m_job;
};

// Every message box of the shared functions becomes a line on standard error; questions
// are answered "no" (the command asks its own).
void RouteBoxesToStandardError()
{
    platform::SetMessageBoxResponder([](const platform::MessageBoxRequest& box) {
        Err(QStringLiteral("bootcrest: ") + OneLine(box.text));
        return box.buttons == platform::MbButtons::YesNo ? int(platform::IDNO) : int(platform::IDOK);
    });
}

// Asks on the terminal. --yes answers yes; without a terminal the answer is no.
bool Ask(const Options& options, const QString& question, bool* noTerminal = nullptr)
{
    if (options.yes)
        return true;
    if (!::isatty(STDIN_FILENO)) {
        if (noTerminal)
            *noTerminal = true;
        return false;
    }
    std::cerr << question.toStdString() << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

bool QueryBoard(const Printer& out, int* status)
{
    if (QueryBoardInfo())
        return true;
    *status = out.Fail(QStringLiteral("the board is not supported, or its library Probekit.dll "
                                      "cannot be used"));
    return false;
}

// The logo check of one bitmap, as the logo list makes it.
struct Verdict {
    bool logo = false;
    QString reason;
    std::int32_t compressedSize = 0;
    bool measured = false;
    bool fits = false;
};

Verdict CheckBitmap(const std::string& path)
{
    // The logo list's own verdict and words: first what the file is, then, for a bitmap
    // that can be a logo, its size as the probe measures it.
    Verdict v;
    const LogoVerdict shape = JudgeLogo(path, 0);
    v.logo = shape.fits();
    if (!v.logo) {
        v.reason = LogoVerdictReason(shape);
        return v;
    }
    const RateMeasurement m = MeasureRate(path, GetProgramDir());
    if (!m.measured) {
        v.reason = m.failure.isEmpty() ? QStringLiteral("the size probe gave no rate") : m.failure;
        return v;
    }
    v.measured = true;
    v.compressedSize = CompressedSize(GetRawImageSize(path), m.rate);
    const LogoVerdict verdict = JudgeLogo(path, v.compressedSize);
    v.fits = verdict.fits();
    v.reason = v.fits ? QStringLiteral("fits") : LogoVerdictReason(verdict);
    return v;
}

int CheckCommand(const Options& o, const Printer& out)
{
    if (o.files.isEmpty())
        return Usage(QStringLiteral("check needs at least one FILE"));
    int status = kDone;
    if (!QueryBoard(out, &status))
        return status;
    for (const QString& file : o.files) {
        const std::string path = platform::FullPath(file.toStdString());
        const Verdict v = CheckBitmap(path);
        QJsonObject object{{"file", file}, {"logo", v.logo}, {"reason", v.reason},
                           {"fits", v.fits}, {"logoSpace", g_logoSpace}};
        if (v.measured)
            object.insert("compressedSize", v.compressedSize);
        QString text = QStringLiteral("%1: %2").arg(file, v.fits ? QStringLiteral("Yes") : QStringLiteral("No"));
        if (v.measured)
            text += QStringLiteral(", %1 bytes compressed of %2").arg(Thousands(v.compressedSize), Thousands(g_logoSpace));
        if (!v.fits)
            text += QStringLiteral(" (%1)").arg(v.reason);
        out.Result(object, text);
        if (!v.fits)
            status = kFailed;
    }
    return status;
}

int ListCommand(const Options& o, const Printer& out)
{
    if (!o.files.isEmpty())
        return Usage(QStringLiteral("list takes no files"));
    int status = kDone;
    if (!QueryBoard(out, &status))
        return status;
    g_programDir = GetProgramDir();
    LoadLinkRecords(g_programDir);
    for (const LinkRecord& r : g_linkRecords) {
        const QString name = QString::fromStdString(FieldText(r.name));
        const QString path = QString::fromStdString(ResolveStoredPath(FieldText(r.path), g_programDir));
        const LogoVerdict verdict = JudgeLogo(r);
        const bool fits = verdict.fits();
        QJsonObject object{{"name", name}, {"path", path}, {"compressedSize", r.compressedSize},
                           {"fits", fits}};
        QString text = QStringLiteral("%1\t%2\t%3\t%4").arg(name, path, Thousands(r.compressedSize),
                                                           fits ? QStringLiteral("Yes") : QStringLiteral("No"));
        if (!fits) {
            object.insert("reason", LogoVerdictReason(verdict));
            text += QStringLiteral("\t") + LogoVerdictReason(verdict);
        }
        out.Result(object, text);
    }
    FreeLinkRecords();
    return kDone;
}

// Holds the single-instance marker for a command that writes the chip.
std::unique_ptr<platform::InstanceMarker> TakeMarker(const Printer& out, int* status)
{
    auto marker = std::make_unique<platform::InstanceMarker>();
    if (marker->alreadyRunning()) {
        *status = out.Fail(QStringLiteral("another copy of Bootcrest is running; close it first"));
        return nullptr;
    }
    return marker;
}

// Runs the engine for a command and reports as the window does.
int RunJob(const Options& o, const Printer& out, PipelineRequest request, QJsonObject object)
{
    CProgressPrinter progress(request.job);
    PipelineResult result = RunPipeline(request, &progress);
    const PipelineResult first = result;
    if (result.outcome == PipelineOutcome::ProgramFailed && !result.backupPath.empty()) {
        Err(QStringLiteral("bootcrest: ") + OneLine(result.message));
        if (Ask(o, QStringLiteral("Program the backup %1 back into the BIOS now?")
                       .arg(QString::fromStdString(result.backupPath)))) {
            PipelineRequest restore;
            restore.job = PipelineJob::Restore;
            restore.image = result.backupPath;
            CProgressPrinter again(PipelineJob::Restore);
            result = RunPipeline(restore, &again);
            Err(QStringLiteral("bootcrest: ") + OneLine(result.message));
            object.insert("restoredBackup", QString::fromStdString(first.backupPath));
            object.insert("restored", result.outcome == PipelineOutcome::Programmed);
        }
    }
    for (int tries = 0; !result.locked && tries < kLockRetries; ++tries) {
        Err(QStringLiteral("bootcrest: warning: ") + OneLine(result.lockFailure));
        if (!Ask(o, QStringLiteral("Try to lock it again?")))
            break;
        CProgressPrinter again(request.job);
        result.locked = RunLockStep(&again, &result.lockFailure);
    }
    const bool done = first.outcome == PipelineOutcome::Programmed ||
                      first.outcome == PipelineOutcome::NoLogo;
    object.insert("outcome", QString::fromLatin1([&] {
        switch (first.outcome) {
        case PipelineOutcome::Programmed: return "programmed";
        case PipelineOutcome::UnlockFailed: return "unlock-failed";
        case PipelineOutcome::SaveFailed: return "save-failed";
        case PipelineOutcome::NoLogo: return "no-logo";
        case PipelineOutcome::EditFailed: return "edit-failed";
        case PipelineOutcome::Cancelled: return "cancelled";
        case PipelineOutcome::ProgramFailed: return "program-failed";
        }
        return "";
    }()));
    object.insert("locked", result.locked);
    object.insert("message", OneLine(first.message));
    if (!first.backupPath.empty())
        object.insert("backup", QString::fromStdString(first.backupPath));
    if (!done)
        return out.Fail(first.message, object);
    if (!result.locked)
        return out.Fail(result.lockFailure, object);
    object.insert("ok", true);
    out.Result(object, OneLine(first.message));
    return kDone;
}

int RefuseWithoutTerminal(const Printer& out)
{
    return out.Fail(QStringLiteral("there is no terminal to ask on; give --yes to go ahead"));
}

int UpdateCommand(const Options& o, const Printer& out)
{
    if (o.files.size() != 1)
        return Usage(QStringLiteral("update needs exactly one FILE"));
    int status = kDone;
    if (!QueryBoard(out, &status))
        return status;
    const std::string path = platform::FullPath(o.files[0].toStdString());
    const Verdict v = CheckBitmap(path);
    QJsonObject object{{"file", o.files[0]}};
    if (!v.fits)
        return out.Fail(QStringLiteral("%1 cannot be written: %2").arg(o.files[0], v.reason), object);
    const auto marker = TakeMarker(out, &status);
    if (!marker)
        return status;
    bool noTerminal = false;
    if (!Ask(o, QStringLiteral("Write %1 into the BIOS as its full-screen logo?").arg(o.files[0]), &noTerminal))
        return noTerminal ? RefuseWithoutTerminal(out) : out.Fail(QStringLiteral("not confirmed"), object);
    if (!platform::CopyFileReplacing(path, UtilityDir() + "/" + kLogoInsert))
        return out.Fail(QStringLiteral("cannot copy %1 to %2/bios.Bmp").arg(o.files[0], QString::fromStdString(UtilityDir())), object);
    PipelineRequest request;
    request.job = PipelineJob::Update;
    return RunJob(o, out, request, object);
}

int RemoveCommand(const Options& o, const Printer& out)
{
    if (!o.files.isEmpty())
        return Usage(QStringLiteral("remove takes no files"));
    int status = kDone;
    const auto marker = TakeMarker(out, &status);
    if (!marker)
        return status;
    bool noTerminal = false;
    if (!Ask(o, QStringLiteral("Take the full-screen logo out of the BIOS?"), &noTerminal))
        return noTerminal ? RefuseWithoutTerminal(out) : out.Fail(QStringLiteral("not confirmed"));
    PipelineRequest request;
    request.job = PipelineJob::Remove;
    return RunJob(o, out, request, {});
}

int RestoreCommand(const Options& o, const Printer& out)
{
    if (o.files.size() != 1)
        return Usage(QStringLiteral("restore needs exactly one FILE"));
    const std::string path = platform::FullPath(o.files[0].toStdString());
    QJsonObject object{{"file", o.files[0]}};
    QString why;
    if (!CheckBackupForChip(path, why))
        return out.Fail(QStringLiteral("%1 cannot be restored: %2").arg(o.files[0], why), object);
    int status = kDone;
    const auto marker = TakeMarker(out, &status);
    if (!marker)
        return status;
    bool noTerminal = false;
    if (!Ask(o, QStringLiteral("Program %1 into the BIOS?").arg(o.files[0]), &noTerminal))
        return noTerminal ? RefuseWithoutTerminal(out) : out.Fail(QStringLiteral("not confirmed"), object);
    PipelineRequest request;
    request.job = PipelineJob::Restore;
    request.image = path;
    return RunJob(o, out, request, object);
}

int ShowLogoCommand(const Options& o, const Printer& out)
{
    if (!o.files.isEmpty())
        return Usage(QStringLiteral("show-logo takes no files; use -o OUT to write the logo"));
    if (!o.output.isEmpty()) {
        const QString suffix = QFileInfo(o.output).suffix().toLower();
        if (suffix != QLatin1String("png") && suffix != QLatin1String("bmp"))
            return Usage(QStringLiteral("the name after -o must end in .png or .bmp"));
    }
    CProgressPrinter progress(PipelineJob::Update);
    const ChipLogo logo = ReadChipLogo(&progress);
    if (logo.state == LogoFound::Failed)
        return out.Fail(logo.message);
    if (logo.state == LogoFound::None) {
        if (!o.output.isEmpty())
            return out.Fail(QStringLiteral("the BIOS holds no full-screen logo, so there is nothing to write to %1").arg(o.output),
                            QJsonObject{{"logo", QJsonValue::Null}});
        out.Result(QJsonObject{{"ok", true}, {"logo", QJsonValue::Null}},
                   QStringLiteral("The BIOS holds no full-screen logo."));
        return kDone;
    }
    const LogoPicture& p = logo.picture;
    QJsonObject object{{"ok", true},
                       {"logo", QJsonObject{{"format", p.format}, {"width", p.width}, {"height", p.height},
                                            {"colours", p.colours}, {"bytes", static_cast<qint64>(p.data.size())}}}};
    if (!o.output.isEmpty()) {
        QString why;
        if (!SaveLogoPicture(p, o.output, why))
            return out.Fail(QStringLiteral("cannot write %1: %2").arg(o.output, why), object);
        object.insert("written", o.output);
    }
    out.Result(object, QStringLiteral("Full-screen logo: %1").arg(DescribeLogo(p)) +
                           (o.output.isEmpty() ? QString() : QStringLiteral("\nWritten to %1").arg(o.output)));
    return kDone;
}

int BackupCommand(const Options& o, const Printer& out)
{
    if (!o.files.isEmpty())
        return Usage(QStringLiteral("backup takes no files; use -o FILE"));
    QString target = o.output;
    if (target.isEmpty()) {
        QDir().mkpath(QString::fromStdString(BackupDir()));
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        target = QString::fromStdString(BackupDir()) + QStringLiteral("/") + stamp + QStringLiteral(".bin");
        for (int n = 2; QFileInfo::exists(target) && n < 100; ++n)
            target = QString::fromStdString(BackupDir()) + QStringLiteral("/%1_%2.bin").arg(stamp).arg(n, 2, 10, QLatin1Char('0'));
    }
    if (QFileInfo::exists(target))
        return out.Fail(QStringLiteral("%1 exists already; it is not replaced").arg(target));
    QTemporaryDir dir;
    if (!dir.isValid())
        return out.Fail(QStringLiteral("cannot make a private folder: %1").arg(dir.errorString()));
    CProgressPrinter progress(PipelineJob::Update);
    rom::Bytes image;
    QString why;
    if (!SaveChip(dir.filePath(QStringLiteral("chip.bin")).toStdString(), image, why, &progress))
        return out.Fail(QStringLiteral("Saving the BIOS failed: %1.").arg(why));
    if (!platform::WriteFileAtomically(platform::FullPath(target.toStdString()), std::string(image.begin(), image.end())))
        return out.Fail(QStringLiteral("cannot write %1").arg(target));
    out.Result(QJsonObject{{"ok", true}, {"file", target}, {"bytes", static_cast<qint64>(image.size())}},
               QStringLiteral("Saved the BIOS (%1 bytes) to %2").arg(Thousands(static_cast<qint64>(image.size())), target));
    return kDone;
}

int MakeLogoCommand(const Options& o, const Printer& out)
{
    if (o.files.size() != 2)
        return Usage(QStringLiteral("make-logo needs INPUT and OUTPUT"));
    LogoJob job;
    if (o.colours.isEmpty() || o.colours == QLatin1String("256"))
        job.target = LogoTarget::Colours256;
    else if (o.colours == QLatin1String("16"))
        job.target = LogoTarget::Colours16;
    else
        return Usage(QStringLiteral("--colours takes 256 or 16"));
    const QString input = o.files[0];
    const QString output = o.files[1];
    if (!output.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return Usage(QStringLiteral("OUTPUT must end in .bmp"));
    QJsonObject object{{"input", input}, {"output", output}};
    if (QFileInfo::exists(output))
        return out.Fail(QStringLiteral("%1 exists already; it is not replaced").arg(output), object);
    int status = kDone;
    if (!QueryBoard(out, &status))
        return status;
    QString error;
    const QImage picture = LoadPicture(input, &error);
    if (picture.isNull())
        return out.Fail(QStringLiteral("%1 cannot be read: %2").arg(input, error), object);
    job.fit = o.fit;
    job.space = g_logoSpace;
    job.dir = GetProgramDir();
    const LogoOutcome made = MakeLogo(picture, job);
    if (made.result.bmp.isEmpty())
        return out.Fail(QStringLiteral("%1 cannot be made into a logo: %2").arg(input, made.result.error), object);
    if (!WriteLogoFile(platform::FullPath(output.toStdString()), made.result.bmp, &error))
        return out.Fail(QStringLiteral("cannot write %1: %2").arg(output, error), object);
    object.insert("target", TargetName(job.target));
    object.insert("colours", made.result.settings.colours);
    object.insert("fits", made.result.fits);
    object.insert("logoSpace", g_logoSpace);
    if (made.result.bytes)
        object.insert("compressedSize", static_cast<qint64>(*made.result.bytes));
    QString text = QStringLiteral("%1: %2, %3 colours used").arg(output, TargetName(job.target)).arg(made.result.settings.colours);
    if (made.result.bytes)
        text += QStringLiteral(", %1 bytes compressed of %2").arg(Thousands(*made.result.bytes), Thousands(g_logoSpace));
    text += made.result.fits ? QStringLiteral(", fits") : QStringLiteral(", does not fit");
    if (!made.result.fits) {
        out.Result(object, text);
        return out.Fail(QStringLiteral("%1 was written but does not fit the board: %2").arg(output, made.result.error));
    }
    object.insert("ok", true);
    out.Result(object, text);
    return kDone;
}

// Parses the arguments after the command. False with a usage message.
bool Parse(const QStringList& args, Options& o, QString& error)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&](QString* into) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *into = args[++i];
            return true;
        };
        if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--yes") || a == QLatin1String("-y")) {
            o.yes = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--fit")) {
            o.fit = true;
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!value(&o.output))
                return false;
        } else if (a == QLatin1String("--colours") || a == QLatin1String("--colors")) {
            if (!value(&o.colours))
                return false;
        } else if (a == QLatin1String("--program-dir")) {
            QString dir;
            if (!value(&dir))
                return false;
            if (!QFileInfo(dir).isDir()) {
                error = QStringLiteral("%1 is not a folder").arg(dir);
                return false;
            }
            platform::SetProgramDirOverride(QFileInfo(dir).absoluteFilePath().toStdString());
        } else if (a == QLatin1String("--")) {
            o.files += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            error = QStringLiteral("unknown option %1").arg(a);
            return false;
        } else {
            o.files << a;
        }
    }
    return true;
}

} // namespace

bool IsCommandLine(const QString& first)
{
    return kCommands.contains(first) || first == QLatin1String("--help") ||
           first == QLatin1String("-h") || first == QLatin1String("--version") ||
           first == QLatin1String("help");
}

int Run(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return Usage(QStringLiteral("no command"));
    const QString first = arguments[0];
    if (first == QLatin1String("--version")) {
        std::cout << "bootcrest 3.0" << std::endl;
        return kDone;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        if (arguments.size() > 1 && kCommands.contains(arguments[1])) {
            std::cout << CommandHelp(arguments[1]).toStdString();
            return kDone;
        }
        std::cout << kUsageText;
        return kDone;
    }
    if (!kCommands.contains(first))
        return Usage(QStringLiteral("unknown command %1").arg(first));

    Options o;
    o.command = first;
    QString error;
    if (!Parse(arguments.mid(1), o, error))
        return Usage(error);
    if (o.help) {
        std::cout << CommandHelp(o.command).toStdString();
        return kDone;
    }
    const bool writesChip = o.command == QLatin1String("update") || o.command == QLatin1String("remove") ||
                            o.command == QLatin1String("restore");
    if (!o.output.isEmpty() && o.command != QLatin1String("show-logo") && o.command != QLatin1String("backup"))
        return Usage(QStringLiteral("-o is for show-logo and backup"));
    if (o.yes && !writesChip)
        return Usage(QStringLiteral("--yes is for update, remove and restore"));

    RouteBoxesToStandardError();
    SeparateResultsFromToolOutput();
    const Printer out(o.json);
    if (o.command == QLatin1String("check"))
        return CheckCommand(o, out);
    if (o.command == QLatin1String("list"))
        return ListCommand(o, out);
    if (o.command == QLatin1String("update"))
        return UpdateCommand(o, out);
    if (o.command == QLatin1String("remove"))
        return RemoveCommand(o, out);
    if (o.command == QLatin1String("restore"))
        return RestoreCommand(o, out);
    if (o.command == QLatin1String("show-logo"))
        return ShowLogoCommand(o, out);
    if (o.command == QLatin1String("backup"))
        return BackupCommand(o, out);
    return MakeLogoCommand(o, out);
}

} // namespace cli
