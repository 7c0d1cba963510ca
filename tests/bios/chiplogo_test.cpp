// Show BIOS Logo and Restore BIOS on the simulated chip: the logo read back out of the
// chip in both of its forms, the EPA logo beside it, and the saved copies listed, checked
// and programmed back.

#include "app/logodoc.h"
#include "app/boardinfo.h"
#include "awardrom.h"
#include "awbm.h"
#include "epalogo.h"
#include "library/logocheck.h"
#include "logopalette.h"
#include "bios/biologodlg.h"
#include "bios/biospipeline.h"
#include "bios/restoredlg.h"
#include "bitmap/bmpview.h"
#include "frame/mainframe.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"
#include "toolfixture.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using toolfixture::ReadBytes;
using toolfixture::WriteBytes;

// An AWBM picture: width, height, four bit planes per row, then 16 palette entries.
rom::Bytes Awbm(int width, int height)
{
    rom::Bytes out = {'A', 'W', 'B', 'M', std::uint8_t(width), std::uint8_t(width >> 8),
                      std::uint8_t(height), std::uint8_t(height >> 8)};
    const int rowBytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (int plane = 0; plane < 4; ++plane)
            for (int x = 0; x < rowBytes; ++x)
                out.push_back(std::uint8_t(plane == 0 && y % 2 ? 0xAA : 0x00));
    for (char c : std::string("RGB "))
        out.push_back(std::uint8_t(c));
    for (int i = 0; i < 16 * 3; ++i)
        out.push_back(std::uint8_t(i % 64));
    return out;
}

// The board's image with `logo` as its full-screen logo module.
rom::Bytes WithLogo(const rom::Bytes& image, const rom::Bytes& logo)
{
    award::ImageInfo info;
    std::string error;
    EXPECT_TRUE(award::ReadImage(image, info, error)) << error;
    std::vector<award::Bytes> modules = award::ChainModules(image, info);
    modules.push_back(award::MakeModule(award::kLogoId, "bios.Bmp", logo));
    award::Bytes edited = image;
    EXPECT_TRUE(award::RewriteChain(edited, info, modules, error)) << error;
    return edited;
}

// An image of a board whose BIOS carries the AWBM sign as text, with `epa` as its module
// 4002h and `logo` as its full-screen logo, each left out when empty.
rom::Bytes EpaImage(const rom::Bytes& epa, const rom::Bytes& logo)
{
    toolfixture::ImagePlan plan;
    plan.modules = toolfixture::TextSignModules(false);
    if (!epa.empty())
        plan.modules.push_back({award::kEpaLogoId, "AWARDEPA.BIN", epa});
    if (!logo.empty())
        plan.modules.push_back({award::kLogoId, "logo.bmp", logo});
    return toolfixture::MakeImage(plan);
}

// The colour the board draws at x, y of the EPA logo module `data`, worked out from the
// bytes as the form is described: a cell form's pixel from its cell's attribute and pattern
// bit in the 16 text-mode colours, an AWBM picture's in its own palette.
QRgb BoardColour(const rom::Bytes& data, int x, int y)
{
    if (award::IsAwbm(data)) {
        award::AwbmPicture awbm;
        std::string error;
        EXPECT_TRUE(award::DecodeAwbm(data, awbm, error)) << error;
        const auto& e = awbm.palette[awbm.pixels[std::size_t(y) * std::size_t(awbm.width) + std::size_t(x)]];
        auto widen = [](int v) { return (v << 2) | (v >> 4); };
        return qRgb(widen(e[0]), widen(e[1]), widen(e[2]));
    }
    const std::size_t columns = data[0];
    const std::size_t cells = columns * data[1];
    const std::size_t cell = std::size_t(y / 14) * columns + std::size_t(x / 8);
    const std::uint8_t attribute = data[2 + cell];
    const std::uint8_t bits = data[2 + cells + cell * 14 + std::size_t(y % 14)];
    const int index = (bits >> (7 - x % 8)) & 1 ? attribute & 0x0F : attribute >> 4;
    static const QRgb text[16] = {qRgb(0, 0, 0),       qRgb(0, 0, 170),     qRgb(0, 170, 0),     qRgb(0, 170, 170),
                                  qRgb(170, 0, 0),     qRgb(170, 0, 170),   qRgb(170, 85, 0),    qRgb(170, 170, 170),
                                  qRgb(85, 85, 85),    qRgb(85, 85, 255),   qRgb(85, 255, 85),   qRgb(85, 255, 255),
                                  qRgb(255, 85, 85),   qRgb(255, 85, 255),  qRgb(255, 255, 85),  qRgb(255, 255, 255)};
    return text[index];
}

// Every pixel of `image` is the colour the board draws for the module `data`.
void ExpectBoardColours(const QImage& image, const rom::Bytes& data)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != BoardColour(data, x, y)) {
                ADD_FAILURE() << "pixel " << x << "," << y;
                return;
            }
}

struct Board {
    Board()
    {
        for (const char* file : {"Board/flash.rom", "utility/Romlock.exe", "utility/WinFlash.exe",
                                 "utility/Cbrom.exe", "BmpDir/Sunrise.bmp", "BmpDir/Tiles16.bmp"})
            box.copyFromProgramDir(file);
        original = ReadBytes(box.path("Board/flash.rom"));
        SetChip(original);
    }
    void SetChip(const rom::Bytes& image) const
    {
        WriteBytes(box.path("Board/chip.bin"), image);
        box.write("Board/chip.bin.wp", "protected\n");
    }
    rom::Bytes Chip() const { return ReadBytes(box.path("Board/chip.bin")); }

    Sandbox box;
    BoxRecorder boxes;
    rom::Bytes original;
};

} // namespace

TEST(ShowBiosLogo, FindsABmpLogoAnAwbmLogoOrNone)
{
    Board board;
    const rom::Bytes bmp = ReadBytes(board.box.path("BmpDir/Tiles16.bmp"));
    struct Case {
        const char* name;
        rom::Bytes chip;
        LogoFound state;
        QString description;
        bool drawn;
    } cases[] = {
        {"BMP", WithLogo(board.original, bmp), LogoFound::Found,
         QString("Windows BMP, 640 x 464, 16 colours, %1 bytes").arg(QLocale(QLocale::English).toString(qlonglong(bmp.size()))),
         true},
        // The simulated board's image has no EPA logo that tells whose colours its BIOS
        // draws: the standard colours, as setup takes them for such an image.
        {"AWBM", WithLogo(board.original, Awbm(640, 480)), LogoFound::Found,
         "AWBM, 640 x 480, 16 standard colours, 153,660 bytes", true},
        {"none", board.original, LogoFound::None, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.SetChip(c.chip);
        const ChipLogo logo = ReadChipLogo();
        EXPECT_EQ(logo.state, c.state) << logo.message.toStdString();
        if (c.state == LogoFound::Found) {
            EXPECT_EQ(DescribeLogo(logo.picture), c.description);
        }
        EXPECT_EQ(!logo.picture.image.isNull(), c.drawn);
        EXPECT_EQ(board.Chip(), c.chip) << "showing the logo changes nothing";
    }

    // Through the command: no logo is said in a box.
    board.boxes.clear();
    ShowBiosLogo(nullptr);
    EXPECT_EQ(board.boxes.texts(), QStringList{"The BIOS holds no full-screen logo."});
}

TEST(ShowBiosLogo, TheLogoShowsInThePreviewPane)
{
    Board board;
    board.SetChip(WithLogo(board.original, Awbm(640, 480)));
    CLogoDoc doc;
    CMainFrame frame(&doc);
    ASSERT_TRUE(frame.Create());
    ASSERT_FALSE(doc.m_pBmpView->HasDib());
    // The dialog that offers "Save Logo As..." is closed as soon as it shows.
    std::function<void()> closeDialog = [&closeDialog] {
        if (auto* dialog = qobject_cast<CBiosLogoDlg*>(QApplication::activeModalWidget()))
            dialog->close();
        else
            QTimer::singleShot(10, closeDialog);
    };
    QTimer::singleShot(0, closeDialog);
    ShowBiosLogo(&frame);
    EXPECT_TRUE(doc.m_pBmpView->HasDib()) << "the AWBM logo is drawn in the preview";
    EXPECT_TRUE(board.boxes.texts().isEmpty()) << board.boxes.texts().join('|').toStdString();
}

// The save runs while the window answers: Cancel ends the flash utility at once, and a
// cancel is no failure to tell.
TEST(ShowBiosLogo, CancelEndsAHangingSaveAndSaysNothing)
{
    Board board;
    board.box.installFakeTool("WinFlash.exe", "hang");
    bool clicked = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* reading = qobject_cast<CReadChipDlg*>(QApplication::activeModalWidget());
        if (!clicked && reading) {
            EXPECT_TRUE(reading->cancelButton()->isEnabled());
            reading->cancelButton()->click();
            clicked = true;
        }
    });
    timer.start(10);
    ShowBiosLogo(nullptr);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(board.boxes.texts().isEmpty()) << board.boxes.texts().join('|').toStdString();
    EXPECT_EQ(board.Chip(), board.original);
}

// What the chip holds is never blamed on the flash utility: a chip-sized image that does
// not check is a BIOS that looks damaged, with the check's reason and the way back; only a
// save cut short is the utility's.
TEST(ShowBiosLogo, AChipThatFailsItsChecksIsCalledDamagedAndRestoreBiosIsOffered)
{
    Board board;
    rom::Bytes badChecksum = board.original;
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(badChecksum, info, error)) << error;
    badChecksum[info.modules[0].header.DataOffset() + 10] ^= 0x5A;
    const rom::Bytes junk(board.original.size(), 0x5A);
    const rom::Bytes cut(board.original.begin(), board.original.begin() + 1000);
    // A flash utility that saves whatever the chip holds.
    board.box.installFakeTool("WinFlash.exe", "when=virtual.bin copy ../Board/chip.bin $2\nexit 0");
    const struct {
        const char* name;
        rom::Bytes chip;
        bool damaged;
        QString message;
    } cases[] = {
        {"checksums damaged", badChecksum, true, "The BIOS on the chip looks damaged ("},
        {"no Award image", junk, true, "The BIOS on the chip looks damaged ("},
        {"save cut short", cut, false,
         "Saving the BIOS failed: WinFlash.exe left chip.bin of 1000 bytes, which is no flash chip's size."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board.SetChip(c.chip);
        const ChipLogo logo = ReadChipLogo();
        EXPECT_EQ(logo.state, LogoFound::Failed);
        EXPECT_EQ(logo.damaged, c.damaged);
        EXPECT_TRUE(logo.message.startsWith(c.message)) << logo.message.toStdString();
        EXPECT_EQ(logo.message.contains("WinFlash.exe"), !c.damaged) << logo.message.toStdString();

        // In the window the box asks to open Restore BIOS; Yes opens it (here it has no
        // copies to offer, and says so).
        board.boxes.clear();
        board.boxes.queueAnswer(platform::IDYES);
        ShowBiosLogo(nullptr);
        const QStringList texts = board.boxes.texts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts[0].startsWith(logo.message)) << texts[0].toStdString();
        EXPECT_EQ(texts[0].contains("Open Restore BIOS"), c.damaged) << texts[0].toStdString();
        if (c.damaged) {
            ASSERT_EQ(texts.size(), 2);
            EXPECT_TRUE(texts[1].startsWith("There are no saved copies of the BIOS")) << texts[1].toStdString();
        } else {
            EXPECT_EQ(texts.size(), 1);
        }
        EXPECT_EQ(board.Chip(), c.chip);
    }
}

TEST(ShowBiosLogo, SavesTheLogoAsBmpOrPng)
{
    Board board;
    const rom::Bytes bmp = ReadBytes(board.box.path("BmpDir/Sunrise.bmp"));
    const ChipLogo logo = LogoOfImage(WithLogo(board.original, bmp));
    ASSERT_EQ(logo.state, LogoFound::Found);
    QString why;
    EXPECT_TRUE(SaveLogoPicture(logo.picture, QString::fromStdString(board.box.path("out.bmp")), why));
    EXPECT_EQ(ReadBytes(board.box.path("out.bmp")), bmp) << "the BMP is written as the BIOS holds it";
    EXPECT_TRUE(SaveLogoPicture(logo.picture, QString::fromStdString(board.box.path("out.png")), why));
    const QImage png(QString::fromStdString(board.box.path("out.png")));
    EXPECT_EQ(png.size(), QSize(640, 480));
    EXPECT_EQ(png.pixel(10, 10), logo.picture.image.pixel(10, 10));
    EXPECT_FALSE(SaveLogoPicture(logo.picture, QString::fromStdString(board.box.path("out.jpg")), why));
    EXPECT_EQ(why, "the name must end in .bmp or .png");

    CBiosLogoDlg dlg(logo.picture);
    EXPECT_TRUE(dlg.saveButton()->isEnabled());
}

// What Show BIOS Logo shows and Save Logo As writes follow the colours the board draws: a
// BIOS whose EPA logo is in the cell form draws the AWBM logo in the 16 standard colours,
// one whose EPA logo is an AWBM picture in the picture's own. The saved BMP is the board's
// own logo form, which the logo check of `check` takes for that board.
TEST(ShowBiosLogo, ShowsAndSavesTheLogoInTheColoursTheBoardDraws)
{
    struct Case {
        const char* name;
        std::vector<toolfixture::ModulePlan> modules;
        int height; // of the AWBM logo the BIOS holds
        bool standard;
    };
    const LogoFormat savedFormat = g_logoFormat;
    const LogoPalette savedPalette = g_logoPalette;
    for (const Case& c : {Case{"CellFormEpa640x480", toolfixture::TextSignModules(true), 480, true},
                          Case{"NoEpa640x464", toolfixture::TextSignModules(false), 464, true},
                          Case{"AwbmEpa640x480", toolfixture::AwbmBoardModules(), 480, false}}) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        toolfixture::ImagePlan plan;
        plan.modules = c.modules;
        const rom::Bytes held = toolfixture::MakeAwbm(640, c.height); // its own palette is not the standard one
        plan.modules.push_back({award::kLogoId, "logo.bmp", held});
        const ChipLogo logo = LogoOfImage(toolfixture::MakeImage(plan));
        ASSERT_EQ(logo.state, LogoFound::Found) << logo.message.toStdString();
        EXPECT_EQ(logo.picture.standardColours, c.standard);
        EXPECT_EQ(DescribeLogo(logo.picture).contains("16 standard colours"), c.standard);

        award::AwbmPicture awbm;
        std::string error;
        ASSERT_TRUE(award::DecodeAwbm(held, awbm, error)) << error;
        auto shown = [&](int x, int y) {
            const std::uint8_t index = awbm.pixels[std::size_t(y) * 640 + std::size_t(x)];
            if (c.standard)
                return qRgb(award::kStandardColours[index][0], award::kStandardColours[index][1],
                            award::kStandardColours[index][2]);
            auto widen = [](int v) { return (v << 2) | (v >> 4); };
            return qRgb(widen(awbm.palette[index][0]), widen(awbm.palette[index][1]), widen(awbm.palette[index][2]));
        };
        for (const QPoint& p : {QPoint(0, 0), QPoint(5, 100), QPoint(639, 300), QPoint(320, c.height - 1)})
            EXPECT_EQ(logo.picture.image.pixel(p), shown(p.x(), p.y())) << p.x() << "," << p.y();

        // The BMP: 4 bits, 640 x 464 (a 640 x 480 picture without the rows under the BIOS's
        // text line), pixel for pixel the colours shown, taken by the check for this board.
        const std::string out = box.path("saved.bmp");
        QString why;
        ASSERT_TRUE(SaveLogoPicture(logo.picture, QString::fromStdString(out), why)) << why.toStdString();
        const rom::Bytes bmp = ReadBytes(out);
        ASSERT_TRUE(award::CheckLogoBitmap(bmp, error)) << error;
        const QImage saved(QString::fromStdString(out));
        ASSERT_EQ(saved.size(), QSize(640, 464));
        EXPECT_EQ(bmp[28], 4);
        for (const QPoint& p : {QPoint(0, 0), QPoint(5, 100), QPoint(639, 300), QPoint(320, 463)})
            EXPECT_EQ(saved.pixel(p), shown(p.x(), p.y())) << p.x() << "," << p.y();
        g_logoFormat = LogoFormat::Awbm;
        g_logoPalette = c.standard ? LogoPalette::Standard : LogoPalette::Picture;
        const LogoVerdict verdict = JudgeLogo(out, 0);
        EXPECT_TRUE(verdict.fits()) << LogoVerdictReason(verdict).toStdString();

        // A 16-colour BMP of another palette is refused where the board draws the standard
        // colours, and taken where it draws the picture's.
        const std::string other = box.path("other.bmp");
        WriteBytes(other, toolfixture::MakeBmp(640, 464, 4));
        const LogoVerdict otherVerdict = JudgeLogo(other, 0);
        EXPECT_EQ(otherVerdict.fits(), !c.standard);
        if (c.standard) {
            EXPECT_EQ(otherVerdict.shape.fault, LogoFault::WrongPalette);
            EXPECT_TRUE(LogoVerdictReason(otherVerdict).contains("16 standard colours"));
        }

        // The PNG is the whole picture as the board shows it.
        ASSERT_TRUE(SaveLogoPicture(logo.picture, QString::fromStdString(box.path("saved.png")), why));
        const QImage png(QString::fromStdString(box.path("saved.png")));
        ASSERT_EQ(png.size(), QSize(640, c.height));
        EXPECT_EQ(png.pixel(5, 100), shown(5, 100));
    }
    g_logoFormat = savedFormat;
    g_logoPalette = savedPalette;
}

TEST(SaveLogoAs, TheChosenTypeGivesTheSuffixOfANameWithout)
{
    struct Case {
        const char* path;
        const QString& filter;
        const char* result;
    } const cases[] = {
        {"/tmp/logo", kBmpLogoFilter, "/tmp/logo.bmp"},
        {"/tmp/logo", kPngPictureFilter, "/tmp/logo.png"},
        {"/tmp/logo.png", kBmpLogoFilter, "/tmp/logo.png"},
        {"/tmp/logo.bmp", kPngPictureFilter, "/tmp/logo.bmp"},
        {"/tmp/my.logos/logo", kPngPictureFilter, "/tmp/my.logos/logo.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithChosenSuffix(QString::fromLatin1(c.path), c.filter), QString::fromLatin1(c.result));
    EXPECT_EQ(kBmpLogoFilter, "BMP logo (*.bmp)");
    EXPECT_EQ(kPngPictureFilter, "PNG picture (*.png)");
}

TEST(RestoreBios, ListsBackupsOldestFirstWithTheirLogos)
{
    Board board;
    board.box.mkdir("utility/backup");
    const rom::Bytes withLogo = WithLogo(board.original, ReadBytes(board.box.path("BmpDir/Sunrise.bmp")));
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        rom::Bytes bytes;
        int daysAgo;
    } files[] = {{"a-newest.bin", withLogo, 1}, {"b-oldest.bin", board.original, 30},
                 {"c-junk.bin", rom::Bytes(100, 7), 10}};
    for (const auto& f : files) {
        const std::string path = board.box.path(std::string("utility/backup/") + f.name);
        WriteBytes(path, f.bytes);
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(now.addDays(-f.daysAgo), QFileDevice::FileModificationTime);
    }
    const std::vector<BackupEntry> list = ListBackups();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "b-oldest.bin");
    EXPECT_EQ(list[0].logo.state, LogoFound::None);
    EXPECT_EQ(list[1].name, "c-junk.bin");
    EXPECT_EQ(list[1].logo.state, LogoFound::Failed);
    EXPECT_EQ(list[2].name, "a-newest.bin");
    EXPECT_EQ(list[2].logo.state, LogoFound::Found);
    EXPECT_EQ(list[2].size, qint64(withLogo.size()));

    CRestoreDlg dlg(list);
    EXPECT_EQ(dlg.list()->topLevelItemCount(), 3);
    EXPECT_EQ(dlg.list()->topLevelItem(0)->text(CRestoreDlg::kColLogo), "no logo");
    EXPECT_FALSE(dlg.list()->topLevelItem(2)->icon(CRestoreDlg::kColLogo).isNull()) << "a thumbnail of the logo";
    EXPECT_EQ(dlg.SelectedPath(), list[2].path) << "the newest is chosen first";
}

TEST(RestoreBios, RefusesWhatIsNoImageForThisChipAndRestoresAGoodOneByteForByte)
{
    Board board;
    WriteBytes(board.box.path("sample.bin"), board.original);
    rom::Bytes truncated(board.original.begin(), board.original.begin() + 4096);
    rom::Bytes damaged = board.original;
    damaged[40] ^= 0xFF; // inside the first module
    WriteBytes(board.box.path("truncated.bin"), truncated);
    WriteBytes(board.box.path("damaged.bin"), damaged);
    WriteBytes(board.box.path("other-size.bin"), board.original);
    struct Case {
        const char* file;
        const char* sample; // what sample.bin says of the chip, or nullptr to keep it
        QString reason;
    } cases[] = {
        {"truncated.bin", nullptr, "it is not a whole Award BIOS image"},
        {"damaged.bin", nullptr, "it is not a whole Award BIOS image"},
        {"other-size.bin", "128", "it is 262144 bytes long and this board's chip 131072 bytes"},
        {"missing.bin", nullptr, "it cannot be read"},
        // Refused by kind before it is opened: opening a FIFO would wait for a writer.
        {"fifo.bin", nullptr, "fifo.bin is a FIFO, not a regular file"},
        {"folder.bin", nullptr, "folder.bin is a folder, not a regular file"},
    };
    ASSERT_EQ(::mkfifo(board.box.path("fifo.bin").c_str(), 0600), 0);
    board.box.mkdir("folder.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.sample)
            WriteBytes(board.box.path("sample.bin"), rom::Bytes(131072, 0xFF));
        board.boxes.clear();
        EXPECT_FALSE(RestoreBackup(board.box.path(c.file), nullptr));
        ASSERT_EQ(board.boxes.texts().size(), 1);
        EXPECT_TRUE(board.boxes.texts()[0].contains(c.reason)) << board.boxes.texts()[0].toStdString();
        EXPECT_EQ(board.Chip(), board.original);
        WriteBytes(board.box.path("sample.bin"), board.original);
    }

    const rom::Bytes withLogo = WithLogo(board.original, ReadBytes(board.box.path("BmpDir/Sunrise.bmp")));
    WriteBytes(board.box.path("good.bin"), withLogo);
    board.boxes.clear();
    EXPECT_TRUE(RestoreBackup(board.box.path("good.bin"), nullptr));
    EXPECT_EQ(board.Chip(), withLogo);
    EXPECT_EQ(board.box.read("Board/chip.bin.wp"), "protected\n");
    ASSERT_EQ(board.boxes.texts().size(), 2) << "a question, then the result";
    EXPECT_EQ(board.boxes.boxes()[0].buttons, platform::MbButtons::YesNo);
    EXPECT_TRUE(board.boxes.texts()[1].startsWith("The backup good.bin was written to the BIOS"));

    // Said "no" to, nothing is programmed.
    board.boxes.queueAnswer(platform::IDNO);
    EXPECT_FALSE(RestoreBackup(board.box.path("good.bin"), nullptr));
}

// The EPA logo read out of an image in each form, beside a full-screen logo or without one,
// drawn in the colours the board draws it; saved as a BMP that gives its module's bytes
// back and as a PNG of what the board shows. A module of neither form, no module and an
// image that does not read are told and give no file.
TEST(ShowBiosLogo, ReadsAndSavesTheEpaLogoOfEitherForm)
{
    Sandbox box;
    const rom::Bytes cells = toolfixture::MakeEpaCells(17, 6);
    const rom::Bytes awbm = toolfixture::MakeAwbm(136, 84);
    const struct Case {
        const char* name;
        rom::Bytes epa;
        rom::Bytes logo;
        LogoFound logoState;
        EpaFound state;
        QString text;
        QSize size;
        QString saveError; // of a .bmp
    } cases[] = {
        {"CellFormBesideAnAwbmLogo", cells, Awbm(640, 480), LogoFound::Found, EpaFound::Found,
         "EPA logo: cell form, 17 x 6 cells (136 x 84)", {136, 84}, ""},
        {"CellForm17x2", toolfixture::MakeEpaCells(17, 2, 3), {}, LogoFound::None, EpaFound::Found,
         "EPA logo: cell form, 17 x 2 cells (136 x 28)", {136, 28}, ""},
        {"AwbmWithoutAFullScreenLogo", awbm, {}, LogoFound::None, EpaFound::Found, "EPA logo: AWBM 136 x 84",
         {136, 84}, ""},
        {"NeitherForm", rom::Bytes(70, 0x11), Awbm(640, 480), LogoFound::Found, EpaFound::OtherForm,
         "EPA logo: neither form (its cell fields give 17 x 17 cells, which take 4,407 bytes, but it holds 70), "
         "left alone",
         {}, "the BIOS's EPA logo is of neither form (its cell fields give 17 x 17 cells, which take 4,407 "
             "bytes, but it holds 70), left alone"},
        {"NoModule", {}, Awbm(640, 480), LogoFound::Found, EpaFound::None, "No EPA logo.", {},
         "the BIOS holds no EPA logo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChipLogo logo = LogoOfImage(EpaImage(c.epa, c.logo));
        EXPECT_EQ(logo.state, c.logoState) << logo.message.toStdString();
        const EpaPicture& epa = logo.epa;
        ASSERT_EQ(epa.state, c.state);
        EXPECT_EQ(EpaLogoText(epa), c.text);
        const QString bmpPath = QString::fromStdString(box.path(std::string(c.name) + ".bmp"));
        const QString pngPath = QString::fromStdString(box.path(std::string(c.name) + ".png"));
        QString why;
        if (c.state != EpaFound::Found) {
            EXPECT_FALSE(SaveEpaPicture(epa, bmpPath, why));
            EXPECT_EQ(why, c.saveError);
            EXPECT_FALSE(QFile::exists(bmpPath));
            continue;
        }
        ASSERT_EQ(epa.image.size(), c.size);
        ExpectBoardColours(epa.image, c.epa);

        // The BMP: 16 colours, the colours the board draws, and the module's own bytes back
        // when the EPA logo's conversion takes it.
        ASSERT_TRUE(SaveEpaPicture(epa, bmpPath, why)) << why.toStdString();
        const rom::Bytes bmp = ReadBytes(bmpPath.toStdString());
        ASSERT_GT(bmp.size(), 30u);
        EXPECT_EQ(bmp[28], 4) << "bits per pixel";
        ExpectBoardColours(QImage(bmpPath), c.epa);
        award::Bytes data;
        std::string error;
        ASSERT_TRUE(award::EpaModuleData(bmp, *epa.logo, data, error)) << error;
        EXPECT_EQ(data, c.epa);

        ASSERT_TRUE(SaveEpaPicture(epa, pngPath, why)) << why.toStdString();
        const QImage png(pngPath);
        ASSERT_EQ(png.size(), c.size);
        ExpectBoardColours(png, c.epa);
    }

    // What cannot be written is refused with the reason, and nothing is left behind.
    const ChipLogo logo = LogoOfImage(EpaImage(cells, {}));
    QString why;
    EXPECT_FALSE(SaveEpaPicture(logo.epa, QString::fromStdString(box.path("small.jpg")), why));
    EXPECT_EQ(why, "the name must end in .bmp or .png");
    EXPECT_FALSE(SaveEpaPicture(logo.epa, QString::fromStdString(box.path("missing/small.bmp")), why));
    EXPECT_TRUE(why.contains("No such file or directory")) << why.toStdString();

    // An image whose chain does not read tells nothing of an EPA logo.
    const ChipLogo junk = LogoOfImage(rom::Bytes(4096, 0x5A));
    EXPECT_EQ(junk.state, LogoFound::Failed);
    EXPECT_EQ(junk.epa.state, EpaFound::NotRead);
    EXPECT_TRUE(EpaLogoText(junk.epa).isEmpty());
    EXPECT_FALSE(SaveEpaPicture(junk.epa, QString::fromStdString(box.path("junk.bmp")), why));
}

// Show BIOS Logo shows the EPA logo beside the full-screen logo at twice its size, pixel for
// pixel, with its form and size, and Save EPA Logo As writes it; a BIOS without a
// full-screen logo, or with one that cannot be drawn, still shows its EPA logo in the window
// rather than a box.
TEST(ShowBiosLogo, TheWindowShowsTheEpaLogoAndSavesItApart)
{
    Board board;
    const rom::Bytes cells = toolfixture::MakeEpaCells(17, 6);
    const rom::Bytes awbm = toolfixture::MakeAwbm(136, 84);
    rom::Bytes cut = Awbm(640, 480);
    cut.resize(4000);
    const struct Case {
        const char* name;
        rom::Bytes chip;
        rom::Bytes epa;
        QString fullScreen; // what stands in the full-screen logo's place; empty: the logo
        QString text;
    } cases[] = {
        {"CellFormBesideAnAwbmLogo", EpaImage(cells, Awbm(640, 480)), cells, "",
         "EPA logo: cell form, 17 x 6 cells (136 x 84)"},
        {"AwbmWithoutAFullScreenLogo", EpaImage(awbm, {}), awbm, "The BIOS holds no full-screen logo.",
         "EPA logo: AWBM 136 x 84"},
        {"CellFormBesideABrokenLogo", EpaImage(cells, cut), cells,
         "The BIOS holds a full-screen logo, but the logo is an AWBM picture that cannot be drawn (",
         "EPA logo: cell form, 17 x 6 cells (136 x 84)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.SetChip(c.chip);
        board.boxes.clear();
        const QString saved = QString::fromStdString(board.box.path(std::string(c.name) + "-epa.bmp"));
        bool shown = false;
        bool saving = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                files->selectFile(saved);
                QMetaObject::invokeMethod(files, "accept");
            } else if (auto* dialog = qobject_cast<CBiosLogoDlg*>(modal)) {
                if (!shown) {
                    shown = true;
                    EXPECT_EQ(dialog->saveButton()->text(), "&Save Logo As...");
                    EXPECT_EQ(dialog->saveButton()->isEnabled(), c.fullScreen.isEmpty());
                    if (c.fullScreen.isEmpty()) {
                        EXPECT_FALSE(dialog->picture()->pixmap().isNull());
                    } else {
                        EXPECT_TRUE(dialog->picture()->text().startsWith(c.fullScreen))
                            << dialog->picture()->text().toStdString();
                    }
                    EXPECT_EQ(dialog->saveEpaButton()->text(), "Save &EPA Logo As...");
                    EXPECT_TRUE(dialog->saveEpaButton()->isEnabled());
                    EXPECT_EQ(dialog->epaText()->text(), c.text);
                    const QImage drawn = dialog->epaPicture()->pixmap().toImage();
                    EXPECT_EQ(drawn.size(), QSize(272, 168));
                    for (const QPoint& p : {QPoint(0, 0), QPoint(17, 30), QPoint(135, 83), QPoint(70, 50)})
                        for (const QPoint& d : {QPoint(0, 0), QPoint(1, 1)})
                            EXPECT_EQ(drawn.pixel(p * 2 + d), BoardColour(c.epa, p.x(), p.y())) << p.x() << "," << p.y();
                    // Clicked once this handler has returned: the file dialog runs its own loop.
                    QTimer::singleShot(0, dialog->saveEpaButton(), &QPushButton::click);
                } else if (!saving && QFile::exists(saved)) {
                    saving = true;
                    dialog->close();
                }
            }
        });
        timer.start(10);
        ShowBiosLogo(nullptr);
        EXPECT_TRUE(shown) << "the window shows";
        EXPECT_TRUE(board.boxes.texts().isEmpty()) << board.boxes.texts().join('|').toStdString();
        const rom::Bytes bmp = ReadBytes(saved.toStdString());
        award::EpaLogo held;
        std::string error;
        ASSERT_TRUE(award::DecodeEpaLogo(c.epa, held, error)) << error;
        EXPECT_EQ(bmp, award::EpaLogoBmp(held));
        EXPECT_EQ(board.Chip(), c.chip) << "showing the logos changes nothing";
    }
}

// Too large to show at twice its size, the EPA logo is shown as large as fits, still pixel
// for pixel in its shape.
TEST(ShowBiosLogo, ALargeEpaLogoIsShownWithinTheWindow)
{
    EXPECT_EQ(EpaShownImage(QImage(136, 84, QImage::Format_RGB32)).size(), QSize(272, 168));
    EXPECT_EQ(EpaShownImage(QImage(400, 100, QImage::Format_RGB32)).size(), QSize(480, 120));
    EXPECT_TRUE(EpaShownImage(QImage()).isNull());
}
