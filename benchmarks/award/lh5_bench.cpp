// award_lh5_bench: times the -lh5- encoder on files.
//
//   award_lh5_bench [-r RUNS] FILE...      one line per file: name, size, compressed size,
//                                          best encode time of RUNS (default 5) in ms. As in
//                                          the tools, data that does not shrink is stored
//                                          (-lh0-), so the size is never above the input's.
//   award_lh5_bench --lzh-packed ARCHIVE   the compressed size of the first member of a
//                                          level-1 LHA archive, without extended headers

#include "lh5.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--lzh-packed") == 0)
        return Packed(argv[2]);
    int first = 1;
    int runs = 5;
    if (argc > 2 && std::strcmp(argv[1], "-r") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "award_lh5_bench: usage: award_lh5_bench [-r RUNS] FILE...\n");
        return 2;
    }
    for (int k = first; k < argc; ++k) {
        std::vector<std::uint8_t> data;
        if (!Read(argv[k], data)) {
            std::fprintf(stderr, "award_lh5_bench: cannot read %s\n", argv[k]);
            return 1;
        }
        double best = 1e30;
        std::size_t packed = 0;
        for (int r = 0; r < runs; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            packed = std::min(award::Lh5Encode(data).size(), data.size());
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::printf("%s %zu %zu %.3f\n", argv[k], data.size(), packed, best);
    }
    return 0;
}
