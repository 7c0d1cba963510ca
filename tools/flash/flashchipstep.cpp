// FlashChip.exe: the privileged step. The only part of the program that runs with root's
// rights (through pkexec, sudo or doas), and only for the chip:
//
//   FlashChip.exe read    [PROGRAMMER [yes|no]]   the chip's content to standard output
//   FlashChip.exe program [PROGRAMMER [yes|no]]   programs the image read from standard input
//   FlashChip.exe unlock  [PROGRAMMER [yes|no]]   write protection off
//   FlashChip.exe lock    [PROGRAMMER [yes|no]]   write protection on
//   FlashChip.exe status  [PROGRAMMER [yes|no]]   exit 0 protected, 6 writable, 7 not switchable
//
// It takes no path and writes no file but its own private temporary ones. What it runs and
// on which chip comes only from files only root may change: [FLASH] of /etc/bootcrest/Board.ini,
// else of the program directory's Board.ini (PROGRAMMER, WRITE_PROTECT, FLASHROM,
// TIME_LIMIT_SECONDS). A PROGRAMMER given by the caller is taken only when root's files name
// none and it is one of flashrom's hardware programmers, by name alone; "yes" lets it switch the
// write protection when root's files do not say. Never the simulated chip, never flashrom's
// dummy programmer.
//
// Its first line on standard error is "FlashChip: started", so that the caller tells an
// elevation command that never started it (authentication refused) from a step that failed.
// Standard input must stay open while it reads, unlocks or checks an image: its end before
// programming begins (the caller cancelled or is gone) stops the step with nothing changed.
// A lock and a status query are finished whatever the caller does. "program" reads
// "IMAGE SIZE\n" and SIZE bytes there, checks them (the chip's size, a whole Award image whose
// modules check, the compressed-area checksum the chip carries, the chip not protected), and
// from the first byte programmed on finishes, reads back, compares and exits whatever happens
// to its caller. Each flashrom run has a limit (TIME_LIMIT_SECONDS, else two minutes and four
// more per MiB; a minute for the protection), and so does the wait for the image.
//
// Exit status: 0 done (status: protected); 1 refused, failed or cancelled, the chip unchanged;
// 2 usage; 3 programmed but the chip does not read back as the image; 6 and 7 (status).

#include "flashchip.h"

#include "awardrom.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitMismatch = 3;

// flashrom 1.3's programmers that drive hardware: every one but "dummy".
constexpr const char* kHardwareProgrammers[] = {
    "internal", "nic3com", "nicrealtek", "nicnatsemi", "gfxnvidia", "raiden_debug_spi",
    "drkaiser", "satasii", "atavia", "it8212", "ft2232_spi", "serprog", "buspirate_spi",
    "dediprog", "developerbox", "rayer_spi", "pony_spi", "nicintel", "nicintel_spi",
    "nicintel_eeprom", "ogp_spi", "satamv", "linux_mtd", "linux_spi", "usbblaster_spi",
    "pickit2_spi", "ch341a_spi", "digilent_spi", "jlink_spi", "ni845x_spi", "stlinkv3_spi",
    "dirtyjtag_spi", "parade_lspcon", "realtek_mst_i2c_spi", "mediatek_i2c_spi",
    "mstarddc_spi", "asm106x"};

int Fail(const std::string& text, int status = kExitFailure)
{
    std::fprintf(stderr, "FlashChip: %s\n", text.c_str());
    return status;
}

bool IsHardwareProgrammer(const std::string& name)
{
    for (const char* p : kHardwareProgrammers)
        if (name == p)
            return true;
    return false;
}

// A file only root may change, in a folder only root may change.
bool RootsOwn(const std::string& path)
{
    struct stat file{}, dir{};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    return ::lstat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == 0 &&
           !(file.st_mode & (S_IWGRP | S_IWOTH)) && ::stat(folder.c_str(), &dir) == 0 &&
           dir.st_uid == 0 && !(dir.st_mode & (S_IWGRP | S_IWOTH));
}

// Whether a [FLASH] key is set in `path` at all (so that root's "no" outweighs the caller's "yes").
bool Names(const std::string& path, const char* key)
{
    FILE* f = std::fopen(path.c_str(), "re");
    if (!f)
        return false;
    char line[1024];
    bool inFlash = false, found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        std::string l = line;
        l.erase(0, l.find_first_not_of(" \t"));
        if (!l.empty() && l[0] == '[')
            inFlash = ::strncasecmp(l.c_str(), "[FLASH]", 7) == 0;
        else if (inFlash && ::strncasecmp(l.c_str(), key, std::strlen(key)) == 0) {
            const std::string rest = l.substr(std::strlen(key));
            found = rest.find_first_not_of(" \t") != std::string::npos && rest[rest.find_first_not_of(" \t")] == '=';
        }
    }
    std::fclose(f);
    return found;
}

// Standard input ended (or brought what it should not): the caller cancelled or is gone.
bool InputClosed()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        return true;
    char c;
    return ::read(STDIN_FILENO, &c, 1) >= 0; // EOF, or a byte no request sends
}

// Reads exactly `size` bytes from standard input before `deadline`.
bool ReadInput(char* to, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR)
            return false;
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::read(STDIN_FILENO, to, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        to += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// From here on the step finishes whatever its caller does: a signal from the terminal or a
// closed pipe no longer stops it.
void Finish()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        std::signal(sig, SIG_IGN);
}

int Program(flash::Chip& chip, const flash::FlashConfig& config, bool& finishing)
{
    // Before programming, every way out changes nothing.
    const auto refuse = [](const std::string& why) { return Fail(why + "; nothing was programmed"); };
    // "IMAGE SIZE\n", then the image, read before anything else: until it has come whole,
    // the input is the image, not the caller's sign of life.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(flash::ChipAccessLimitMs(config, 0));
    std::string header;
    char c = 0;
    while (header.size() < 24 && ReadInput(&c, 1, deadline) && c != '\n')
        header += c;
    if (c != '\n' || header.rfind("IMAGE ", 0) != 0)
        return refuse("no image came on standard input (cancelled)");
    char* end = nullptr;
    const unsigned long size = std::strtoul(header.c_str() + 6, &end, 10);
    if (*end || size == 0 || size > award::kMaxImageSize)
        return refuse("the image on standard input is announced as \"" + header.substr(6) + "\" bytes");
    flash::Bytes image(size);
    if (!ReadInput(reinterpret_cast<char*>(image.data()), size, deadline))
        return refuse("standard input ended before the whole image came (cancelled)");
    flash::Bytes current;
    std::string error;
    if (!chip.Read(current, error))
        return refuse(error);
    const std::string refusal = flash::ProgramRefusal(image, current, "the image");
    if (!refusal.empty())
        return Fail(refusal);
    bool isProtected = true;
    if (!chip.IsProtected(isProtected, error))
        return refuse(error);
    if (isProtected)
        return refuse(chip.Describe() + " is write-protected (Romlock.exe d switches that off)");
    if (InputClosed())
        return refuse("the caller cancelled before programming began");
    finishing = true;
    Finish();
    if (!chip.Write(image, error))
        return Fail(error);
    flash::Bytes readBack;
    if (!chip.Read(readBack, error))
        return Fail("reading the chip back failed: " + error, kExitMismatch);
    if (readBack != image) {
        std::size_t at = 0;
        while (at < readBack.size() && readBack[at] == image[at])
            ++at;
        char where[32];
        std::snprintf(where, sizeof where, "0x%zX", at);
        return Fail(std::string("the chip does not read back as the image (first difference at ") +
                        where + ")",
                    kExitMismatch);
    }
    return 0;
}

bool WriteAll(const flash::Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::fprintf(stderr, "FlashChip: started\n");
    std::fflush(stderr);
    const std::string op = argc > 1 ? argv[1] : "";
    const bool known = op == "read" || op == "program" || op == "unlock" || op == "lock" || op == "status";
    if (!known || argc > 4 || (argc == 4 && std::strcmp(argv[3], "yes") != 0 && std::strcmp(argv[3], "no") != 0))
        return Fail("usage: FlashChip.exe read|program|unlock|lock|status [PROGRAMMER [yes|no]]", kExitUsage);

    // Root's own settings only.
    flash::FlashConfig config;
    std::string source, error;
    const std::string programDir = flash::ProgramDirOf(flash::ExecutableDir());
    for (const std::string& path : {std::string("/etc/bootcrest/Board.ini"), programDir + "/Board.ini"}) {
        if (!RootsOwn(path))
            continue;
        // The backend and the simulated chip's keys do not matter here: only flashrom.
        if (!flash::ReadFlashConfig(path, config, error) &&
            error.find("gives no PROGRAMMER") == std::string::npos)
            return Fail(error);
        source = path;
        break;
    }
    const std::string given = argc > 2 ? argv[2] : "";
    if (config.backend != flash::Backend::Flashrom || config.programmer.empty()) {
        config.programmer.clear();
        if (given.empty())
            return Fail("no programmer: name one in [FLASH] of /etc/bootcrest/Board.ini, or give "
                        "one of flashrom's hardware programmers");
        if (!IsHardwareProgrammer(given))
            return Fail("\"" + given + "\" is not one of flashrom's hardware programmers (a programmer "
                        "with parameters, or another chip, is named only in [FLASH] of "
                        "/etc/bootcrest/Board.ini)");
        config.programmer = given;
    }
    if (::strncasecmp(config.programmer.c_str(), "dummy", 5) == 0)
        return Fail("flashrom's dummy programmer is never run with root's rights (it needs none)");
    if (argc == 4 && (source.empty() || !Names(source, "WRITE_PROTECT")))
        config.writeProtect = std::strcmp(argv[3], "yes") == 0;
    if (!config.flashrom.empty() && (config.flashrom[0] != '/' || !RootsOwn(config.flashrom)))
        return Fail("FLASHROM=" + config.flashrom + " is run only when it is a full path to a program "
                    "that, with its folder, only root may change");
    const std::string program = flash::FlashromProgram(config, false);

    // Before programming begins, the end of standard input stops the step; the lock, once
    // asked for, is finished, and a status query has nothing to stop.
    bool finishing = op == "lock" || op == "status";
    if (op == "lock")
        Finish();
    const int limitMs = op == "read" || op == "program" ? flash::ChipAccessLimitMs(config, 0)
                                                        : (config.timeLimitSeconds > 0 ? config.timeLimitSeconds * 1000 : 60 * 1000);
    const auto chip = flash::MakeFlashromChip(config, program, limitMs,
                                              [&finishing] { return !finishing && InputClosed(); });
    if (op == "read") {
        flash::Bytes content;
        if (!chip->Read(content, error))
            return Fail(error);
        return WriteAll(content) ? 0 : Fail("the caller did not take the chip's content");
    }
    if (op == "program")
        return Program(*chip, config, finishing);
    if (op == "status") {
        if (!config.writeProtect)
            return flash::kExitNoProtection;
        bool isProtected = false;
        if (!chip->IsProtected(isProtected, error))
            return Fail(error);
        return isProtected ? 0 : flash::kExitWritable;
    }
    std::string note;
    if (!chip->SetProtected(op == "lock", note, error))
        return Fail(error);
    return 0;
}
