#include "toolfixture.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace toolfixture {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "awardtest-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutLe(Bytes& out, std::size_t at, std::uint64_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

std::uint32_t Mix(std::uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return v ^ (v >> 16);
}

} // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd)
{
    TempDir logs;
    const std::string outPath = logs.File("out");
    const std::string errPath = logs.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = "cannot start " + program;
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes MakeBmp(int width, int height, int bits, int detail, std::uint32_t seed)
{
    const std::size_t colours = bits <= 8 ? std::size_t{1} << bits : 0;
    const std::size_t stride = ((static_cast<std::size_t>(bits) * static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t offset = 54 + 4 * colours;
    Bytes bmp(offset + stride * static_cast<std::size_t>(height), 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe(bmp, 2, bmp.size(), 4);
    PutLe(bmp, 10, offset, 4);
    PutLe(bmp, 14, 40, 4);
    PutLe(bmp, 18, static_cast<std::uint32_t>(width), 4);
    PutLe(bmp, 22, static_cast<std::uint32_t>(height), 4);
    PutLe(bmp, 26, 1, 2);
    PutLe(bmp, 28, static_cast<std::uint32_t>(bits), 2);
    PutLe(bmp, 46, colours, 4);
    for (std::size_t c = 0; c < colours; ++c)
        PutLe(bmp, 54 + 4 * c, Mix(static_cast<std::uint32_t>(c) + seed) & 0xFFFFFF, 4);
    for (std::size_t i = offset; i < bmp.size(); ++i) {
        const std::size_t row = (i - offset) / stride;
        const std::uint32_t r = Mix(static_cast<std::uint32_t>(i) * 2654435761u + seed);
        bmp[i] = (r % 100) < static_cast<std::uint32_t>(detail) ? static_cast<std::uint8_t>(r >> 8)
                                                               : static_cast<std::uint8_t>(row / 16 * 17);
    }
    return bmp;
}

std::vector<ModulePlan> TypicalModules()
{
    Bytes bios(64 * 1024);
    for (std::size_t i = 0; i < bios.size(); ++i)
        bios[i] = static_cast<std::uint8_t>((i % 7 == 0) ? Mix(static_cast<std::uint32_t>(i)) : i / 64);
    Bytes ext(9000);
    for (std::size_t i = 0; i < ext.size(); ++i)
        ext[i] = static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(i / 3)) & 0x3F);
    return {
        {award::kSystemBiosId, "original.tmp", bios},
        {0x4100, "awardext.rom", ext},
        {award::kEpaLogoId, "AwardBmp.bmp", MakeBmp(136, 84, 4)},
    };
}

Bytes MakeImage(const ImagePlan& plan)
{
    Bytes image(plan.size, 0xFF);
    std::size_t at = plan.chainStart;
    for (std::size_t k = 0; k < plan.modules.size(); ++k) {
        const Bytes m = award::MakeModule(plan.modules[k].id, plan.modules[k].name, plan.modules[k].data);
        std::copy(m.begin(), m.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        at += m.size();
        image[at++] = 0x00;
        if (award::TrailerBytes(plan.layout, k) == 2)
            image[at++] = award::ByteSum(m);
    }
    const std::size_t bootBlock = plan.size - 8 * 1024;
    std::size_t decompression = plan.freeSpace ? at + plan.freeSpace : bootBlock - 4 * 1024;
    if (decompression + 64 > bootBlock)
        throw std::runtime_error("image too small for its modules");
    std::copy(award::kDecompressionText.begin(), award::kDecompressionText.end(),
              image.begin() + static_cast<std::ptrdiff_t>(decompression));
    std::copy(award::kBootBlockText.begin(), award::kBootBlockText.end(),
              image.begin() + static_cast<std::ptrdiff_t>(bootBlock));
    if (plan.areaChecksum) {
        const std::string version = "Award Modular BIOS v6.00PG";
        std::copy(version.begin(), version.end(), image.begin() + static_cast<std::ptrdiff_t>(bootBlock + 64));
    }
    static constexpr std::uint8_t kReset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0, '*', 'M', 'R', 'B', '*'};
    std::copy(std::begin(kReset), std::end(kReset), image.end() - 16);
    if (plan.areaChecksum)
        award::RefreshAreaChecksum(image, (decompression & ~std::size_t{0xFFF}) + 0xFFE);
    return image;
}

} // namespace toolfixture
