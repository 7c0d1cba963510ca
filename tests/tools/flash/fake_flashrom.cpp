// A stand-in for flashrom with a file-backed chip, for faults the real dummy programmer
// cannot show. It appends its arguments (tab-separated) to fake_flashrom.log beside itself
// and understands "-p PROGRAMMER" followed by one of:
//   -r FILE        copy the chip (fake_flashrom.chip beside it) to FILE
//   -w FILE        replace the chip with FILE (same size only)
//   --wp-status    print the protection mode kept in fake_flashrom.wp ("disabled" if none)
//   --wp-enable    set the mode to "hardware";  --wp-disable: set it to "disabled"
// With FAKE_FLASHROM_DIR set, those files are in that folder instead (a stand-in run as
// another user than the one who installed it). fake_flashrom.fault beside it may hold one word: "fail-read" (-r ends with status 1),
// "fail-write" (-w ends with status 2, chip unchanged) or "corrupt-write" (-w stores the
// file with one byte changed and still ends with status 0).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string g_dir;

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string Word(const std::string& name, const std::string& fallback)
{
    std::ifstream in(g_dir + name);
    std::string word;
    return in >> word ? word : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string self = argv[0];
    g_dir = self.substr(0, self.rfind('/') + 1);
    if (const char* dir = std::getenv("FAKE_FLASHROM_DIR"); dir && *dir)
        g_dir = std::string(dir) + "/";
    {
        std::ofstream log(g_dir + "fake_flashrom.log", std::ios::app);
        for (int i = 1; i < argc; ++i)
            log << (i > 1 ? "\t" : "") << argv[i];
        log << '\n';
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 3 || args[0] != "-p")
        return 1;
    const std::string fault = Word("fake_flashrom.fault", "none");
    const std::string chip = g_dir + "fake_flashrom.chip";
    const std::string& op = args[2];
    if (op == "-r" && args.size() == 4) {
        if (fault == "fail-read")
            return 1;
        Put(args[3], Slurp(chip));
        return 0;
    }
    if (op == "-w" && args.size() == 4) {
        if (fault == "fail-write") {
            std::printf("Erase/write failed.\n");
            return 2;
        }
        std::string content = Slurp(args[3]);
        if (content.size() != Slurp(chip).size())
            return 1;
        if (fault == "corrupt-write")
            content[content.size() / 2] = static_cast<char>(content[content.size() / 2] ^ 0x5A);
        Put(chip, content);
        return 0;
    }
    if (op == "--wp-status") {
        std::printf("Protection range: start=0x00000000 length=0x00000000 (none)\n"
                    "Protection mode: %s\n",
                    Word("fake_flashrom.wp", "disabled").c_str());
        return 0;
    }
    if (op == "--wp-enable" || op == "--wp-disable") {
        Put(g_dir + "fake_flashrom.wp", op == "--wp-enable" ? "hardware\n" : "disabled\n");
        return 0;
    }
    return 1;
}
