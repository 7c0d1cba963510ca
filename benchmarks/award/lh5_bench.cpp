// award_lh5_bench: times the -lh5- encoder on files.
//
//   award_lh5_bench [-r RUNS] [-p PASSES] [--fast] FILE...
//                                          one line per file: name, size, compressed size,
//                                          best encode time of RUNS (default 5) in ms, and
//                                          the processor time of that encode in ms, with
//                                          the tools' optimal parse (PASSES pricing passes)
//                                          or with --fast the fast one. As in the tools, data that does not shrink is
//                                          stored (-lh0-), so the size is never above the
//                                          input's. Every stream is decoded and checked.
//   award_lh5_bench --lzh-packed ARCHIVE   the compressed size of the first member of a
//                                          level-1 LHA archive, without extended headers
//   award_lh5_bench --modules IMAGE DIR    writes the contents of every module in a ROM
//                                          image to DIR, one file each, and lists the files

#include "lh5.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool Read(const char* path, std::vector<std::uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int Packed(const char* path)
{
    std::vector<std::uint8_t> a;
    if (!Read(path, a) || a.size() < 27 || a.size() < a[0] + 2u) {
        std::fprintf(stderr, "award_lh5_bench: %s: not an LHA archive\n", path);
        return 1;
    }
    const std::size_t h = a[0];
    std::size_t packed = a[7] | (a[8] << 8) | (a[9] << 16) | (static_cast<std::size_t>(a[10]) << 24);
    std::size_t pos = h + 2;
    std::size_t next = a[h] | (a[h + 1] << 8);
    while (next != 0) {
        if (pos + next > a.size() || next > packed || next < 3) {
            std::fprintf(stderr, "award_lh5_bench: %s: bad extended header\n", path);
            return 1;
        }
        pos += next;
        packed -= next;
        next = a[pos - 2] | (a[pos - 1] << 8);
    }
    std::printf("%zu\n", packed);
    return 0;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& a, std::size_t at)
{
    return a[at] | (a[at + 1] << 8) | (a[at + 2] << 16) | (static_cast<std::uint32_t>(a[at + 3]) << 24);
}

// Modules are found by their method name: a level-1 header starts two bytes before it.
int Modules(const char* path, const std::string& dir)
{
    std::vector<std::uint8_t> image;
    if (!Read(path, image)) {
        std::fprintf(stderr, "award_lh5_bench: cannot read %s\n", path);
        return 1;
    }
    int count = 0;
    for (std::size_t at = 2; at + 22 <= image.size(); ++at) {
        const bool lh5 = std::memcmp(&image[at], "-lh5-", 5) == 0;
        if (!lh5 && std::memcmp(&image[at], "-lh0-", 5) != 0)
            continue;
        const std::size_t headerEnd = at + image[at - 2];
        const std::size_t packed = Le32(image, at + 5);
        const std::size_t original = Le32(image, at + 9);
        const std::size_t nameLength = image[at + 19];
        if (headerEnd + packed > image.size() || at + 20 + nameLength > image.size())
            continue;
        std::string name(reinterpret_cast<const char*>(&image[at + 20]), nameLength);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.')
                c = '_';
        const std::span<const std::uint8_t> stream(&image[headerEnd], packed);
        std::vector<std::uint8_t> data(stream.begin(), stream.end());
        std::string error;
        if (lh5 && !award::Lh5Decode(stream, original, data, error)) {
            std::fprintf(stderr, "award_lh5_bench: %s: module %s: %s\n", path, name.c_str(), error.c_str());
            return 1;
        }
        const std::string out = dir + "/module" + std::to_string(count++) + "-" + name;
        std::ofstream file(out, std::ios::binary);
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!file) {
            std::fprintf(stderr, "award_lh5_bench: cannot write %s\n", out.c_str());
            return 1;
        }
        std::printf("%s\n", out.c_str());
        at = headerEnd + packed - 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--lzh-packed") == 0)
        return Packed(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--modules") == 0)
        return Modules(argv[2], argv[3]);
    int first = 1;
    int runs = 5;
    award::Lh5Options options;
    while (first < argc) {
        if (first + 1 < argc && std::strcmp(argv[first], "-r") == 0) {
            runs = std::max(1, std::atoi(argv[first + 1]));
            first += 2;
        } else if (first + 1 < argc && std::strcmp(argv[first], "-p") == 0) {
            options.passes = static_cast<unsigned>(std::max(1, std::atoi(argv[first + 1])));
            first += 2;
        } else if (std::strcmp(argv[first], "--fast") == 0) {
            options.parse = award::Lh5Parse::Fast;
            ++first;
        } else {
            break;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "award_lh5_bench: usage: award_lh5_bench [-r RUNS] [-p PASSES] [--fast] FILE...\n");
        return 2;
    }
    for (int k = first; k < argc; ++k) {
        std::vector<std::uint8_t> data;
        if (!Read(argv[k], data)) {
            std::fprintf(stderr, "award_lh5_bench: cannot read %s\n", argv[k]);
            return 1;
        }
        // A busy machine stretches the wall-clock time; the processor time of the same
        // run shows the encoder's own share.
        double best = 1e30;
        double bestCpu = 1e30;
        std::vector<std::uint8_t> stream;
        for (int r = 0; r < runs; ++r) {
            const std::clock_t c0 = std::clock();
            const auto t0 = std::chrono::steady_clock::now();
            stream = award::Lh5Encode(data, options);
            const auto t1 = std::chrono::steady_clock::now();
            const std::clock_t c1 = std::clock();
            best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
            bestCpu = std::min(bestCpu, 1000.0 * static_cast<double>(c1 - c0) / CLOCKS_PER_SEC);
        }
        std::vector<std::uint8_t> back;
        std::string error;
        if (!award::Lh5Decode(stream, data.size(), back, error) || back != data) {
            std::fprintf(stderr, "award_lh5_bench: %s: the stream does not decode: %s\n", argv[k],
                         error.empty() ? "other data" : error.c_str());
            return 1;
        }
        const std::size_t packed = std::min(stream.size(), data.size());
        std::printf("%s %zu %zu %.3f %.3f\n", argv[k], data.size(), packed, best, bestCpu);
    }
    return 0;
}
