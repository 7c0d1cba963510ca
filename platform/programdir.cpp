/*
 * Works out where the program's files live. The program directory is the override when one is set,
 * else the running executable's folder. A writable directory without the installed marker makes
 * the program portable: all state goes under that directory and nothing is created. Otherwise each
 * kind of state goes to a folder under the XDG base directories, which StateDir creates on first
 * use; the Data folder also gets the program directory's board files copied in when it has none.
 * ToolEnvironment passes two of these folders on to the tools the program starts.
 */
#include "platform/programdir.h"

#include "platform/fileutil.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {
// A function-local static holds the override; the empty string means no override is set.
std::string& Override()
{
    static std::string dir;
    return dir;
}

// An unset variable and one set to "" both come back as "", so callers cannot tell them apart.
std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The XDG rule: only an absolute path counts.
std::string AbsoluteOr(const std::string& value, const std::string& fallback)
{
    // A relative value such as "cfg" gives the fallback; an empty value does too.
    return !value.empty() && value[0] == '/' ? value : fallback;
}

// Makes `dir` and the folders above it; the ones made get `mode`.
bool MakeDirs(const std::string& dir, mode_t mode)
{
    // Creates the parent folders first by recursing on the text before the last '/'. For "/a/b" it
    // recurses on "/a", which stops there because its only slash is at 0. An existing path
    // succeeds only if it is a folder, so a file of that name fails. EEXIST is accepted because
    // another process may create the folder between the stat and the mkdir.
    if (dir.empty())
        return true;
    struct stat st{};
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const std::size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash), mode))
        return false;
    return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}
} // namespace

std::string ExecutableDir()
{
    // readlink does not add a terminating NUL, so one byte is kept spare and the length comes from
    // its result. For "/prog" the slash is at 0, which gives the "" that the header promises.
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return ".";
    std::string path(buf.data(), static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash);
}

void SetProgramDirOverride(const std::string& dir) { Override() = dir; }
const std::string& ProgramDirOverride() { return Override(); }

std::string ProgramDir()
{
    const std::string& dir = Override();
    return dir.empty() ? ExecutableDir() : dir;
}

// A HOME that is empty or relative is replaced by the user's home from the password database. If
// that lookup fails, the value stays as it was. The other variables are kept raw; AbsoluteOr
// filters them later.
XdgVariables XdgFromEnvironment()
{
    XdgVariables xdg;
    xdg.home = Variable("HOME");
    if (xdg.home.empty() || xdg.home[0] != '/') {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            xdg.home = pw->pw_dir;
    }
    xdg.configHome = Variable("XDG_CONFIG_HOME");
    xdg.dataHome = Variable("XDG_DATA_HOME");
    xdg.cacheHome = Variable("XDG_CACHE_HOME");
    xdg.runtimeDir = Variable("XDG_RUNTIME_DIR");
    return xdg;
}

// With HOME "/home/u" and no valid XDG_CONFIG_HOME, Settings gives "/home/u/.config/bootcrest".
// Work and Measure try the runtime dir, then the cache dir, then "~/.cache".
std::string StateDirFor(StateKind kind, const std::string& programDir, bool portable,
                        const XdgVariables& xdg)
{
    if (portable)
        return kind == StateKind::Work ? programDir + "/utility" : programDir;
    switch (kind) {
    case StateKind::Settings:
        return AbsoluteOr(xdg.configHome, xdg.home + "/.config") + "/bootcrest";
    case StateKind::Data:
        return AbsoluteOr(xdg.dataHome, xdg.home + "/.local/share") + "/bootcrest";
    case StateKind::Work:
    case StateKind::Measure:
        break;
    }
    return AbsoluteOr(xdg.runtimeDir, AbsoluteOr(xdg.cacheHome, xdg.home + "/.cache")) + "/bootcrest";
}

bool IsPortableDir(const std::string& programDir)
{
    // The installed tree belongs to the package manager, even for root, who may write it.
    if (::access((programDir + "/" + kInstalledMarker).c_str(), F_OK) == 0)
        return false;
    // Otherwise only a folder that is there and refuses this user is an installed copy's; a
    // missing one keeps the portable layout (and its errors), never sending writes elsewhere.
    if (::access(programDir.c_str(), W_OK) == 0)
        return true;
    // errno here comes from the failed write check. Only a refusal or a read-only file system
    // means an installed copy; other errors, such as ENOENT, count as portable.
    return errno != EACCES && errno != EROFS && errno != EPERM;
}

bool IsPortable() { return IsPortableDir(ProgramDir()); }

std::string StateDir(StateKind kind)
{
    const std::string programDir = ProgramDir();
    const bool portable = IsPortable();
    const std::string dir = StateDirFor(kind, programDir, portable, XdgFromEnvironment());
    if (portable)
        return dir;
    // The result of MakeDirs is ignored; the path is returned whether or not the folder could be
    // made.
    MakeDirs(dir, 0700);
    if (kind == StateKind::Data) {
        for (const char* name : {"Board.ini", "sample.bin"}) {
            const std::string from = programDir + "/" + name;
            const std::string to = dir + "/" + name;
            struct stat st{};
            // Copies only when the target cannot be stat'ed and the source exists, so the user's
            // own copy is never overwritten.
            if (::stat(to.c_str(), &st) != 0 && FileExists(from))
                CopyFileReplacing(from, to);
        }
    }
    return dir;
}

std::vector<std::string> ToolEnvironment()
{
    // Calling StateDir here also creates these folders and seeds the Data folder.
    return {std::string(kStateDirVariable) + "=" + StateDir(StateKind::Data),
            std::string(kWorkDirVariable) + "=" + StateDir(StateKind::Measure)};
}

} // namespace platform
