// The -lh5- codec used by Award BIOS modules, and the CRC-16 that module headers carry.
//
// -lh5- is LZ77 over an 8 KiB window followed by static Huffman coding in blocks. The
// encoder parses optimally by default, or fast with lazy matching; the decoder is strict:
// it accepts only streams a careful encoder can produce and rejects everything else with a
// reason, so that a module it passes is known to decode the same way on a board's own
// decompressor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace award {

// CRC-16/ARC: reflected polynomial 0xA001, start value 0, no final XOR. Pass the previous
// result as `crc` to continue over several pieces.
std::uint16_t Crc16(std::span<const std::uint8_t> data, std::uint16_t crc = 0);

// Stream constants of -lh5-.
inline constexpr std::size_t kLh5Window = 8192;   // largest copy distance
inline constexpr std::size_t kLh5MinMatch = 3;
inline constexpr std::size_t kLh5MaxMatch = 256;

// How the encoder chooses between literals and matches. The optimal parse prices every
// choice with the code lengths of the block it lands in and takes the cheapest path, in a
// few passes; it gives the smallest streams and is what the tools use. The fast parse takes
// the longest match with a one-step look-ahead: for the fuzzers and anything else that
// needs speed more than the last few per cent.
enum class Lh5Parse { Optimal, Fast };

// How hard the encoder works. The defaults are what the tools use; the fuzzer and the
// benchmark may try others.
struct Lh5Options {
    Lh5Parse parse = Lh5Parse::Optimal;
    unsigned passes = 2;          // optimal: priced passes, the first priced by a greedy parse
    unsigned maxChain = 1024;     // fast: hash-chain links followed per position
    unsigned lazyChain = 256;     // fast: links followed when a match is already in hand
    bool lazy = true;             // fast: try the next position before taking a match
};

// Compresses `data` as one -lh5- stream (no header). An empty input gives an empty stream.
std::vector<std::uint8_t> Lh5Encode(std::span<const std::uint8_t> data,
                                    const Lh5Options& options = {});

// Decodes a -lh5- stream that must yield exactly `originalSize` bytes into `out`. Returns
// false, with a one-line reason in `error`, for any stream that is not well formed: a
// block of no symbols, a table that is not a complete prefix code or runs past its end,
// a copy that reaches before the start of the data or past its end, a stream that ends
// in the middle of a code, or bytes left over after the last symbol.
bool Lh5Decode(std::span<const std::uint8_t> stream, std::size_t originalSize,
               std::vector<std::uint8_t>& out, std::string& error);

} // namespace award
