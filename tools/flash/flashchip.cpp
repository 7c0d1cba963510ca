/*
 * Gives the flash tools their access to the board's chip: ReadFlashConfig turns the [FLASH]
 * section of Board.ini into a FlashConfig, and MakeChip picks a Chip for it. The chip is a file
 * seeded from a board image, flashrom run directly, or flashrom run through an elevation command
 * that starts the privileged step FlashChip.exe. Each Chip reads, writes, reports and switches
 * write protection, and puts any failure into `error` as text. The free functions around them find
 * the state and program folders, refuse settings or folders that a user could change while the
 * tools run with root's rights, size the time limit of one chip access, refuse images that do not
 * suit the chip, and write backups under names that never replace an earlier one.
 */
#include "flashchip.h"

#include "awardrom.h"
#include "boardini.h"
#include "fileio.h"
#include "platform/process.h"

#include <algorithm>
#include <chrono>
#include <sstream>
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
#include <unistd.h>

namespace flash {

using award::Trim;
using award::Upper;

namespace {

// A chip image is at most 1 MiB; reading one byte more shows an oversized file.
constexpr std::size_t kMaxChipBytes = 1024 * 1024;

// What switching the protection of a chip whose Board.ini fixes it does.
constexpr const char* kProtectionFixed =
    "the board's Board.ini does not let flashrom switch this chip's write protection "
    "(WRITE_PROTECT=no); nothing to do";

// Returns the last line of `text` that is not blank, without its trailing spaces and newlines, or
// an empty string when `text` holds only whitespace; for example "erase\nFAILED: timeout\n\n"
// gives "FAILED: timeout". It adds the final message of flashrom or of the privileged step to an
// error.
std::string LastLine(const std::string& text)
{
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos)
        return {};
    // The newline before `end` marks where the last line begins; with none, the line starts at the
    // beginning of `text`.
    const std::size_t newline = text.rfind('\n', end);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(begin, end + 1 - begin);
}

// Any entry that stat can see counts, folders included.
bool FileExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// Reads with kMaxChipBytes as the limit, then takes only the four chip sizes, so an empty file or
// a 300 KiB file is refused; `what` names the file in both errors.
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
    // `path` is the chip file, `seed` the board image that makes it when it is missing, and
    // `shownName` the name shown in messages.
    SimulatedChip(std::string path, std::string seed, std::string shownName)
        : m_path(std::move(path)), m_seed(std::move(seed)), m_shown(std::move(shownName))
    {
    }

    // Seed runs first, so the first read of a chip that does not exist yet returns the board
    // image.
    bool Read(Bytes& content, std::string& error) override
    {
        return Seed(error) && ReadChipFile(m_path, Describe(), content, error);
    }

    // The whole file is replaced. The .wp state is not consulted here, so writing does not depend
    // on the recorded protection.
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

    // Any first word other than "unprotected" counts as protected, including a state file that is
    // empty or cannot be opened.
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

    // Only the state file changes; the chip's content and `note` are left untouched.
    bool SetProtected(bool on, std::string&, std::string& error) override
    {
        if (!Seed(error))
            return false;
        return WriteState(on, error);
    }

    std::string Describe() const override { return "the simulated chip " + m_shown; }

private:
    // The state sits beside the chip under its name plus ".wp", so "CHIP" keeps it in "CHIP.wp".
    std::string StatePath() const { return m_path + ".wp"; }

    // IsProtected reads back the first word of this text.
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
        // An existing file is kept as it is, even at a wrong size; only Read's size check notices
        // that.
        if (FileExists(m_path))
            return true;
        Bytes image;
        // The board image must be a whole chip itself, or no chip is made from it.
        if (!ReadChipFile(m_seed, "the board image " + m_seed, image, error)) {
            error = Describe() + " is missing and cannot be made: " + error;
            return false;
        }
        // An installed copy's first use: the user's own chip goes into a folder not made yet.
        const std::size_t slash = m_path.rfind('/');
        // Only the immediate parent folder is made, and `slash > 0` skips a path such as "/chip".
        // The result of mkdir is ignored; a folder that could not be made shows up as the failure
        // of the writes below.
        if (slash != std::string::npos && slash > 0)
            ::mkdir(m_path.substr(0, slash).c_str(), 0700);
        // The state is written before the image, so the new chip is protected from its first
        // access. When the image cannot be written, the chip file is still missing and the next
        // call tries the seeding again.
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
    // TMPDIR is used only when it is set and not empty. mkdtemp makes a new folder with owner-only
    // rights; when it fails m_path stays empty, Ok() is false, and the caller reports errno as
    // mkdtemp left it.
    ScratchDir()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/flashchip.XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    // Only read.bin and write.bin are removed before the folder; any other file left inside makes
    // rmdir fail, and that failure is not reported.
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

// A chip reached by running flashrom directly, once per access, with the configured programmer.
class FlashromChip : public Chip {
public:
    // `program` is the flashrom to run, which is empty when none was found. `cwd` is the working
    // folder of each run, `limitMs` the time limit of one run, and `cancel` the cancel test handed
    // to RunProcess.
    FlashromChip(const FlashConfig& config, std::string program, std::string cwd, int limitMs,
                 std::function<bool()> cancel)
        : m_config(config), m_program(std::move(program)), m_cwd(std::move(cwd)), m_limitMs(limitMs),
          m_cancel(std::move(cancel))
    {
    }

    // flashrom reads the chip into a file in a private scratch folder, the file is size-checked,
    // and the folder goes away when `scratch` leaves scope.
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
        // Mode 0600 keeps the copy readable by its owner only.
        if (!award::WriteNewFile(file, content, error, nullptr, 0600))
            return false;
        return Flashrom({"-w", file}, "programming the chip", error);
    }

    // With WRITE_PROTECT=no the chip always reports unprotected, and flashrom is not run.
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
        // The mode is the trimmed text after the key up to the end of its line, or to the end of
        // the output when no newline follows. Any mode but "disabled" counts as protected, so
        // "hardware" reads as protected.
        const std::size_t eol = output.find('\n', at);
        const std::string mode = Trim(output.substr(at + key.size(), eol - at - key.size()));
        isProtected = mode != "disabled";
        return true;
    }

    // When the board fixes the protection, this succeeds with a note and runs nothing.
    bool SetProtected(bool on, std::string& note, std::string& error) override
    {
        if (!m_config.writeProtect) {
            note = kProtectionFixed;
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
    // Runs `program -p PROGRAMMER args`. LC_ALL=C keeps flashrom's messages, "Protection mode:"
    // among them, in the wording the parsers expect. Only standard output goes to `output`; the
    // error is built from `what`, a reason and the last line flashrom printed.
    bool Flashrom(const std::vector<std::string>& args, const std::string& what,
                  std::string& error, std::string* output = nullptr)
    {
        // The folders listed are those FlashromProgram tries. PATH is named only when the working
        // folder is not "/", and "/" is the folder MakeFlashromChip passes.
        if (m_program.empty()) {
            error = "flashrom is not installed (looked for in /usr/sbin, /usr/bin, /sbin, "
                    "/usr/local/sbin, /usr/local/bin" +
                    std::string(m_cwd == "/" ? "" : " and PATH") + ")";
            return false;
        }
        std::vector<std::string> argv{m_program, "-p", m_config.programmer};
        argv.insert(argv.end(), args.begin(), args.end());
        platform::ProcessOptions options;
        options.workingDir = m_cwd;
        options.captureOutput = true;
        options.environment = {"LC_ALL=C"};
        options.timeoutMs = m_limitMs;
        options.cancel = m_cancel;
        const platform::ProcessResult run = platform::RunProcess(argv, options);
        // Standard error follows standard output, so the last line comes from standard error
        // whenever that stream printed anything.
        const std::string said = run.standardOutput + run.standardError;
        if (output)
            *output = run.standardOutput;
        if (!run.started) {
            error = "flashrom (" + argv[0] + ") could not be started: " + std::strerror(run.startErrno);
            return false;
        }
        if (run.succeeded())
            return true;
        // The order matters: a cancel or a timeout is reported as such even though the run also
        // did not exit normally. Exit statuses 2 and 3 get their own text; a 360000 ms limit shows
        // as "360 seconds".
        std::string why;
        if (run.cancelled)
            why = "flashrom was stopped: the caller is gone";
        else if (run.timedOut)
            why = "flashrom did not finish within " + std::to_string(m_limitMs / 1000) + " seconds and was stopped";
        else if (!run.exited)
            why = "flashrom did not end normally";
        else if (run.exitCode == 2)
            why = "flashrom could not erase or write the chip (status 2)";
        else if (run.exitCode == 3)
            why = "flashrom found the chip different from what it wrote (status 3)";
        else
            why = "flashrom ended with status " + std::to_string(run.exitCode);
        const std::string last = LastLine(said);
        error = what + " failed: " + why + (last.empty() ? "" : ": " + last);
        return false;
    }

    FlashConfig m_config;
    std::string m_program;
    std::string m_cwd;
    int m_limitMs;
    std::function<bool()> m_cancel;
};

// The first of the absolute folders of PATH that holds `name` as a program.
std::string FindOnPath(const std::string& name)
{
    // A name with a slash is returned as it is, without checking it.
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    std::size_t start = 0;
    // The loop also reaches the piece after the last colon. Empty and relative entries are
    // skipped, so "." in PATH is never searched: with PATH "bin:/usr/bin" only /usr/bin is looked
    // at. Nothing found gives an empty string.
    while (start <= rest.size()) {
        std::size_t colon = rest.find(':', start);
        if (colon == std::string::npos)
            colon = rest.size();
        const std::string folder = rest.substr(start, colon - start);
        if (!folder.empty() && folder[0] == '/' && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
        start = colon + 1;
    }
    return {};
}

// A real chip for a tool that is not root: every access is one run of the privileged step
// FlashChip.exe through the elevation command. The step says "FlashChip: started" on its
// standard error before anything else, which tells an elevation command that ended without
// starting it (authentication refused) from a step that failed. Its standard input stays
// open while this tool waits, so the step sees this tool's end as a cancel.
class ElevatedChip : public Chip {
public:
    // `step` is the full path of FlashChip.exe, and `say`, when set, reports each access before it
    // runs.
    ElevatedChip(const FlashConfig& config, std::string step, std::function<void(const std::string&)> say)
        : m_config(config), m_step(std::move(step)), m_say(std::move(say))
    {
    }

    // The step's standard output is the chip's content. A status other than 0 fails with the last
    // line the step gave, and a size that is not a chip size is refused.
    bool Read(Bytes& content, std::string& error) override
    {
        int status = 0;
        if (!Run("read", {}, "reading the chip", &content, status, error))
            return false;
        if (status != 0)
            return Failed(error);
        if (!IsChipSize(content.size())) {
            error = "the privileged step gave " + std::to_string(content.size()) +
                    " bytes, not the content of a flash chip";
            return false;
        }
        return true;
    }

    bool Write(const Bytes& content, std::string& error) override
    {
        // The image goes on standard input after a header line, so a 256 KiB image is sent as
        // "IMAGE 262144\n" followed by its 262144 bytes.
        std::string input = "IMAGE " + std::to_string(content.size()) + "\n";
        input.append(content.begin(), content.end());
        int status = 0;
        if (!Run("program", input, "programming the chip", nullptr, status, error))
            return false;
        return status == 0 || Failed(error);
    }

    // Status 0 means protected and kExitWritable means unprotected; any other status is a failure.
    bool IsProtected(bool& isProtected, std::string& error) override
    {
        isProtected = false;
        if (!m_config.writeProtect)
            return true;
        int status = 0;
        if (!Run("status", {}, "reading the chip's write protection", nullptr, status, error))
            return false;
        if (status != 0 && status != kExitWritable)
            return Failed(error);
        isProtected = status == 0;
        return true;
    }

    bool SetProtected(bool on, std::string& note, std::string& error) override
    {
        if (!m_config.writeProtect) {
            note = kProtectionFixed;
            return true;
        }
        int status = 0;
        if (!Run(on ? "lock" : "unlock", {}, on ? "locking the chip" : "unlocking the chip", nullptr,
                 status, error))
            return false;
        return status == 0 || Failed(error);
    }

    std::string Describe() const override
    {
        return "the chip behind flashrom -p " + m_config.programmer;
    }

    // Public so that LastElevationEnd can read it. Each Run clears it first, so it describes only
    // the last access.
    ElevationEnd m_end;

private:
    // Keeps the reason Run left in `error`, falling back to a general one, and always returns
    // false, so `status == 0 || Failed(error)` gives the access's result.
    bool Failed(std::string& error)
    {
        if (error.empty())
            error = "the privileged step failed";
        return false;
    }

    // Runs the step for `op`; false when it did not run or did not end by itself (`error`
    // says why), else true with its status (its last line in `error` when not 0).
    bool Run(const std::string& op, const std::string& input, const std::string& what, Bytes* out,
             int& status, std::string& error)
    {
        m_end = {};
        // MakeChip makes this chip only when ELEVATE names a command, so front() exists. The
        // command's first word is looked up on PATH and replaced by its full path.
        std::vector<std::string> argv = m_config.elevate;
        const std::string command = argv.front();
        argv.front() = FindOnPath(command);
        if (argv.front().empty()) {
            error = "the elevation command " + command + ", which runs the privileged step for the "
                    "chip with root's rights, is not installed (install it, or name another with "
                    "ELEVATE= in [FLASH] of Board.ini)";
            return false;
        }
        // The step gets its operation, the programmer and the protection setting, so ELEVATE=sudo
        // gives "/usr/bin/sudo …/FlashChip.exe read internal yes".
        argv.insert(argv.end(), {m_step, op, m_config.programmer, m_config.writeProtect ? "yes" : "no"});
        if (m_say)
            m_say(what + " with root's rights (" + command + ")...");
        // Standard error is kept up to 64 KiB. Standard output that would pass 1 MiB is dropped
        // and sets tooMuch.
        constexpr std::size_t kMaxErrors = 64 * 1024;
        const std::string marker = "FlashChip: started\n";
        std::string said;
        bool started = false;
        bool tooMuch = false;
        const auto begin = std::chrono::steady_clock::now();
        const int allowanceMs = m_config.authenticationSeconds * 1000;
        platform::ProcessOptions options;
        options.ownGroup = false; // a password may be asked on the terminal
        options.input = input;
        options.holdInputOpen = true;
        options.environment = {"LC_ALL=C"};
        const int limitMs = ChipAccessLimitMs(m_config, 0);
        // The step keeps its own limit; this one only ends a wait for a step that did not.
        options.timeoutMs = allowanceMs + (op == "program" ? 2 * limitMs : limitMs) + std::min(60 * 1000, limitMs);
        options.onOutput = [&](int stream, const char* data, std::size_t size) {
            if (stream == 1 && out) {
                if (out->size() + size > kMaxChipBytes)
                    tooMuch = true;
                else
                    out->insert(out->end(), data, data + size);
            } else if (stream == 2 && said.size() < kMaxErrors) {
                said.append(data, std::min(size, kMaxErrors - said.size()));
            }
            // The whole of `said` is searched, so a marker split across two chunks is still found.
            if (!started && said.find(marker) != std::string::npos)
                started = true;
        };
        bool noAnswer = false;
        // The run is ended only while the marker has not appeared and the authentication allowance
        // has passed; once the step has started, this never cancels it.
        options.cancel = [&] {
            noAnswer = !started && std::chrono::steady_clock::now() - begin >
                                       std::chrono::milliseconds(allowanceMs);
            return noAnswer;
        };
        const platform::ProcessResult run = platform::RunProcess(argv, options);
        if (!run.started) {
            error = "the elevation command " + argv.front() + " could not be started: " +
                    std::strerror(run.startErrno);
            return false;
        }
        // No answer is checked before `started`, because a run ended by the cancel has not started
        // the step either.
        if (noAnswer) {
            m_end.noAnswer = true;
            error = command + " did not answer within " + std::to_string(m_config.authenticationSeconds) +
                    " seconds and was ended; nothing ran with root's rights";
            return false;
        }
        // The elevation command ended without the step ever announcing itself, so nothing ran as
        // root.
        if (!started) {
            m_end.refused = true;
            error = command + " ended" +
                    (run.exited ? " with status " + std::to_string(run.exitCode) : std::string()) +
                    " without starting the privileged step: the authentication was refused or "
                    "dismissed; nothing ran with root's rights";
            return false;
        }
        const std::string last = LastLine(said);
        // Drops the step's "FlashChip: " prefix (11 characters) from its last line.
        const std::string reason = last.rfind("FlashChip: ", 0) == 0 ? last.substr(11) : last;
        if (tooMuch) {
            error = "the privileged step gave more than a flash chip holds";
            return false;
        }
        if (run.timedOut) {
            error = what + " with root's rights did not end in time" +
                    (run.unstoppable ? std::string("; it was left to end at its own limit, its input closed")
                                     : std::string("; it was ended"));
            return false;
        }
        if (!run.exited) {
            error = what + " with root's rights did not end normally";
            return false;
        }
        status = run.exitCode;
        // When the last line is only the start announcement ("started"), the step gave no reason;
        // `error` stays empty and Failed supplies the general text.
        if (status != 0)
            error = reason == marker.substr(11, marker.size() - 12) ? std::string() : reason;
        return true;
    }

    FlashConfig m_config;
    std::string m_step;
    std::function<void(const std::string&)> m_say;
};

// Case does not matter. A value outside the two lists returns false and leaves `out` as it was.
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
    // readlink does not end the text with a NUL, so the string is built from its length. A failure
    // gives ".", and a program in "/" gives "/"; /opt/bc/bin/tool gives /opt/bc/bin.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    const std::string self(buf, static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    return slash == 0 ? "/" : self.substr(0, slash);
}

// The parent of the executable's folder, so /opt/bc/bin gives /opt/bc; a name without a slash
// gives ".".
std::string ProgramDirOf(const std::string& exeDir)
{
    const std::size_t slash = exeDir.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : exeDir.substr(0, slash);
}

// An absolute path is kept; any other is joined to `base`, so ("/var/bc", "chip.bin") gives
// "/var/bc/chip.bin".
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
    // stat follows symbolic links, so the target of a link is what is checked.
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && st.st_uid == 0 && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// "chip.bin" gives ".", "/chip.bin" gives "/", and "/a/b" gives "/a".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

bool CheckStateDirForRoot(const std::string& stateDir, std::string& error)
{
    // realpath resolves links and ".." first, so every folder checked below is a real folder on
    // the way to the state folder.
    char* real = ::realpath(stateDir.c_str(), nullptr);
    if (!real) {
        error = "the state folder " + stateDir + ": " + std::strerror(errno);
        return false;
    }
    const std::string path = real;
    std::free(real);
    // Every folder from the root down: owned by root, and writable by nobody else unless
    // sticky (where only root may rename or replace what root made).
    std::size_t at = 0;
    while (true) {
        // Each pass takes one more folder of the path, so "/var/lib/bc" is checked as "/var", then
        // "/var/lib", then "/var/lib/bc". A sticky folder that others may write is allowed only
        // above the last one, and the state folder itself must be writable by root alone.
        const std::size_t next = path.find('/', at + 1);
        const std::string part = next == std::string::npos ? path : path.substr(0, next);
        struct stat st{};
        const bool last = next == std::string::npos;
        const bool ok = ::lstat(part.empty() ? "/" : part.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                        st.st_uid == 0 &&
                        (!(st.st_mode & (S_IWGRP | S_IWOTH)) || (!last && (st.st_mode & S_ISVTX)));
        if (!ok) {
            error = "with root's rights the tools work only in a state folder that only root may "
                    "change, and " + (part.empty() ? std::string("/") : part) +
                    " is not one (a user's chip is reached through the privileged step "
                    "FlashChip.exe, which the tools run as the user)";
            return false;
        }
        if (last)
            return true;
        at = next;
    }
}

bool CheckConfigForRoot(const std::string& iniPath, const FlashConfig& config, std::string& error)
{
    struct stat st{};
    // When the file cannot be stat'ed, or it and its folder can be changed by root alone, nothing
    // further is required.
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
    // Any programmer whose name begins with "dummy", in any case, counts as the dummy programmer.
    if (Upper(config.programmer).rfind("DUMMY", 0) == 0) {
        error = why + "flashrom's dummy programmer is not used: it writes an image file of the "
                      "user's choosing";
        return false;
    }
    // An empty FLASHROM means FlashromProgram searches its fixed folders, which this check does
    // not examine.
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
    // Starts from the defaults, so keys that are left out keep them. Lines outside [FLASH] and
    // keys it does not know are ignored, and a key given twice keeps its last value.
    config = FlashConfig{};
    // No Board.ini means the defaults; one that is there but cannot be read must not
    // quietly send the tools to the simulated chip instead of the board's.
    struct stat st{};
    // Only a missing file counts as absent. Any other stat failure leaves `st` zeroed, which fails
    // S_ISREG below and reports the file as unreadable.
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
            // The section name is what follows "[" up to "]", trimmed and in any case. Without a
            // "]", the rest of the line is the name, so "[flash" also opens the section.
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
        } else if (key == "ELEVATE") {
            // Each ELEVATE line replaces the one before and is split into words. NONE leaves the
            // list empty, and MakeChip then runs flashrom directly.
            config.elevate.clear();
            if (Upper(value) != "NONE") {
                std::istringstream words(value);
                for (std::string word; words >> word;)
                    config.elevate.push_back(word);
            }
            if (config.elevate.empty() && Upper(value) != "NONE") {
                error = where + "ELEVATE names no command (ELEVATE=none runs the tools as they are)";
                return false;
            }
        } else if (key == "AUTHENTICATION_SECONDS" || key == "TIME_LIMIT_SECONDS") {
            // A whole number of seconds, nothing after it.
            char* end = nullptr;
            errno = 0;
            // The first character must be a digit, which rules out a sign or leading space, and
            // *end rejects text after the number; so "30" passes while "30s", "+30" and "0" are
            // refused.
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || *end || errno ||
                seconds < 1 || seconds > 24 * 3600) {
                error = where + key + " must be a number of seconds from 1 to 86400, not "" + value + """;
                return false;
            }
            (key == "AUTHENTICATION_SECONDS" ? config.authenticationSeconds : config.timeLimitSeconds) =
                static_cast<int>(seconds);
        }
    }
    // bad() catches a read error; reaching the end of the file is the normal way out of the loop.
    if (in.bad()) {
        error = iniPath + ": cannot be read";
        return false;
    }
    if (config.backend == Backend::Flashrom && config.programmer.empty()) {
        error = iniPath + ": [FLASH] chooses flashrom but gives no PROGRAMMER";
        return false;
    }
    // The checks on who may change the file apply only when the effective user is root.
    return ::geteuid() != 0 || CheckConfigForRoot(iniPath, config, error);
}

std::unique_ptr<Chip> MakeChip(const FlashConfig& config, const std::string& stateDir,
                               const std::string& programDir, const std::string& toolDir,
                               const std::function<void(const std::string&)>& say)
{
    if (config.backend == Backend::Flashrom) {
        // The dummy programmer is a file of the user's and needs no root's rights.
        const bool dummy = Upper(config.programmer).rfind("DUMMY", 0) == 0;
        // Elevation is used only by a tool that is not root, with a programmer other than dummy
        // and an ELEVATE command. Every other flashrom case runs flashrom directly, with PATH
        // searched, the state folder as its working folder and no cancel.
        if (::geteuid() != 0 && !dummy && !config.elevate.empty())
            return std::make_unique<ElevatedChip>(
                config, (toolDir.empty() ? ExecutableDir() : toolDir) + "/FlashChip.exe", say);
        return std::make_unique<FlashromChip>(config, FlashromProgram(config, true), stateDir,
                                              ChipAccessLimitMs(config, 0), std::function<bool()>{});
    }
    // The seed is looked for in the state folder first, then in the program folder. The chip
    // always lives in the state folder and is shown by the name CHIP gives.
    std::string seed = Resolve(stateDir, config.seed);
    if (!FileExists(seed))
        seed = Resolve(programDir, config.seed);
    return std::make_unique<SimulatedChip>(Resolve(stateDir, config.chip), seed, config.chip);
}

ElevationEnd LastElevationEnd(const Chip& chip)
{
    // A chip that is not elevated returns a default ElevationEnd.
    const auto* elevated = dynamic_cast<const ElevatedChip*>(&chip);
    return elevated ? elevated->m_end : ElevationEnd{};
}

std::unique_ptr<Chip> MakeFlashromChip(const FlashConfig& config, const std::string& program,
                                       int limitMs, const std::function<bool()>& cancel)
{
    // "/" as the working folder also means Flashrom's not-installed message leaves PATH out.
    return std::make_unique<FlashromChip>(config, program, "/", limitMs, cancel);
}

std::string FlashromProgram(const FlashConfig& config, bool searchPath)
{
    // FLASHROM is used as given. Otherwise the first executable in the fixed folders wins, and
    // PATH is searched only when `searchPath` is set.
    if (!config.flashrom.empty())
        return config.flashrom;
    // flashrom lives in sbin, which an ordinary user's PATH often leaves out.
    for (const char* path : {"/usr/sbin/flashrom", "/usr/bin/flashrom", "/sbin/flashrom",
                             "/usr/local/sbin/flashrom", "/usr/local/bin/flashrom"})
        if (::access(path, X_OK) == 0)
            return path;
    return searchPath ? FindOnPath("flashrom") : std::string();
}

int ChipAccessLimitMs(const FlashConfig& config, std::size_t bytes)
{
    // TIME_LIMIT_SECONDS overrides the size. Otherwise the limit is 2 minutes plus 4 minutes per
    // MiB, with 0 bytes counted as 1 MiB: 262144 bytes give 120 + 60 = 180 s, and 0 bytes give 360
    // s.
    if (config.timeLimitSeconds > 0)
        return config.timeLimitSeconds * 1000;
    const std::size_t b = bytes ? std::min(bytes, kMaxChipBytes) : kMaxChipBytes;
    return static_cast<int>((2 * 60 + 4 * 60 * b / kMaxChipBytes) * 1000);
}

std::string ProgramRefusal(const Bytes& image, const Bytes& current, const std::string& name)
{
    // An empty result means the image may be programmed. The checks go in order: size against the
    // chip, then the kind of image, then reading and verifying it, then the compressed-area
    // checksum.
    if (image.size() != current.size())
        return name + " is " + std::to_string(image.size()) + " bytes but the chip holds " +
               std::to_string(current.size()) + "; not programming it";
    std::string why;
    switch (award::IdentifyImage(image, &why)) {
    case award::ImageKind::Award:
        break;
    case award::ImageKind::OlderLayout:
        return name + " is " + why + "; not programming it";
    case award::ImageKind::NotAward:
        return name + " is not a valid Award BIOS image (" + why + "); not programming it";
    }
    award::ImageInfo info;
    if (!award::ReadImage(image, info, why) || !award::VerifyImage(image, info, why))
        return name + " does not check out (" + why + "); not programming it";
    // The boot block of a board whose chip carries the compressed-area checksum checks it
    // at power-on: an image without it would stop the board.
    if (!info.CarriesAreaChecksum() && award::CarriesAreaChecksum(current))
        return name + " does not carry the compressed-area checksum that the chip's BIOS carries "
                      "(the board would stop at power-on with a checksum error); not programming it";
    return {};
}

bool ParseStateSwitch(const std::string& arg, std::string& dir)
{
    constexpr std::size_t kLength = 7; // "/State:"
    // The prefix is matched in any case and must be followed by at least one character, so
    // "/state:/var/bc" gives "/var/bc" while "/State:" alone is not a switch.
    if (arg.size() <= kLength || ::strncasecmp(arg.c_str(), "/State:", kLength) != 0)
        return false;
    dir = arg.substr(kLength);
    return true;
}

std::string StateDirOf(const std::string& fromSwitch, const std::string& programDir)
{
    // A /State: switch wins. The environment variable counts only when it is an absolute path, and
    // the program folder comes last.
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
    // The state folder's own Board.ini is preferred whenever some entry by that name exists there.
    return ::stat(own.c_str(), &st) == 0 ? own : programDir + "/Board.ini";
}

bool WriteBackup(const std::string& dir, const Bytes& content, std::int64_t when,
                 std::string& name, std::string& error)
{
    // The folder is made with owner-only rights when it is missing; an existing folder is used as
    // it is.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm local{};
    ::localtime_r(&t, &local);
    char stamp[32];
    // The stamp is local time to the second, so two backups in one second share it and are told
    // apart only by the suffix below.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // The whole copy is linked to a name only when that name is free, so no earlier backup
    // (nor anything planted under its name) is replaced. A second backup within the same
    // second gets "_02" and so on, so that the names sort in the order they were made.
    for (int k = 1; k < 100; ++k) {
        char suffix[8] = "";
        // The first try has no suffix and later tries use "_02" up to "_99", so one second holds
        // at most 99 backups.
        if (k > 1)
            std::snprintf(suffix, sizeof suffix, "_%02d", k);
        name = std::string(stamp) + suffix + ".bin";
        int err = 0;
        if (award::WriteNewFile(dir + "/" + name, content, error, &err, 0644))
            return true;
        // Any failure other than a name already taken ends the search with WriteNewFile's error.
        if (err != EEXIST)
            return false;
    }
    error = dir + ": no free backup name for " + stamp;
    return false;
}

} // namespace flash
