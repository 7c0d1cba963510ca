// The small EPA logo's road through the engine and the real tools, on a board of each form
// its module comes in: the cell form on a BIOS that shows no full-screen logo, and the AWBM
// form on a BIOS that shows AWBM logos. A picture goes into module 4002h in the board's form,
// every other byte stays, removing it puts the BIOS's own back from the original copy, and
// the chip is then the original byte for byte. What cannot be done is refused before
// anything is programmed.

#include "awardrom.h"
#include "bios/pipelineengine.h"
#include "bios/romimage.h"
#include "epalogo.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"
#include "toolfixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

using toolfixture::ReadBytes;
using toolfixture::WriteBytes;

struct EpaBoardCase {
    const char* name;
    std::vector<toolfixture::ModulePlan> modules;
    const char* biosLogo; // what setup records the BIOS shows
    award::EpaForm form;
};

const std::vector<EpaBoardCase>& EpaBoards()
{
    static const std::vector<EpaBoardCase> cases = {
        {"cell form, no full-screen logo", toolfixture::EpaOnlyModules(), "none", award::EpaForm::Cell},
        {"AWBM form on an AWBM board", toolfixture::AwbmBoardModules(), "AWBM", award::EpaForm::Awbm},
    };
    return cases;
}

rom::Bytes ImageOf(std::vector<toolfixture::ModulePlan> modules)
{
    toolfixture::ImagePlan plan;
    plan.modules = std::move(modules);
    plan.areaSum = toolfixture::AreaSum::Carried;
    return toolfixture::MakeImage(plan);
}

// A 136 x 84 picture in the board's EPA form: for the cell form two text-mode colours per
// 8 x 14 cell, which the cell form holds exactly; for the AWBM form 16 colours of its own.
rom::Bytes EpaPicture(award::EpaForm form, int seed)
{
    award::IndexedPicture p;
    p.width = award::kEpaWidth;
    p.height = award::kEpaHeight;
    if (form == award::EpaForm::Cell) {
        p.palette.assign(award::TextModeColours().begin(), award::TextModeColours().end());
    } else {
        for (int k = 0; k < 16; ++k)
            p.palette.push_back({static_cast<std::uint8_t>(k * 16), static_cast<std::uint8_t>(255 - k * 12),
                                 static_cast<std::uint8_t>((k * 40 + seed) & 0xFC)});
    }
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int cx = x / award::kEpaCellWidth, cy = y / award::kEpaCellHeight;
            const int a = (cx + cy + seed) % 16, b = (cx * 3 + cy * 5 + seed + 7) % 16;
            const bool set = ((x * seed + y * 3) % 5) < 2;
            p.pixels.push_back(static_cast<std::uint8_t>(form == award::EpaForm::Cell ? (set ? a : b)
                                                                                     : (x / 9 + y / 6 + seed) % 16));
        }
    return award::IndexedBmp(p);
}

// A program directory set up for the board as setup leaves it: its record in Board.ini, the
// original copy of the chip kept, the real tools, and the chip write-protected.
struct EpaBoard {
    explicit EpaBoard(const EpaBoardCase& c, rom::Bytes image) : original(std::move(image)), form(c.form)
    {
        for (const char* file : {"utility/Romlock.exe", "utility/WinFlash.exe", "utility/Cbrom.exe"})
            box.copyFromProgramDir(file);
        box.write("Board.ini", std::string("[BOARD]\nLOGO_FORMAT=") +
                                   (form == award::EpaForm::Awbm ? "AWBM" : "auto") + "\n" +
                                   BiosRecordKeys(original, c.biosLogo));
        box.write("Board/chip.bin.wp", "protected\n");
        WriteBytes(box.path("Board/chip.bin"), original);
        box.mkdir("utility/backup");
        WriteBytes(box.path(kOriginal), original);
    }
    explicit EpaBoard(const EpaBoardCase& c) : EpaBoard(c, ImageOf(c.modules)) {}

    rom::Bytes Chip() const { return ReadBytes(box.path("Board/chip.bin")); }
    bool Locked() const { return box.read("Board/chip.bin.wp") == "protected\n"; }
    void Picture(const rom::Bytes& bmp) const { WriteBytes(box.path("utility/bios.Bmp"), bmp); }

    static constexpr const char* kOriginal = "utility/backup/original-20261201.bin";
    Sandbox box;
    BoxRecorder boxes;
    rom::Bytes original;
    award::EpaForm form;
};

PipelineResult RunJob(PipelineJob job, LogoKind logo, const std::string& image = {})
{
    PipelineRequest request;
    request.job = job;
    request.logo = logo;
    request.image = image;
    request.picture = QStringLiteral("small.bmp");
    return RunPipeline(request, nullptr);
}

award::EpaFindings EpaOf(const rom::Bytes& image)
{
    award::ImageInfo info;
    std::string error;
    EXPECT_TRUE(award::ReadImage(image, info, error)) << error;
    return award::ReadEpaLogo(image, info);
}

} // namespace

// Setup, a picture made for the board, update: the chip shows the new small logo in the
// colours made, and nothing else of it changed; restoring the original and removing the
// logo each give the chip back byte for byte.
TEST(EpaRoad, UpdateRestoreAndRemoveOnBothForms)
{
    for (const EpaBoardCase& c : EpaBoards()) {
        SCOPED_TRACE(c.name);
        EpaBoard board(c);
        const rom::Bytes picture = EpaPicture(c.form, 3);
        board.Picture(picture);

        PipelineResult r = RunJob(PipelineJob::Update, LogoKind::Epa);
        ASSERT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains("new EPA logo")) << r.message.toStdString();
        EXPECT_TRUE(board.Locked());
        const rom::Bytes chip = board.Chip();
        const award::EpaFindings held = EpaOf(board.original);
        ASSERT_TRUE(held.logo);
        award::Bytes expected;
        std::string why;
        ASSERT_TRUE(award::EpaModuleData(picture, *held.logo, expected, why)) << why;
        QString editWhy;
        EXPECT_TRUE(rom::CheckEdit(board.original, chip, &expected, editWhy, rom::kEpaLogoModule))
            << editWhy.toStdString();
        // The board draws the picture as made: the same colour at every pixel.
        const award::EpaFindings shown = EpaOf(chip);
        ASSERT_TRUE(shown.logo);
        EXPECT_EQ(shown.logo->form, c.form);
        award::IndexedPicture made;
        ASSERT_TRUE(award::ReadIndexedBmp(picture, made, why)) << why;
        ASSERT_EQ(shown.logo->picture.pixels.size(), made.pixels.size());
        for (std::size_t i = 0; i < made.pixels.size(); ++i) {
            const award::Rgb want = made.palette[made.pixels[i]];
            const award::Rgb got = shown.logo->picture.palette[shown.logo->picture.pixels[i]];
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_LE(std::abs(int(want[ch]) - int(got[ch])), 3) << "pixel " << i;
        }

        r = RunJob(PipelineJob::Restore, LogoKind::FullScreen, board.box.path(EpaBoard::kOriginal));
        ASSERT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
        EXPECT_EQ(board.Chip(), board.original) << "restoring the original gives the chip byte for byte";

        board.Picture(EpaPicture(c.form, 5));
        ASSERT_EQ(RunJob(PipelineJob::Update, LogoKind::Epa).outcome, PipelineOutcome::Programmed);
        r = RunJob(PipelineJob::Remove, LogoKind::Epa);
        ASSERT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains("own EPA logo was put back")) << r.message.toStdString();
        EXPECT_EQ(board.Chip(), board.original) << "putting the BIOS's own EPA logo back gives the chip byte for byte";
        EXPECT_TRUE(board.Locked());

        // Once it shows its own, there is nothing to put back, and nothing is programmed.
        r = RunJob(PipelineJob::Remove, LogoKind::Epa);
        EXPECT_EQ(r.outcome, PipelineOutcome::NoLogo) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains("shows its own EPA logo already")) << r.message.toStdString();
        EXPECT_EQ(board.Chip(), board.original);
    }
}

// The cell form's 70 trailing bytes, whose meaning no source gives, ride along unchanged.
TEST(EpaRoad, TheCellFormKeepsItsTrailingBytes)
{
    const EpaBoardCase& c = EpaBoards().front();
    EpaBoard board(c);
    board.Picture(EpaPicture(c.form, 9));
    ASSERT_EQ(RunJob(PipelineJob::Update, LogoKind::Epa).outcome, PipelineOutcome::Programmed);
    const award::Bytes before = EpaOf(board.original).data;
    const award::Bytes after = EpaOf(board.Chip()).data;
    ASSERT_EQ(before.size(), after.size());
    EXPECT_TRUE(std::equal(before.end() - award::kEpaTrailerBytes, before.end(), after.end() - award::kEpaTrailerBytes));
    EXPECT_NE(before, after);
}

// On a board that shows a full-screen logo too, the EPA logo's edits leave it as it is.
TEST(EpaRoad, TheFullScreenLogoStaysThroughTheEpaLogosEdits)
{
    const EpaBoardCase& c = EpaBoards().back();
    EpaBoard board(c);
    board.Picture(toolfixture::MakeBmp(640, 464, 4, 20));
    ASSERT_EQ(RunJob(PipelineJob::Update, LogoKind::FullScreen).outcome, PipelineOutcome::Programmed);
    rom::Bytes fullScreen;
    ASSERT_EQ(rom::FindLogo(board.Chip(), &fullScreen, nullptr), rom::LogoState::Present);
    const rom::Bytes withLogo = board.Chip();

    board.Picture(EpaPicture(c.form, 4));
    ASSERT_EQ(RunJob(PipelineJob::Update, LogoKind::Epa).outcome, PipelineOutcome::Programmed);
    rom::Bytes still;
    ASSERT_EQ(rom::FindLogo(board.Chip(), &still, nullptr), rom::LogoState::Present);
    EXPECT_EQ(still, fullScreen);

    ASSERT_EQ(RunJob(PipelineJob::Remove, LogoKind::Epa).outcome, PipelineOutcome::Programmed);
    EXPECT_EQ(board.Chip(), withLogo);
}

// What cannot be done is said before the editor runs, and the chip stays as it was.
TEST(EpaRoad, RefusalsProgramNothing)
{
    const auto awbmBoard = EpaBoards().back();
    const struct {
        const char* name;
        std::vector<toolfixture::ModulePlan> modules;
        PipelineJob job;
        std::function<void(EpaBoard&)> prepare;
        PipelineOutcome outcome;
        const char* says;
    } cases[] = {
        {"no EPA logo", toolfixture::TextSignModules(false), PipelineJob::Update, {}, PipelineOutcome::EditFailed,
         "has no EPA logo (module 4002h)"},
        {"no EPA logo to put back", toolfixture::TextSignModules(false), PipelineJob::Remove, {},
         PipelineOutcome::NoLogo, "there is none to put back"},
        {"an EPA logo of neither form", toolfixture::TypicalModules(), PipelineJob::Update, {},
         PipelineOutcome::EditFailed, "of a form the program does not read"},
        {"the only original is of another BIOS", awbmBoard.modules, PipelineJob::Remove,
         [](EpaBoard& b) { WriteBytes(b.box.path(EpaBoard::kOriginal), ImageOf(toolfixture::TextSignModules(true))); },
         PipelineOutcome::EditFailed, "No copy of this BIOS with its own EPA logo is kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EpaBoardCase plan = awbmBoard;
        plan.modules = c.modules;
        EpaBoard board(plan);
        if (c.prepare)
            c.prepare(board);
        board.Picture(EpaPicture(award::EpaForm::Awbm, 2));
        const PipelineResult r = RunJob(c.job, LogoKind::Epa);
        EXPECT_EQ(r.outcome, c.outcome) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(c.says)) << r.message.toStdString();
        EXPECT_TRUE(r.message.endsWith("The BIOS was not changed.")) << r.message.toStdString();
        EXPECT_EQ(board.Chip(), board.original);
        EXPECT_TRUE(board.Locked());
    }

    // A picture that does not suit the board's EPA logo is the editor's refusal, in its words.
    const EpaBoardCase& cell = EpaBoards().front();
    for (const rom::Bytes& picture : {toolfixture::MakeBmp(640, 464, 4, 20), EpaPicture(award::EpaForm::Awbm, 2)}) {
        EpaBoard board(cell);
        board.Picture(picture);
        const PipelineResult r = RunJob(PipelineJob::Update, LogoKind::Epa);
        EXPECT_EQ(r.outcome, PipelineOutcome::EditFailed) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains("Cbrom.exe ended with status")) << r.message.toStdString();
        EXPECT_EQ(board.Chip(), board.original);
    }
}

// On an image file the same: the edited image holds the new EPA logo, and removing it gives
// the image back byte for byte.
TEST(EpaRoad, UpdateAndRemoveOnAnImageFile)
{
    for (const EpaBoardCase& c : EpaBoards()) {
        SCOPED_TRACE(c.name);
        EpaBoard board(c);
        WriteBytes(board.box.path("board.bin"), board.original);
        const rom::Bytes picture = EpaPicture(c.form, 6);
        WriteBytes(board.box.path("small.bmp"), picture);

        ImageFileRequest request;
        request.job = PipelineJob::Update;
        request.logo = LogoKind::Epa;
        request.image = board.box.path("board.bin");
        request.bitmap = board.box.path("small.bmp");
        request.output = board.box.path("edited.bin");
        PipelineResult r = EditImageFile(request, nullptr);
        ASSERT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains("new EPA logo")) << r.message.toStdString();
        const rom::Bytes edited = ReadBytes(request.output);
        award::Bytes expected;
        std::string why;
        ASSERT_TRUE(award::EpaModuleData(picture, *EpaOf(board.original).logo, expected, why)) << why;
        QString editWhy;
        EXPECT_TRUE(rom::CheckEdit(board.original, edited, &expected, editWhy, rom::kEpaLogoModule))
            << editWhy.toStdString();

        request.job = PipelineJob::Remove;
        request.image = request.output;
        request.output = board.box.path("back.bin");
        r = EditImageFile(request, nullptr);
        ASSERT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
        EXPECT_EQ(ReadBytes(request.output), board.original);
        EXPECT_EQ(board.Chip(), board.original) << "the chip is not touched";

        // Without a kept copy of this BIOS there is no EPA logo of its own to put back.
        std::remove(board.box.path(EpaBoard::kOriginal).c_str());
        request.output = board.box.path("again.bin");
        r = EditImageFile(request, nullptr);
        EXPECT_EQ(r.outcome, PipelineOutcome::EditFailed) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains("No copy of this BIOS with its own EPA logo is kept")) << r.message.toStdString();
        EXPECT_FALSE(board.box.exists("again.bin"));
    }
}
