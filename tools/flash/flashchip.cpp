#include "flashchip.h"

#include "boardini.h"
#include "fileio.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace flash {

using award::Trim;
using award::Upper;

namespace {

// A chip image is at most 1 MiB; reading one byte more shows an oversized file.
constexpr std::size_t kMaxChipBytes = 1024 * 1024;

std::string LastLine(const std::string& text)
{
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos)
        return {};
    const std::size_t newline = text.rfind('\n', end);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(begin, end + 1 - begin);
}

bool FileExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

bool ReadChipFile(const std::string& path, const std::string& what, Bytes& content,
                  std::string& error)
{
    if (!award::ReadWholeFile(path, content, error, kMaxChipBytes)) {
        error = what + ": " + error;
        return false;
    }
    if (!IsChipSize(content.size())) {
        error = what + " is " + std::to_string(content.size()) +
                " bytes, not the size of a flash chip (128, 256, 512 or 1024 KiB)";
        return false;
    }
    return true;
}

// A file standing in for the chip, with its protection state in CHIP.wp beside it.
class SimulatedChip : public Chip {
public:
    SimulatedChip(std::string path, std::string seed, std::string shownName)
        : m_path(std::move(path)), m_seed(std::move(seed)), m_shown(std::move(shownName))
    {
    }

    bool Read(Bytes& content, std::string& error) override
    {
        return Seed(error) && ReadChipFile(m_path, Describe(), content, error);
    }

    bool Write(const Bytes& content, std::string& error) override
    {
        if (!Seed(error))
            return false;
        if (!award::ReplaceFile(m_path, content, error)) {
            error = "writing " + Describe() + " failed: " + error;
            return false;
        }
        return true;
    }

    bool IsProtected(bool& isProtected, std::string& error) override
    {
        if (!Seed(error))
            return false;
        std::ifstream in(StatePath());
        std::string word;
        in >> word;
        isProtected = word != "unprotected";
        return true;
    }

    bool SetProtected(bool on, std::string&, std::string& error) override
    {
        if (!Seed(error))
            return false;
        return WriteState(on, error);
    }

    std::string Describe() const override { return "the simulated chip " + m_shown; }

private:
    std::string StatePath() const { return m_path + ".wp"; }

    bool WriteState(bool on, std::string& error)
    {
        const std::string text = on ? "protected\n" : "unprotected\n";
        if (!award::ReplaceFile(StatePath(), Bytes(text.begin(), text.end()), error)) {
            error = "recording the write protection of " + Describe() + " failed: " + error;
            return false;
        }
        return true;
    }

    // A chip that is not there yet is made from the board's image, write-protected, as a
    // new board comes.
    bool Seed(std::string& error)
    {
        if (FileExists(m_path))
            return true;
        Bytes image;
        if (!ReadChipFile(m_seed, "the board image " + m_seed, image, error)) {
            error = Describe() + " is missing and cannot be made: " + error;
            return false;
        }
        // An installed copy's first use: the user's own chip goes into a folder not made yet.
        const std::size_t slash = m_path.rfind('/');
        if (slash != std::string::npos && slash > 0)
            ::mkdir(m_path.substr(0, slash).c_str(), 0700);
        if (!WriteState(true, error))
            return false;
        if (!award::ReplaceFile(m_path, image, error)) {
            error = "making " + Describe() + " failed: " + error;
            return false;
        }
        return true;
    }

    std::string m_path;
    std::string m_seed;
    std::string m_shown;
};

// A private folder for the files flashrom reads and writes, removed with its content.
class ScratchDir {
public:
    ScratchDir()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/flashchip.XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchDir()
    {
        if (m_path.empty())
            return;
        for (const char* name : {"read.bin", "write.bin"})
            ::unlink((m_path + "/" + name).c_str());
        ::rmdir(m_path.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    bool Ok() const { return !m_path.empty(); }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

class FlashromChip : public Chip {
public:
    FlashromChip(const FlashConfig& config, std::string programDir)
        : m_config(config), m_programDir(std::move(programDir))
    {
    }

    bool Read(Bytes& content, std::string& error) override
    {
        ScratchDir scratch;
        if (!scratch.Ok()) {
            error = std::string("no temporary folder for flashrom: ") + std::strerror(errno);
            return false;
        }
        const std::string file = scratch.File("read.bin");
        if (!Flashrom({"-r", file}, "reading the chip", error))
            return false;
        return ReadChipFile(file, "the chip as flashrom read it", content, error);
    }

    bool Write(const Bytes& content, std::string& error) override
    {
        ScratchDir scratch;
        if (!scratch.Ok()) {
            error = std::string("no temporary folder for flashrom: ") + std::strerror(errno);
            return false;
        }
        // flashrom gets a private copy of what was checked, never the caller's file, which
        // could change between the checks and the write.
        const std::string file = scratch.File("write.bin");
        if (!award::ReplaceFile(file, content, error))
            return false;
        return Flashrom({"-w", file}, "programming the chip", error);
    }

    bool IsProtected(bool& isProtected, std::string& error) override
    {
        isProtected = false;
        if (!m_config.writeProtect)
            return true;
        std::string output;
        if (!Flashrom({"--wp-status"}, "reading the write protection", error, &output))
            return false;
        // "Protection mode: disabled" is the state Romlock.exe d leaves.
        const std::string key = "Protection mode:";
        const std::size_t at = output.find(key);
        if (at == std::string::npos) {
            error = "flashrom did not report the chip's write protection mode";
            return false;
        }
        const std::size_t eol = output.find('\n', at);
        const std::string mode = Trim(output.substr(at + key.size(), eol - at - key.size()));
        isProtected = mode != "disabled";
        return true;
    }

    bool SetProtected(bool on, std::string& note, std::string& error) override
    {
        if (!m_config.writeProtect) {
            note = "the board's Board.ini does not let flashrom switch this chip's write "
                   "protection (WRITE_PROTECT=no); nothing to do";
            return true;
        }
        return Flashrom({on ? "--wp-enable" : "--wp-disable"},
                        on ? "enabling the write protection" : "disabling the write protection",
                        error);
    }

    std::string Describe() const override
    {
        return "the chip behind flashrom -p " + m_config.programmer;
    }

private:
    bool Flashrom(const std::vector<std::string>& args, const std::string& what,
                  std::string& error, std::string* output = nullptr)
    {
        std::vector<std::string> argv{Program(), "-p", m_config.programmer};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunOutput run = RunProgram(argv, m_programDir);
        if (output)
            *output = run.output;
        if (!run.started) {
            error = "flashrom (" + argv[0] + ") could not be started";
            return false;
        }
        if (run.status == 0)
            return true;
        std::string why;
        switch (run.status) {
        case -1: why = "flashrom did not end normally"; break;
        case 2: why = "flashrom could not erase or write the chip (status 2)"; break;
        case 3: why = "flashrom found the chip different from what it wrote (status 3)"; break;
        default: why = "flashrom ended with status " + std::to_string(run.status); break;
        }
        const std::string last = LastLine(run.output);
        error = what + " failed: " + why + (last.empty() ? "" : ": " + last);
        return false;
    }

    std::string Program() const
    {
        if (!m_config.flashrom.empty())
            return m_config.flashrom;
        // flashrom lives in sbin, which an ordinary user's PATH often leaves out.
        for (const char* path : {"/usr/sbin/flashrom", "/usr/bin/flashrom", "/sbin/flashrom",
                                 "/usr/local/sbin/flashrom", "/usr/local/bin/flashrom"})
            if (::access(path, X_OK) == 0)
                return path;
        return "flashrom";
    }

    FlashConfig m_config;
    std::string m_programDir;
};

bool ParseYesNo(const std::string& value, bool& out)
{
    const std::string v = Upper(value);
    if (v == "YES" || v == "1" || v == "TRUE" || v == "ON") {
        out = true;
        return true;
    }
    if (v == "NO" || v == "0" || v == "FALSE" || v == "OFF") {
        out = false;
        return true;
    }
    return false;
}

} // namespace

bool IsChipSize(std::size_t bytes)
{
    return bytes == 128 * 1024 || bytes == 256 * 1024 || bytes == 512 * 1024 ||
           bytes == 1024 * 1024;
}

std::string ExecutableDir()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    const std::string self(buf, static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    return slash == 0 ? "/" : self.substr(0, slash);
}

std::string ProgramDirOf(const std::string& exeDir)
{
    const std::size_t slash = exeDir.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : exeDir.substr(0, slash);
}

std::string Resolve(const std::string& base, const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    return base + "/" + path;
}

namespace {

// A file or folder only root may change: owned by root, writable by neither group nor others.
bool RootOnly(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && st.st_uid == 0 && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

bool CheckConfigForRoot(const std::string& iniPath, const FlashConfig& config, std::string& error)
{
    struct stat st{};
    if (::stat(iniPath.c_str(), &st) != 0 || (RootOnly(iniPath) && RootOnly(FolderOf(iniPath))))
        return true;
    // The file belongs to a user, who could change it while root's rights are kept after an
    // authentication: nothing in it may choose a file root writes or a program root runs.
    const std::string why = iniPath + " may be changed by a user, so with root's rights ";
    if (config.backend == Backend::Simulated) {
        error = why + "only a real chip (BACKEND=flashrom) is worked on: the simulated chip is a "
                      "file of the user's choosing and needs no root's rights";
        return false;
    }
    if (Upper(config.programmer).rfind("DUMMY", 0) == 0) {
        error = why + "flashrom's dummy programmer is not used: it writes an image file of the "
                      "user's choosing";
        return false;
    }
    if (!config.flashrom.empty()) {
        if (config.flashrom[0] != '/' || !RootOnly(config.flashrom) ||
            !RootOnly(FolderOf(config.flashrom))) {
            error = why + "FLASHROM=" + config.flashrom + " is run only when it is a full path to a "
                    "program that, with its folder, belongs to root and only root may change "
                    "(leave FLASHROM out to use the system's flashrom)";
            return false;
        }
    }
    return true;
}

bool ReadFlashConfig(const std::string& iniPath, FlashConfig& config, std::string& error)
{
    config = FlashConfig{};
    // No Board.ini means the defaults; one that is there but cannot be read must not
    // quietly send the tools to the simulated chip instead of the board's.
    struct stat st{};
    if (::stat(iniPath.c_str(), &st) != 0 && errno == ENOENT)
        return true;
    std::ifstream in(iniPath);
    if (!S_ISREG(st.st_mode) || !in) {
        error = iniPath + ": cannot be read";
        return false;
    }
    std::string line;
    bool inFlash = false;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inFlash = Upper(Trim(line.substr(1, line.find(']') - 1))) == "FLASH";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inFlash || eq == std::string::npos)
            continue;
        const std::string key = Upper(Trim(line.substr(0, eq)));
        const std::string value = Trim(line.substr(eq + 1));
        const std::string where = iniPath + " line " + std::to_string(number) + ": ";
        if (key == "BACKEND") {
            const std::string v = Upper(value);
            if (v == "SIMULATED")
                config.backend = Backend::Simulated;
            else if (v == "FLASHROM")
                config.backend = Backend::Flashrom;
            else {
                error = where + "BACKEND must be simulated or flashrom, not \"" + value + "\"";
                return false;
            }
        } else if (key == "CHIP" || key == "SEED") {
            if (value.empty()) {
                error = where + key + " names no file";
                return false;
            }
            (key == "CHIP" ? config.chip : config.seed) = value;
        } else if (key == "PROGRAMMER") {
            config.programmer = value;
        } else if (key == "WRITE_PROTECT") {
            if (!ParseYesNo(value, config.writeProtect)) {
                error = where + "WRITE_PROTECT must be yes or no, not \"" + value + "\"";
                return false;
            }
        } else if (key == "FLASHROM") {
            config.flashrom = value;
        }
    }
    if (in.bad()) {
        error = iniPath + ": cannot be read";
        return false;
    }
    if (config.backend == Backend::Flashrom && config.programmer.empty()) {
        error = iniPath + ": [FLASH] chooses flashrom but gives no PROGRAMMER";
        return false;
    }
    return ::geteuid() != 0 || CheckConfigForRoot(iniPath, config, error);
}

std::unique_ptr<Chip> MakeChip(const FlashConfig& config, const std::string& stateDir,
                               const std::string& programDir)
{
    if (config.backend == Backend::Flashrom)
        return std::make_unique<FlashromChip>(config, stateDir);
    std::string seed = Resolve(stateDir, config.seed);
    if (!FileExists(seed))
        seed = Resolve(programDir, config.seed);
    return std::make_unique<SimulatedChip>(Resolve(stateDir, config.chip), seed, config.chip);
}

bool ParseStateSwitch(const std::string& arg, std::string& dir)
{
    constexpr std::size_t kLength = 7; // "/State:"
    if (arg.size() <= kLength || ::strncasecmp(arg.c_str(), "/State:", kLength) != 0)
        return false;
    dir = arg.substr(kLength);
    return true;
}

std::string StateDirOf(const std::string& fromSwitch, const std::string& programDir)
{
    if (!fromSwitch.empty())
        return fromSwitch;
    const char* fromEnvironment = std::getenv("BOOTCREST_STATE_DIR");
    if (fromEnvironment && fromEnvironment[0] == '/')
        return fromEnvironment;
    return programDir;
}

std::string BoardIniPath(const std::string& stateDir, const std::string& programDir)
{
    const std::string own = stateDir + "/Board.ini";
    struct stat st{};
    return ::stat(own.c_str(), &st) == 0 ? own : programDir + "/Board.ini";
}

void HandBack(const std::string& path)
{
    if (::geteuid() != 0)
        return;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st{};
    if (::stat(folder.c_str(), &st) == 0 && st.st_uid != 0)
        if (::lchown(path.c_str(), st.st_uid, st.st_gid) != 0)
            std::fprintf(stderr, "note: %s stays owned by root: %s\n", path.c_str(), std::strerror(errno));
}

RunOutput RunProgram(const std::vector<std::string>& argv, const std::string& cwd)
{
    RunOutput result;
    if (argv.empty())
        return result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A pipe on which the child reports a failed exec, so that "could not be started" is
    // told apart from a program that ran and failed.
    int execFds[2];
    if (::pipe2(execFds, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {fds[0], fds[1], execFds[0], execFds[1]})
            ::close(fd);
        return result;
    }
    if (pid == 0) {
        // The programmer dies with this tool, which dies with the program that started it:
        // nothing keeps driving the chip once nobody watches it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::setenv("LC_ALL", "C", 1);
        if (::chdir(cwd.c_str()) == 0) {
            if (argv[0].find('/') != std::string::npos)
                ::execv(args[0], args.data());
            else
                ::execvp(args[0], args.data());
        }
        const char failed = 1;
        [[maybe_unused]] ssize_t w = ::write(execFds[1], &failed, 1);
        ::_exit(127);
    }
    ::close(fds[1]);
    ::close(execFds[1]);
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    char failed = 0;
    ssize_t n;
    do
        n = ::read(execFds[0], &failed, 1);
    while (n < 0 && errno == EINTR);
    ::close(execFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.started = n != 1;
    if (result.started && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

bool WriteBackup(const std::string& dir, const Bytes& content, std::int64_t when,
                 std::string& name, std::string& error)
{
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    // The content goes to a temporary file first; link() then gives it its final name
    // only when that name is free, so no earlier backup can be replaced.
    std::string temp = dir + "/.backup.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    if (!award::ReplaceFile(temp, content, error)) {
        ::unlink(temp.c_str());
        return false;
    }
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm local{};
    ::localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // A second backup within the same second gets "_02" and so on, so that the names
    // sort in the order the backups were made.
    bool ok = false;
    for (int k = 1; k < 100 && !ok; ++k) {
        char suffix[8] = "";
        if (k > 1)
            std::snprintf(suffix, sizeof suffix, "_%02d", k);
        name = std::string(stamp) + suffix + ".bin";
        if (::link(temp.c_str(), (dir + "/" + name).c_str()) == 0) {
            ok = true;
        } else if (errno != EEXIST) {
            error = dir + "/" + name + ": " + std::strerror(errno);
            break;
        }
    }
    if (!ok && error.empty())
        error = dir + ": no free backup name for " + stamp;
    ::unlink(temp.c_str());
    return ok;
}

} // namespace flash
