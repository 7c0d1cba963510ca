/*
 * Builds a throw-away program folder in a QTemporaryDir and, while a Sandbox lives, points the
 * program-directory override and g_iniPath at it. Files are either written there or copied in from
 * the built program directory. A fake tool is the fake_tool binary copied under the tool's name,
 * with a behaviour file beside it.
 */
#include "support/sandbox.h"

#include "app/settings.h"
#include "platform/programdir.h"
#include "biosrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <iterator>
#include <sstream>

std::string BuiltProgramDir() { return BOOTCREST_PROGRAM_DIR; }
std::string FakeToolPath() { return std::string(BOOTCREST_TEST_HELPERS_DIR) + "/fake_tool"; }

// Returns empty when ReadImage refuses the bytes. With "auto", BIOS_LOGO takes the form read from
// the image, or "none" when no form is found.
std::string BiosRecordKeys(const std::vector<std::uint8_t>& image, const std::string& logo)
{
    award::ImageInfo info;
    std::string error;
    if (!award::ReadImage(image, info, error))
        return {};
    const award::BiosRecord record = award::RecordBios(image, info);
    std::string shows = logo;
    if (logo == "auto") {
        const award::LogoFormFindings findings = award::ReadLogoForm(image, info);
        shows = findings.form ? std::string(award::LogoFormName(*findings.form)) : "none";
    }
    return "BIOS_ID=" + record.idText + "\nBIOS_SUM=" + award::FormatBiosSum(record.sum) +
           "\nBIOS_BYTES=" + std::to_string(record.imageBytes) + "\nBIOS_LOGO=" + shows + "\n";
}

std::string SeedBiosRecordKeys()
{
    std::ifstream in(BuiltProgramDir() + "/Board/flash.rom", std::ios::binary);
    const award::Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return BiosRecordKeys(image, "BMP");
}

// m_tmp is declared before m_dir, so the temporary folder exists when its path is taken.
Sandbox::Sandbox() : m_dir(m_tmp.path().toStdString())
{
    platform::SetProgramDirOverride(m_dir);
    // Runs after the override, so the ini path is taken inside the sandbox folder.
    InitIniPath();
    mkdir("utility");
    mkdir("MyLink");
}

Sandbox::~Sandbox()
{
    platform::SetProgramDirOverride({});
    g_iniPath.clear();
}

std::string Sandbox::write(const std::string& relative, const std::string& content) const
{
    std::string full = path(relative);
    QDir().mkpath(QFileInfo(QString::fromStdString(full)).path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << content;
    return full;
}

std::string Sandbox::read(const std::string& relative) const
{
    std::ifstream in(path(relative), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Sandbox::exists(const std::string& relative) const
{
    return QFileInfo::exists(QString::fromStdString(path(relative)));
}

void Sandbox::mkdir(const std::string& relative) const
{
    QDir().mkpath(QString::fromStdString(path(relative)));
}

void Sandbox::copyFromProgramDir(const std::string& relative) const
{
    QString target = QString::fromStdString(path(relative));
    QDir().mkpath(QFileInfo(target).path());
    // QFile::copy does not overwrite an existing file, so the old copy is removed first.
    QFile::remove(target);
    QFile::copy(QString::fromStdString(BuiltProgramDir() + "/" + relative), target);
}

void Sandbox::writeBoard(int serviceVersion, int biosType, int logoSpaceCode,
                         int logoSpaceKb) const
{
    copyFromProgramDir("Probekit.dll");
    std::ostringstream ini;
    // Example: writeBoard(3, 1, 2) writes SERVICE_VERSION=3, BIOS_TYPE=1, LOGO_SPACE_CODE=2 and
    // LOGO_SPACE_KB=0, then the seed keys.
    ini << "[BOARD]\nSERVICE_VERSION=" << serviceVersion << "\nBIOS_TYPE=" << biosType
        << "\nLOGO_SPACE_CODE=" << logoSpaceCode << "\nLOGO_SPACE_KB=" << logoSpaceKb << "\n"
        << SeedBiosRecordKeys();
    write("Board.ini", ini.str());
}

void Sandbox::installFakeBoard() const
{
    copyFromProgramDir("Board/flash.rom");
    copyFromProgramDir("utility/Cbrom.exe");
    // chip.bin starts as a copy of flash.rom. If chip.bin already exists it is kept, because
    // QFile::copy does not overwrite.
    QFile::copy(QString::fromStdString(path("Board/flash.rom")),
                QString::fromStdString(path("Board/chip.bin")));
    // The program is set up for the board's own BIOS, as setup leaves it.
    const std::string ini = read("Board.ini");
    // The keys are added only when Board.ini has none, after a line break if the text lacks one:
    // "A=1" becomes "A=1", a line break, "[BOARD]", then the keys.
    if (ini.find("BIOS_SUM=") == std::string::npos)
        write("Board.ini", ini + (ini.empty() || ini.back() == '\n' ? "" : "\n") + "[BOARD]\n" + SeedBiosRecordKeys());
    installFakeTool("Romlock.exe");
    // Called with virtual.bin as its first argument, WinFlash copies the chip file to its second
    // argument and exits. Any other call copies old.bin from its working folder over the chip
    // file.
    installFakeTool("WinFlash.exe", "when=virtual.bin copy ../Board/chip.bin $2\n"
                                    "when=virtual.bin exit 0\n"
                                    "copy old.bin ../Board/chip.bin\nexit 0");
}

void Sandbox::installFakeTool(const std::string& name, const std::string& behaviour) const
{
    QString target = QString::fromStdString(path("utility/" + name));
    QFile::remove(target);
    QFile::copy(QString::fromStdString(FakeToolPath()), target);
    // The owner's execute bit lets the copied file run as a program.
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write("utility/" + name + ".behaviour", behaviour + "\n");
}
