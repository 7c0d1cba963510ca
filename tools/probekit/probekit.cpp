// The board's hardware-information library for the simulated board. It answers from
// "Board.ini" in its own folder, section [BOARD]:
//
//   SERVICE_VERSION   byte 0x444   version of the information service
//   LOGO_SPACE_CODE   byte 0x447   logo-space code (low four bits; the whole byte is written)
//   LOGO_SPACE_KB     byte 0x448   logo space in KB for code 0
//   BIOS_TYPE         byte 0x464   1 for an Award BIOS
//
// Values are decimal or 0x hexadecimal. A missing file or key leaves its byte 0. Only the
// named bytes are written, always inside the 1,156-byte block.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kBlockSize = 1156;

struct Field {
    const char* key;
    std::size_t offset;
};

constexpr Field kFields[] = {
    {"SERVICE_VERSION", 0x444},
    {"LOGO_SPACE_CODE", 0x447},
    {"LOGO_SPACE_KB", 0x448},
    {"BIOS_TYPE", 0x464},
};

std::string Trim(const std::string& s)
{
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string OwnFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void GetHWInfo(void* block)
{
    if (!block)
        return;
    auto* bytes = static_cast<std::uint8_t*>(block);
    std::ifstream in(OwnFolder() + "/Board.ini");
    std::string line;
    bool inBoard = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inBoard = Upper(Trim(line.substr(1, line.find(']') - 1))) == "BOARD";
            continue;
        }
        std::size_t eq = line.find('=');
        if (!inBoard || eq == std::string::npos)
            continue;
        std::string key = Upper(Trim(line.substr(0, eq)));
        std::string value = Trim(line.substr(eq + 1));
        char* end = nullptr;
        unsigned long v = std::strtoul(value.c_str(), &end, 0);
        if (value.empty() || end == value.c_str())
            continue;
        for (const Field& f : kFields)
            if (key == f.key && f.offset < kBlockSize)
                bytes[f.offset] = static_cast<std::uint8_t>(v & 0xFF);
    }
}
