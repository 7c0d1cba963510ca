/*
 * Builds the fixtures the Award ROM tool tests share: temporary folders, runners that start a tool
 * as a child process, and synthetic pictures, module lists and whole images. Run and RunAs both
 * send the child's output to files in a TempDir and pass the pid to Collect, which waits for the
 * child and then reads those files back, so the folder must outlive the wait. Every generator
 * takes its pseudo-random bytes from Mix, so each run yields identical bytes. Module lists fill an
 * ImagePlan, and BuildImage lays a plan out as a 0xFF-filled image. FormImages and RealLayouts
 * collect named images and plans for the tests to iterate over.
 */
#include "toolfixture.h"

#include "awbm.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <grp.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Declared here because posix_spawn and execve take the environment explicitly, and both runners
// pass on this process's own.
extern char** environ;

namespace toolfixture {

// mkdtemp replaces the trailing XXXXXX in the buffer in place and creates the folder, so the path
// is only stored after it succeeds.
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "awardtest-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

// The error_code overload is used so the destructor never throws; a folder that cannot be removed
// is left behind without any report.
TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

namespace {

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string, because
// the iterator starts at end of stream.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for the child `pid` and collects its status and its two outputs.
RunResult Collect(pid_t pid, const std::string& outPath, const std::string& errPath)
{
    RunResult result;
    int status = 0;
    // The loop body is empty: the wait is only retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports -1, the same value as RunResult's default.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

// Writes the low `bytes` bytes of v in little-endian order at `at`, with unchecked indexing, so
// the caller must leave room. Example: v 0x1234 with bytes 2 stores 0x34, then 0x12.
void PutLe(Bytes& out, std::size_t at, std::uint64_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        out[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A fixed integer mix used as a repeatable pseudo-random source: the same input always gives the
// same output, which keeps fixtures identical between runs.
std::uint32_t Mix(std::uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    return v ^ (v >> 16);
}

} // namespace

// Starts the tool through posix_spawn, with no shell: the file actions open the two log files as
// descriptors 1 and 2 and change to cwd in the child before the program is loaded.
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
    // argv points into the strings held by `all`, so `all` must not change until the spawn is
    // done; argv[0] is the program path itself.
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
    // When the start fails, status stays -1 and err carries the message, so callers see a failed
    // run rather than an exception.
    if (rc != 0) {
        result.err = "cannot start " + program;
        return result;
    }
    return Collect(pid, outPath, errPath);
}

// Uses fork and execve rather than posix_spawn, because the child must drop its groups and change
// ids between the fork and the exec.
RunResult RunAs(unsigned uid, const std::string& program, const std::vector<std::string>& args,
                const std::string& cwd, const std::vector<std::string>& environment, const std::string& input)
{
    TempDir logs;
    // mkdtemp makes the folder usable by its owner only. It is opened to every user so that the
    // child can still reach the log files after it has switched to `uid`, and can change to a cwd
    // inside it.
    std::filesystem::permissions(logs.Path(), std::filesystem::perms::all);
    const std::string outPath = logs.File("out");
    const std::string errPath = logs.File("err");
    const std::string inPath = logs.File("in");
    {
        std::ofstream(inPath, std::ios::binary) << input;
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The caller's entries come before the inherited ones in the array the child receives.
    std::vector<std::string> env(environment);
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    RunResult result;
    // argv and envp are built before the fork, so the child only makes system calls and exits.
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.err = "cannot fork";
        return result;
    }
    if (pid == 0) {
        // The files are opened while still root; they are created with mode 0666, minus the umask.
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // The order is required: groups and gid are dropped before uid, because once uid is no
        // longer root the process can no longer change them. chdir comes last, so cwd must be
        // reachable by `uid`. Exit 126 marks a failed setup and 127 a failed exec, and Collect
        // reports both as the status.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0 ||
            ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return Collect(pid, outPath, errPath);
}

// Same as Slurp, but returns bytes; a file that cannot be opened gives an empty vector.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates or creates the file; write failures are not reported.
void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Lays out a 14-byte file header and a 40-byte info header, then the palette, then padded pixel
// rows. Example: 136x84 at 4 bits has 16 colours, a stride of ((544+31)/32)*4 = 68, an offset of
// 54+64 = 118, and 118+68*84 = 5830 bytes in all.
Bytes MakeBmp(int width, int height, int bits, int detail, std::uint32_t seed)
{
    // A palette is written only for depths up to 8 bits, with 2^bits entries, for example 16 at 4
    // bits.
    const std::size_t colours = bits <= 8 ? std::size_t{1} << bits : 0;
    // Each row is rounded up to a whole number of 32-bit words.
    const std::size_t stride = ((static_cast<std::size_t>(bits) * static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t offset = 54 + 4 * colours;
    Bytes bmp(offset + stride * static_cast<std::size_t>(height), 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Fields left unset stay zero, so the compression field means uncompressed.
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
    // Every byte after the offset, row padding included, is random with a chance of `detail`
    // percent; otherwise it is row/16*17, so bands 16 rows tall share one value: rows 0-15 give 0,
    // rows 16-31 give 17.
    for (std::size_t i = offset; i < bmp.size(); ++i) {
        const std::size_t row = (i - offset) / stride;
        const std::uint32_t r = Mix(static_cast<std::uint32_t>(i) * 2654435761u + seed);
        bmp[i] = (r % 100) < static_cast<std::uint32_t>(detail) ? static_cast<std::uint8_t>(r >> 8)
                                                               : static_cast<std::uint8_t>(row / 16 * 17);
    }
    return bmp;
}

// The system BIOS is 64 KiB; every seventh byte is random, and the others are i/64 truncated to a
// byte, so runs of 64 equal bytes repeat every 16 KiB.
std::vector<ModulePlan> TypicalModules()
{
    Bytes bios(64 * 1024);
    for (std::size_t i = 0; i < bios.size(); ++i)
        bios[i] = static_cast<std::uint8_t>((i % 7 == 0) ? Mix(static_cast<std::uint32_t>(i)) : i / 64);
    // Values depend on i/3, so they come in runs of three and stay below 0x40.
    Bytes ext(9000);
    for (std::size_t i = 0; i < ext.size(); ++i)
        ext[i] = static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(i / 3)) & 0x3F);
    return {
        {award::kSystemBiosId, "original.tmp", bios},
        {0x4100, "awardext.rom", ext},
        {award::kEpaLogoId, "AwardBmp.bmp", MakeBmp(136, 84, 4)},
    };
}

// Palette components stay within 0..63: k*4 reaches 60 and 63-k*4 falls to 3. Each band of 8 rows
// takes the next of the 16 indices, so rows 8-15 use index 1.
Bytes MakeAwbm(int width, int height)
{
    award::AwbmPicture picture;
    picture.width = width;
    picture.height = height;
    for (int k = 0; k < 16; ++k)
        picture.palette[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>(k * 4),
                                                       static_cast<std::uint8_t>(63 - k * 4),
                                                       static_cast<std::uint8_t>((k * 9) % 64)};
    picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<std::uint8_t>((i / static_cast<std::size_t>(width) / 8) % 16);
    return award::EncodeAwbm(picture);
}

// For 17x6 cells this gives 2 + 102 + 102*14 + 70 = 1602 bytes. Every fifth cell from cell 3 has
// the attribute 0x77, whose nibbles are equal, and every seventh cell from cell 2 has all-zero
// patterns. The trailer runs from 0xA0 to 0xE5. The header bytes truncate sizes above 255.
Bytes MakeEpaCells(int columns, int rows, std::uint32_t seed)
{
    const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    Bytes data{static_cast<std::uint8_t>(columns), static_cast<std::uint8_t>(rows)};
    for (std::size_t c = 0; c < cells; ++c)
        data.push_back(c % 5 == 3 ? 0x77 : static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(c) * 31u + seed)));
    for (std::size_t c = 0; c < cells; ++c)
        for (std::uint32_t y = 0; y < 14; ++y)
            data.push_back(c % 7 == 2 ? 0x00
                                      : static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(c) * 977u + y * 13u + seed) >> 3));
    for (std::size_t k = 0; k < 70; ++k)
        data.push_back(static_cast<std::uint8_t>(0xA0 + k));
    return data;
}

// Only the data of the EPA logo module changes; its id and name stay as in TypicalModules.
std::vector<ModulePlan> AwbmBoardModules()
{
    std::vector<ModulePlan> modules = TypicalModules();
    for (ModulePlan& m : modules)
        if (m.id == award::kEpaLogoId)
            m.data = MakeAwbm(136, 84);
    return modules;
}

Bytes MakeCellEpa(int widthCells, int heightCells)
{
    const std::size_t cells = static_cast<std::size_t>(widthCells) * static_cast<std::size_t>(heightCells);
    Bytes epa = {static_cast<std::uint8_t>(widthCells), static_cast<std::uint8_t>(heightCells)};
    // c%15+1 cycles through 1..15, so no cell's attribute is zero.
    for (std::size_t c = 0; c < cells; ++c)
        epa.push_back(static_cast<std::uint8_t>(0x0F & (c % 15 + 1))); // set bits coloured, clear black
    for (std::size_t c = 0; c < cells * 14; ++c)
        epa.push_back(static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(c))));
    epa.insert(epa.end(), 70, 0x00);
    return epa;
}

std::vector<ModulePlan> EpaOnlyModules()
{
    std::vector<ModulePlan> modules = TypicalModules();
    for (ModulePlan& m : modules)
        if (m.id == award::kEpaLogoId) {
            m.name = "AWARDEPA.BIN";
            m.data = MakeEpaCells(17, 6);
        }
    return modules;
}

// Iterates over a temporary list and moves each kept module out. "AWBM" is written at 0x2345 in
// the 64 KiB BIOS data. When cellEpa is false, `continue` drops the EPA logo.
std::vector<ModulePlan> TextSignModules(bool cellEpa)
{
    std::vector<ModulePlan> modules;
    for (ModulePlan& m : TypicalModules()) {
        if (m.id == award::kSystemBiosId) {
            const std::string sign = "AWBM";
            std::copy(sign.begin(), sign.end(), m.data.begin() + 0x2345);
        }
        if (m.id == award::kEpaLogoId) {
            if (!cellEpa)
                continue;
            m.name = "AWARDEPA.BIN";
            m.data = MakeCellEpa(17, 6);
        }
        modules.push_back(std::move(m));
    }
    return modules;
}

Bytes OtherFormPicture()
{
    // The first four bytes are fixed and the remaining 578 are random values below 0x10.
    Bytes picture(582);
    const std::uint8_t head[] = {0x11, 0x02, 0x0a, 0x0a};
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = i < sizeof head ? head[i] : static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(i)) & 0x0F);
    return picture;
}

// Fills the image with 0xFF and writes each module from chainStart, followed by 0x00. When
// TrailerBytes asks for two trailer bytes, a byte sum follows; with opaqueTrailer the first
// module's sum is XORed with 0x5A so that it no longer matches.
BuiltImage BuildImage(const ImagePlan& plan)
{
    BuiltImage built;
    Bytes& image = built.bytes;
    image.assign(plan.size, 0xFF);
    std::size_t at = plan.chainStart;
    for (std::size_t k = 0; k < plan.modules.size(); ++k) {
        const Bytes m = award::MakeModule(plan.modules[k].id, plan.modules[k].name, plan.modules[k].data);
        std::copy(m.begin(), m.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
        at += m.size();
        image[at++] = 0x00;
        if (award::TrailerBytes(plan.layout, k) == 2) {
            const std::uint8_t sum = award::ByteSum(m);
            image[at++] = k == 0 && plan.opaqueTrailer ? static_cast<std::uint8_t>(sum ^ 0x5A) : sum;
        }
    }
    built.chainEnd = at;
    // With the 256 KiB default the boot block starts at 0x3E000, the text at 0x3D000, and the code
    // also at 0x3D000.
    const std::size_t bootBlock = plan.size - 8 * 1024;
    const std::size_t decompression = plan.decompressionText ? plan.decompressionText : bootBlock - 4 * 1024;
    const std::size_t code = plan.decompressionCode ? plan.decompressionCode : decompression;
    // At least 64 bytes must remain between the chain's end and the code, and 64 for the text
    // below the boot block.
    if (code < at + 64 || decompression + 64 > bootBlock)
        throw std::runtime_error("image too small for its modules");
    built.decompressionText = decompression;
    built.freeEnd = code;

    // Decompression code from its start to the boot block, boot block code after its text.
    for (std::size_t i = code; i < plan.size - 16; ++i)
        image[i] = static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(i)) % 0xF0 + 1);
    if (!plan.olderLayout)
        std::copy(plan.decompressionTextSpelling.begin(), plan.decompressionTextSpelling.end(),
                  image.begin() + static_cast<std::ptrdiff_t>(decompression));
    std::copy(plan.bootText.begin(), plan.bootText.end(), image.begin() + static_cast<std::ptrdiff_t>(bootBlock));
    static constexpr std::uint8_t kReset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0, '*', 'M', 'R', 'B', '*'};
    std::copy(std::begin(kReset), std::end(kReset), image.end() - 16);
    // Overwrites from end-11, where the marker text in kReset begins.
    if (plan.olderLayout) {
        const std::string date = "07/15/97";
        std::copy(date.begin(), date.end(), image.end() - 11);
    }

    // Board data and fixed-offset modules after the chain.
    if (plan.boardData) {
        // Bytes from 1 to 0xF0 at the chain's end plus the gap; freeEnd drops to their start.
        const std::size_t from = at + plan.boardDataGap;
        for (std::size_t i = 0; i < plan.boardData; ++i)
            image[from + i] = static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(i + 77)) % 0xF0 + 1);
        built.freeEnd = std::min(built.freeEnd, from);
    }
    if (plan.fixedModule) {
        // Uses the same offset as the board data.
        const std::size_t from = at + plan.boardDataGap;
        const Bytes fixed = award::MakeModule(plan.fixedPlan.id, plan.fixedPlan.name, plan.fixedPlan.data);
        std::copy(fixed.begin(), fixed.end(), image.begin() + static_cast<std::ptrdiff_t>(from));
        image[from + fixed.size()] = 0x00;
        built.freeEnd = std::min(built.freeEnd, from);
    }
    if (plan.freeSpace) {
        // Puts a 0x42 marker exactly freeSpace bytes after the chain, so precisely that many 0xFF
        // bytes stay free; the marker must fall below freeEnd.
        if (at + plan.freeSpace >= built.freeEnd)
            throw std::runtime_error("free space larger than the image allows");
        image[at + plan.freeSpace] = 0x42;
        built.freeEnd = at + plan.freeSpace;
    }

    // The compressed-area checksum in the state asked for.
    const std::size_t p = (decompression & ~std::size_t{0xFFF}) + 0xFFE;
    if (!plan.olderLayout && p >= decompression && p + 2 <= bootBlock) {
        built.freeEnd = std::min(built.freeEnd, p);
        // Writes the requested state and reads it back. If the random code bytes happen to form a
        // valid sum, or fail to give the state asked for, the byte just below the text changes
        // with a new salt and the loop tries again.
        for (std::uint32_t salt = 0;; ++salt) {
            switch (plan.areaSum) {
            case AreaSum::Absent:
                image[p] = image[p + 1] = 0xFF;
                break;
            case AreaSum::Code:
                image[p] = 0x8B;
                image[p + 1] = 0x46;
                break;
            case AreaSum::Carried: {
                award::AreaChecksum sum{p, true, true};
                award::RefreshAreaChecksum(image, sum, decompression);
                break;
            }
            case AreaSum::JumpAtP:
                image[p] = 0xE9;
                // The sum covers D through P, including the 0xE9 just written at P.
                image[p + 1] = award::ByteSum(award::ByteView(image).subspan(decompression, p + 1 - decompression));
                break;
            }
            const auto state = award::ReadAreaChecksum(image, decompression);
            if (state && state->carried == (plan.areaSum == AreaSum::Carried) &&
                (plan.areaSum != AreaSum::JumpAtP || state->tailCarried))
                break;
            // A sum that happens to match: change one byte of code below the text.
            image[decompression - 1] = static_cast<std::uint8_t>(0x10 + salt);
        }
    }
    return built;
}

Bytes MakeImage(const ImagePlan& plan)
{
    // Discards the offsets BuildImage reports.
    return BuildImage(plan).bytes;
}

Bytes OlderLayoutWithBlocks()
{
    // The default plan writes both block texts. The same bytes that olderLayout writes then
    // replace the marker, so the image has both.
    Bytes image = MakeImage(ImagePlan{});
    const std::string date = "07/15/97";
    std::copy(date.begin(), date.end(), image.end() - 11);
    return image;
}

Bytes JumpAtChecksumImage()
{
    ImagePlan plan;
    plan.areaSum = AreaSum::JumpAtP;
    return MakeImage(plan);
}

namespace {

std::vector<ModulePlan> WithModule(std::vector<ModulePlan> modules, ModulePlan extra)
{
    // Takes the list by value, so the caller's list is copied and extended.
    modules.push_back(std::move(extra));
    return modules;
}

// The system BIOS module at a fixed offset (0x20000) after the chain, with the text "AWBM"
// in its code, as some boards keep it; the chain holds the rest and a picture the BIOS
// shows in place of the logo.
ImagePlan FixedSystemBiosPlan()
{
    ImagePlan plan;
    plan.modules.clear();
    for (ModulePlan& m : TypicalModules())
        if (m.id != award::kSystemBiosId)
            plan.modules.push_back(std::move(m));
    plan.modules.push_back({award::kLogoStandInId, "ROS.BIN", MakeBmp(160, 120, 4, 1)});
    // 48 KiB of values below 0x40 in runs of five, with "AWBM" at 0x1234.
    Bytes code(48 * 1024);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<std::uint8_t>(Mix(static_cast<std::uint32_t>(i / 5)) & 0x3F);
    const std::string sign = "AWBM";
    std::copy(sign.begin(), sign.end(), code.begin() + 0x1234);
    plan.fixedModule = true;
    plan.fixedPlan = {award::kSystemBiosId, "original.tmp", code};
    // Builds the plan once, with the default gap, to learn where the chain ends. The gap does not
    // change the chain, so the fixed module then lands at 0x20000.
    plan.boardDataGap = 0x20000 - BuildImage(plan).chainEnd;
    return plan;
}

} // namespace

const std::vector<FormImage>& FormImages()
{
    using award::HeldLogo;
    using award::LogoForm;
    // Built once, on the first call, in a function-local static, so the returned reference stays
    // valid; later calls do no work.
    static const std::vector<FormImage> images = [] {
        const ModulePlan bmpLogo{award::kLogoId, "bios.Bmp", MakeBmp(640, 464, 4, 1)};
        const ModulePlan awbmLogo{award::kLogoId, "logo.bmp", MakeAwbm(640, 464)};
        const ModulePlan otherLogo{award::kLogoId, "ROS.BMP", OtherFormPicture()};
        auto image = [](std::vector<ModulePlan> modules) {
            ImagePlan plan;
            plan.modules = std::move(modules);
            return MakeImage(plan);
        };
        const char* noSign = "shows no full-screen logo";
        return std::vector<FormImage>{
            {"HeldBmp", image(WithModule(TypicalModules(), bmpLogo)), HeldLogo::Bmp, LogoForm::Bmp,
             "Windows BMP form"},
            {"HeldAwbm", image(WithModule(TypicalModules(), awbmLogo)), HeldLogo::Awbm, LogoForm::Awbm,
             "in AWBM form"},
            {"HeldOtherForm", image(WithModule(TypicalModules(), otherLogo)), HeldLogo::Other, std::nullopt,
             noSign},
            {"OtherFormOnAnAwbmBoard", image(WithModule(AwbmBoardModules(), otherLogo)), HeldLogo::Other,
             LogoForm::Awbm, "module 4002h AwardBmp.bmp carries the AWBM form"},
            {"AwbmEpaLogo", image(AwbmBoardModules()), HeldLogo::None, LogoForm::Awbm,
             "module 4002h AwardBmp.bmp carries the AWBM form"},
            {"AwbmTextInFixedSystemBios", MakeImage(FixedSystemBiosPlan()), HeldLogo::None, LogoForm::Awbm,
             "module 5000h original.tmp carries the AWBM form", 1},
            {"NoSign", image(TypicalModules()), HeldLogo::None, std::nullopt, noSign},
        };
    }();
    return images;
}

std::vector<RealLayout> RealLayouts()
{
    using award::TrailerLayout;
    std::vector<RealLayout> out;
    // Plans are copied in, so a plan changed after being added leaves the stored entry as it was.
    auto add = [&](const char* name, ImagePlan plan, TrailerLayout readAs) {
        out.push_back({name, std::move(plan), readAs});
    };
    ImagePlan textbook;
    add("Textbook", textbook, TrailerLayout::TwoFirstThenOne);

    ImagePlan upper;
    upper.bootText = "AWARD BOOTBLOCK BIOS";
    upper.decompressionTextSpelling = "= AWARD DECOMPRESSION BIOS =";
    upper.areaSum = AreaSum::Carried;
    add("UpperCaseTexts", upper, TrailerLayout::TwoFirstThenOne);

    // 128 KiB: the boot block starts at 0x1E000 and P is 0x1BFFE.
    ImagePlan k128a;
    k128a.size = 128 * 1024;
    k128a.decompressionCode = 0x1A000;
    k128a.decompressionText = 0x1B000;
    k128a.areaSum = AreaSum::Carried;
    add("Code1A000Text1B000In128K", k128a, TrailerLayout::TwoFirstThenOne);

    // Copies k128a, so size and areaSum carry over before being set here.
    ImagePlan k128b = k128a;
    k128b.decompressionCode = 0x1B000;
    k128b.decompressionText = 0x1C000;
    k128b.layout = TrailerLayout::OneByte;
    k128b.areaSum = AreaSum::Absent;
    add("Code1B000Text1C000In128K", k128b, TrailerLayout::OneByte);

    ImagePlan k256;
    k256.decompressionCode = 0x36000;
    k256.decompressionText = 0x37400;
    k256.areaSum = AreaSum::Carried;
    add("Code36000Text37400In256K", k256, TrailerLayout::TwoFirstThenOne);

    ImagePlan k256b = k256;
    // Leaves the first 0x20000 bytes at 0xFF, before the chain.
    k256b.chainStart = 0x20000;
    k256b.decompressionCode = 0x35000;
    k256b.layout = TrailerLayout::TwoBytes;
    k256b.areaSum = AreaSum::Code;
    add("Code35000At20000ChecksumAsCode", k256b, TrailerLayout::TwoBytes);

    ImagePlan data = k256;
    data.boardData = 700;
    add("BoardDataAfterChain", data, TrailerLayout::TwoFirstThenOne);

    ImagePlan fixed = k256;
    fixed.fixedModule = true;
    fixed.areaSum = AreaSum::Absent;
    add("FixedOffsetModule", fixed, TrailerLayout::TwoFirstThenOne);

    ImagePlan singleOne = k256;
    singleOne.modules.resize(1);
    singleOne.layout = TrailerLayout::OneByte;
    add("SingleModuleOneByteTrailer", singleOne, TrailerLayout::OneByte);

    // Written with two bytes per module, but expected to read as TwoFirstThenOne.
    ImagePlan singleTwo = k256;
    singleTwo.modules.resize(1);
    singleTwo.layout = TrailerLayout::TwoBytes;
    add("SingleModuleTwoByteTrailer", singleTwo, TrailerLayout::TwoFirstThenOne);

    ImagePlan opaque = k256;
    opaque.opaqueTrailer = true;
    add("OpaqueTrailerByte", opaque, TrailerLayout::TwoFirstThenOne);

    ImagePlan opaqueTwo = k128a;
    opaqueTwo.layout = TrailerLayout::TwoBytes;
    opaqueTwo.opaqueTrailer = true;
    add("OpaqueTrailerByteTwoBytesEach", opaqueTwo, TrailerLayout::TwoBytes);
    return out;
}

} // namespace toolfixture
