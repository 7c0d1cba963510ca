// Helpers for the ROM tool tests: temporary folders, running a tool with an argument
// vector, small BMP pictures, and hand-made Award images of every chain layout.
#pragma once

#include "awardrom.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace toolfixture {

using award::Bytes;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

struct RunResult {
    int status = -1;     // exit status, or -1 when the tool did not end normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` in `cwd`, without a shell, and collects its output.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd);

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);

// An uncompressed BMP. `detail` 0 gives flat bands; higher values add pseudo-random
// pixels to that share in percent, to make it harder to compress.
Bytes MakeBmp(int width, int height, int bits, int detail = 0, std::uint32_t seed = 1);

struct ModulePlan {
    std::uint16_t id;
    std::string name;
    Bytes data;
};

// Modules a typical image carries: system BIOS, extension code and an EPA logo.
std::vector<ModulePlan> TypicalModules();

struct ImagePlan {
    std::size_t size = 256 * 1024;
    std::size_t chainStart = 0;
    award::TrailerLayout layout = award::TrailerLayout::TwoFirstThenOne;
    std::vector<ModulePlan> modules = TypicalModules();
    // Free bytes between the chain and the decompression block; 0 means as much as the
    // image allows with a 4 KiB decompression block and an 8 KiB boot block.
    std::size_t freeSpace = 0;
    // Mark the image as 6.00PG and give it the compressed-area checksum (in the
    // decompression block, which then needs to reach past its first 4 KiB page).
    bool areaChecksum = false;
};

// An Award image laid out as `plan` says. Leading bytes before the chain are 0xFF.
Bytes MakeImage(const ImagePlan& plan);

} // namespace toolfixture
