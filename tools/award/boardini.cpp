/*
 * Reads the [BOARD] section of Board.ini into a BoardIni, checking each known key's value and
 * stopping at the first bad one with its line number. ParseBoardNumber is the shared number reader
 * for these keys and, through ParseBiosSum, for BIOS_SUM. BoardFolder and ExecutableDir find the
 * folder to read from, and BoardLogoFormat reads the file only for its logo format.
 */
#include "boardini.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace award {

std::string Trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    // Returns the empty string when s is all white space.
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::optional<unsigned> ParseBoardNumber(std::string_view text, unsigned max)
{
    unsigned base = 10;
    // "0x" on its own stays decimal and fails on the x, because a prefix needs at least one digit
    // after it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // At most 16 digits are read, and the value is checked against max after every digit, so it
    // cannot overflow. For example, "0x1F" with max 255 gives 31.
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    unsigned long long value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
        if (value > max)
            return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

bool ReadBoardIni(const std::string& path, BoardIni& board, std::string& error)
{
    // Cleared first. A missing file is not an error and leaves every key unset.
    board = BoardIni{};
    std::ifstream in(path);
    if (!in) {
        // errno is saved before stat can change it.
        const int err = errno;
        struct stat st {};
        // Only a file that does not exist counts as absent; any other failure to open is reported.
        if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
            return true;
        error = path + ": cannot be read: " + std::strerror(err != 0 ? err : EIO);
        return false;
    }
    std::string line;
    bool inBoard = false;
    std::string idText;
    // The three record keys are gathered separately and stored together after the loop.
    std::optional<std::uint32_t> sum;
    std::optional<unsigned> bytes;
    for (int number = 1; std::getline(in, line); ++number) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Each section header turns reading on only when its name, trimmed and in any case, is
            // BOARD.
            inBoard = Upper(Trim(line.substr(1, line.find(']') - 1))) == "BOARD";
            continue;
        }
        const std::size_t eq = line.find('=');
        // Lines outside [BOARD] and lines without = are ignored, as are keys not known below.
        if (!inBoard || eq == std::string::npos)
            continue;
        const std::string key = Upper(Trim(line.substr(0, eq)));
        std::string value = line.substr(eq + 1);
        // A comment may follow the value after white space.
        for (std::size_t k = 1; k < value.size(); ++k)
            if (value[k] == ';' && (value[k - 1] == ' ' || value[k - 1] == '\t')) {
                value.resize(k);
                break;
            }
        value = Trim(value);
        // Returns false so a check can report its error in one statement; the message gives the
        // line number and the trimmed value.
        auto bad = [&](const std::string& wanted) {
            error = path + " line " + std::to_string(number) + ": " + key + "=" + value +
                    " is not " + wanted;
            return false;
        };
        auto number8 = [&](std::optional<unsigned>& field, unsigned max) {
            field = ParseBoardNumber(value, max);
            return field.has_value();
        };
        const std::string range = "a number from 0 to ";
        if (key == "SERVICE_VERSION") {
            if (!number8(board.serviceVersion, 255))
                return bad(range + "255 (decimal or 0x hexadecimal)");
        } else if (key == "BIOS_TYPE") {
            if (!number8(board.biosType, 255))
                return bad(range + "255 (decimal or 0x hexadecimal)");
        } else if (key == "LOGO_SPACE_CODE") {
            if (!number8(board.logoSpaceCode, 255))
                return bad(range + "255 (decimal or 0x hexadecimal)");
        } else if (key == "LOGO_SPACE_KB") {
            // "auto" in any case sets logoSpaceAuto and leaves logoSpaceKb unset.
            board.logoSpaceAuto = Upper(value) == "AUTO";
            if (!board.logoSpaceAuto && !number8(board.logoSpaceKb, 255))
                return bad(range + "255 (decimal or 0x hexadecimal) or auto");
        } else if (key == "LOGO_FORMAT") {
            board.logoFormat = ParseLogoFormat(value);
            if (!board.logoFormat)
                return bad("BMP, AWBM or auto");
        } else if (key == "LOGO_PALETTE") {
            board.logoPalette = ParseLogoPalette(value);
            if (!board.logoPalette)
                return bad("picture or standard");
        } else if (key == "FLASH_TIMEOUT_MINUTES") {
            if (!number8(board.flashTimeoutMinutes, 255) || *board.flashTimeoutMinutes == 0)
                return bad("a number of minutes from 1 to 255");
        } else if (key == "BIOS_ID") {
            idText = value;
        } else if (key == "BIOS_SUM") {
            sum = ParseBiosSum(value);
            if (!sum)
                return bad("0x and eight hexadecimal digits");
        } else if (key == "BIOS_BYTES") {
            bytes = ParseBoardNumber(value, static_cast<unsigned>(kMaxImageSize));
            // For example, 262144 passes, while 0 and any size that is not a multiple of 1024
            // fail, as does anything above kMaxImageSize.
            if (!bytes || *bytes == 0 || *bytes % 1024 != 0)
                return bad("the size in bytes of a BIOS image (a multiple of 1024, at most 1048576)");
        } else if (key == "BIOS_LOGO") {
            board.biosLogoGiven = true;
            if (Upper(value) == "NONE") {
                board.biosLogo.reset();
            } else {
                const std::optional<LogoFormat> f = ParseLogoFormat(value);
                // The board logo takes BMP or AWBM only, so "auto" is refused here even though
                // LOGO_FORMAT allows it.
                if (!f || *f == LogoFormat::Auto)
                    return bad("BMP, AWBM or none");
                board.biosLogo = *f == LogoFormat::Awbm ? LogoForm::Awbm : LogoForm::Bmp;
            }
        }
    }
    // The record is kept only when both BIOS_SUM and BIOS_BYTES were given; BIOS_ID on its own is
    // dropped.
    if (sum && bytes)
        board.bios = BiosRecord{idText, *sum, *bytes};
    // A read error partway through the file fails the whole read, even though earlier keys were
    // already filled in.
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return true;
}

std::string BoardFolder(const std::string& ownDir)
{
    const char* state = std::getenv("BOOTCREST_STATE_DIR");
    // The directory must be an absolute path and already hold Board.ini; otherwise the program's
    // own folder is used.
    if (!state || state[0] != '/')
        return ownDir;
    struct stat st{};
    return ::stat((std::string(state) + "/Board.ini").c_str(), &st) == 0 ? state : ownDir;
}

std::string ExecutableDir()
{
    char buf[PATH_MAX];
    // The path comes from the link to the running program. Its length is n, since readlink adds no
    // terminator, and any failure gives the current directory.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    const std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A program in the root directory gives "/" rather than an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool BoardLogoFormat(const std::string& programDir, LogoFormat& format, std::string& error)
{
    BoardIni board;
    if (!ReadBoardIni(programDir + "/Board.ini", board, error))
        return false;
    // With no file, or no LOGO_FORMAT key, the format is BMP.
    format = board.logoFormat.value_or(LogoFormat::Bmp);
    return true;
}

} // namespace award
