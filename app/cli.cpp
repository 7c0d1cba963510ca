/*
 * Runs one command line. Run checks the command and its options, moves the process's standard
 * output aside for results, and hands off to one function per command. Each command answers
 * through a Printer, which writes a result (text, or one compact JSON object per line) to the
 * saved standard output and every refusal as a line on standard error, and returns 0, 1 or 2.
 * Commands that need the board call QueryBoard first so the logo globals are set. Commands that
 * write the chip take the single-instance marker, ask on the terminal and run the engine through
 * RunJob; with --image, update and remove edit a file instead.
 */
#include "app/cli.h"

#include "app/boardinfo.h"
#include "app/boardsetup.h"
#include "boardini.h"
#include "app/settings.h"
#include "bios/backupstore.h"
#include "bios/biospipeline.h"
#include "bios/chiplogo.h"
#include "bios/jobjournal.h"
#include "bios/romimage.h"
#include "bios/toolrunner.h"
#include "bitmap/bmpfile.h"
#include "library/linkstore.h"
#include "library/epacheck.h"
#include "library/logocheck.h"
#include "picture/epalogopicture.h"
#include "picture/fitsearch.h"
#include "picture/newlogocommand.h"
#include "platform/filename.h"
#include "platform/fileutil.h"
#include "platform/instancemarker.h"
#include "platform/messagebox.h"
#include "platform/programdir.h"
#include "platform/unixsignals.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// These are the process exit statuses: kUsage is only for malformed command lines, and kFailed
// covers every refusal and failure after parsing.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The way back for a chip whose BIOS looks damaged.
constexpr const char* kRestoreAdvice =
    "\nProgram a saved copy of the chip back with `bootcrest restore FILE`.";

// The full command set: Run refuses anything else, and IsCommandLine sends these to the command
// line rather than to the window.
const QStringList kCommands = {"check", "update", "remove", "show-logo", "backup", "backups",
                               "restore", "make-logo", "list", "setup", "lock"};

const char* const kUsageText =
    "Usage: bootcrest [COMMAND [OPTIONS]]\n"
    "Without a command the program starts its window.\n"
    "\n"
    "Commands:\n"
    "  check FILE...            the logo check of each bitmap: verdict, compressed size, fits\n"
    "  update [--epa] FILE      write FILE into the BIOS as the full-screen logo\n"
    "                           (or as the EPA logo)\n"
    "  remove [--epa]           take the full-screen logo out of the BIOS\n"
    "                           (or put its own EPA logo back)\n"
    "  show-logo [--epa] [-o OUT]\n"
    "                           show the logos the BIOS holds: the full-screen logo and the\n"
    "                           EPA logo (write the first, or with --epa the second, to\n"
    "                           OUT.png or OUT.bmp)\n"
    "  backup [-o FILE]         save a copy of the chip\n"
    "  backups                  the saved copies: date, what each was taken before, logo\n"
    "  restore FILE             program a saved copy back into the chip\n"
    "  make-logo INPUT OUTPUT [--colours 256|16] [--fit]\n"
    "                           turn a picture into a logo bitmap\n"
    "  make-logo --epa INPUT OUTPUT [--epa-form cell|awbm]\n"
    "                           turn a picture into a small (EPA) logo bitmap\n"
    "  list                     the logo list: name, path, compressed size, fits, logo\n"
    "  setup [--image FILE]     set the program up for the board from its BIOS image\n"
    "  lock                     put the chip's write protection back on\n"
    "check, update, remove, show-logo and setup take --image IMAGE to work on a BIOS image\n"
    "file instead of the chip.\n"
    "\n"
    "Options:\n"
    "  --json                   one JSON object per result on standard output\n"
    "  --program-dir DIR        work on the program directory DIR\n"
    "  --yes, -y                answer the questions the window would ask with yes\n"
    "  --force                  update: a logo where the BIOS shows none; restore: a copy\n"
    "                           of another BIOS\n"
    "  --image IMAGE            work on a BIOS image file instead of the chip\n"
    "  --in-place               update or remove: write the result over IMAGE\n"
    "  --epa                    update, remove, show-logo, make-logo: the small logo at\n"
    "                           the top right of the power-on screen (module 4002h)\n"
    "                           instead of the full-screen one\n"
    "  --help, -h               help for the program or for one command\n"
    "  --version                the program's version\n"
    "\n"
    "Exit status: 0 done, 1 a refusal or a failure, 2 a usage error.\n";

// Returns an empty string for a name not in the table, since QHash::value gives a default value
// there.
QString CommandHelp(const QString& command)
{
    static const QHash<QString, QString> help = {
        {"check", "Usage: bootcrest check [--json] [--image IMAGE] FILE...\n"
                  "       bootcrest check [--json] --image IMAGE\n"
                  "For each bitmap: the logo check's verdict with its reason, the compressed size\n"
                  "and whether it fits the board's logo space. Exit 0 when every file fits.\n"
                  "With --image, measures against the room and logo form of the BIOS image file\n"
                  "IMAGE instead of the board's; without FILE it prints what setup finds in IMAGE.\n"},
        {"update", "Usage: bootcrest update [--yes] [--json] [--force] [--epa] FILE\n"
                   "       bootcrest update [--json] [--force] [--epa] --image IMAGE\n"
                   "                        (-o OUT | --in-place) FILE\n"
                   "Checks FILE as Update does and writes it into the BIOS through the checked\n"
                   "five steps. Asks on the terminal first unless --yes is given; refuses when\n"
                   "there is no terminal to ask on. Only the BIOS the program was set up for is\n"
                   "edited (see setup). A BIOS that shows no full-screen logo gets one only with\n"
                   "--force.\n"
                   "With --image, puts FILE into the BIOS image file IMAGE instead (for an outside\n"
                   "programmer or an emulator), with the same checks, and writes the result to OUT\n"
                   "(never replacing a file), or over IMAGE itself with --in-place.\n"
                   "With --epa, FILE becomes the small logo the BIOS draws at the top right of\n"
                   "its power-on screen (module 4002h), in the form and size the BIOS's own\n"
                   "holds (make it with make-logo --epa). A BIOS without one gets none.\n"},
        {"remove", "Usage: bootcrest remove [--yes] [--json] [--epa]\n"
                   "       bootcrest remove [--json] [--epa] --image IMAGE (-o OUT | --in-place)\n"
                   "Takes the full-screen logo out of the BIOS; programs nothing when the BIOS\n"
                   "holds none. With --image, takes it out of the BIOS image file IMAGE and writes\n"
                   "the result to OUT (never replacing a file), or over IMAGE with --in-place.\n"
                   "With --epa, puts the BIOS's own EPA logo back instead, from the copy of this\n"
                   "BIOS that setup keeps (utility/backup/original-DATE.bin).\n"},
        {"show-logo", "Usage: bootcrest show-logo [--json] [--image IMAGE] [--epa] [-o OUT.png|OUT.bmp]\n"
                      "Saves the chip and prints the format and size of its full-screen logo, or\n"
                      "says there is none, and the form and size of its EPA logo, the small logo at\n"
                      "the top right of the power-on screen (a module of neither form is named and\n"
                      "left alone); with -o writes the full-screen logo to OUT.\n"
                      "With --epa, -o writes the EPA logo instead: a .bmp in the board's own form (a\n"
                      "16-colour BMP, in the 16 text-mode colours for the cell form), a .png as the\n"
                      "board shows it; a BIOS without a full-screen logo is then no failure.\n"
                      "With --image, reads the logos of the BIOS image file IMAGE instead of the chip.\n"},
        {"backup", "Usage: bootcrest backup [--json] [-o FILE]\n"
                   "Saves a copy of the chip to FILE, or into utility/backup/ of the program\n"
                   "directory (of ~/.local/share/bootcrest for an installed copy). An existing\n"
                   "FILE is never replaced. A chip that does not hold a whole, sound Award image\n"
                   "is saved all the same, with a warning that says what is wrong with it. A\n"
                   "copy in utility/backup/ is recorded as taken by hand, and\n"
                   "the folder is then pruned to the original and the newest KEEP_BACKUPS copies\n"
                   "(Bootcrest.INI, 10 when not set, 0 keeps all).\n"},
        {"backups", "Usage: bootcrest backups [--json]\n"
                    "The saved copies of the chip in utility/backup/, oldest first: date, file,\n"
                    "size, its logo and what it was taken before (\"original\" for the first copy\n"
                    "of the chip; empty for a copy made before such records were kept).\n"},
        {"restore", "Usage: bootcrest restore [--yes] [--json] [--force] FILE\n"
                    "Checks FILE as an image for this board's chip and programs it back through\n"
                    "the checked steps. A copy of another BIOS than the one the program was set up\n"
                    "for is programmed only with --force.\n"},
        {"make-logo", "Usage: bootcrest make-logo INPUT OUTPUT [--colours 256|16] [--fit]\n"
                      "       bootcrest make-logo --epa INPUT OUTPUT [--epa-form cell|awbm]\n"
                      "Turns a picture (any format the program reads) into a logo bitmap of\n"
                      "640 x 480 with 256 colours or 640 x 464 with 16, by default the board's\n"
                      "own form (16 colours on a board that shows AWBM logos, which takes no\n"
                      "other); --fit reduces it until it fits the board's logo space. An existing\n"
                      "OUTPUT is never replaced. Exit 0 when OUTPUT was written and fits.\n"
                      "With --epa, makes the small logo the BIOS draws at the top right of its\n"
                      "power-on screen instead, in the form and size the board's BIOS holds (set\n"
                      "up from its image), else 136 x 84 in the cell form: 16 text-mode colours,\n"
                      "two per 8 x 14 cell. --epa-form names the form: cell, or awbm (16 colours\n"
                      "of the picture's own). The result is a 16-colour BMP.\n"},
        {"list", "Usage: bootcrest list [--json]\n"
                 "The logo list: name, path, compressed size, whether it fits and which logo it\n"
                 "is for (a bitmap of the size of the board's EPA logo is for that one).\n"},
        {"lock", "Usage: bootcrest lock [--json]\n"
                 "Puts the chip's write protection back on, as the last step of every job does;\n"
                 "for a chip left writable by a job that was cut short.\n"},
        {"setup", "Usage: bootcrest setup [--image FILE] [--yes] [--json]\n"
                  "Reads the chip (or the BIOS image FILE), checks it and prints what it shows:\n"
                  "the form its BIOS shows a full-screen logo in and why, the room for one, the\n"
                  "compressed-area checksum and other picture modules. Then, after asking unless\n"
                  "--yes is given, writes SERVICE_VERSION, BIOS_TYPE, LOGO_SPACE_CODE=0,\n"
                  "LOGO_SPACE_KB=auto, LOGO_FORMAT and the record of this BIOS (BIOS_ID,\n"
                  "BIOS_SUM, BIOS_BYTES, BIOS_LOGO) into Board.ini's [BOARD] section (every\n"
                  "other line stays), puts the image in place as sample.bin and keeps the first\n"
                  "image as utility/backup/original-DATE.bin. A BIOS that shows no full-screen\n"
                  "logo but has a small EPA logo is set up for that one alone. An image that\n"
                  "shows neither, is damaged or of the older layout is refused (exit 1) and\n"
                  "nothing is written.\n"},
    };
    return help.value(command);
}

// Turns a multi-line message into one line, so each stderr line and each JSON "error" field stays
// single-line.
QString OneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

// std::endl flushes, so a message reaches the terminal before anything slow that follows.
void Err(const QString& text) { std::cerr << text.toStdString() << std::endl; }

// Results go to the standard output the command was given; the outside tools, which write
// their own chatter to standard output, get standard error in its place.
int g_resultFd = STDOUT_FILENO;

// Flushes std::cout first, so text already buffered goes to the real standard output. The saved
// copy is close-on-exec, so tools started later do not inherit it. After dup2, anything written to
// descriptor 1, by std::cout or by a child, lands on standard error. If either step fails, results
// simply stay on descriptor 1.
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

// Writes the line through the saved descriptor in a loop, because write may take only part of the
// buffer. EINTR is retried; any other error, or a zero-byte write, drops the rest silently.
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

// Filled by Parse from the words after the command; Run and ImageOptionMisuse reject combinations
// a command does not take.
struct Options {
    QString command;
    QStringList files;
    QString output;
    QString colours;
    QString image; // a BIOS image file to work on instead of the chip
    bool inPlace = false;
    bool fit = false;
    bool epa = false;     // make-logo: the small (EPA) logo
    QString epaForm;      // its form: cell or awbm
    bool json = false;
    bool yes = false;
    bool force = false; // insist: a logo where the BIOS shows none, a copy of another BIOS
    bool help = false;
};

// Decides how each result and failure is written; one Printer serves a whole command.
class Printer {
public:
    explicit Printer(bool json) : m_json(json) {}
    // One result: a JSON object, or the text on standard output.
    void Result(const QJsonObject& object, const QString& text) const
    {
        // In JSON mode every result is written, even with empty text. In text mode an empty text
        // writes nothing.
        if (m_json)
            WriteResult(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
        else if (!text.isEmpty())
            WriteResult(text.toStdString());
    }
    // A result that is a failure all the same (written, but it does not fit): its text on
    // standard output and the reason on standard error, or one JSON object with both.
    int FailedResult(const QJsonObject& object, const QString& text, const QString& message) const
    {
        // In text mode the result text goes to standard output and the message to standard error.
        // In JSON mode only Fail's single object is written, carrying the object's fields plus ok
        // false and the error.
        if (!m_json)
            Result(object, text);
        return Fail(message, object);
    }
    // A refusal or failure: one line on standard error (and a JSON result for scripts).
    int Fail(const QString& message, QJsonObject object = {}) const
    {
        // The stderr line is written in both modes; JSON mode adds the object, so scripts see one
        // result per command either way.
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

// Usage errors never produce a JSON object, even with --json, and exit with 2.
int Usage(const QString& message)
{
    Err(QStringLiteral("bootcrest: ") + message);
    Err(QStringLiteral("Try 'bootcrest --help'."));
    return kUsage;
}

QString Thousands(qint64 n) { return QLocale(QLocale::English).toString(static_cast<qlonglong>(n)); }

// The refusal of an output whose name is taken.
QString NotReplaced(const QString& name)
{
    return QStringLiteral("%1 exists already; it is not replaced").arg(name);
}

// True when something is already at the name an output would be written to: checked on the
// name's bytes without following a symbolic link, and on the name as Qt would write it.
// A writing command never replaces what is there.
bool OutputTaken(const QString& name)
{
    struct stat st {};
    return ::lstat(platform::EncodeFileName(name).c_str(), &st) == 0 || QFileInfo::exists(name);
}

// Progress of the engine on standard error.
class CProgressPrinter : public CPipelineObserver {
public:
    explicit CProgressPrinter(PipelineJob job, LogoKind logo = LogoKind::FullScreen) : m_job(job), m_logo(logo) {}
    void StepStarted(int step) override
    {
        // The engine counts steps from 0; the printed count starts at 1, so step 0 shows as "[1/N]
        // title ...".
        Err(QStringLiteral("[%1/%2] %3 ...").arg(step + 1).arg(kStepCount).arg(StepTitle(m_job, step, m_logo)));
    }
    void ToolOutput(int, const QString& line) override { Err(QStringLiteral("      ") + line); }
    void StepEnded(int step, StepState state, const QString& reason) override
    {
        // A skipped step repeats its title, since no "..." line announced it.
        QString text = QStringLiteral("[%1/%2] %3").arg(step + 1).arg(kStepCount).arg(StepStateName(state));
        if (state == StepState::Skipped)
            text += QStringLiteral(": ") + StepTitle(m_job, step, m_logo);
        if (!reason.isEmpty())
            text += QStringLiteral(": ") + reason;
        Err(text);
    }

private:
    PipelineJob m_job;
    LogoKind m_logo;
};

// Every message box of the shared functions becomes a line on standard error; questions
// are answered "no" (the command asks its own).
void RouteBoxesToStandardError()
{
    // Yes/No boxes answer IDNO and every other box answers IDOK, so shared code never waits for a
    // click.
    platform::SetMessageBoxResponder([](const platform::MessageBoxRequest& box) {
        Err(QStringLiteral("bootcrest: ") + OneLine(box.text));
        return box.buttons == platform::MbButtons::YesNo ? int(platform::IDNO) : int(platform::IDOK);
    });
}

// Asks on the terminal. --yes answers yes; without a terminal the answer is no.
bool Ask(const Options& options, const QString& question, bool* noTerminal = nullptr)
{
    // --yes answers yes even when no terminal is attached.
    if (options.yes)
        return true;
    // Without a terminal on standard input the answer is no, and noTerminal lets the caller say
    // that --yes is needed.
    if (!::isatty(STDIN_FILENO)) {
        if (noTerminal)
            *noTerminal = true;
        return false;
    }
    std::cerr << question.toStdString() << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    // Only "y", "Y", "yes" or "Yes" exactly is a yes; "YES", " y" or an empty line is a no, as is
    // end of input.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// Whether the program is set up for the BIOS the chip held when it was last read
// (sample.bin follows the chip); a note naming setup on standard error when it is not.
bool NoteWhenNotSetUp()
{
    const std::string dir = platform::StateDir(platform::StateKind::Data);
    rom::Bytes sample;
    QString why;
    // Without a readable sample.bin there is nothing to compare with, so no note is given.
    if (!rom::ReadImageFile(dir + "/sample.bin", sample, why))
        return true;
    const rom::BiosCheck bios = rom::CheckSetUpBios(sample, dir);
    // Only NotSetUp and Other give the note and false; any other match counts as set up.
    if (bios.match != rom::BiosMatch::NotSetUp && bios.match != rom::BiosMatch::Other)
        return true;
    Err(QStringLiteral("bootcrest: note: ") + OneLine(bios.message));
    return false;
}

bool QueryBoard(const Printer& out, int* status)
{
    // QueryBoardInfo sets g_logoSpace, g_logoFormat and g_logoPalette, and its own message box
    // becomes an extra stderr line through the responder that Run installed.
    if (QueryBoardInfo()) {
        if (NoteWhenNotSetUp())
            return true;
        // A room measured from the board's BIOS is only that BIOS's room once the program
        // is set up for it: never a figure taken silently from another image.
        award::BoardIni board;
        std::string error;
        // An unreadable Board.ini, or a fixed LOGO_SPACE_KB, lets the command go on with the
        // library's figure. Only "auto" on a board not set up is refused.
        if (!award::ReadBoardIni(platform::StateDir(platform::StateKind::Data) + "/Board.ini", board, error) ||
            !board.logoSpaceAuto)
            return true;
        *status = out.Fail(QStringLiteral("the room for a logo is measured from the BIOS the program is set up "
                                          "for (LOGO_SPACE_KB=auto), so nothing is measured before it is set up"));
        return false;
    }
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

// The logo list's judgement of what the file is, before anything is measured: the verdict
// with `logo` false and its reason when the file cannot be a logo at all.
Verdict JudgeFile(const std::string& path, LogoKind kind)
{
    Verdict v;
    // A size of 0 asks only about the file itself (its format and dimensions), before any
    // measurement.
    const LogoVerdict shape = JudgeLogo(path, 0, kind);
    v.logo = shape.fits();
    if (!v.logo)
        v.reason = LogoVerdictReason(shape);
    return v;
}

// The check of one bitmap as the logo `kind` of the board, as the logo list makes it: first
// what the file is, then, for a bitmap that can be that logo, its size as the probe
// measures it against the room. `space` (when given) gets the room.
Verdict CheckBitmap(const std::string& path, LogoKind kind, qint64* space = nullptr)
{
    Verdict v = JudgeFile(path, kind);
    // The room is reported even for a file that is no logo: the EPA room for an EPA logo, the
    // board's logo space otherwise.
    if (space)
        *space = kind == LogoKind::Epa ? static_cast<qint64>(CurrentBoardEpa().room) : g_logoSpace;
    if (!v.logo)
        return v;
    const RateMeasurement m = MeasureRate(path, platform::StateDir(platform::StateKind::Data), kProbeTimeoutMs, kind);
    if (!m.measured) {
        v.reason = m.failure.isEmpty() ? QStringLiteral("the size probe gave no rate") : m.failure;
        return v;
    }
    v.measured = true;
    // Turns the probe's rate into bytes from the raw image size, then judges again with that size
    // so the verdict covers the room too.
    v.compressedSize = CompressedSize(GetRawImageSize(path), m.rate);
    const LogoVerdict verdict = JudgeLogo(path, v.compressedSize, kind);
    v.fits = verdict.fits();
    v.reason = v.fits ? QStringLiteral("fits") : LogoVerdictReason(verdict);
    return v;
}

// The logo check of one bitmap as the logo `kind` of a BIOS image file instead of the board:
// for the full-screen logo the same judgement of the file as the logo list's first; then
// the editor's own measurement of what it would store against the room the image has.
Verdict CheckBitmapInImage(const std::string& path, const rom::Bytes& image, qint64* space, LogoKind kind)
{
    Verdict v;
    // The file test runs only for the full-screen logo; an EPA bitmap goes straight to the
    // editor's measurement, whose success then marks it a logo.
    if (kind == LogoKind::FullScreen && !(v = JudgeFile(path, kind)).logo)
        return v;
    rom::Bytes bitmap;
    QString error;
    if (!rom::ReadImageFile(path, bitmap, error)) {
        v.reason = error;
        return v;
    }
    const rom::ImageLogoFit fit = kind == LogoKind::Epa
                                      ? rom::MeasureEpaInImage(image, bitmap)
                                      : rom::MeasureLogoInImage(image, bitmap, platform::StateDir(platform::StateKind::Data));
    *space = static_cast<qint64>(fit.room);
    v.logo = v.logo || fit.measured;
    v.measured = fit.measured;
    v.compressedSize = static_cast<std::int32_t>(fit.cost);
    v.fits = fit.fits;
    v.reason = fit.fits ? QStringLiteral("fits") : fit.reason;
    return v;
}

// Reads the BIOS image file of --image for a command that only reads it. False (with the
// failure printed) when it is not a sound Award image.
bool ReadImageOption(const Options& o, const Printer& out, rom::Bytes& image, int* status)
{
    QString why;
    if (!rom::ReadImageFile(platform::FullPath(platform::EncodeFileName(o.image)), image, why)) {
        *status = out.Fail(QStringLiteral("%1 cannot be read: %2").arg(o.image, why));
        return false;
    }
    // Only a sound image passes. A non-Award image and a damaged one get different wordings but
    // the same status.
    switch (rom::JudgeImage(image, why)) {
    case rom::ImageState::NotAward:
        *status = out.Fail(QStringLiteral("%1 is not a whole Award BIOS image (%2)").arg(o.image, why));
        return false;
    case rom::ImageState::Damaged:
        *status = out.Fail(QStringLiteral("%1 is a damaged BIOS image (%2)").arg(o.image, why));
        return false;
    case rom::ImageState::Sound:
        break;
    }
    return true;
}

// The warning about the logo's form that applies to the board (or to the image of --image),
// printed once on standard error; the caller puts it into its JSON results.
QString WarnAboutLogoForm(const rom::Bytes* image)
{
    // Uses the image's own warning under --image and the board's otherwise; an empty warning
    // prints nothing.
    const QString warning = image ? rom::LogoFormWarning(*image, platform::StateDir(platform::StateKind::Data))
                                  : rom::BoardLogoFormWarning(platform::StateDir(platform::StateKind::Data));
    if (!warning.isEmpty())
        Err(QStringLiteral("bootcrest: warning: ") + OneLine(warning));
    return warning;
}

// Declared ahead because CheckImageFindings uses it before its definition further down.
QJsonObject FindingsObject(const BoardSetupFindings& f);

// check --image IMAGE without a picture: what setup would find in the image.
int CheckImageFindings(const Options& o, const Printer& out)
{
    rom::Bytes image;
    QString why;
    // Any bytes that can be read are passed on; ReadBoardSetup itself says why an image cannot be
    // set up for.
    if (!rom::ReadImageFile(platform::FullPath(platform::EncodeFileName(o.image)), image, why))
        return out.Fail(QStringLiteral("%1 cannot be read: %2").arg(o.image, why));
    const BoardSetupFindings findings = ReadBoardSetup(image);
    QJsonObject object = FindingsObject(findings);
    object.insert("image", o.image);
    QStringList lines;
    for (const std::string& line : findings.Lines())
        lines << QString::fromStdString(line);
    // A refusal is joined with spaces into one stderr line; usable findings go out one per line.
    if (!findings.usable)
        return out.Fail(lines.join(QLatin1Char(' ')), object);
    object.insert("ok", true);
    out.Result(object, lines.join(QLatin1Char('\n')));
    return kDone;
}

int CheckCommand(const Options& o, const Printer& out)
{
    // check with --image and no files reports the setup findings instead of measuring bitmaps.
    if (o.files.isEmpty() && !o.image.isEmpty())
        return CheckImageFindings(o, out);
    if (o.files.isEmpty())
        return Usage(QStringLiteral("check needs at least one FILE"));
    int status = kDone;
    rom::Bytes image;
    // The board is queried only without --image, so an image file can be checked without the
    // library.
    if (o.image.isEmpty() ? !QueryBoard(out, &status) : !ReadImageOption(o, out, image, &status))
        return status;
    const QString warning = WarnAboutLogoForm(o.image.isEmpty() ? nullptr : &image);
    // Every file is reported, even after one fails; status becomes 1 if any file does not fit.
    for (const QString& file : o.files) {
        const std::string path = platform::FullPath(platform::EncodeFileName(file));
        // Which logo the file is for, by its size, as the logo list tells it.
        const LogoKind kind = LogoKindOf(path);
        // Starts from the board's space; both check functions overwrite it with the room they
        // measured against.
        qint64 space = g_logoSpace;
        const Verdict v = o.image.isEmpty() ? CheckBitmap(path, kind, &space)
                                            : CheckBitmapInImage(path, image, &space, kind);
        QJsonObject object{{"file", file}, {"logo", v.logo}, {"reason", v.reason},
                           {"fits", v.fits}, {"logoSpace", space},
                           {"for", kind == LogoKind::Epa ? QStringLiteral("EPA") : QStringLiteral("full-screen")}};
        if (!o.image.isEmpty())
            object.insert("image", o.image);
        if (!warning.isEmpty())
            object.insert("warning", OneLine(warning));
        if (v.measured)
            object.insert("compressedSize", v.compressedSize);
        // Text mode gives, for example, "a.bmp: Yes, 45,123 bytes compressed of 71,680", with the
        // reason in parentheses when the file does not fit.
        QString text = QStringLiteral("%1: %2").arg(file, v.fits ? QStringLiteral("Yes") : QStringLiteral("No"));
        if (kind == LogoKind::Epa)
            text += QStringLiteral(", EPA logo");
        if (v.measured)
            text += QStringLiteral(", %1 bytes compressed of %2").arg(Thousands(v.compressedSize), Thousands(space));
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
    // Sizes measured under another board form or space are measured again, as the window's
    // list does, so that list and check agree.
    RemeasureLogoList();
    // Every record is printed and the command returns 0 even when some logos do not fit;
    // FreeLinkRecords then releases the list.
    for (const LinkRecord& r : g_linkRecords) {
        const QString name = QString::fromStdString(FieldText(r.name));
        const QString path = QString::fromStdString(ResolveStoredPath(FieldText(r.path), g_programDir));
        const LogoVerdict verdict = JudgeLogo(r);
        const bool fits = verdict.fits();
        const bool epa = verdict.logo == LogoKind::Epa;
        QJsonObject object{{"name", name}, {"path", path}, {"compressedSize", r.compressedSize},
                           {"fits", fits}, {"logo", epa ? "EPA" : "full-screen"}};
        QString text = QStringLiteral("%1\t%2\t%3\t%4\t%5")
                           .arg(name, path, Thousands(r.compressedSize),
                                fits ? QStringLiteral("Yes") : QStringLiteral("No"),
                                epa ? QStringLiteral("EPA logo") : QStringLiteral("full-screen logo"));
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
    // The caller keeps the returned marker for the rest of its command.
    auto marker = std::make_unique<platform::InstanceMarker>(std::string(),
                                                             platform::InstanceMarker::OwnStateDir());
    // Another copy holding the marker refuses the command, naming the holder when the marker tells
    // one.
    if (marker->alreadyRunning()) {
        const std::string holder = marker->HolderText();
        *status = out.Fail(holder.empty()
                               ? QStringLiteral("another copy of Bootcrest is running; close it first")
                               : QStringLiteral("another copy of Bootcrest is running (%1); close it first")
                                     .arg(QString::fromStdString(holder)));
        return nullptr;
    }
    // Without the marker a running window cannot be seen: the window then runs and says so,
    // but a write beside it could interleave two jobs on the chip, so none is started.
    if (!marker->problem().empty()) {
        *status = out.Fail(QStringLiteral("cannot make sure that no other copy of Bootcrest is running: %1; "
                                          "the BIOS and the settings are not written")
                               .arg(QString::fromStdString(marker->problem())));
        return nullptr;
    }
    return marker;
}

// Runs the engine for a command and reports as the window does.
int RunJob(const Options& o, const Printer& out, PipelineRequest request, QJsonObject object)
{
    // Ctrl+C, a hang-up or a polite kill stops the job where that is safe: before
    // programming it is cancelled; programming and its read-back are finished and checked;
    // the chip is locked again in every case, and the status then tells the signal.
    const platform::CInterruptGuard interrupts;
    // The engine polls this between its own steps; it returns true once the guard has caught a
    // signal.
    request.cancelRequested = [] { return platform::CInterruptGuard::Signal() != 0; };
    CProgressPrinter progress(request.job, request.logo);
    PipelineResult result = RunPipeline(request, &progress);
    // Keeps the job's own outcome, message and backup path. `result` may then be replaced by a
    // restore run, and its lock state by the retries below.
    const PipelineResult first = result;
    const int interrupted = platform::CInterruptGuard::ExitStatus();
    // An interrupted job returns the guard's own exit status rather than kFailed, and reports
    // whether the chip ended up locked.
    if (interrupted) {
        object.insert("interrupted", true);
        object.insert("locked", result.locked);
        QString text = QStringLiteral("stopped by a signal. ") + first.message;
        if (!result.locked)
            text += QLatin1Char(' ') + result.lockFailure;
        out.Fail(text, object);
        return interrupted;
    }
    // A failed programming that left a backup offers to program that backup back. The reported
    // outcome stays the first job's, and "restored" tells how the second went.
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
    // With --yes, Ask always says yes, so the lock is retried up to kLockRetries times without
    // asking. After a restore, the retries apply to the restore's lock state.
    for (int tries = 0; !result.locked && tries < kLockRetries; ++tries) {
        Err(QStringLiteral("bootcrest: warning: ") + OneLine(result.lockFailure));
        if (!Ask(o, QStringLiteral("Try to lock it again?")))
            break;
        CProgressPrinter again(request.job, request.logo);
        result.locked = RunLockStep(&again, &result.lockFailure);
    }
    // NoLogo counts as done: the job found nothing to change, such as a remove on a BIOS that
    // holds no logo.
    const bool done = first.outcome == PipelineOutcome::Programmed ||
                      first.outcome == PipelineOutcome::NoLogo;
    // An outcome outside the listed values gives an empty string.
    object.insert("outcome", QString::fromLatin1([&] {
        switch (first.outcome) {
        case PipelineOutcome::Programmed: return "programmed";
        case PipelineOutcome::UnlockFailed: return "unlock-failed";
        case PipelineOutcome::SaveFailed: return "save-failed";
        case PipelineOutcome::NoLogo: return "no-logo";
        case PipelineOutcome::Damaged: return "damaged";
        case PipelineOutcome::OtherBios: return "other-bios";
        case PipelineOutcome::NoLogoShown: return "no-logo-shown";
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
    // Failures are checked in this order. A damaged BIOS adds the restore advice, a full-screen
    // logo the BIOS does not show adds the --force hint, and so does a restore of another BIOS.
    // Any other outcome that is not done fails plainly, and a done job whose chip is still
    // unlocked fails too.
    if (first.outcome == PipelineOutcome::Damaged)
        return out.Fail(first.message + QLatin1String(kRestoreAdvice), object);
    if (first.outcome == PipelineOutcome::NoLogoShown && request.logo == LogoKind::FullScreen)
        return out.Fail(first.message + QStringLiteral(" Give --force to write it all the same."), object);
    if (first.outcome == PipelineOutcome::OtherBios && request.job == PipelineJob::Restore)
        return out.Fail(first.message + QStringLiteral(" Give --force to program it all the same."), object);
    if (!done)
        return out.Fail(first.message, object);
    if (!result.locked)
        return out.Fail(result.lockFailure, object);
    object.insert("ok", true);
    out.Result(object, OneLine(first.message));
    return kDone;
}

int RefuseWithoutTerminal(const Printer& out, const QJsonObject& object = {})
{
    return out.Fail(QStringLiteral("there is no terminal to ask on; give --yes to go ahead"), object);
}

// Tool lines of the editor on standard error, for an edit of an image file.
class CToolLinePrinter : public CPipelineObserver {
public:
    // Ignores step starts and ends; an image-file edit shows only the tools' lines.
    void StepStarted(int) override {}
    void ToolOutput(int, const QString& line) override { Err(QStringLiteral("      ") + line); }
    void StepEnded(int, StepState, const QString&) override {}
};

// update and remove with --image: the engine's edit of the file, reported as RunJob reports.
int RunImageFileJob(const Options& o, const Printer& out, PipelineJob job, QJsonObject object)
{
    ImageFileRequest request;
    request.job = job;
    request.logo = o.epa ? LogoKind::Epa : LogoKind::FullScreen;
    request.image = platform::FullPath(platform::EncodeFileName(o.image));
    if (job == PipelineJob::Update)
        request.bitmap = platform::FullPath(platform::EncodeFileName(o.files[0]));
    request.inPlace = o.inPlace;
    request.force = o.force;
    // With --in-place the output is the image file itself; otherwise it is the -o name, which
    // ImageOptionMisuse has already made sure is given.
    request.output = o.inPlace ? request.image : platform::FullPath(platform::EncodeFileName(o.output));
    object.insert("image", o.image);
    object.insert("written", o.inPlace ? o.image : o.output);
    CToolLinePrinter lines;
    const PipelineResult result = EditImageFile(request, &lines);
    object.insert("outcome", QString::fromLatin1([&] {
        // SaveFailed means the file could not be taken as an image. Every outcome not listed
        // reports as "edit-failed".
        switch (result.outcome) {
        case PipelineOutcome::Programmed: return "written";
        case PipelineOutcome::NoLogo: return "no-logo";
        case PipelineOutcome::Damaged: return "damaged";
        case PipelineOutcome::NoLogoShown: return "no-logo-shown";
        case PipelineOutcome::SaveFailed: return "not-an-image";
        default: return "edit-failed";
        }
    }()));
    object.insert("message", OneLine(result.message));
    // "written" is dropped for every outcome but Programmed, including NoLogo, which still
    // succeeds because nothing needed writing.
    if (result.outcome != PipelineOutcome::Programmed)
        object.remove("written");
    if (result.outcome != PipelineOutcome::Programmed && result.outcome != PipelineOutcome::NoLogo)
        return out.Fail(result.message, object);
    object.insert("ok", true);
    out.Result(object, OneLine(result.message));
    return kDone;
}

int UpdateCommand(const Options& o, const Printer& out)
{
    if (o.files.size() != 1)
        return Usage(QStringLiteral("update needs exactly one FILE"));
    int status = kDone;
    rom::Bytes image;
    // The board is queried only for a chip job; with --image the file's own room and form are
    // used.
    if (o.image.isEmpty() ? !QueryBoard(out, &status) : !ReadImageOption(o, out, image, &status))
        return status;
    const std::string path = platform::FullPath(platform::EncodeFileName(o.files[0]));
    QJsonObject object{{"file", o.files[0]}};
    qint64 space = 0;
    // An EPA logo is checked as that logo and gets no form warning. A full-screen failure adds a
    // hint when the file has the EPA logo's size.
    if (o.epa) {
        object.insert("logo", QStringLiteral("epa"));
        const Verdict v = o.image.isEmpty() ? CheckBitmap(path, LogoKind::Epa)
                                            : CheckBitmapInImage(path, image, &space, LogoKind::Epa);
        if (!v.fits)
            return out.Fail(QStringLiteral("%1 cannot be written as the EPA logo: %2").arg(o.files[0], v.reason), object);
    } else {
        const Verdict v = o.image.isEmpty() ? CheckBitmap(path, LogoKind::FullScreen)
                                            : CheckBitmapInImage(path, image, &space, LogoKind::FullScreen);
        if (!v.fits)
            return out.Fail(QStringLiteral("%1 cannot be written: %2").arg(o.files[0], v.reason) +
                                (LogoKindOf(path) == LogoKind::Epa
                                     ? QStringLiteral(" (it has the size of the board's EPA logo: give --epa to write it as that)")
                                     : QString()),
                            object);
        const QString warning = WarnAboutLogoForm(o.image.isEmpty() ? nullptr : &image);
        if (!warning.isEmpty())
            object.insert("warning", OneLine(warning));
    }
    // An image-file edit needs no marker and asks nothing; it goes straight to the editor.
    if (!o.image.isEmpty())
        return RunImageFileJob(o, out, PipelineJob::Update, object);
    // The marker is taken only after the file has passed its check, and before the question.
    const auto marker = TakeMarker(out, &status);
    if (!marker)
        return status;
    bool noTerminal = false;
    if (!Ask(o, (o.epa ? QStringLiteral("Write %1 into the BIOS as its EPA logo, the small logo at the top right "
                                        "of the power-on screen?")
                       : QStringLiteral("Write %1 into the BIOS as its full-screen logo?"))
                    .arg(o.files[0]),
             &noTerminal))
        return noTerminal ? RefuseWithoutTerminal(out) : out.Fail(QStringLiteral("not confirmed"), object);
    // The engine takes its picture from this fixed name in the utility folder, so the file is
    // copied there, replacing any earlier one, just before the job runs.
    if (!platform::CopyFileReplacing(path, UtilityDir() + "/" + kLogoInsert))
        return out.Fail(QStringLiteral("cannot copy %1 to %2/bios.Bmp").arg(o.files[0], QString::fromStdString(UtilityDir())), object);
    PipelineRequest request;
    request.job = PipelineJob::Update;
    request.logo = o.epa ? LogoKind::Epa : LogoKind::FullScreen;
    request.force = o.force;
    request.picture = QFileInfo(o.files[0]).fileName();
    return RunJob(o, out, request, object);
}

int RemoveCommand(const Options& o, const Printer& out)
{
    if (!o.files.isEmpty())
        return Usage(QStringLiteral("remove takes no files"));
    const QJsonObject object = o.epa ? QJsonObject{{"logo", QStringLiteral("epa")}} : QJsonObject{};
    // Remove queries no board. With --image it only edits the file.
    if (!o.image.isEmpty())
        return RunImageFileJob(o, out, PipelineJob::Remove, object);
    int status = kDone;
    const auto marker = TakeMarker(out, &status);
    if (!marker)
        return status;
    bool noTerminal = false;
    if (!Ask(o, o.epa ? QStringLiteral("Put the BIOS's own EPA logo back, in place of the one it shows now?")
                      : QStringLiteral("Take the full-screen logo out of the BIOS?"),
             &noTerminal))
        return noTerminal ? RefuseWithoutTerminal(out, object) : out.Fail(QStringLiteral("not confirmed"), object);
    PipelineRequest request;
    request.job = PipelineJob::Remove;
    request.logo = o.epa ? LogoKind::Epa : LogoKind::FullScreen;
    return RunJob(o, out, request, object);
}

int RestoreCommand(const Options& o, const Printer& out)
{
    if (o.files.size() != 1)
        return Usage(QStringLiteral("restore needs exactly one FILE"));
    const std::string path = platform::FullPath(platform::EncodeFileName(o.files[0]));
    QJsonObject object{{"file", o.files[0]}};
    QString why;
    // The copy is checked before the marker and the question, so an unfit file is refused without
    // asking anything.
    if (!CheckBackupForChip(path, why))
        return out.Fail(QStringLiteral("%1 cannot be restored: %2").arg(o.files[0], why), object);
    int status = kDone;
    const auto marker = TakeMarker(out, &status);
    if (!marker)
        return status;
    bool noTerminal = false;
    // The note saved with the backup, when there is one, goes into the question in parentheses.
    const QString note = ReadBackupNote(path);
    const QString taken = note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(note);
    if (!Ask(o, QStringLiteral("Program %1%2 into the BIOS?").arg(o.files[0], taken), &noTerminal))
        return noTerminal ? RefuseWithoutTerminal(out) : out.Fail(QStringLiteral("not confirmed"), object);
    PipelineRequest request;
    request.job = PipelineJob::Restore;
    request.image = path;
    request.force = o.force;
    return RunJob(o, out, request, object);
}

// The full-screen logo as show-logo's JSON gives it.
QJsonObject LogoObject(const LogoPicture& p)
{
    // "bytes" is the size of the logo's data as the BIOS holds it.
    return QJsonObject{{"format", p.format}, {"width", p.width}, {"height", p.height},
                       {"colours", p.colours}, {"bytes", static_cast<qint64>(p.data.size())}};
}

// The EPA logo as show-logo's JSON gives it.
QJsonObject EpaObject(const EpaPicture& epa)
{
    // kStates is indexed by EpaFound's value, so its names must keep the enum's order.
    static const char* const kStates[] = {"not-read", "none", "found", "other-form"};
    QJsonObject object{{"state", QString::fromLatin1(kStates[static_cast<int>(epa.state)])},
                       {"description", epa.description}};
    // Without a readable EPA logo, form, width and height are JSON null; "bytes" is left out.
    if (epa.logo) {
        object.insert("form", epa.logo->form == award::EpaForm::Cell ? QStringLiteral("cell") : QStringLiteral("awbm"));
        object.insert("width", epa.logo->picture.width);
        object.insert("height", epa.logo->picture.height);
        object.insert("bytes", static_cast<qint64>(epa.logo->data.size()));
    } else {
        object.insert("form", QJsonValue::Null);
        object.insert("width", QJsonValue::Null);
        object.insert("height", QJsonValue::Null);
    }
    return object;
}

// show-logo --epa: the EPA logo is what is asked for, shown (and written with -o) whatever
// the full-screen logo is, as long as the image could be read.
int ShowEpaLogo(const Options& o, const Printer& out, const ChipLogo& logo)
{
    QJsonObject object{{"epa", EpaObject(logo.epa)}};
    QString fullScreen;
    // A failed full-screen read is reported in the object but does not fail the command here; the
    // EPA logo is what was asked for.
    switch (logo.state) {
    case LogoFound::Found:
        object.insert("logo", LogoObject(logo.picture));
        fullScreen = QStringLiteral("Full-screen logo: %1").arg(DescribeLogo(logo.picture));
        break;
    case LogoFound::None:
        object.insert("logo", QJsonValue::Null);
        fullScreen = NoLogoText(logo);
        break;
    case LogoFound::Failed:
        object.insert("logo", QJsonValue::Null);
        object.insert("logoError", logo.message);
        fullScreen = logo.message;
        break;
    }
    if (!o.output.isEmpty()) {
        // Writing needs an EPA logo that was found. A BIOS with none and one of an unread form get
        // different reasons.
        if (logo.epa.state != EpaFound::Found)
            return out.Fail(logo.epa.state == EpaFound::None
                                ? QStringLiteral("the BIOS holds no EPA logo, so there is nothing to write to %1").arg(o.output)
                                : QStringLiteral("the BIOS's EPA logo is of %1, so there is nothing to write to %2")
                                      .arg(logo.epa.description, o.output),
                            object);
        QString why;
        // Checked again because reading the chip takes time, and the name may have been taken
        // meanwhile.
        if (OutputTaken(o.output)) // made while the chip was read
            return out.Fail(NotReplaced(o.output), object);
        if (!SaveEpaPicture(logo.epa, o.output, why))
            return out.Fail(QStringLiteral("cannot write %1: %2").arg(o.output, why), object);
        object.insert("written", o.output);
    }
    object.insert("ok", true);
    out.Result(object, fullScreen + QLatin1Char('\n') + EpaLogoText(logo.epa) +
                           (o.output.isEmpty() ? QString() : QStringLiteral("\nWritten to %1").arg(o.output)));
    return kDone;
}

int ShowLogoCommand(const Options& o, const Printer& out)
{
    if (!o.files.isEmpty())
        return Usage(QStringLiteral("show-logo takes no files; use -o OUT to write the logo"));
    if (!o.epaForm.isEmpty())
        return Usage(QStringLiteral("--epa-form is for make-logo --epa"));
    if (!o.output.isEmpty()) {
        const QString suffix = QFileInfo(o.output).suffix().toLower();
        // The suffix, in any case, picks the format SaveLogoPicture or SaveEpaPicture writes.
        if (suffix != QLatin1String("png") && suffix != QLatin1String("bmp"))
            return Usage(QStringLiteral("the name after -o must end in .png or .bmp"));
        // Checked before the chip is read, so a taken name fails without the slow read.
        if (OutputTaken(o.output))
            return out.Fail(NotReplaced(o.output));
    }
    ChipLogo logo;
    if (o.image.isEmpty()) {
        CProgressPrinter progress(PipelineJob::Update);
        logo = ReadChipLogo(&progress);
    } else {
        rom::Bytes image;
        QString why;
        if (!rom::ReadImageFile(platform::FullPath(platform::EncodeFileName(o.image)), image, why))
            return out.Fail(QStringLiteral("%1 cannot be read: %2").arg(o.image, why));
        // The image file is not required to be sound here; LogoOfImage reports what it could read.
        logo = LogoOfImage(image);
    }
    // --epa takes its own path only when the EPA logo could be read at all. Otherwise the
    // full-screen path below reports the failure.
    if (o.epa && logo.epa.state != EpaFound::NotRead)
        return ShowEpaLogo(o, out, logo);
    if (logo.state == LogoFound::Failed)
        return out.Fail(logo.damaged ? logo.message + QLatin1String(kRestoreAdvice) : logo.message);
    // The EPA logo is told beside the full-screen logo, never deciding the outcome.
    const QString epaLine = QLatin1Char('\n') + EpaLogoText(logo.epa);
    // No logo is a success without -o, but a failure when there was something to write.
    if (logo.state == LogoFound::None) {
        if (!o.output.isEmpty())
            return out.Fail(QStringLiteral("the BIOS holds no full-screen logo, so there is nothing to write to %1").arg(o.output),
                            QJsonObject{{"logo", QJsonValue::Null}, {"epa", EpaObject(logo.epa)}});
        out.Result(QJsonObject{{"ok", true}, {"logo", QJsonValue::Null}, {"epa", EpaObject(logo.epa)}},
                   NoLogoText(logo) + epaLine);
        return kDone;
    }
    const LogoPicture& p = logo.picture;
    QJsonObject object{{"ok", true},
                       {"logo", LogoObject(p)},
                       {"epa", EpaObject(logo.epa)}};
    if (!o.output.isEmpty()) {
        QString why;
        if (OutputTaken(o.output)) // made while the chip was read
            return out.Fail(NotReplaced(o.output), object);
        if (!SaveLogoPicture(p, o.output, why))
            return out.Fail(QStringLiteral("cannot write %1: %2").arg(o.output, why), object);
        object.insert("written", o.output);
    }
    out.Result(object, QStringLiteral("Full-screen logo: %1").arg(DescribeLogo(p)) + epaLine +
                           (o.output.isEmpty() ? QString() : QStringLiteral("\nWritten to %1").arg(o.output)));
    return kDone;
}

// What is wrong with a saved copy of the chip; empty for a sound Award image.
QString BackupWarning(const rom::Bytes& image)
{
    // A copy is kept whatever it holds; this only says what is wrong with it.
    QString why;
    switch (rom::JudgeImage(image, why)) {
    case rom::ImageState::NotAward:
        return QStringLiteral("the copy is not a whole Award BIOS image (%1); it was kept as the chip holds it").arg(why);
    case rom::ImageState::Damaged:
        return QStringLiteral("the copy is a damaged Award BIOS image (%1); it was kept as the chip holds it").arg(why);
    case rom::ImageState::Sound:
        break;
    }
    return {};
}

// A job on the chip cut short earlier is told before any command, as the window tells it.
void TellUnfinishedJob()
{
    // Run skips this for lock, the command the notice itself points to.
    if (const std::optional<JobJournal> journal = ReadJournal())
        Err(QStringLiteral("bootcrest: warning: ") + OneLine(UnfinishedJobNotice(*journal)) +
            QStringLiteral(" To lock it: bootcrest lock"));
}

int LockCommand(const Options& o, const Printer& out)
{
    if (!o.files.isEmpty())
        return Usage(QStringLiteral("lock takes no files"));
    int status = kDone;
    // Lock writes to the chip, so it takes the marker like the other writing commands.
    const auto marker = TakeMarker(out, &status);
    if (!marker)
        return status;
    CProgressPrinter progress(PipelineJob::Update);
    QString failure;
    if (!RunLockStep(&progress, &failure))
        return out.Fail(failure);
    out.Result(QJsonObject{{"ok", true}, {"locked", true}}, QStringLiteral("The chip is locked."));
    return kDone;
}

int BackupCommand(const Options& o, const Printer& out)
{
    if (!o.files.isEmpty())
        return Usage(QStringLiteral("backup takes no files; use -o FILE"));
    QString target = o.output;
    // Without -o the copy goes to the backup folder under a name WriteNewBackup picks; with -o the
    // name must be free.
    const bool intoBackupFolder = target.isEmpty();
    if (!intoBackupFolder && OutputTaken(target))
        return out.Fail(NotReplaced(target));
    // The private folder and the raw chip file in it are removed when `dir` goes out of scope.
    QTemporaryDir dir;
    if (!dir.isValid())
        return out.Fail(QStringLiteral("cannot make a private folder: %1").arg(dir.errorString()));
    CProgressPrinter progress(PipelineJob::Update);
    rom::Bytes image;
    QString why;
    // Whatever the chip holds is kept: a copy of a damaged or unknown chip is worth having.
    if (!SaveChip(dir.filePath(QStringLiteral("chip.bin")).toStdString(), image, why, &progress,
                  kStepSave, {}, false))
        return out.Fail(QStringLiteral("Saving the BIOS failed: %1.").arg(why));
    if (intoBackupFolder) {
        const std::string path = WriteNewBackup(image, "", why);
        if (path.empty())
            return out.Fail(QStringLiteral("cannot write a copy into %1: %2")
                                .arg(platform::DecodeFileName(BackupDir()), why));
        target = platform::DecodeFileName(path);
    } else {
        int error = 0;
        // WriteNewFile also refuses a name taken since the earlier check, reporting EEXIST as "not
        // replaced".
        if (!platform::WriteNewFile(platform::FullPath(platform::EncodeFileName(target)),
                                    std::string(image.begin(), image.end()), &error))
            return out.Fail(error == EEXIST ? NotReplaced(target)
                                            : QStringLiteral("cannot write %1: %2")
                                                  .arg(target, QString::fromLocal8Bit(std::strerror(error))));
    }
    QJsonObject object{{"ok", true}, {"file", target}, {"bytes", static_cast<qint64>(image.size())}};
    // Only copies in the backup folder are recorded and pruned. A pruning problem is a warning,
    // not a failure.
    if (intoBackupFolder) {
        const QString note = QStringLiteral("taken by hand");
        const QString pruning = RecordNewBackups({platform::EncodeFileName(target)}, note);
        if (!pruning.isEmpty())
            Err(QStringLiteral("bootcrest: warning: ") + pruning);
        object.insert("note", note);
    }
    // A damaged or unknown chip still gives exit 0; the warning goes to standard error and into
    // the JSON.
    const QString warning = BackupWarning(image);
    if (!warning.isEmpty()) {
        Err(QStringLiteral("bootcrest: warning: ") + warning);
        object.insert("warning", warning);
    }
    out.Result(object, QStringLiteral("Saved the BIOS (%1 bytes) to %2").arg(Thousands(static_cast<qint64>(image.size())), target));
    return kDone;
}

int BackupsCommand(const Options& o, const Printer& out)
{
    if (!o.files.isEmpty())
        return Usage(QStringLiteral("backups takes no files"));
    for (const BackupEntry& b : ListBackups()) {
        // English locale and a fixed format, so dates read the same whatever the user's locale is.
        const QString date = QLocale(QLocale::English).toString(b.date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString logo = BackupLogoText(b.logo);
        const QJsonObject object{{"file", b.name}, {"path", QString::fromStdString(b.path)},
                                 {"date", date},   {"bytes", b.size},
                                 {"logo", logo},   {"note", b.note}};
        out.Result(object, QStringLiteral("%1\t%2\t%3\t%4\t%5").arg(date, b.name, Thousands(b.size), logo, b.note));
    }
    return kDone;
}

// make-logo's INPUT and OUTPUT: a usage error, or a refusal for an OUTPUT that is there
// already (never replaced); kDone with the result's JSON object begun otherwise.
int TakeLogoFiles(const Options& o, const Printer& out, const QString& command, QJsonObject& object)
{
    if (o.files.size() != 2)
        return Usage(QStringLiteral("%1 needs INPUT and OUTPUT").arg(command));
    // The .bmp check ignores case, so "LOGO.BMP" passes.
    if (!o.files[1].endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return Usage(QStringLiteral("OUTPUT must end in .bmp"));
    object = QJsonObject{{"input", o.files[0]}, {"output", o.files[1]}};
    // The object is begun before this refusal, so a JSON failure still names both files.
    if (OutputTaken(o.files[1]))
        return out.Fail(NotReplaced(o.files[1]), object);
    return kDone;
}

// make-logo --epa: the picture as an EPA logo of the given form at 136 x 84.
int MakeEpaLogoCommand(const Options& o, const Printer& out)
{
    if (!o.colours.isEmpty() || o.fit)
        return Usage(QStringLiteral("--colours and --fit are for the full-screen logo, not --epa"));
    // The board's own form and size, unless the user names a form (for another board, or an
    // image file).
    EpaPictureSettings settings = EpaSettingsForBoard(platform::StateDir(platform::StateKind::Data));
    if (o.epaForm == QLatin1String("awbm") || o.epaForm == QLatin1String("cell")) {
        const award::EpaForm form = o.epaForm == QLatin1String("awbm") ? award::EpaForm::Awbm : award::EpaForm::Cell;
        // Naming a form other than the board's drops the board's settings for the defaults, since
        // its size belongs to its own form.
        if (form != settings.form)
            settings = EpaPictureSettings{};
        settings.form = form;
    } else if (!o.epaForm.isEmpty()) {
        return Usage(QStringLiteral("--epa-form takes cell or awbm"));
    }
    QJsonObject object;
    if (const int status = TakeLogoFiles(o, out, QStringLiteral("make-logo --epa"), object); status != kDone)
        return status;
    const QString input = o.files[0];
    const QString output = o.files[1];
    QString error;
    const QImage picture = LoadPicture(input, &error);
    if (picture.isNull())
        return out.Fail(QStringLiteral("%1 cannot be read: %2").arg(input, error), object);
    const QImage logo = MakeEpaLogo(picture, settings, &error);
    if (logo.isNull())
        return out.Fail(QStringLiteral("%1 cannot be made into an EPA logo: %2").arg(input, error), object);
    const QByteArray bmp = LogoBmpBytes(logo, 4);
    // The module conversion must take the file exactly; anything else is a fault here.
    award::Bytes data;
    std::string why;
    const award::ByteView bytes(reinterpret_cast<const std::uint8_t*>(bmp.constData()), static_cast<std::size_t>(bmp.size()));
    // The converted module data is only measured, for "moduleBytes"; the file written is the BMP
    // itself.
    if (!award::EpaModuleDataForForm(bytes, settings.form, data, why))
        return out.Fail(QStringLiteral("%1 cannot be made into an EPA logo: %2").arg(input, QString::fromStdString(why)), object);
    if (!WriteLogoFile(platform::FullPath(platform::EncodeFileName(output)), bmp, &error))
        return out.Fail(QStringLiteral("cannot write %1: %2").arg(output, error), object);
    object.insert("target", QStringLiteral("EPA logo, ") + EpaTargetName(settings));
    object.insert("moduleBytes", static_cast<qint64>(data.size()));
    object.insert("ok", true);
    out.Result(object, QStringLiteral("%1: EPA logo, %2").arg(output, EpaTargetName(settings)));
    return kDone;
}

int MakeLogoCommand(const Options& o, const Printer& out)
{
    if (o.epa)
        return MakeEpaLogoCommand(o, out);
    if (!o.epaForm.isEmpty())
        return Usage(QStringLiteral("--epa-form goes with --epa"));
    LogoJob job;
    // A value of 0 asks TargetForColours for the board's usual logo.
    int colours = 0; // the board's usual logo
    if (o.colours == QLatin1String("256") || o.colours == QLatin1String("16"))
        colours = o.colours.toInt();
    else if (!o.colours.isEmpty())
        return Usage(QStringLiteral("--colours takes 256 or 16"));
    QJsonObject object;
    // The files are checked before the board is queried, so usage errors and a taken OUTPUT need
    // no board.
    int status = TakeLogoFiles(o, out, QStringLiteral("make-logo"), object);
    if (status != kDone)
        return status;
    const QString input = o.files[0];
    const QString output = o.files[1];
    if (!QueryBoard(out, &status))
        return status;
    QString error;
    // The picture follows the board: an AWBM board takes only its 16-colour form.
    const std::optional<LogoTarget> target = TargetForColours(g_logoFormat, colours, &error, g_logoPalette);
    if (!target)
        return out.Fail(QStringLiteral("%1 cannot be made into a %2-colour logo: %3").arg(input).arg(colours).arg(error),
                        object);
    job.target = *target;
    const QImage picture = LoadPicture(input, &error);
    if (picture.isNull())
        return out.Fail(QStringLiteral("%1 cannot be read: %2").arg(input, error), object);
    job.fit = o.fit;
    job.space = g_logoSpace;
    job.dir = platform::StateDir(platform::StateKind::Data);
    const LogoOutcome made = MakeLogo(picture, job);
    if (made.result.bmp.isEmpty())
        return out.Fail(QStringLiteral("%1 cannot be made into a logo: %2").arg(input, made.result.error), object);
    if (!WriteLogoFile(platform::FullPath(platform::EncodeFileName(output)), made.result.bmp, &error))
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
    // A logo that was written but does not fit exits with 1; text mode still prints its result
    // line.
    if (!made.result.fits)
        return out.FailedResult(object, text,
                                QStringLiteral("%1 was written but does not fit the board: %2").arg(output, made.result.error));
    object.insert("ok", true);
    out.Result(object, text);
    return kDone;
}

// What is wrong with the use of -o, --image and --in-place; empty when nothing is.
QString ImageOptionMisuse(const Options& o)
{
    // `edits` marks update and remove, the only commands that write an image file.
    const bool edits = o.command == QLatin1String("update") || o.command == QLatin1String("remove");
    const bool onFile = !o.image.isEmpty();
    if (onFile && !edits && o.command != QLatin1String("check") && o.command != QLatin1String("show-logo") &&
        o.command != QLatin1String("setup"))
        return QStringLiteral("--image is for check, update, remove, show-logo and setup");
    if (o.inPlace && !(edits && onFile))
        return QStringLiteral("--in-place is for update and remove with --image");
    if (!o.output.isEmpty() && o.command != QLatin1String("show-logo") &&
        o.command != QLatin1String("backup") && !(edits && onFile))
        return QStringLiteral("-o is for show-logo and backup, and for update and remove with --image");
    // An editing command on a file needs exactly one of -o and --in-place. Both missing (true ==
    // true) and both given (false == false) are refused.
    if (edits && onFile && o.output.isEmpty() == !o.inPlace)
        return QStringLiteral("%1 --image needs either -o OUT or --in-place").arg(o.command);
    return {};
}

QJsonObject FindingsObject(const BoardSetupFindings& f)
{
    QJsonArray modules;
    for (const award::ModuleHeader& m : f.logo.standIns)
        modules.append(QJsonObject{{"id", static_cast<int>(m.id)}, {"name", QString::fromStdString(m.name)},
                                   {"offset", static_cast<qint64>(m.offset)}});
    QJsonObject object{{"usable", f.usable},
                       {"imageBytes", static_cast<qint64>(f.imageBytes)},
                       {"heldLogo", QString::fromLatin1(award::HeldLogoName(f.logo.held).data())},
                       {"awbmSign", f.logo.awbmSign},
                       {"evidence", QString::fromStdString(f.logo.evidence)},
                       {"spaceBytes", static_cast<qint64>(f.spaceBytes)},
                       {"spaceKiB", static_cast<qint64>(f.spaceBytes / 1024)},
                       {"checksumCarried", f.checksumCarried},
                       {"pictureModules", modules}};
    object.insert("form", f.logo.form ? QJsonValue(QString::fromLatin1(award::LogoFormName(*f.logo.form).data()))
                                      : QJsonValue(QJsonValue::Null));
    if (f.palette) {
        object.insert("palette", QString::fromLatin1(award::LogoPaletteName(f.palette->palette).data()));
        object.insert("paletteEvidence", QString::fromStdString(f.palette->evidence));
    }
    // "refusal" appears only for unusable findings, and "fullScreenRefusal" only for an EPA-only
    // setup.
    if (!f.usable)
        object.insert("refusal", QString::fromStdString(f.refusal));
    QJsonArray details;
    for (const std::string& line : f.Details())
        details.append(QString::fromStdString(line));
    object.insert("details", details);
    object.insert("smallestLogoBytes", static_cast<qint64>(f.smallestLogo));
    object.insert("epaOnly", f.epaOnly);
    if (f.epaOnly)
        object.insert("fullScreenRefusal", QString::fromStdString(f.fullScreenRefusal));
    QJsonObject epa{{"description", QString::fromStdString(f.epa.Description())}};
    if (f.epa.logo) {
        epa.insert("form", f.epa.logo->form == award::EpaForm::Cell ? QStringLiteral("cell") : QStringLiteral("awbm"));
        epa.insert("width", f.epa.logo->picture.width);
        epa.insert("height", f.epa.logo->picture.height);
    }
    object.insert("epa", epa);
    // "bios" is left out when no record was taken.
    if (f.record.imageBytes)
        object.insert("bios", QJsonObject{{"id", QString::fromStdString(f.record.idText)},
                                          {"sum", QString::fromStdString(award::FormatBiosSum(f.record.sum))},
                                          {"bytes", static_cast<qint64>(f.record.imageBytes)}});
    return object;
}

// setup: the board's image from the chip (or a file), what it shows, and after the user's
// yes the [BOARD] keys, sample.bin and the original backup written to match it.
int SetupCommand(const Options& o, const Printer& out)
{
    if (!o.files.isEmpty())
        return Usage(QStringLiteral("setup takes no files; use --image FILE for an image file"));
    int status = kDone;
    // The marker is taken before the chip is read, so a refusal comes before the slow read.
    const auto marker = TakeMarker(out, &status); // setup writes Board.ini, which the window uses
    if (!marker)
        return status;
    rom::Bytes image;
    QString source = QStringLiteral("the chip");
    QString why;
    if (!o.image.isEmpty()) {
        source = o.image;
        if (!rom::ReadImageFile(platform::FullPath(platform::EncodeFileName(o.image)), image, why))
            return out.Fail(QStringLiteral("cannot read %1: %2").arg(o.image, why));
    } else {
        QTemporaryDir dir;
        if (!dir.isValid())
            return out.Fail(QStringLiteral("cannot make a private folder: %1").arg(dir.errorString()));
        CProgressPrinter progress(PipelineJob::Update);
        // Any bytes the chip holds are judged below, with the reason they cannot be used.
        if (!SaveChip(dir.filePath(QStringLiteral("chip.bin")).toStdString(), image, why, &progress,
                      kStepSave, {}, false))
            return out.Fail(QStringLiteral("Saving the BIOS failed: %1.").arg(why));
    }
    const BoardSetupFindings findings = ReadBoardSetup(image);
    QJsonObject object = FindingsObject(findings);
    object.insert("source", source);
    QStringList lines;
    for (const std::string& line : findings.Lines())
        lines << QString::fromStdString(line);
    // With --json the whole command is one object: the findings with what was written, or
    // with why nothing was. A refusal is said once, on standard error.
    if (!findings.usable)
        return out.Fail(lines.join(QLatin1Char(' ')) + QStringLiteral(" Board.ini is unchanged."), object);
    // Text mode prints the findings before the question. JSON mode holds them for the one final
    // object.
    if (!o.json)
        out.Result(object, lines.join(QLatin1Char('\n')));

    bool noTerminal = false;
    if (!Ask(o, QStringLiteral("Write these settings into Board.ini and put the image in place as sample.bin?"),
             &noTerminal))
        return noTerminal ? RefuseWithoutTerminal(out, object) : out.Fail(QStringLiteral("not confirmed"), object);
    std::string error;
    BoardSetupWritten written;
    // Writes into the state folder for program data, the folder the other commands read Board.ini
    // and sample.bin from.
    if (!ApplyBoardSetup(findings, image, platform::StateDir(platform::StateKind::Data), error, &written))
        return out.Fail(QStringLiteral("setup failed: %1").arg(QString::fromStdString(error)), object);

    QJsonObject keys;
    // Lists the same keys ApplyBoardSetup has just written, in the JSON as an object.
    for (const auto& [key, value] : BoardSetupKeys(findings))
        keys.insert(QString::fromStdString(key), QString::fromStdString(value));
    const QString ini = QString::fromStdString(written.boardIni);
    const QString sample = QString::fromStdString(written.sample);
    const QString original = QString::fromStdString(written.originalBackup);
    object.insert("ok", true);
    object.insert("boardIni", ini);
    object.insert("keys", keys);
    object.insert("sample", sample);
    object.insert("originalBackup", original);
    object.insert("originalKeptBefore", written.originalKeptBefore);
    out.Result(object,
               QStringLiteral("Set up for %1: recorded it and what it shows in %2\nPut the image in place "
                              "as %3\n%4 %5")
                   .arg(QString::fromStdString(award::DescribeBios(findings.record)), ini, sample,
                        written.originalKeptBefore ? QStringLiteral("The board's original image stays in")
                                                   : QStringLiteral("Kept the board's original image as"),
                        original));
    return kDone;
}

// Parses the arguments after the command. False with a usage message.
bool Parse(const QStringList& args, Options& o, QString& error)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next word as the option's value and moves past it. Used last, the option has
        // no value and is a usage error.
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
        } else if (a == QLatin1String("--force")) {
            o.force = true;
        } else if (a == QLatin1String("--epa")) {
            o.epa = true;
        } else if (a == QLatin1String("--epa-form")) {
            if (!value(&o.epaForm))
                return false;
        } else if (a == QLatin1String("--in-place")) {
            o.inPlace = true;
        } else if (a == QLatin1String("--image")) {
            if (!value(&o.image))
                return false;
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
            // Takes effect at once, before Run calls InitIniPath, so the settings and state folder
            // follow it.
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
    // The window takes one thing on its command line: a file to open. A command, an option
    // or a bare word that names no file is for the command line, which calls what it does
    // not know a usage error in place of opening the window.
    if (kCommands.contains(first) || first == QLatin1String("help") || first.startsWith(QLatin1Char('-')))
        return true;
    // A word with a '/' or '.', or naming something that exists, opens the window. A bare word
    // such as "chekc" goes to the command line, where Run calls it an unknown command.
    const bool namesAFile = first.contains(QLatin1Char('/')) || first.contains(QLatin1Char('.')) ||
                            ::access(platform::EncodeFileName(first).c_str(), F_OK) == 0;
    return !namesAFile;
}

int Run(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return Usage(QStringLiteral("no command"));
    const QString first = arguments[0];
    // --version and --help are answered before standard output is moved aside, so they print on
    // the real standard output.
    if (first == QLatin1String("--version")) {
        std::cout << "bootcrest 3.0" << std::endl;
        return kDone;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        // "help COMMAND" gives that command's help; any other word after help gives the general
        // usage.
        if (arguments.size() > 1 && kCommands.contains(arguments[1])) {
            std::cout << CommandHelp(arguments[1]).toStdString();
            return kDone;
        }
        std::cout << kUsageText;
        return kDone;
    }
    // An unknown first word fails here, before any option is parsed.
    if (!kCommands.contains(first))
        return Usage(first.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option %1").arg(first)
                                                        : QStringLiteral("unknown command %1").arg(first));

    Options o;
    o.command = first;
    QString error;
    if (!Parse(arguments.mid(1), o, error))
        return Usage(error);
    // Settings such as KEEP_BACKUPS are read from the program directory named, and the logo
    // list and the board's image from its state folder.
    InitIniPath();
    g_programDir = platform::StateDir(platform::StateKind::Data);
    // "COMMAND --help" gets that command's help, whatever other options are given.
    if (o.help) {
        std::cout << CommandHelp(o.command).toStdString();
        return kDone;
    }
    const bool writesChip = o.command == QLatin1String("update") || o.command == QLatin1String("remove") ||
                            o.command == QLatin1String("restore");
    const QString misuse = ImageOptionMisuse(o);
    if (!misuse.isEmpty())
        return Usage(misuse);
    // The option rules are checked after the image rules; each failed rule is a usage error, exit
    // 2.
    if (o.yes && !writesChip && o.command != QLatin1String("setup"))
        return Usage(QStringLiteral("--yes is for update, remove, restore and setup"));
    if (o.force && o.command != QLatin1String("update") && o.command != QLatin1String("restore"))
        return Usage(QStringLiteral("--force is for update and restore"));
    if (o.epa && o.command != QLatin1String("update") && o.command != QLatin1String("remove") &&
        o.command != QLatin1String("make-logo") && o.command != QLatin1String("show-logo"))
        return Usage(QStringLiteral("--epa is for update, remove, show-logo and make-logo"));
    if (o.epa && o.force && o.command == QLatin1String("update"))
        return Usage(QStringLiteral("--force is for the full-screen logo; an EPA logo goes only where the BIOS has one"));

    // From here on message boxes and tool output go to standard error, and results go to the saved
    // standard output.
    RouteBoxesToStandardError();
    SeparateResultsFromToolOutput();
    const Printer out(o.json);
    if (o.command != QLatin1String("lock"))
        TellUnfinishedJob();
    if (o.command == QLatin1String("check"))
        return CheckCommand(o, out);
    if (o.command == QLatin1String("lock"))
        return LockCommand(o, out);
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
    if (o.command == QLatin1String("backups"))
        return BackupsCommand(o, out);
    if (o.command == QLatin1String("setup"))
        return SetupCommand(o, out);
    // make-logo is the only command left, since every other name in kCommands is dispatched above.
    return MakeLogoCommand(o, out);
}

} // namespace cli
