#pragma once
// Small helpers for the logo library's tests: bitmaps with chosen headers, file times, and
// the size probe's stand-in in a sandbox's program directory.

#include "library/linkstore.h"
#include "support/sandbox.h"

#include <cstdint>
#include <string>

// The 54 header bytes of a BMP file (and `extra` bytes after them).
std::string BmpBytes(int bitCount, std::int32_t width, std::int32_t height, std::size_t extra = 0);

// Writes a bitmap with those headers and its pixel rows (up to 4 MiB of them) into the
// sandbox; returns its full path.
std::string WriteBmp(const Sandbox& box, const std::string& relative, int bitCount = 8,
                     std::int32_t width = 640, std::int32_t height = 480);

// Sets a file's last-write time to `seconds` after 1970 (and its access time to `seconds`+1).
void SetWriteTime(const std::string& path, long seconds);

// Installs the stand-in tool as GetSize.pif in the program directory. Its behaviour lines go
// to GetSize.pif.behaviour beside it; it logs its command line to tools.log there.
void InstallProbe(const Sandbox& box, const std::string& behaviour);
// A probe that leaves "Rate: RATE %" in RATE.TXT.
void InstallRateProbe(const Sandbox& box, const std::string& rate);

// The raw bytes of a link file.
std::string ReadBytes(const std::string& path);

// The link file names in the sandbox's MyLink.
std::vector<std::string> LinkFiles(const Sandbox& box);

// Loads the store of the sandbox (g_programDir set to it) and frees it at the end.
class LoadedStore {
public:
    explicit LoadedStore(const Sandbox& box);
    ~LoadedStore();
    LoadedStore(const LoadedStore&) = delete;
    LoadedStore& operator=(const LoadedStore&) = delete;
    void reload();

private:
    std::string m_dir;
};
