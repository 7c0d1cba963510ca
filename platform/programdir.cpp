#include "platform/programdir.h"

#include <climits>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {
std::string& Override()
{
    static std::string dir;
    return dir;
}
} // namespace

std::string ExecutableDir()
{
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

} // namespace platform
