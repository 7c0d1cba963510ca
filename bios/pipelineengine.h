#pragma once
// The engine of the road to the chip. It runs the five steps of an update, a removal or a
// restore, checks what each tool left behind, and tells an observer what happens: a step
// started, a line a tool wrote, a step ended with its state and reason. The progress window
// and the command line are two observers of the same engine.
//
//   1  Romlock.exe d                                      unlock the flash     2 s
//   2  WinFlash.exe virtual.bin old.bin /Pn /Sy /E /Exit  save it to old.bin   FlashTimeoutMs
//   3  Cbrom.exe old.bin /logo bios.Bmp|release           edit the saved image 5 s
//      (a restore copies the chosen backup to old.bin instead, after checking it)
//   4  WinFlash.exe old.bin /Py /Sn /Exit                 program old.bin      FlashTimeoutMs
//      then WinFlash.exe virtual.bin check.bin /Pn /Sy /E /Exit reads the chip back
//   5  Romlock.exe e                                      lock the flash again 2 s
//
// The program checks every result itself rather than trusting an exit status: the unlock
// must succeed; the saved image must be a whole Award image whose modules all check; the
// edited image must hold the new logo (or none) and otherwise be the saved image; the chip
// must read back as the image programmed. The flash is programmed only when every earlier
// check passed, and it is locked again in every case. A removal on a BIOS that holds no
// full-screen logo stops after the save and programs nothing.

#include "bios/romimage.h"

#include <QString>
#include <functional>
#include <string>

// The logo arguments of step 3.
inline constexpr const char* kLogoInsert = "bios.Bmp";
inline constexpr const char* kLogoRelease = "release";

enum class PipelineJob { Update, Remove, Restore };

// Which of the BIOS's logos an update or a removal is for: the full-screen logo (module
// 4000h) or the small EPA logo the BIOS draws at the top right of its power-on screen
// (module 4002h). An EPA logo is put in in the form and size the board's module holds
// (Cbrom.exe old.bin /epa bios.Bmp); removing it puts back the BIOS's own EPA logo, kept in
// the original copy of the chip (Cbrom.exe old.bin /epa restore ORIGINAL), since a board
// without one draws nothing there.
enum class LogoKind { FullScreen, Epa };

enum class PipelineOutcome {
    Programmed,    // every step ran and the chip reads back as programmed
    UnlockFailed,  // step 1 failed: nothing was saved, edited or programmed
    SaveFailed,    // step 2 failed: nothing was edited or programmed
    NoLogo,        // a removal found no logo to remove: nothing was programmed
    Damaged,       // the saved BIOS does not check, so it is not edited: nothing was programmed
    OtherBios,     // the BIOS is not the one the program was set up for (or none was set up),
                   // or a restore's copy is of another BIOS: nothing was programmed
    NoLogoShown,   // the BIOS shows no full-screen logo and the user did not insist: nothing
                   // was programmed
    EditFailed,    // step 3 failed (or the backup was refused): nothing was programmed
    Cancelled,     // stopped before programming: nothing was programmed
    ProgramFailed, // step 4 ran and the chip does not hold the new image
};

// Cancelled: the user (or a signal) stopped the step; that is no failure.
enum class StepState { Waiting, Running, Done, Failed, Skipped, Cancelled };

inline constexpr int kStepCount = 5;
enum PipelineStep : int { kStepUnlock, kStepSave, kStepEdit, kStepProgram, kStepLock };

// "Unlock the flash (Romlock.exe d)", ...: the list the progress window shows.
QString StepTitle(PipelineJob job, int step, LogoKind logo = LogoKind::FullScreen);
// "waiting", "running", "done", "failed", "skipped", "cancelled".
QString StepStateName(StepState state);

class CPipelineObserver {
public:
    virtual ~CPipelineObserver() = default;
    virtual void StepStarted(int step) = 0;
    virtual void ToolOutput(int step, const QString& line) = 0;
    virtual void StepEnded(int step, StepState state, const QString& reason) = 0;
};

struct PipelineRequest {
    PipelineJob job = PipelineJob::Update;
    LogoKind logo = LogoKind::FullScreen; // an update or a removal: which logo
    std::string image; // a restore: the backup to program
    // An update: the picture's own name (bios.Bmp is a copy), for the record of the copy of
    // the chip kept before programming. Empty when not known.
    QString picture;
    // Asked before each step up to the programming and while steps 1 to 3 run; true stops
    // the road there (the running tool is ended) and the chip is locked again.
    std::function<bool()> cancelRequested;
    // The user insists: an update of a BIOS that shows no full-screen logo, or a restore of
    // a copy of another BIOS than the one set up for, goes ahead.
    bool force = false;
};

struct PipelineResult {
    PipelineOutcome outcome = PipelineOutcome::SaveFailed;
    QString message;      // the one result the user reads
    bool locked = false;  // step 5 succeeded
    QString lockFailure;  // why not
    // Programming failed and the chip may no longer hold what was saved: the saved copy of
    // the chip as it was before (empty when nothing changed).
    std::string backupPath;
};

// How long the flash utility may take to save or program a chip of `chipBytes` bytes (0: not
// known yet): FLASH_TIMEOUT_MINUTES of Board.ini's [BOARD], else two minutes and four more
// per MiB. A tool past it is ended and the chip read back to tell what it holds.
int FlashTimeoutMs(std::size_t chipBytes);

// Runs the road. The observer may be null.
PipelineResult RunPipeline(const PipelineRequest& request, CPipelineObserver* observer);

// An update or a removal on a BIOS image file instead of the chip (for outside programmers
// and emulators): the same checks of the image and of the editor's result as on the chip's
// road, without unlocking, programming or locking. The edited image goes to `output` (never
// replacing a file) or, with `inPlace`, replaces `image` through a temporary file and a
// rename. `image` itself is only ever changed by that rename.
struct ImageFileRequest {
    PipelineJob job = PipelineJob::Update; // Update or Remove
    LogoKind logo = LogoKind::FullScreen;
    std::string image;
    std::string bitmap; // an update's picture
    std::string output;
    bool inPlace = false;
    bool force = false; // put a logo into an image that shows none
};

// Programmed here means the edited image was written; the observer hears step 3 only.
PipelineResult EditImageFile(const ImageFileRequest& request, CPipelineObserver* observer);

// Runs step 5 alone (a retry after a failed lock). True when the chip is locked.
bool RunLockStep(CPipelineObserver* observer, QString* failure);
// How many times a failed lock is offered again, in the window and on the command line.
inline constexpr int kLockRetries = 3;

// Saves the chip with the flash utility into `target` (a path, or a name in the utility
// folder), reads it and checks it. Every good save also keeps sample.bin in step with the
// chip and, on the first save ever, keeps utility/backup/original-DATE.bin. With
// `requireGoodImage` false, a save that is not a good Award image is still returned (and
// not recorded); with it, such a save fails with JudgeSavedImage's reason, and
// `chipDamaged` (when given) tells whether the chip itself looks damaged. `ranNothing` (when
// given) tells a flash utility that got no root's rights for the chip (refused or not
// answered): nothing was read.
bool SaveChip(const std::string& target, rom::Bytes& image, QString& failure,
              CPipelineObserver* observer = nullptr, int step = kStepSave,
              const std::function<bool()>& stopRequested = {}, bool requireGoodImage = true,
              bool* chipDamaged = nullptr, bool* ranNothing = nullptr);

// What a cancel before programming tells, in the window and on the command line.
QString CancelledMessage();

// What an image just saved from the chip says. A file of no flash chip's size is a save cut
// short: the flash utility's fault (`why` names it). Any other image that does not check is
// what the chip holds: the BIOS on the chip looks damaged, and `why` says so with the
// check's reason ("the BIOS on the chip looks damaged (...)").
enum class SavedImage { Sound, ToolFault, ChipDamaged };
SavedImage JudgeSavedImage(const rom::Bytes& image, const QString& name, QString& why);

// The folder of the copies of the chip: the flash utility's own backups and the original.
std::string BackupDir();

// Writes `image` as a new copy in BackupDir(): "YYYYMMDD-HHMMSS<suffix>.bin" of this second,
// or "YYYYMMDD-HHMMSS_NN<suffix>.bin" when that name is taken; never replaces a file. The
// copy's path, or empty with `why` when none could be written.
std::string WriteNewBackup(const rom::Bytes& image, const char* suffix, QString& why);

// The kept copy of the chip that holds the BIOS's own EPA logo for `image`: an original
// copy (utility/backup/original-*.bin, kept by setup and by the first save of the chip) of
// the same BIOS (the same record) with an EPA logo, whose unpacked data goes to `epaData`
// when given. Empty when none is kept.
std::string OriginalEpaCopy(const rom::Bytes& image, rom::Bytes* epaData = nullptr);

// Records a good save of the chip: sample.bin in step, and the original backup once.
void NoteSavedImage(const rom::Bytes& image);
