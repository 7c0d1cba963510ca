// The board description belongs to one BIOS: the road edits only the BIOS the program was
// set up for, puts no logo into a BIOS that shows none unless the user insists, takes out
// only a full-screen logo, and programs back only a copy of the board's own BIOS. A BIOS
// with code at the compressed-area checksum's place is sound and goes the whole road.

#include "bios/biospipeline.h"
#include "bios/progressdlg.h"
#include "biosrecord.h"
#include "boardini.h"
#include "sandboxboard.h"

#include <QDir>

namespace {

using toolfixture::ImagePlan;
using toolfixture::MakeImage;
using toolfixture::ReadBytes;
using toolfixture::WriteBytes;
using S = StepState;

// Board.ini set up for `image`, saying that its BIOS shows `logo` (BMP, AWBM or none).
void SetUpFor(const SandboxBoard& board, const rom::Bytes& image, const std::string& logo = "BMP")
{
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    const award::BiosRecord record = award::RecordBios(image, info);
    board.box.write("Board.ini", "[BOARD]\nLOGO_FORMAT=" + (logo == "none" ? std::string("BMP") : logo) +
                                     "\nBIOS_ID=" + record.idText + "\nBIOS_SUM=" + award::FormatBiosSum(record.sum) +
                                     "\nBIOS_BYTES=" + std::to_string(record.imageBytes) + "\nBIOS_LOGO=" + logo + "\n");
}

PipelineResult RunRoad(PipelineJob job, CPipelineModel& model, bool force = false, const std::string& image = {})
{
    PipelineRequest request;
    request.job = job;
    request.force = force;
    request.image = image;
    model.Reset(job);
    return RunPipeline(request, &model);
}

rom::Bytes AnotherBoardsBios()
{
    ImagePlan plan;
    plan.modules[0].data[77] ^= 0x42; // another system BIOS
    plan.areaSum = toolfixture::AreaSum::Carried; // as the simulated board's BIOS does
    return MakeImage(plan);
}

} // namespace

// Set up on one board, another board's BIOS on the chip: nothing is edited or programmed,
// the chip is locked again, and the message names both BIOSes and Set Up. Without any
// record the program says it is not set up.
TEST(SetUpBios, AnotherBiosOnTheChipIsNotEdited)
{
    for (const bool recorded : {true, false}) {
        SandboxBoard board;
        const rom::Bytes other = AnotherBoardsBios();
        WriteBytes(board.box.path("Board/chip.bin"), other);
        if (!recorded)
            board.box.write("Board.ini", "[BOARD]\nLOGO_FORMAT=BMP\n");
        for (const PipelineJob job : {PipelineJob::Update, PipelineJob::Remove}) {
            CPipelineModel model;
            const PipelineResult r = RunRoad(job, model);
            EXPECT_EQ(r.outcome, PipelineOutcome::OtherBios) << r.message.toStdString();
            EXPECT_EQ(model.states(), (std::array{S::Done, S::Done, S::Failed, S::Skipped, S::Done}));
            EXPECT_TRUE(r.message.contains("bootcrest setup")) << r.message.toStdString();
            EXPECT_TRUE(r.message.contains(recorded ? "but the program was set up for" : "not set up"))
                << r.message.toStdString();
            EXPECT_TRUE(r.message.endsWith("The BIOS was not changed.")) << r.message.toStdString();
            EXPECT_EQ(board.Chip(), other);
            EXPECT_TRUE(board.Locked());
        }
    }
}

// A BIOS that shows no full-screen logo (none held, no AWBM sign, and its record says
// none) gets none unless the user insists, and then is not told that it will show.
TEST(SetUpBios, ALogoGoesIntoABiosThatShowsNoneOnlyWhenTheUserInsists)
{
    SandboxBoard board;
    SetUpFor(board, board.original, "none");
    CPipelineModel model;
    PipelineResult r = RunRoad(PipelineJob::Update, model);
    EXPECT_EQ(r.outcome, PipelineOutcome::NoLogoShown) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("shows no full-screen logo")) << r.message.toStdString();
    EXPECT_EQ(board.Chip(), board.original);
    EXPECT_TRUE(board.Locked());

    r = RunRoad(PipelineJob::Update, model, true);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    EXPECT_FALSE(r.message.contains("It will show")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("may not show")) << r.message.toStdString();
    EXPECT_NE(board.Chip(), board.original);

    // The same BIOS recorded as one that shows BMP logos is told that the logo will show.
    SetUpFor(board, board.original, "BMP");
    r = RunRoad(PipelineJob::Update, model);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("It will show at the next start.")) << r.message.toStdString();
}

// A module 4000h holding a picture of another form is the board's own: removal leaves it.
TEST(SetUpBios, RemoveLeavesAPictureOfAnotherForm)
{
    SandboxBoard board;
    ImagePlan plan;
    plan.modules = toolfixture::AwbmBoardModules();
    plan.modules.push_back({award::kLogoId, "logo.bin", toolfixture::OtherFormPicture()});
    const rom::Bytes image = MakeImage(plan);
    WriteBytes(board.box.path("Board/chip.bin"), image);
    SetUpFor(board, image, "AWBM");
    CPipelineModel model;
    const PipelineResult r = RunRoad(PipelineJob::Remove, model);
    EXPECT_EQ(r.outcome, PipelineOutcome::NoLogo) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("the board's own, which is left alone")) << r.message.toStdString();
    EXPECT_EQ(board.Chip(), image);
    EXPECT_TRUE(board.Locked());
}

// A copy of another BIOS is programmed back only when the user insists; a copy of the
// board's own BIOS goes back as it always did.
TEST(SetUpBios, RestoreProgramsAnotherBiosOnlyWhenTheUserInsists)
{
    SandboxBoard board;
    const std::string copy = board.box.path("other.bin");
    WriteBytes(copy, AnotherBoardsBios());
    CPipelineModel model;
    PipelineResult r = RunRoad(PipelineJob::Restore, model, false, copy);
    EXPECT_EQ(r.outcome, PipelineOutcome::OtherBios) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("other.bin")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("but the program was set up for")) << r.message.toStdString();
    EXPECT_EQ(board.Chip(), board.original);
    EXPECT_TRUE(board.Locked());

    r = RunRoad(PipelineJob::Restore, model, true, copy);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    EXPECT_EQ(board.Chip(), AnotherBoardsBios());

    const std::string own = board.box.path("own.bin");
    WriteBytes(own, board.original);
    r = RunRoad(PipelineJob::Restore, model, false, own);
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    EXPECT_EQ(board.Chip(), board.original);
}

// Code at the checksum's place with the byte after it holding its sum: the BIOS is sound,
// set up, updated and released again, and both bytes stay as the board had them.
TEST(SetUpBios, CodeAtTheChecksumPlaceGoesTheWholeRoad)
{
    SandboxBoard board;
    const rom::Bytes image = toolfixture::JumpAtChecksumImage();
    WriteBytes(board.box.path("Board/chip.bin"), image);
    SetUpFor(board, image);
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(image, info, error)) << error;
    const std::size_t p = info.areaChecksum->offset;

    CPipelineModel model;
    PipelineResult r = RunRoad(PipelineJob::Update, model);
    ASSERT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    const rom::Bytes updated = board.Chip();
    EXPECT_EQ(rom::FindLogo(updated, nullptr, nullptr), rom::LogoState::Present);
    EXPECT_EQ(updated[p], image[p]);
    EXPECT_EQ(updated[p + 1], image[p + 1]);
    r = RunRoad(PipelineJob::Remove, model);
    ASSERT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    EXPECT_EQ(board.Chip(), image);
}

// In the window, the reason comes with a question: Yes goes ahead all the same, and
// another BIOS on the chip offers Set Up.
TEST(SetUpBios, TheWindowAsksAndGoesAheadOnYes)
{
    SandboxBoard board;
    SetUpFor(board, board.original, "none");
    board.boxes.queueAnswer(platform::IDYES);
    CProgressDlg dlg;
    PipelineResult r = dlg.Execute(PipelineRequest{});
    EXPECT_EQ(r.outcome, PipelineOutcome::Programmed) << r.message.toStdString();
    QStringList texts = board.boxes.texts();
    ASSERT_GE(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].contains("shows no full-screen logo")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].endsWith("Write the logo into this BIOS all the same?")) << texts[0].toStdString();
    EXPECT_NE(board.Chip(), board.original);

    board.boxes.clear();
    WriteBytes(board.box.path("Board/chip.bin"), AnotherBoardsBios());
    board.boxes.queueAnswer(platform::IDNO);
    CProgressDlg again;
    r = again.Execute(PipelineRequest{});
    EXPECT_EQ(r.outcome, PipelineOutcome::OtherBios);
    texts = board.boxes.texts();
    ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].endsWith("Open Set Up for This Board now?")) << texts[0].toStdString();
}

// An EPA logo goes only where the BIOS has one it reads: the window says why not and offers
// nothing to insist on, since insisting would not make a place for it.
TEST(SetUpBios, TheWindowOffersNoForceForAnEpaLogoTheBiosCannotTake)
{
    SandboxBoard board; // the simulated board's module 4002h is a Windows BMP, of neither form
    SetUpFor(board, board.original);
    PipelineRequest request;
    request.logo = LogoKind::Epa;
    CProgressDlg dlg;
    const PipelineResult r = dlg.Execute(request);
    EXPECT_EQ(r.outcome, PipelineOutcome::EditFailed) << r.message.toStdString();
    const QStringList texts = board.boxes.texts();
    ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].contains("EPA logo of a form the program does not read")) << texts[0].toStdString();
    EXPECT_FALSE(texts[0].contains("all the same")) << texts[0].toStdString();
    EXPECT_EQ(board.Chip(), board.original);
}
