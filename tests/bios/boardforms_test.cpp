// The road on every form a board shows its logo in, through the engine and the real tools on
// the simulated chip and on image files: the edit is checked against the logo as the editor
// stores it (the BMP itself, or the picture converted to AWBM), the logo reads back in that
// form, and a removal gives the board's image back. A damaged chip is never edited.

#include "awardrom.h"
#include "bios/chiplogo.h"
#include "bios/pipelineengine.h"
#include "bios/romimage.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"
#include "toolfixture.h"

#include <QFile>
#include <array>
#include <gtest/gtest.h>

namespace {

using toolfixture::ReadBytes;
using toolfixture::WriteBytes;

struct FormCase {
    const char* name;
    bool awbmBoard;         // the image carries the AWBM sign (its EPA logo is an AWBM picture)
    const char* logoFormat; // LOGO_FORMAT of Board.ini
    bool storedAsAwbm;      // the form the editor stores the logo in
};

const FormCase kForms[] = {
    {"BMP board", false, "BMP", false},
    {"AWBM board, LOGO_FORMAT=AWBM", true, "AWBM", true},
    {"AWBM board, LOGO_FORMAT=auto", true, "auto", true},
};

rom::Bytes BoardImage(bool awbmBoard)
{
    toolfixture::ImagePlan plan;
    if (awbmBoard)
        plan.modules = toolfixture::AwbmBoardModules();
    return toolfixture::MakeImage(plan);
}

// A sandbox program directory with the real tools, Board.ini naming the logo form, and the
// board's image on a protected chip. The picture is the same 16-colour logo on every board,
// so that only the form decides what the logo module holds.
struct FormBoard {
    explicit FormBoard(const FormCase& c) : original(BoardImage(c.awbmBoard))
    {
        for (const char* file : {"utility/Romlock.exe", "utility/WinFlash.exe", "utility/Cbrom.exe"})
            box.copyFromProgramDir(file);
        box.write("Board.ini", std::string("[BOARD]\nLOGO_FORMAT=") + c.logoFormat + "\n" +
                                   BiosRecordKeys(original, c.awbmBoard ? "AWBM" : "BMP"));
        box.write("Board/chip.bin.wp", "protected\n");
        WriteBytes(box.path("Board/chip.bin"), original);
        WriteBytes(box.path("utility/bios.Bmp"), picture);
        WriteBytes(box.path("picture.bmp"), picture);
    }
    rom::Bytes Chip() const { return ReadBytes(box.path("Board/chip.bin")); }
    bool Locked() const { return box.read("Board/chip.bin.wp") == "protected\n"; }

    Sandbox box;
    BoxRecorder boxes;
    rom::Bytes original;
    rom::Bytes picture = toolfixture::MakeBmp(640, 464, 4, 20);
};

// Runs the road on the chip; the steps' last states go to `states` when given.
PipelineResult RunOnChip(PipelineJob job, std::array<StepState, kStepCount>* states = nullptr)
{
    struct Observer : CPipelineObserver {
        std::array<StepState, kStepCount> states{};
        void StepStarted(int step) override { states[step] = StepState::Running; }
        void ToolOutput(int, const QString&) override {}
        void StepEnded(int step, StepState state, const QString&) override { states[step] = state; }
    } observer;
    PipelineRequest request;
    request.job = job;
    const PipelineResult r = RunPipeline(request, &observer);
    if (states)
        *states = observer.states;
    return r;
}

// The logo module's data in `image`, which must hold one.
rom::Bytes LogoOf(const rom::Bytes& image)
{
    rom::Bytes logo;
    EXPECT_EQ(rom::FindLogo(image, &logo, nullptr), rom::LogoState::Present);
    return logo;
}

// What the logo module must hold: the BMP's own bytes, or an AWBM picture of its size made
// by the editor's conversion.
void ExpectStoredForm(const rom::Bytes& logo, const rom::Bytes& picture, bool awbm)
{
    if (!awbm) {
        EXPECT_EQ(logo, picture);
        return;
    }
    ASSERT_GE(logo.size(), 8u);
    EXPECT_EQ(std::string(logo.begin(), logo.begin() + 4), "AWBM");
    EXPECT_EQ(logo[4] | logo[5] << 8, 640);
    EXPECT_EQ(logo[6] | logo[7] << 8, 464);
    award::Bytes converted;
    std::string error;
    ASSERT_TRUE(award::LogoModuleData(picture, award::LogoForm::Awbm, converted, error)) << error;
    EXPECT_EQ(logo, converted);
}

} // namespace

TEST(BoardForms, UpdateShowLogoAndRemoveOnTheChip)
{
    for (const FormCase& c : kForms) {
        SCOPED_TRACE(c.name);
        FormBoard board(c);

        PipelineResult r = RunOnChip(PipelineJob::Update);
        ASSERT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
        EXPECT_TRUE(board.Locked());
        ExpectStoredForm(LogoOf(board.Chip()), board.picture, c.storedAsAwbm);

        const ChipLogo shown = ReadChipLogo();
        ASSERT_EQ(shown.state, LogoFound::Found) << shown.message.toStdString();
        EXPECT_EQ(shown.picture.format, c.storedAsAwbm ? "AWBM" : "Windows BMP");
        EXPECT_EQ(shown.picture.image.size(), QSize(640, 464));

        r = RunOnChip(PipelineJob::Remove);
        EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
        EXPECT_EQ(board.Chip(), board.original) << "taking the logo out gives the board's image back";
        EXPECT_TRUE(board.Locked());
    }
}

TEST(BoardForms, UpdateShowLogoAndRemoveOnAnImageFile)
{
    for (const FormCase& c : kForms) {
        SCOPED_TRACE(c.name);
        FormBoard board(c);
        WriteBytes(board.box.path("board.bin"), board.original);

        ImageFileRequest update;
        update.image = board.box.path("board.bin");
        update.bitmap = board.box.path("picture.bmp");
        update.output = board.box.path("with-logo.bin");
        PipelineResult r = EditImageFile(update, nullptr);
        ASSERT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
        EXPECT_EQ(ReadBytes(board.box.path("board.bin")), board.original) << "the input is left alone";
        const rom::Bytes edited = ReadBytes(update.output);
        ExpectStoredForm(LogoOf(edited), board.picture, c.storedAsAwbm);
        EXPECT_EQ(LogoOfImage(edited).picture.format, c.storedAsAwbm ? "AWBM" : "Windows BMP");
        EXPECT_EQ(board.Chip(), board.original) << "a file's road never reaches the chip";

        // An existing output is never replaced.
        r = EditImageFile(update, nullptr);
        EXPECT_EQ(r.outcome, PipelineOutcome::EditFailed);
        EXPECT_TRUE(r.message.contains("exists already")) << r.message.toStdString();
        EXPECT_EQ(ReadBytes(update.output), edited);

        ImageFileRequest remove;
        remove.job = PipelineJob::Remove;
        remove.image = update.output;
        remove.inPlace = true;
        r = EditImageFile(remove, nullptr);
        EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
        EXPECT_EQ(ReadBytes(update.output), board.original);
        r = EditImageFile(remove, nullptr);
        EXPECT_EQ(r.outcome, PipelineOutcome::NoLogo) << r.message.toStdString();
    }
}

// The warning belongs to one case only: an explicit BMP on an image with the AWBM sign.
TEST(BoardForms, TheFormWarningAppliesToAnExplicitBmpOnAnImageWithTheAwbmSign)
{
    const struct {
        bool awbmBoard;
        const char* logoFormat;
        bool warns;
    } cases[] = {
        {false, "BMP", false}, {false, "AWBM", false}, {true, "BMP", true},
        {true, "AWBM", false}, {true, "auto", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.awbmBoard ? "AWBM board, " : "BMP board, ") + c.logoFormat);
        Sandbox box;
        box.write("Board.ini", std::string("[BOARD]\nLOGO_FORMAT=") + c.logoFormat + "\n");
        const rom::Bytes image = BoardImage(c.awbmBoard);
        const QString warning = rom::LogoFormWarning(image, box.dir());
        EXPECT_EQ(!warning.isEmpty(), c.warns) << warning.toStdString();
        EXPECT_EQ(rom::BoardLogoFormWarning(box.dir()), QString()) << "no sample.bin, nothing to warn of";
        WriteBytes(box.path("sample.bin"), image);
        EXPECT_EQ(rom::BoardLogoFormWarning(box.dir()), warning) << "the board's warning is its image's";
        if (c.warns) {
            EXPECT_TRUE(warning.contains("AWBM")) << warning.toStdString();
        }
    }
}

// A chip whose image reads but does not check is refused for every edit, with the way out;
// nothing is programmed and the chip is locked again.
TEST(BoardForms, ADamagedChipIsNotEdited)
{
    FormBoard board(kForms[1]);
    rom::Bytes damaged = board.original;
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(damaged, info, error)) << error;
    damaged[info.modules[0].header.DataOffset() + 10] ^= 0x5A;
    WriteBytes(board.box.path("Board/chip.bin"), damaged);
    QString why;
    ASSERT_EQ(rom::JudgeImage(damaged, why), rom::ImageState::Damaged);

    for (PipelineJob job : {PipelineJob::Update, PipelineJob::Remove}) {
        SCOPED_TRACE(int(job));
        std::array<StepState, kStepCount> states{};
        const PipelineResult r = RunOnChip(job, &states);
        EXPECT_EQ(r.outcome, PipelineOutcome::Damaged);
        EXPECT_EQ(states, (std::array{StepState::Done, StepState::Done, StepState::Failed,
                                      StepState::Skipped, StepState::Done}));
        EXPECT_TRUE(r.message.startsWith("The BIOS on the chip looks damaged (")) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains("WinFlash.exe")) << "the chip's content is not the tool's doing";
        EXPECT_TRUE(r.locked);
        EXPECT_EQ(board.Chip(), damaged);
        EXPECT_TRUE(board.Locked());
    }

    // The same image as a file is refused too, and nothing is written.
    WriteBytes(board.box.path("damaged.bin"), damaged);
    ImageFileRequest request;
    request.image = board.box.path("damaged.bin");
    request.bitmap = board.box.path("picture.bmp");
    request.output = board.box.path("out.bin");
    const PipelineResult r = EditImageFile(request, nullptr);
    EXPECT_EQ(r.outcome, PipelineOutcome::Damaged);
    EXPECT_FALSE(board.box.exists("out.bin"));
}
