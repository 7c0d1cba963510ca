// The command line through the real executable, in a sandbox program directory with the
// simulated board's tools, without a display.

#include "app/boardinfo.h"
#include "app/logodoc.h"
#include "awardrom.h"
#include "awbm.h"
#include "logopalette.h"
#include "epalogo.h"
#include "bios/romimage.h"
#include "library/virtuallist.h"
#include "platform/instancemarker.h"
#include "platform/programdir.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"
#include "toolfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace {

const char* const kSamples[] = {"Sunrise.bmp", "Rings.bmp",  "Banner.bmp",   "Starfield.bmp",
                                "Tiles16.bmp", "Stripes16.bmp", "Blizzard.bmp", "Noise.bmp",
                                "Wide800x600.bmp"};

using toolfixture::ReadBytes;

struct Outcome {
    int status = -1;
    QString out;
    QString err;
    // The JSON objects of standard output, one per line.
    std::vector<QJsonObject> objects() const
    {
        std::vector<QJsonObject> list;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
            list.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
        return list;
    }
};

// A program directory with the simulated board: its library, the size probe, the real
// tools, the board's image on a protected chip and the sample logos.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.writeBoard(0xB3, 1, 6);
        for (const char* file : {"GetSize.pif", "sample.bin", "Board/flash.rom", "utility/Romlock.exe",
                                 "utility/WinFlash.exe", "utility/Cbrom.exe"})
            box.copyFromProgramDir(file);
        for (const char* sample : kSamples)
            box.copyFromProgramDir(std::string("BmpDir/") + sample);
        box.mkdir("MyLink");
        original = ReadBytes(box.path("Board/flash.rom"));
    }

    // `platform`: Qt's platform plugin, as if a display were there ("offscreen"); none by
    // default. Arguments after `bytesAfter` are file names given as bytes, each spelt in
    // octal escapes of printf(1) and handed over by the shell, since QProcess passes text.
    Outcome bootcrest(QStringList args, const QString& platform = {}, int bytesAfter = -1) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (!platform.isEmpty())
            env.insert("QT_QPA_PLATFORM", platform);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(box.dir()));
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        if (!args.isEmpty() && !args[0].startsWith("--"))
            args.insert(1, "--program-dir"), args.insert(2, QString::fromStdString(box.dir())),
                bytesAfter += bytesAfter < 0 ? 0 : 2;
        const QString program = QString::fromStdString(BuiltProgramDir() + "/bootcrest");
        if (bytesAfter < 0) {
            p.start(program, args);
        } else {
            QString script = "exec \"$0\"";
            for (int i = 0; i < args.size(); ++i)
                script += i < bytesAfter ? QString(" \"$%1\"").arg(i + 1) : QString(" \"$(printf \"$%1\")\"").arg(i + 1);
            p.start("/bin/sh", QStringList{"-c", script, program} + args);
        }
        EXPECT_TRUE(p.waitForFinished(120000));
        Outcome r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // The board's image on the chip and as sample.bin, with Board.ini naming the logo form.
    void useBoard(const rom::Bytes& image, const std::string& logoFormat) const
    {
        box.writeBoard(0xB3, 1, 6);
        std::string ini = box.read("Board.ini");
        ini.replace(ini.find(SeedBiosRecordKeys()), SeedBiosRecordKeys().size(), BiosRecordKeys(image, logoFormat));
        box.write("Board.ini", ini + "LOGO_FORMAT=" + logoFormat + "\n");
        toolfixture::WriteBytes(box.path("Board/flash.rom"), image);
        toolfixture::WriteBytes(box.path("sample.bin"), image);
        std::remove(box.path("Board/chip.bin").c_str());
    }
    QString file(const std::string& name) const { return QString::fromStdString(box.path(name)); }

    QString sample(const char* name) const { return QString::fromStdString(box.path(std::string("BmpDir/") + name)); }
    rom::Bytes chip() const { return ReadBytes(box.path("Board/chip.bin")); }
    bool locked() const { return box.read("Board/chip.bin.wp") == "protected\n"; }

    // The whole road from setup to the logo over every form an image can tell, with the
    // board's state (Board.ini, sample.bin, the chip, the backups) in the folder `state`.
    void WholeRoadOnEveryForm(const std::string& state);

    Sandbox box;
    BoxRecorder boxes;
    rom::Bytes original;
    QMap<QString, QString> extraEnv; // set for the program on top of the test's environment
};

// A file's content as text; "" when it cannot be read.
std::string TextOf(const std::string& path)
{
    const rom::Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A photo-like picture: smooth colour fields under fine noise.
QImage MakePhotoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 28) - 8;
            image.setPixel(x, y, qRgb(std::clamp(x * 255 / width + n, 0, 255),
                                      std::clamp(y * 255 / height + n, 0, 255),
                                      std::clamp(128 + (x - y) / 8 + n, 0, 255)));
        }
    return image;
}

} // namespace

TEST_F(CommandLine, UsageVersionHelpAndMissingFeatures)
{
    struct Case {
        QStringList args;
        int status;
        QString inOut;
        QString inErr;
    } cases[] = {
        {{"--version"}, 0, "bootcrest 3.0", ""},
        {{"--help"}, 0, "Usage: bootcrest [COMMAND [OPTIONS]]", ""},
        {{"update", "--help"}, 0, "Usage: bootcrest update", ""},
        {{"check"}, 2, "", "check needs at least one FILE"},
        {{"check", "--bogus", "x.bmp"}, 2, "", "unknown option --bogus"},
        {{"list", "-o", "x"}, 2, "", "-o is for show-logo and backup"},
        {{"make-logo", "a.png"}, 2, "", "make-logo needs INPUT and OUTPUT"},
        {{"make-logo", "a.png", "b.bmp", "--colours", "8"}, 2, "", "--colours takes 256 or 16"},
        {{"make-logo", "missing.png", "b.bmp"}, 1, "", "missing.png cannot be read"},
        {{"make-logo", "--epa", "a.png", "b.bmp", "--epa-form", "vga"}, 2, "", "--epa-form takes cell or awbm"},
        {{"show-logo", "--epa", "--epa-form", "cell"}, 2, "", "--epa-form is for make-logo --epa"},
        {{"make-logo", "--epa", "a.png", "b.bmp", "--fit"}, 2, "", "--colours and --fit are for the full-screen logo"},
        {{"make-logo", "a.png", "b.bmp", "--epa-form", "cell"}, 2, "", "--epa-form goes with --epa"},
        {{"make-logo", "--epa", "missing.png", "b.bmp"}, 1, "", "missing.png cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome r = bootcrest(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.inOut)) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.inErr)) << r.err.toStdString();
    }
}

// check agrees with the logo list's "Yes" and "No" for every sample logo.
TEST_F(CommandLine, CheckAgreesWithTheLogoList)
{
    QStringList args{"check", "--json"};
    for (const char* s : kSamples)
        args << sample(s);
    const Outcome r = bootcrest(args);
    EXPECT_EQ(r.status, 1) << "some samples do not fit";
    const std::vector<QJsonObject> results = r.objects();
    ASSERT_EQ(results.size(), std::size(kSamples)) << r.out.toStdString() << r.err.toStdString();

    ASSERT_TRUE(QueryBoardInfo());
    CLogoDoc doc;
    CVirtualList list(&doc);
    for (std::size_t i = 0; i < std::size(kSamples); ++i) {
        SCOPED_TRACE(kSamples[i]);
        EXPECT_EQ(results[i]["file"].toString(), sample(kSamples[i]));
        list.AddToList(sample(kSamples[i]).toStdString());
        bool found = false;
        for (int row = 0; row < list.rowCount(); ++row) {
            if (list.item(row, 0)->text() + ".bmp" != kSamples[i])
                continue;
            found = true;
            EXPECT_EQ(list.item(row, 1)->text() == "Yes", results[i]["fits"].toBool());
            // ... and gives the same reason for a "No".
            if (!results[i]["fits"].toBool()) {
                EXPECT_EQ(list.item(row, 1)->statusTip(), results[i]["reason"].toString());
            }
            if (results[i].contains("compressedSize")) {
                EXPECT_EQ(list.item(row, 3)->text().remove(',').toInt(),
                          results[i]["compressedSize"].toInt());
            }
        }
        if (!found) { // the list takes no file of the wrong size at all
            EXPECT_FALSE(results[i]["fits"].toBool());
        }
    }
    EXPECT_EQ(bootcrest({"check", sample("Sunrise.bmp")}).status, 0);
}

// update, show-logo, backup, remove and restore on the simulated chip.
TEST_F(CommandLine, TheRoadToTheChipWithoutAWindow)
{
    Outcome r = bootcrest({"update", sample("Sunrise.bmp")});
    EXPECT_EQ(r.status, 1) << "no terminal to ask on and no --yes";
    EXPECT_TRUE(r.err.contains("--yes")) << r.err.toStdString();
    EXPECT_FALSE(box.exists("Board/chip.bin") && chip() != original);

    r = bootcrest({"update", "--yes", "--json", sample("Sunrise.bmp")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(r.objects().size(), 1u) << r.out.toStdString();
    EXPECT_EQ(r.objects()[0]["outcome"].toString(), "programmed");
    EXPECT_TRUE(r.err.contains("[4/5] done")) << "progress goes to standard error";
    rom::Bytes logo;
    EXPECT_EQ(rom::FindLogo(chip(), &logo, nullptr), rom::LogoState::Present);
    EXPECT_TRUE(locked());
    const rom::Bytes withLogo = chip();

    r = bootcrest({"show-logo", "--json", "-o", QString::fromStdString(box.path("logo.png"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(r.objects().size(), 1u);
    const QJsonObject shown = r.objects()[0]["logo"].toObject();
    EXPECT_EQ(shown["format"].toString(), "Windows BMP");
    EXPECT_EQ(shown["width"].toInt(), 640);
    EXPECT_EQ(shown["height"].toInt(), 480);
    EXPECT_TRUE(QImage(QString::fromStdString(box.path("logo.png"))).size() == QSize(640, 480));

    r = bootcrest({"backup", "-o", QString::fromStdString(box.path("copy.bin"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(ReadBytes(box.path("copy.bin")), withLogo);
    r = bootcrest({"backup", "-o", QString::fromStdString(box.path("copy.bin"))});
    EXPECT_EQ(r.status, 1) << "an existing file is never replaced";

    r = bootcrest({"remove", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(chip(), original);
    r = bootcrest({"remove", "--yes", "--json"});
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.objects().size(), 1u);
    EXPECT_EQ(r.objects()[0]["outcome"].toString(), "no-logo");
    r = bootcrest({"show-logo"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("The BIOS holds no full-screen logo.")) << r.out.toStdString();

    box.write("notanimage.bin", std::string(262144, 'x'));
    r = bootcrest({"restore", "--yes", QString::fromStdString(box.path("notanimage.bin"))});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("not a whole Award BIOS image")) << r.err.toStdString();
    EXPECT_EQ(chip(), original);

    r = bootcrest({"restore", "--yes", QString::fromStdString(box.path("copy.bin"))});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(chip(), withLogo) << "the copy was programmed back byte for byte";
    EXPECT_TRUE(locked());
}

// Every copy in the backup folder says what it was taken before; the folder keeps the
// original and the newest KEEP_BACKUPS, and leaves the user's own files alone.
TEST_F(CommandLine, BackupsSayWhatEachCopyWasTakenBeforeAndOldOnesArePruned)
{
    box.write("Bootcrest.INI", "[BOOTCREST]\nKEEP_BACKUPS=2\n");
    box.write("utility/backup/20200101-000000.bin", "an old copy");
    box.write("utility/backup/20200101-000000.bin.note", "before an update\n");
    box.write("utility/backup/mine.bin", "the user's own file");
    ASSERT_EQ(bootcrest({"update", "--yes", sample("Rings.bmp")}).status, 0);
    Outcome r = bootcrest({"backup", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(r.objects().size(), 1u);
    EXPECT_EQ(r.objects()[0]["note"].toString(), "taken by hand");

    r = bootcrest({"backups", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    std::map<QString, QString> notes; // note -> file
    for (const QJsonObject& o : r.objects()) {
        notes[o["note"].toString()] = o["file"].toString();
        EXPECT_EQ(o["path"].toString(), file("utility/backup/" + o["file"].toString().toStdString()));
    }
    ASSERT_EQ(notes.size(), 4u) << r.out.toStdString();
    EXPECT_TRUE(notes["original"].startsWith("original-"));
    EXPECT_EQ(notes[""], "mine.bin") << "a file without a record still lists";
    EXPECT_EQ(ReadBytes(box.path("utility/backup/" + notes["before update with Rings.bmp"].toStdString())), original);
    EXPECT_EQ(ReadBytes(box.path("utility/backup/" + notes["taken by hand"].toStdString())), chip());
    EXPECT_FALSE(box.exists("utility/backup/20200101-000000.bin")) << "beyond the newest two";

    r = bootcrest({"backups"});
    EXPECT_TRUE(r.out.contains(notes["taken by hand"] + "\t262,144\tWindows BMP, ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\ttaken by hand\n")) << r.out.toStdString();
}

TEST_F(CommandLine, MakeLogoTurnsAPictureIntoALogoThatFits)
{
    QImage picture(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    ASSERT_TRUE(picture.save(QString::fromStdString(box.path("photo.png"))));
    for (const char* colours : {"256", "16"}) {
        SCOPED_TRACE(colours);
        const QString output = QString::fromStdString(box.path(std::string("logo") + colours + ".bmp"));
        Outcome r = bootcrest({"make-logo", "--json", "--fit", "--colours", colours,
                               QString::fromStdString(box.path("photo.png")), output});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_EQ(r.objects().size(), 1u) << r.out.toStdString();
        EXPECT_TRUE(r.objects()[0]["fits"].toBool());
        // The logo it made passes the same check as any other.
        r = bootcrest({"check", output});
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        r = bootcrest({"make-logo", QString::fromStdString(box.path("photo.png")), output});
        EXPECT_EQ(r.status, 1) << "an existing output is never replaced";
    }
}

// make-logo --epa: a 136 x 84 BMP of 16 colours in either form, which the module conversion
// takes as it is (for the cell form: text-mode colours, two per cell); an existing output
// stays.
TEST_F(CommandLine, MakeLogoMakesAnEpaLogoInEitherForm)
{
    ASSERT_TRUE(MakePhotoLike(800, 600).save(QString::fromStdString(box.path("photo.png"))));
    const QString photo = QString::fromStdString(box.path("photo.png"));
    for (const auto& [name, form] : {std::pair{"cell", award::EpaForm::Cell}, std::pair{"awbm", award::EpaForm::Awbm}}) {
        SCOPED_TRACE(name);
        const QString output = QString::fromStdString(box.path(std::string("epa-") + name + ".bmp"));
        Outcome r = bootcrest({"make-logo", "--json", "--epa", "--epa-form", name, photo, output});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_EQ(r.objects().size(), 1u) << r.out.toStdString();
        EXPECT_TRUE(r.objects()[0]["target"].toString().contains(QStringLiteral("136 x 84")));
        const award::Bytes bmp = ReadBytes(output.toStdString());
        award::Bytes data;
        std::string why;
        ASSERT_TRUE(award::EpaModuleDataForForm(bmp, form, data, why)) << why;
        if (form == award::EpaForm::Cell) {
            EXPECT_EQ(data.size(), 1602u);
        }
        const QImage logo(output);
        EXPECT_EQ(logo.size(), QSize(136, 84));
        EXPECT_EQ(logo.colorCount(), 16);
        r = bootcrest({"make-logo", "--epa", photo, output});
        EXPECT_EQ(r.status, 1) << "an existing output is never replaced";
        EXPECT_EQ(ReadBytes(output.toStdString()), bmp);
    }
}

// The picture follows the board: without --colours, make-logo makes the board's own logo;
// an AWBM board's leaves palette entries 6 and 15 to its BIOS and refuses 256 colours with
// the board's reason, naming the picture.
TEST_F(CommandLine, MakeLogoFollowsTheBoardsForm)
{
    ASSERT_TRUE(MakePhotoLike(800, 600).save(QString::fromStdString(box.path("photo.png"))));
    const QString photo = QString::fromStdString(box.path("photo.png"));
    struct Case {
        const char* name;
        const char* form;
        QStringList options;
        int status;
        int bitCount; // of the logo written; 0 none
        bool biosEntries;
        const char* refusal;
    } const cases[] = {
        {"AwbmBoard", "AWBM", {"--fit"}, 0, 4, true, nullptr},
        {"AwbmBoardSixteen", "AWBM", {"--fit", "--colours", "16"}, 0, 4, true, nullptr},
        {"AwbmBoardRefuses256", "AWBM", {"--fit", "--colours", "256"}, 1, 0, false,
         "cannot be made into a 256-colour logo: this board shows 16-colour AWBM logos"},
        {"BmpBoard", "BMP", {"--fit"}, 0, 8, false, nullptr},
        {"BmpBoardSixteen", "BMP", {"--fit", "--colours", "16"}, 0, 4, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.write("Board.ini", std::string("[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=6\n"
                                           "LOGO_FORMAT=") + c.form + "\n");
        const QString output = QString::fromStdString(box.path(std::string(c.name) + ".bmp"));
        const Outcome r = bootcrest(QStringList{"make-logo"} + c.options + QStringList{photo, output});
        EXPECT_EQ(r.status, c.status) << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("sample.bin")) << r.err.toStdString();
        if (c.refusal) {
            EXPECT_TRUE(r.err.contains(photo + " " + c.refusal)) << r.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(output));
            continue;
        }
        const QImage logo(output);
        ASSERT_FALSE(logo.isNull());
        EXPECT_EQ(logo.width(), 640);
        EXPECT_EQ(logo.height(), c.bitCount == 4 ? 464 : 480);
        EXPECT_EQ(logo.colorCount(), 1 << c.bitCount);
        if (c.biosEntries) {
            for (int y = 0; y < logo.height(); ++y)
                for (int x = 0; x < logo.width(); ++x)
                    ASSERT_TRUE(logo.pixelIndex(x, y) != 6 && logo.pixelIndex(x, y) != 15) << x << "," << y;
            EXPECT_EQ(logo.color(6), qRgb(156, 172, 160));
            EXPECT_EQ(logo.color(15), qRgb(255, 255, 255));
            EXPECT_LE(qGray(logo.color(0)), 64);
        }
        // The board's own check takes it.
        EXPECT_EQ(bootcrest({"check", output}).status, 0);
    }
}

// A row measured under one board is measured again once the board's form or space changes:
// list and check then give the same verdict and size for every file.
TEST_F(CommandLine, ListAndCheckAgreeAfterTheBoardChanges)
{
    const auto board = [&](const char* form, int kb) {
        box.write("Board.ini", std::string("[BOARD]\nSERVICE_VERSION=0xB3\nBIOS_TYPE=1\nLOGO_SPACE_CODE=0\n"
                                           "LOGO_SPACE_KB=") + std::to_string(kb) + "\nLOGO_FORMAT=" + form + "\n");
    };
    const char* const files[] = {"Tiles16.bmp", "Stripes16.bmp"}; // 16 colours: a logo on either form
    const LogoFormat savedFormat = g_logoFormat;
    const int savedSpace = g_logoSpace;
    // Measured by the window's logo list on a BMP board with 70 KiB.
    board("BMP", 70);
    {
        ASSERT_TRUE(QueryBoardInfo());
        CLogoDoc doc;
        CVirtualList list(&doc);
        for (const char* f : files)
            list.AddToList(sample(f).toStdString());
        ASSERT_EQ(list.rowCount(), 2);
        EXPECT_EQ(list.item(0, 1)->text(), "Yes");
    }
    g_logoFormat = savedFormat;
    g_logoSpace = savedSpace;

    struct Change {
        const char* form;
        int kb;
    } const changes[] = {{"BMP", 70}, {"AWBM", 70}, {"AWBM", 4}, {"BMP", 4}};
    for (const Change& c : changes) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.kb));
        board(c.form, c.kb);
        const Outcome listed = bootcrest({"list", "--json"});
        ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
        const Outcome checked = bootcrest({"check", "--json", sample(files[0]), sample(files[1])});
        ASSERT_EQ(checked.objects().size(), 2u) << checked.out.toStdString() << checked.err.toStdString();
        ASSERT_EQ(listed.objects().size(), 2u) << listed.out.toStdString();
        for (const QJsonObject& check : checked.objects()) {
            bool found = false;
            for (const QJsonObject& row : listed.objects()) {
                if (row["path"].toString() != check["file"].toString())
                    continue;
                found = true;
                EXPECT_EQ(row["fits"].toBool(), check["fits"].toBool()) << check["file"].toString().toStdString();
                EXPECT_EQ(row["compressedSize"].toInt(), check["compressedSize"].toInt());
            }
            EXPECT_TRUE(found) << check["file"].toString().toStdString();
        }
        EXPECT_EQ(checked.status, c.kb == 4 ? 1 : 0) << "4 KiB takes neither logo";
    }
}

TEST_F(CommandLine, UpdateFailuresLeaveTheChipAsItWasAndNameTheStep)
{
    struct Case {
        const char* tool;
        const char* behaviour;
        const char* named;
    } cases[] = {
        {"Romlock.exe", "when=d error no access\nwhen=d exit 1\nexit 0", "Unlocking the BIOS failed: Romlock.exe"},
        {"WinFlash.exe", "error cannot read the chip\nexit 1", "Saving the BIOS failed: WinFlash.exe"},
        {"Cbrom.exe", "hang", "Editing the BIOS image failed: Cbrom.exe did not finish in time"},
        {"Cbrom.exe", "exit 0", "Editing the BIOS image failed: Cbrom.exe ended with status 0"},
        {"WinFlash.exe", "when=virtual.bin copy ../Board/flash.rom $2\nexit 0",
         "Programming the BIOS failed: WinFlash.exe ended with status 0 but the chip still holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::remove(box.path("Board/chip.bin").c_str());
        std::remove(box.path("Board/chip.bin.wp").c_str());
        box.copyFromProgramDir("utility/Romlock.exe");
        box.copyFromProgramDir("utility/WinFlash.exe");
        box.copyFromProgramDir("utility/Cbrom.exe");
        box.installFakeTool(c.tool, c.behaviour);
        const Outcome r = bootcrest({"update", "--yes", sample("Sunrise.bmp")});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
        if (box.exists("Board/chip.bin")) {
            EXPECT_EQ(chip(), original);
            EXPECT_TRUE(locked());
        }
    }
}

TEST_F(CommandLine, AChipWritingCommandIsRefusedWhileTheWindowRuns)
{
    // As the running window of this program directory holds it.
    platform::InstanceMarker window(box.dir(), platform::InstanceMarker::OwnStateDir());
    ASSERT_FALSE(window.alreadyRunning());
    const Outcome r = bootcrest({"update", "--yes", sample("Sunrise.bmp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("another copy of Bootcrest is running")) << r.err.toStdString();
    // The refusal names the copy: its process and the folder it keeps its state in.
    EXPECT_TRUE(r.err.contains(QStringLiteral("process %1").arg(::getpid()))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromStdString(platform::InstanceMarker::OwnStateDir())))
        << r.err.toStdString();
    EXPECT_FALSE(box.exists("utility/old.bin"));
    EXPECT_EQ(bootcrest({"check", sample("Sunrise.bmp")}).status, 0) << "reading needs no marker";
}

namespace {

rom::Bytes BoardImage(bool awbmBoard)
{
    toolfixture::ImagePlan plan;
    if (awbmBoard)
        plan.modules = toolfixture::AwbmBoardModules();
    return toolfixture::MakeImage(plan);
}

rom::Bytes LogoOf(const rom::Bytes& image)
{
    rom::Bytes logo;
    EXPECT_EQ(rom::FindLogo(image, &logo, nullptr), rom::LogoState::Present);
    return logo;
}

} // namespace

// update, show-logo and remove on every board form, on the chip and on an image file: the
// logo goes in the form the board shows, reads back in it, and a removal gives the board's
// image back.
TEST_F(CommandLine, TheRoadOnEveryBoardForm)
{
    const struct {
        const char* name;
        bool awbmBoard;
        const char* logoFormat;
        const char* shownAs;
    } forms[] = {
        {"BMP board", false, "BMP", "Windows BMP"},
        {"AWBM board, LOGO_FORMAT=AWBM", true, "AWBM", "AWBM"},
        {"AWBM board, LOGO_FORMAT=auto", true, "auto", "AWBM"},
    };
    const rom::Bytes picture = toolfixture::MakeBmp(640, 464, 4, 5);
    toolfixture::WriteBytes(box.path("logo16.bmp"), picture);
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const rom::Bytes image = BoardImage(form.awbmBoard);
        useBoard(image, form.logoFormat);

        Outcome r = bootcrest({"update", "--yes", "--json", file("logo16.bmp")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_EQ(r.objects().size(), 1u) << r.out.toStdString();
        EXPECT_EQ(r.objects()[0]["outcome"].toString(), "programmed");
        EXPECT_FALSE(r.objects()[0].contains("warning"));
        const rom::Bytes logo = LogoOf(chip());
        if (form.awbmBoard) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(logo.data()), 4), "AWBM");
        } else {
            EXPECT_EQ(logo, picture);
        }
        r = bootcrest({"show-logo", "--json"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_EQ(r.objects().size(), 1u);
        EXPECT_EQ(r.objects()[0]["logo"].toObject()["format"].toString(), form.shownAs);
        EXPECT_EQ(r.objects()[0]["logo"].toObject()["height"].toInt(), 464);
        r = bootcrest({"remove", "--yes"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(chip(), image);
        EXPECT_TRUE(locked());

        // The same on an image file: nothing reaches the chip.
        toolfixture::WriteBytes(box.path("board.bin"), image);
        std::remove(box.path("edited.bin").c_str());
        r = bootcrest({"update", "--json", "--image", file("board.bin"), "-o", file("edited.bin"), file("logo16.bmp")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_EQ(r.objects().size(), 1u) << r.out.toStdString();
        EXPECT_EQ(r.objects()[0]["outcome"].toString(), "written");
        EXPECT_EQ(LogoOf(ReadBytes(box.path("edited.bin"))), logo) << "the same logo as on the chip";
        EXPECT_EQ(ReadBytes(box.path("board.bin")), image);
        r = bootcrest({"show-logo", "--json", "--image", file("edited.bin")});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_EQ(r.objects().size(), 1u);
        EXPECT_EQ(r.objects()[0]["logo"].toObject()["format"].toString(), form.shownAs);
        r = bootcrest({"remove", "--image", file("edited.bin"), "--in-place"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(ReadBytes(box.path("edited.bin")), image);
        EXPECT_EQ(chip(), image);
    }
}

// show-logo tells the EPA logo beside the full-screen logo in text and JSON; --epa -o writes
// the EPA logo (a BMP of the board's own form, which the EPA logo's conversion takes back to
// the same module, or a PNG), also for a BIOS without a full-screen logo; a module of
// neither form and no module are told and give no file.
TEST_F(CommandLine, ShowLogoTellsTheEpaLogoAndWritesItWithEpa)
{
    const rom::Bytes cells = toolfixture::MakeEpaCells(17, 6);
    const rom::Bytes awbm = toolfixture::MakeAwbm(136, 84);
    const rom::Bytes fullScreen = toolfixture::MakeAwbm(640, 464);
    const struct Case {
        const char* name;
        rom::Bytes epa;        // module 4002h, none when empty
        rom::Bytes logo;       // module 4000h, none when empty
        QString epaLine;
        QJsonObject json;      // "epa" without "description"
        QString epaRefusal;    // of --epa -o, empty when written
    } cases[] = {
        {"cells", cells, fullScreen, "EPA logo: cell form, 17 x 6 cells (136 x 84)",
         {{"state", "found"}, {"form", "cell"}, {"width", 136}, {"height", 84}, {"bytes", qint64(cells.size())}}, ""},
        {"awbm-alone", awbm, {}, "EPA logo: AWBM 136 x 84",
         {{"state", "found"}, {"form", "awbm"}, {"width", 136}, {"height", 84}, {"bytes", qint64(awbm.size())}}, ""},
        {"neither", rom::Bytes(70, 0x11), fullScreen,
         "EPA logo: neither form (its cell fields give 17 x 17 cells, which take 4,407 bytes, but it holds 70), left alone",
         {{"state", "other-form"}, {"form", QJsonValue::Null}, {"width", QJsonValue::Null}, {"height", QJsonValue::Null}},
         "the BIOS's EPA logo is of neither form (its cell fields give 17 x 17 cells, which take 4,407 bytes, but it "
         "holds 70), left alone, so there is nothing to write to "},
        {"none", {}, fullScreen, "No EPA logo.",
         {{"state", "none"}, {"form", QJsonValue::Null}, {"width", QJsonValue::Null}, {"height", QJsonValue::Null}},
         "the BIOS holds no EPA logo, so there is nothing to write to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toolfixture::ImagePlan plan;
        plan.modules = toolfixture::TextSignModules(false);
        if (!c.epa.empty())
            plan.modules.push_back({award::kEpaLogoId, "AWARDEPA.BIN", c.epa});
        if (!c.logo.empty())
            plan.modules.push_back({award::kLogoId, "logo.bmp", c.logo});
        const rom::Bytes image = toolfixture::MakeImage(plan);
        const std::string name = c.name;
        const QString imageFile = file(name + ".bin");
        toolfixture::WriteBytes(imageFile.toStdString(), image);

        Outcome r = bootcrest({"show-logo", "--image", imageFile});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        const QString fullLine = c.logo.empty() ? "The BIOS holds no full-screen logo."
                                                : "Full-screen logo: AWBM, 640 x 464, 16 standard colours, ";
        EXPECT_TRUE(r.out.startsWith(fullLine)) << r.out.toStdString();
        EXPECT_TRUE(r.out.endsWith(c.epaLine + "\n")) << r.out.toStdString();

        r = bootcrest({"show-logo", "--json", "--image", imageFile});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_EQ(r.objects().size(), 1u) << r.out.toStdString();
        QJsonObject epa = r.objects()[0]["epa"].toObject();
        EXPECT_EQ("EPA logo: " + epa.take("description").toString(),
                  c.epa.empty() ? "EPA logo: none" : c.epaLine);
        EXPECT_EQ(epa, c.json);
        EXPECT_EQ(r.objects()[0]["logo"].isNull(), c.logo.empty());

        // Without --epa, -o is the full-screen logo's, with its refusal where there is none.
        r = bootcrest({"show-logo", "--image", imageFile, "-o", file(name + "-full.bmp")});
        EXPECT_EQ(r.status, c.logo.empty() ? 1 : 0) << r.err.toStdString();
        if (c.logo.empty()) {
            EXPECT_TRUE(r.err.contains("the BIOS holds no full-screen logo, so there is nothing to write to"))
                << r.err.toStdString();
        } else {
            EXPECT_EQ(QImage(file(name + "-full.bmp")).size(), QSize(640, 464));
        }

        for (const char* suffix : {".bmp", ".png"}) {
            const QString out = file(name + "-epa" + suffix);
            r = bootcrest({"show-logo", "--json", "--epa", "--image", imageFile, "-o", out});
            ASSERT_EQ(r.objects().size(), 1u) << r.out.toStdString() << r.err.toStdString();
            EXPECT_EQ(r.objects()[0]["epa"].toObject()["state"], c.json["state"]);
            if (!c.epaRefusal.isEmpty()) {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(r.err.contains(c.epaRefusal + out)) << r.err.toStdString();
                EXPECT_FALSE(QFileInfo::exists(out));
                continue;
            }
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            EXPECT_EQ(r.objects()[0]["written"].toString(), out);
            const QImage written(out);
            EXPECT_EQ(written.size(), QSize(136, 84));
            if (QByteArray(suffix) == ".bmp") {
                award::EpaLogo held;
                std::string error;
                ASSERT_TRUE(award::DecodeEpaLogo(c.epa, held, error)) << error;
                award::Bytes data;
                ASSERT_TRUE(award::EpaModuleData(ReadBytes(out.toStdString()), held, data, error)) << error;
                EXPECT_EQ(data, c.epa) << "the written BMP gives the module back unchanged";
                EXPECT_EQ(written.pixel(0, 0), qRgb(held.picture.palette[held.picture.At(0, 0)][0],
                                                    held.picture.palette[held.picture.At(0, 0)][1],
                                                    held.picture.palette[held.picture.At(0, 0)][2]));
            } else {
                EXPECT_EQ(written, QImage(file(name + "-epa.bmp")).convertToFormat(written.format()))
                    << "the PNG shows what the BMP holds";
            }
        }
    }

    // A full-screen logo that cannot be drawn keeps its refusal; --epa still shows the EPA logo.
    toolfixture::ImagePlan plan;
    plan.modules = toolfixture::TextSignModules(false);
    plan.modules.push_back({award::kEpaLogoId, "AWARDEPA.BIN", cells});
    rom::Bytes cut = fullScreen;
    cut.resize(4000);
    plan.modules.push_back({award::kLogoId, "logo.bmp", cut});
    toolfixture::WriteBytes(box.path("broken.bin"), toolfixture::MakeImage(plan));
    const QString brokenLine = "The BIOS holds a full-screen logo, but the logo is an AWBM picture that cannot be drawn (";
    Outcome broken = bootcrest({"show-logo", "--image", file("broken.bin")});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(broken.err.contains(brokenLine)) << broken.err.toStdString();
    broken = bootcrest({"show-logo", "--epa", "--image", file("broken.bin")});
    EXPECT_EQ(broken.status, 0) << broken.err.toStdString();
    EXPECT_TRUE(broken.out.startsWith(brokenLine)) << broken.out.toStdString();
    EXPECT_TRUE(broken.out.endsWith(".\nEPA logo: cell form, 17 x 6 cells (136 x 84)\n")) << broken.out.toStdString();

    // On the chip too; the text names both logos.
    useBoard(ReadBytes(box.path("awbm-alone.bin")), "auto");
    Outcome r = bootcrest({"show-logo", "--epa", "-o", file("chip-epa.bmp")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "The BIOS holds no full-screen logo.\nEPA logo: AWBM 136 x 84\nWritten to " + file("chip-epa.bmp") + "\n");
    EXPECT_EQ(ReadBytes(box.path("chip-epa.bmp")), ReadBytes(box.path("awbm-alone-epa.bmp")));
    r = bootcrest({"show-logo", "--epa", "-o", file("chip-epa.bmp")});
    EXPECT_EQ(r.status, 1) << "an existing file is never replaced";
}

// check --image measures against the file's room and form, not the board's.
TEST_F(CommandLine, CheckOnAnImageFileMeasuresAgainstItsRoomAndForm)
{
    useBoard(BoardImage(false), "auto");
    const rom::Bytes image = BoardImage(true);
    toolfixture::WriteBytes(box.path("awbm-board.bin"), image);
    const rom::Bytes logo16 = toolfixture::MakeBmp(640, 464, 4, 5);
    toolfixture::WriteBytes(box.path("logo16.bmp"), logo16);

    Outcome r = bootcrest({"check", "--json", "--image", file("awbm-board.bin"), file("logo16.bmp"),
                           sample("Sunrise.bmp")});
    EXPECT_EQ(r.status, 1) << "a 256-colour picture cannot become an AWBM logo";
    ASSERT_EQ(r.objects().size(), 2u) << r.out.toStdString() << r.err.toStdString();
    const QJsonObject fits = r.objects()[0];
    EXPECT_TRUE(fits["fits"].toBool()) << fits["reason"].toString().toStdString();
    std::string error;
    const std::size_t cost = award::LogoCost(image, logo16, award::LogoFormat::Auto, error);
    EXPECT_EQ(fits["compressedSize"].toInteger(), static_cast<qint64>(cost)) << error;
    award::ImageInfo info;
    ASSERT_TRUE(award::ReadImage(image, info, error));
    EXPECT_EQ(fits["logoSpace"].toInteger(), static_cast<qint64>(std::min<std::size_t>(award::LogoRoom(info), 88 * 1024)));
    EXPECT_FALSE(r.objects()[1]["fits"].toBool());
    EXPECT_TRUE(r.objects()[1]["reason"].toString().contains("16", Qt::CaseInsensitive))
        << r.objects()[1]["reason"].toString().toStdString();

    box.write("junk.bin", std::string(4096, 'x'));
    r = bootcrest({"check", "--image", file("junk.bin"), file("logo16.bmp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("is not a whole Award BIOS image")) << r.err.toStdString();

    const struct {
        QStringList args;
        const char* inErr;
    } misuse[] = {
        {{"update", "--image", file("awbm-board.bin"), file("logo16.bmp")}, "needs either -o OUT or --in-place"},
        {{"remove", "--image", file("awbm-board.bin"), "-o", file("x.bin"), "--in-place"}, "needs either -o OUT or --in-place"},
        {{"update", "--in-place", file("logo16.bmp")}, "--in-place is for update and remove with --image"},
        {{"backup", "--image", file("awbm-board.bin")}, "--image is for check, update, remove, show-logo and setup"},
        {{"remove", "-o", file("x.bin")}, "-o is for show-logo and backup"},
    };
    for (const auto& m : misuse) {
        SCOPED_TRACE(m.args.join(' ').toStdString());
        r = bootcrest(m.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(m.inErr)) << r.err.toStdString();
    }

    // An existing output is never replaced, and the input is never written without --in-place.
    box.write("taken.bin", "mine");
    r = bootcrest({"update", "--image", file("awbm-board.bin"), "-o", file("taken.bin"), file("logo16.bmp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("exists already")) << r.err.toStdString();
    EXPECT_EQ(box.read("taken.bin"), "mine");
    EXPECT_EQ(ReadBytes(box.path("awbm-board.bin")), image);
}

// An explicit LOGO_FORMAT=BMP on a BIOS that carries the AWBM form: check and update say so
// once each, and the JSON results carry it.
TEST_F(CommandLine, AnExplicitBmpOnAnAwbmBoardIsWarnedOfOnce)
{
    useBoard(BoardImage(true), "BMP");
    const rom::Bytes logo16 = toolfixture::MakeBmp(640, 464, 4, 5);
    toolfixture::WriteBytes(box.path("logo16.bmp"), logo16);
    Outcome r = bootcrest({"check", "--json", file("logo16.bmp"), file("logo16.bmp")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.count("warning:"), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("AWBM")) << r.err.toStdString();
    ASSERT_EQ(r.objects().size(), 2u);
    for (const QJsonObject& o : r.objects())
        EXPECT_TRUE(o["warning"].toString().contains("AWBM"));

    r = bootcrest({"update", "--yes", "--json", file("logo16.bmp")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.count("AWBM form"), 1) << r.err.toStdString();
    ASSERT_EQ(r.objects().size(), 1u);
    EXPECT_TRUE(r.objects()[0]["warning"].toString().contains("AWBM"));
    EXPECT_EQ(LogoOf(chip()), logo16) << "the user's word stands: the BMP itself";

    useBoard(BoardImage(true), "AWBM");
    r = bootcrest({"check", file("logo16.bmp")});
    EXPECT_FALSE(r.err.contains("warning")) << r.err.toStdString();
}

// Set up for one BIOS with another on the chip: check and list name setup, update and
// remove refuse and name it, and restore programs another BIOS only with --force.
TEST_F(CommandLine, AnotherBiosThanTheOneSetUpForIsNotWritten)
{
    useBoard(BoardImage(true), "AWBM");
    toolfixture::ImagePlan plan;
    plan.modules = toolfixture::AwbmBoardModules();
    plan.modules[0].data[77] ^= 0x42; // another board's system BIOS
    const rom::Bytes other = toolfixture::MakeImage(plan);
    toolfixture::WriteBytes(box.path("Board/chip.bin"), other);
    toolfixture::WriteBytes(box.path("sample.bin"), other); // as the last save of the chip left it
    box.write("Board/chip.bin.wp", "protected\n");
    toolfixture::WriteBytes(box.path("logo16.bmp"), toolfixture::MakeBmp(640, 464, 4, 5));

    for (const QStringList& args : {QStringList{"check", file("logo16.bmp")}, QStringList{"list"}}) {
        const Outcome r = bootcrest(args);
        EXPECT_TRUE(r.err.contains("note:") && r.err.contains("`bootcrest setup`")) << r.err.toStdString();
    }
    for (const QStringList& args : {QStringList{"update", "--yes", "--json", file("logo16.bmp")},
                                    QStringList{"remove", "--yes", "--json"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = bootcrest(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains("but the program was set up for")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("`bootcrest setup`")) << r.err.toStdString();
        ASSERT_FALSE(r.objects().empty()) << r.out.toStdString();
        EXPECT_EQ(r.objects().back()["outcome"].toString(), "other-bios");
        EXPECT_EQ(chip(), other);
        EXPECT_TRUE(locked());
    }

    toolfixture::WriteBytes(box.path("Board/chip.bin"), BoardImage(true));
    toolfixture::WriteBytes(box.path("copy.bin"), other);
    Outcome r = bootcrest({"restore", "--yes", file("copy.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("--force")) << r.err.toStdString();
    EXPECT_EQ(chip(), BoardImage(true));
    r = bootcrest({"restore", "--yes", "--force", file("copy.bin")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(chip(), other);

    r = bootcrest({"check", "--force", file("logo16.bmp")});
    EXPECT_EQ(r.status, 2) << "--force is for update and restore";
}

// backup keeps whatever the chip holds and says what is wrong with it; a damaged chip is
// refused for editing with the way out.
TEST_F(CommandLine, BackupKeepsAnyChipAndADamagedChipIsNotEdited)
{
    const rom::Bytes good = BoardImage(false);
    rom::Bytes damaged = good;
    award::ImageInfo info;
    std::string error;
    ASSERT_TRUE(award::ReadImage(damaged, info, error)) << error;
    damaged[info.modules[0].header.DataOffset() + 10] ^= 0x5A;
    rom::Bytes junk(256 * 1024, 0x5A);

    const struct {
        const char* name;
        const rom::Bytes* chip;
        const char* warning;
    } cases[] = {
        {"sound", &good, nullptr},
        {"damaged", &damaged, "the copy is a damaged Award BIOS image"},
        {"not an image", &junk, "the copy is not a whole Award BIOS image"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useBoard(*c.chip, "BMP");
        const std::string copy = "copy" + std::to_string(++n) + ".bin";
        Outcome r = bootcrest({"backup", "--json", "-o", file(copy)});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(ReadBytes(box.path(copy)), *c.chip);
        ASSERT_EQ(r.objects().size(), 1u) << r.out.toStdString();
        if (c.warning) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("warning: ") + c.warning)) << r.err.toStdString();
            EXPECT_TRUE(r.objects()[0]["warning"].toString().startsWith(c.warning));
        } else {
            EXPECT_FALSE(r.objects()[0].contains("warning"));
        }
    }

    useBoard(damaged, "BMP");
    toolfixture::WriteBytes(box.path("sample.bin"), good); // as the last good save left it
    toolfixture::WriteBytes(box.path("logo16.bmp"), toolfixture::MakeBmp(640, 464, 4, 5));
    for (const QStringList& args : {QStringList{"update", "--yes", file("logo16.bmp")}, QStringList{"remove", "--yes"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = bootcrest(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains("damaged")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("looks damaged (")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("`bootcrest restore FILE`")) << r.err.toStdString();
        EXPECT_EQ(chip(), damaged);
        EXPECT_TRUE(locked());
    }

    // show-logo names the damage too, never the flash utility, with the same way back.
    const Outcome shown = bootcrest({"show-logo"});
    EXPECT_EQ(shown.status, 1);
    EXPECT_TRUE(shown.err.contains("The BIOS on the chip looks damaged (")) << shown.err.toStdString();
    EXPECT_FALSE(shown.err.contains("WinFlash.exe left")) << shown.err.toStdString();
    EXPECT_TRUE(shown.err.contains("`bootcrest restore FILE`")) << shown.err.toStdString();
}

void CommandLine::WholeRoadOnEveryForm(const std::string& state)
{
    const auto at = [&](const std::string& name) { return state + "/" + name; };
    ASSERT_TRUE(MakePhotoLike(1024, 768).save(QString::fromStdString(box.path("photo.png"))));
    for (const toolfixture::FormImage& c : toolfixture::FormImages()) {
        SCOPED_TRACE(c.name);
        box.writeBoard(0xB3, 1, 6);
        const std::string shippedIni = box.read("Board.ini");
        toolfixture::WriteBytes(box.path("Board/flash.rom"), c.image);
        // A board met for the first time: its description and chip come from the shipped ones.
        for (const char* name : {"Board/chip.bin", "Board/chip.bin.wp"})
            std::remove(at(name).c_str());
        if (state != box.dir())
            for (const char* name : {"Board.ini", "sample.bin"})
                std::remove(at(name).c_str());
        const auto chipNow = [&] { return ReadBytes(at("Board/chip.bin")); };

        Outcome r = bootcrest({"setup", "--yes"});
        if (!c.form) {
            EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("no module carries the AWBM form")) << r.err.toStdString();
            EXPECT_EQ(TextOf(at("Board.ini")), shippedIni);
            EXPECT_EQ(chipNow(), c.image);
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        const bool awbm = *c.form == award::LogoForm::Awbm;
        EXPECT_TRUE(QString::fromStdString(TextOf(at("Board.ini")))
                        .contains(awbm ? "LOGO_FORMAT=AWBM" : "LOGO_FORMAT=BMP"));
        EXPECT_EQ(ReadBytes(at("sample.bin")), c.image);

        const QString logoPath = file(std::string(c.name) + ".bmp");
        std::remove(logoPath.toStdString().c_str());
        r = bootcrest({"make-logo", file("photo.png"), logoPath, "--fit"});
        ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        const rom::Bytes picture = ReadBytes(logoPath.toStdString());
        EXPECT_EQ(QImage(logoPath).colorCount(), awbm ? 16 : 256);

        r = bootcrest({"update", "--yes", "--json", logoPath});
        ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.objects().back()["outcome"].toString(), "programmed");
        EXPECT_FALSE(r.err.contains("warning")) << r.err.toStdString();
        award::Bytes expected;
        std::string why;
        ASSERT_TRUE(award::LogoModuleData(picture, *c.form, expected, why)) << why;
        EXPECT_EQ(LogoOf(chipNow()), expected) << "the logo in the board's form, as converted";
        QString editWhy;
        EXPECT_TRUE(rom::CheckEdit(c.image, chipNow(), &expected, editWhy)) << editWhy.toStdString();

        r = bootcrest({"show-logo", "--json"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.objects().back()["logo"].toObject()["format"].toString(), awbm ? "AWBM" : "Windows BMP");

        r = bootcrest({"remove", "--yes"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(rom::CheckEdit(c.image, chipNow(), nullptr, editWhy)) << editWhy.toStdString();
        if (c.held == award::HeldLogo::None) {
            EXPECT_EQ(chipNow(), c.image);
        }
        EXPECT_EQ(TextOf(at("Board/chip.bin.wp")), "protected\n");

        // The backups list says what each copy was taken before.
        r = bootcrest({"backups"});
        EXPECT_TRUE(r.out.contains(QString("before update with %1.bmp").arg(c.name))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("before removing the logo")) << r.out.toStdString();
    }
}

// The whole road as a user with a real board takes it, over the forms a board's image can
// tell: the board's image is the chip's content and Board.ini is the shipped one; setup reads
// the chip and decides, make-logo fits a photo to what setup found, update programs it, the
// BIOS shows the picture as converted, and remove leaves the chip as it was. An image that
// tells no form is refused by setup and nothing changes.
TEST_F(CommandLine, FromSetupToTheLogoOnEveryFormAnImageTells)
{
    WholeRoadOnEveryForm(box.dir());
}

// The same road in an installed copy: every file the road writes is in the user's XDG
// folders, and the program directory keeps only what was shipped.
TEST_F(CommandLine, FromSetupToTheLogoOnEveryFormInAnInstalledCopy)
{
    box.write(platform::kInstalledMarker, "installed\n");
    box.mkdir("home");
    extraEnv = {{"HOME", file("home")},
                {"XDG_CONFIG_HOME", file("home/config")},
                {"XDG_DATA_HOME", file("home/data")},
                {"XDG_CACHE_HOME", file("home/cache")}};
    WholeRoadOnEveryForm(box.path("home/data/bootcrest"));
    for (const char* written : {"Board/chip.bin", "Board/chip.bin.wp", "utility/backup", "utility/old.bin",
                                "utility/bios.Bmp", "utility/job.journal", "RATE.TXT", "Bootcrest.INI"})
        EXPECT_FALSE(box.exists(written)) << written << " was written into the program directory";
    EXPECT_TRUE(QDir(file("MyLink")).isEmpty());
}

// The small logo's road as a user takes it on a board of each form: setup takes the board
// (one that shows no full-screen logo for its EPA logo alone), make-logo --epa makes a photo
// into the board's own form, update --epa programs it and the chip holds it as made while a
// full-screen logo stays; remove --epa and restoring the original each give the chip back
// byte for byte; --image does the same on a file.
TEST_F(CommandLine, FromSetupToTheEpaLogoOnBothForms)
{
    ASSERT_TRUE(MakePhotoLike(1024, 768).save(file("photo.png")));
    const struct {
        const char* name;
        std::vector<toolfixture::ModulePlan> modules;
        award::EpaForm form;
        bool fullScreen; // the BIOS shows a full-screen logo
    } cases[] = {
        {"cell", toolfixture::EpaOnlyModules(), award::EpaForm::Cell, false},
        {"awbm", toolfixture::AwbmBoardModules(), award::EpaForm::Awbm, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toolfixture::ImagePlan plan;
        plan.modules = c.modules;
        plan.areaSum = toolfixture::AreaSum::Carried;
        const rom::Bytes image = toolfixture::MakeImage(plan);
        box.writeBoard(0xB3, 1, 6);
        toolfixture::WriteBytes(box.path("Board/flash.rom"), image);
        for (const char* name : {"Board/chip.bin", "Board/chip.bin.wp"})
            std::remove(box.path(name).c_str());
        QDir(file("utility/backup")).removeRecursively();
        const auto chip = [&] { return ReadBytes(box.path("Board/chip.bin")); };
        const auto epaOf = [](const rom::Bytes& bytes) {
            award::ImageInfo info;
            std::string why;
            EXPECT_TRUE(award::ReadImage(bytes, info, why)) << why;
            return award::ReadEpaLogo(bytes, info);
        };

        Outcome r = bootcrest({"setup", "--yes"});
        ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out.contains("This BIOS shows no full-screen logo"), !c.fullScreen) << r.out.toStdString();
        EXPECT_EQ(r.out.contains("the program is set up for that one alone"), !c.fullScreen) << r.out.toStdString();

        const QString small = file(std::string("small-") + c.name + ".bmp");
        r = bootcrest({"make-logo", "--epa", file("photo.png"), small});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const rom::Bytes picture = ReadBytes(small.toStdString());
        award::Bytes data;
        std::string why;
        EXPECT_TRUE(award::EpaModuleDataForForm(picture, c.form, data, why)) << "made in the board's own form: " << why;
        // check tells it for the EPA logo by its size, on the board and on an image file,
        // and update without --epa points to it.
        for (const QStringList& args : {QStringList{"check", "--json", small},
                                        QStringList{"check", "--json", "--image", file("Board/flash.rom"), small}}) {
            r = bootcrest(args);
            EXPECT_EQ(r.status, 0) << args.join(' ').toStdString() << r.err.toStdString();
            ASSERT_FALSE(r.objects().empty()) << r.out.toStdString();
            EXPECT_EQ(r.objects().back()["for"].toString(), "EPA");
            EXPECT_TRUE(r.objects().back()["fits"].toBool());
            EXPECT_GT(r.objects().back()["compressedSize"].toInt(), 0);
            EXPECT_LT(r.objects().back()["compressedSize"].toInt(), r.objects().back()["logoSpace"].toInt());
        }
        r = bootcrest({"update", "--yes", small});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains("give --epa to write it as that")) << r.err.toStdString();

        rom::Bytes fullScreenLogo;
        if (c.fullScreen) {
            r = bootcrest({"make-logo", "--fit", file("photo.png"), file("full.bmp")});
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
            ASSERT_EQ(bootcrest({"update", "--yes", file("full.bmp")}).status, 0);
            ASSERT_EQ(rom::FindLogo(chip(), &fullScreenLogo, nullptr), rom::LogoState::Present);
        } else {
            r = bootcrest({"update", "--yes", sample("Sunrise.bmp")});
            EXPECT_EQ(r.status, 1) << "the full-screen logo stays refused";
            EXPECT_TRUE(r.err.contains("shows no full-screen logo")) << r.err.toStdString();
        }
        const rom::Bytes before = chip();

        r = bootcrest({"update", "--epa", "--yes", "--json", small});
        ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.objects().back()["outcome"].toString(), "programmed");
        ASSERT_TRUE(epaOf(before).logo);
        award::Bytes expected;
        ASSERT_TRUE(award::EpaModuleData(picture, *epaOf(before).logo, expected, why)) << why;
        EXPECT_EQ(epaOf(chip()).data, expected) << "the chip holds the small logo as made";
        QString editWhy;
        EXPECT_TRUE(rom::CheckEdit(before, chip(), &expected, editWhy, rom::kEpaLogoModule)) << editWhy.toStdString();
        if (c.fullScreen) {
            rom::Bytes still;
            ASSERT_EQ(rom::FindLogo(chip(), &still, nullptr), rom::LogoState::Present);
            EXPECT_EQ(still, fullScreenLogo) << "the full-screen logo still shows";
        }

        r = bootcrest({"remove", "--epa", "--yes"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(chip(), before);

        ASSERT_EQ(bootcrest({"update", "--epa", "--yes", small}).status, 0);
        const QStringList originals = QDir(file("utility/backup")).entryList({"original-*.bin"});
        ASSERT_EQ(originals.size(), 1) << originals.join(' ').toStdString();
        r = bootcrest({"restore", "--yes", file("utility/backup/" + originals[0].toStdString())});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(chip(), image) << "restoring the original gives the chip byte for byte";
        EXPECT_EQ(box.read("Board/chip.bin.wp"), "protected\n");

        // On an image file: in, and back out to the image as it was.
        for (const char* name : {"epa-in.bin", "epa-back.bin"})
            std::remove(box.path(name).c_str());
        r = bootcrest({"update", "--epa", "--image", file("Board/flash.rom"), "-o", file("epa-in.bin"), small});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(epaOf(ReadBytes(box.path("epa-in.bin"))).data, expected);
        r = bootcrest({"remove", "--epa", "--image", file("epa-in.bin"), "-o", file("epa-back.bin")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(ReadBytes(box.path("epa-back.bin")), image);
    }

    // The small logo's options in the wrong place are usage errors.
    for (const QStringList& args : {QStringList{"restore", "--epa", "x.bin"}, QStringList{"update", "--epa", "--force", "x.bmp"}}) {
        const Outcome r = bootcrest(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString() << r.err.toStdString();
    }
}

// Only no argument or a file to open starts the window: a mistyped command or an unknown
// option is a usage error even where a display is there, and no command without a display
// is one line of refusal, never Qt's abort.
TEST_F(CommandLine, WhatIsNotACommandIsAUsageErrorAndNoDisplayIsARefusal)
{
    const struct {
        QStringList args;
        const char* reason;
    } cases[] = {
        {{"updte"}, "bootcrest: unknown command updte"},
        {{"frobnicate", "--yes"}, "bootcrest: unknown command frobnicate"},
        {{"--frobnicate"}, "bootcrest: unknown option --frobnicate"},
    };
    for (const auto& c : cases)
        for (const QString& platform : {QString(), QString("offscreen")}) {
            SCOPED_TRACE((c.args.join(' ') + " " + platform).toStdString());
            const Outcome r = bootcrest(c.args, platform);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, QString(c.reason) + "\nTry 'bootcrest --help'.\n");
            EXPECT_EQ(r.out, QString());
        }

    const Outcome r = bootcrest({});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("bootcrest: no display to open the window on")) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("commands work without one, see bootcrest --help\n")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
}

// show-logo -o, like every writing command, leaves a file that is there as it is.
TEST_F(CommandLine, ShowLogoNeverReplacesAFile)
{
    ASSERT_EQ(bootcrest({"update", "--yes", sample("Sunrise.bmp")}).status, 0);
    for (const char* name : {"keep.png", "keep.bmp"}) {
        SCOPED_TRACE(name);
        box.write(name, "mine");
        const Outcome r = bootcrest({"show-logo", "--json", "-o", file(name)});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(file(name) + " exists already; it is not replaced")) << r.err.toStdString();
        ASSERT_EQ(r.objects().size(), 1u) << r.out.toStdString();
        EXPECT_FALSE(r.objects()[0]["ok"].toBool());
        EXPECT_EQ(box.read(name), "mine");
    }
}

// --json gives one object for one result, also for a logo that is written but does not fit.
TEST_F(CommandLine, ALogoThatDoesNotFitIsOneJsonObject)
{
    box.writeBoard(0xB3, 1, 0, 4); // a small logo space
    ASSERT_TRUE(MakePhotoLike(800, 600).save(file("photo.png")));
    Outcome r = bootcrest({"make-logo", "--json", "--colours", "256", file("photo.png"), file("big.bmp")});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    ASSERT_EQ(r.objects().size(), 1u) << r.out.toStdString();
    const QJsonObject result = r.objects()[0];
    EXPECT_FALSE(result["ok"].toBool());
    EXPECT_FALSE(result["fits"].toBool());
    EXPECT_TRUE(result["error"].toString().contains("does not fit")) << result["error"].toString().toStdString();
    EXPECT_EQ(result["output"].toString(), file("big.bmp"));

    // Without --json the result is on standard output and the reason on standard error.
    r = bootcrest({"make-logo", "--colours", "256", file("photo.png"), file("big2.bmp")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("does not fit")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("was written but does not fit")) << r.err.toStdString();
}

// A file name is bytes: one that is not UTF-8 is read as it is named.
TEST_F(CommandLine, AFileNameThatIsNotUtf8IsRead)
{
    box.write("caf\xe9.bmp", box.read("BmpDir/Sunrise.bmp"));
    ASSERT_TRUE(MakePhotoLike(800, 600).save(file("photo.png")));
    box.write("ph\xf6to.png", box.read("photo.png"));
    const QString logo = file("caf") + "\\351.bmp";
    const QString photo = file("ph") + "\\366to.png";

    Outcome r = bootcrest({"check", logo}, {}, 1);
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    r = bootcrest({"make-logo", "--fit", photo, file("made.bmp")}, {}, 2);
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(box.exists("made.bmp"));
    r = bootcrest({"update", "--yes", logo}, {}, 2);
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_NE(chip(), original);
    // The sandbox is removed by Qt, which cannot name these two.
    ::unlink(box.path("caf\xe9.bmp").c_str());
    ::unlink(box.path("ph\xf6to.png").c_str());
}

// When no instance marker can be had (its place is taken), the window says so and runs; the
// command line cannot see such a window, so it writes neither the chip nor the settings.
TEST_F(CommandLine, WithoutAnInstanceMarkerNothingIsWritten)
{
    box.mkdir("elsewhere");
    // The marker of this program directory's copies, made something that cannot be locked.
    const std::string marker = platform::InstanceMarker::MarkerName(platform::InstanceMarker::OwnStateDir());
    ASSERT_EQ(::symlink(box.path("elsewhere/marker").c_str(), box.path(marker).c_str()), 0);
    box.write("copy.bin", std::string(original.begin(), original.end()));
    const std::string ini = box.read("Board.ini");
    const QStringList commands[] = {
        {"update", "--yes", sample("Sunrise.bmp")},
        {"remove", "--yes"},
        {"restore", "--yes", file("copy.bin")},
        {"setup", "--yes", "--image", file("copy.bin")},
    };
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = bootcrest(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains("cannot make sure that no other copy of Bootcrest is running: the marker "))
            << r.err.toStdString();
        EXPECT_FALSE(box.exists("utility/old.bin"));
        EXPECT_EQ(box.read("Board.ini"), ini);
        EXPECT_FALSE(box.exists("Board/chip.bin") && chip() != original);
    }
    EXPECT_EQ(bootcrest({"check", sample("Sunrise.bmp")}).status, 0) << "reading needs no marker";
}

// Ctrl+C, SIGTERM and SIGHUP while the command line writes the chip: before programming the
// job is cancelled, the chip keeps its BIOS and is locked again; once programming has begun
// it is finished and checked first. Either way the status tells the signal and the words
// say what the chip holds.
TEST_F(CommandLine, ASignalStopsTheJobInOrderAndLocksTheChip)
{
    const struct {
        const char* name;
        const char* tool;         // the stand-in slowed down
        std::string behaviour;
        const char* runningWhen;  // the tool-log text that shows the slow step has begun
        int signal;
        bool programmed;
        const char* words;
    } cases[] = {
        {"Ctrl+C while editing", "Cbrom.exe", "sleep 20000\nexit 0", "Cbrom.exe", SIGINT, false,
         "Cancelled before programming"},
        {"SIGTERM while editing", "Cbrom.exe", "sleep 20000\nexit 0", "Cbrom.exe", SIGTERM, false,
         "Cancelled before programming"},
        {"SIGHUP while programming", "WinFlash.exe",
         "when=virtual.bin copy ../Board/chip.bin $2\nwhen=virtual.bin exit 0\n"
         "when=old.bin sleep 1500\nwhen=old.bin copy old.bin ../Board/chip.bin\nexit 0",
         "/Py", SIGHUP, true, "read back correctly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toolfixture::WriteBytes(box.path("Board/chip.bin"), original);
        box.write("Board/chip.bin.wp", "protected\n");
        box.copyFromProgramDir("utility/Cbrom.exe");
        box.copyFromProgramDir("utility/WinFlash.exe");
        box.installFakeTool(c.tool, c.behaviour);
        std::remove(box.path("utility/tools.log").c_str());

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(box.dir()));
        for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it)
            env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
        p.start(QString::fromStdString(BuiltProgramDir() + "/bootcrest"),
                {"update", "--program-dir", QString::fromStdString(box.dir()), "--yes", sample("Tiles16.bmp")});
        ASSERT_TRUE(p.waitForStarted());
        for (int waited = 0; box.read("utility/tools.log").find(c.runningWhen) == std::string::npos; waited += 20) {
            ASSERT_LT(waited, 60000) << "the slow step never began";
            QThread::msleep(20);
        }
        ::kill(static_cast<pid_t>(p.processId()), c.signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + c.signal) << err.toStdString();
        EXPECT_TRUE(err.contains("stopped by a signal")) << err.toStdString();
        EXPECT_TRUE(err.contains(c.words)) << err.toStdString();
        EXPECT_TRUE(locked());
        EXPECT_EQ(chip() != original, c.programmed);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(box.path("utility/job.journal"))))
            << "a job that ended locked leaves no record";
    }
    box.copyFromProgramDir("utility/Cbrom.exe");
    box.copyFromProgramDir("utility/WinFlash.exe");
}

// A job cut short earlier is told before every command, with what to do; `lock` puts the
// protection back on and the record goes.
TEST_F(CommandLine, AJobCutShortIsToldAndLockPutsTheProtectionBack)
{
    toolfixture::WriteBytes(box.path("Board/chip.bin"), original);
    box.write("Board/chip.bin.wp", "unprotected\n");
    box.write("utility/job.journal", "job=update\nstage=unlocking\nstarted=2026-12-16T10:00:00\n");
    Outcome r = bootcrest({"show-logo"});
    EXPECT_TRUE(r.err.contains("warning: An earlier update (started 2026-12-16T10:00:00) did not finish "
                               "before programming"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("To lock it: bootcrest lock")) << r.err.toStdString();
    EXPECT_EQ(r.err.count("An earlier update"), 1);

    r = bootcrest({"lock", "--json"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(r.objects().size(), 1u);
    EXPECT_TRUE(r.objects()[0]["locked"].toBool());
    EXPECT_TRUE(locked());
    EXPECT_FALSE(QFileInfo::exists(file("utility/job.journal")));
    r = bootcrest({"show-logo"});
    EXPECT_FALSE(r.err.contains("An earlier")) << r.err.toStdString();
}

// A board whose BIOS draws its AWBM logo in the 16 standard colours: setup records it, the
// logo made for it, the logo written and the logo saved back from the chip are all in those
// colours and pass the check, and a 16-colour bitmap of another palette is refused by the
// check on the board and on its image file alike.
TEST_F(CommandLine, ABoardOfTheStandardColoursGetsLogosInThemOnly)
{
    toolfixture::ImagePlan plan;
    plan.modules = toolfixture::TextSignModules(true);
    const rom::Bytes image = toolfixture::MakeImage(plan);
    toolfixture::WriteBytes(box.path("board.bin"), image);
    toolfixture::WriteBytes(box.path("Board/flash.rom"), image);
    std::remove(box.path("Board/chip.bin").c_str());
    Outcome r = bootcrest({"setup", "--json", "--image", file("board.bin")});
    ASSERT_FALSE(r.objects().empty()) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.objects()[0]["palette"].toString(), "standard") << r.out.toStdString();
    r = bootcrest({"setup", "--yes", "--image", file("board.bin")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("16 standard colours")) << r.out.toStdString();
    EXPECT_TRUE(box.read("Board.ini").find("LOGO_PALETTE=standard") != std::string::npos) << box.read("Board.ini");

    QImage photo(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 800, y * 255 / 600, (x + y) % 256));
    ASSERT_TRUE(photo.save(file("photo.png")));
    r = bootcrest({"make-logo", "--fit", file("photo.png"), file("made.bmp")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(award::BmpHasStandardPalette(ReadBytes(box.path("made.bmp"))));

    const rom::Bytes otherPalette = toolfixture::MakeBmp(640, 464, 4, 5);
    toolfixture::WriteBytes(box.path("logo16.bmp"), otherPalette);
    for (const QStringList& args : {QStringList{"check", file("logo16.bmp")},
                                    QStringList{"check", "--image", file("board.bin"), file("logo16.bmp")}}) {
        r = bootcrest(args);
        EXPECT_EQ(r.status, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains("16 standard colours")) << r.out.toStdString() << r.err.toStdString();
    }

    r = bootcrest({"check", file("made.bmp")});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    r = bootcrest({"update", "--yes", file("made.bmp")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    award::AwbmPicture written;
    std::string error;
    ASSERT_TRUE(award::DecodeAwbm(LogoOf(chip()), written, error)) << error;
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(written.palette[i][1], award::kStandardColours[i][1] >> 2) << i;

    r = bootcrest({"show-logo", "-o", file("saved.bmp")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("16 standard colours")) << r.out.toStdString();
    r = bootcrest({"check", file("saved.bmp")});
    EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
}
