#include "lh5.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace award {

namespace {

constexpr unsigned kNc = 510;        // literal and length symbols
constexpr unsigned kNp = 14;         // position symbols
constexpr unsigned kNt = 19;         // symbols that code the C table's lengths
constexpr unsigned kCBits = 9;
constexpr unsigned kPBits = 4;
constexpr unsigned kTBits = 5;
constexpr unsigned kMaxCodeLength = 16;
constexpr unsigned kMaxBlockSymbols = 65535;
constexpr unsigned kTSkipIndex = 3;  // after three T lengths comes the 2-bit skip count

// ---------------------------------------------------------------------------------------
// CRC

constexpr std::array<std::uint16_t, 256> MakeCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
        table[i] = static_cast<std::uint16_t>(c);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

// ---------------------------------------------------------------------------------------
// Huffman code lengths

// Optimal code lengths for `freq`, then limited to `maxLength` while keeping the code
// complete. Symbols of frequency 0 get length 0. With fewer than two used symbols every
// length is 0: the caller then sends the one-symbol form.
std::vector<std::uint8_t> BuildLengths(const std::vector<std::uint32_t>& freq, unsigned maxLength)
{
    const std::size_t n = freq.size();
    std::vector<std::uint8_t> lengths(n, 0);
    // Used symbols by frequency, then by symbol: the sort keys are both in one number.
    std::vector<std::uint64_t> keys;
    for (std::uint32_t s = 0; s < n; ++s)
        if (freq[s] != 0)
            keys.push_back((std::uint64_t{freq[s]} << 32) | s);
    if (keys.size() < 2)
        return lengths;
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> used(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k)
        used[k] = static_cast<std::uint32_t>(keys[k]);

    // Nodes 0..n-1 are leaves; internal nodes follow. The two lightest nodes are joined
    // first, ties going to the lower node number, so that the result never depends on the
    // order of work. Leaves are taken in sorted order and joined nodes come out in order of
    // weight, so two queues replace a heap.
    std::vector<std::uint64_t> weight(freq.begin(), freq.end());
    std::vector<std::int32_t> parent(n, -1);
    weight.reserve(n + used.size());
    parent.reserve(n + used.size());
    std::size_t nextLeaf = 0;
    std::size_t nextNode = n;
    auto take = [&] {
        // Internal nodes have higher numbers than leaves: on equal weight the leaf goes first.
        if (nextLeaf < used.size() &&
            (nextNode == weight.size() || weight[used[nextLeaf]] <= weight[nextNode]))
            return used[nextLeaf++];
        return static_cast<std::uint32_t>(nextNode++);
    };
    for (std::size_t joins = used.size() - 1; joins > 0; --joins) {
        const std::uint32_t a = take();
        const std::uint32_t b = take();
        const auto node = static_cast<std::uint32_t>(weight.size());
        weight.push_back(weight[a] + weight[b]);
        parent.push_back(-1);
        parent[a] = static_cast<std::int32_t>(node);
        parent[b] = static_cast<std::int32_t>(node);
    }
    // Depth of every node, computed from the root downwards (parents have larger numbers).
    std::vector<unsigned> depth(weight.size(), 0);
    for (std::size_t k = weight.size(); k-- > 0;)
        if (parent[k] >= 0)
            depth[k] = depth[static_cast<std::size_t>(parent[k])] + 1;

    bool tooLong = false;
    for (std::uint32_t s : used) {
        lengths[s] = static_cast<std::uint8_t>(std::min<unsigned>(depth[s], maxLength));
        tooLong = tooLong || depth[s] > maxLength;
    }
    if (!tooLong)
        return lengths;

    // Clamping made the code over-full. Lengthen the deepest codes below the limit until
    // the Kraft sum fits, then shorten codes again while the sum stays within one.
    const std::uint64_t full = std::uint64_t{1} << maxLength;
    auto kraft = [&] {
        std::uint64_t k = 0;
        for (std::uint32_t s : used)
            k += std::uint64_t{1} << (maxLength - lengths[s]);
        return k;
    };
    std::uint64_t k = kraft();
    while (k > full) {
        std::uint32_t pick = n;
        for (std::uint32_t s : used)
            if (lengths[s] < maxLength &&
                (pick == n || lengths[s] > lengths[pick] ||
                 (lengths[s] == lengths[pick] && freq[s] < freq[pick])))
                pick = s;
        if (pick == n)
            break; // cannot happen: a code of at most 510 symbols fits in 16 bits
        k -= std::uint64_t{1} << (maxLength - lengths[pick] - 1);
        ++lengths[pick];
    }
    while (k < full) {
        const std::uint64_t room = full - k;
        std::uint32_t pick = n;
        for (std::uint32_t s : used)
            if (lengths[s] > 1 && (std::uint64_t{1} << (maxLength - lengths[s])) <= room &&
                (pick == n || lengths[s] < lengths[pick] ||
                 (lengths[s] == lengths[pick] && freq[s] > freq[pick])))
                pick = s;
        if (pick == n)
            break; // cannot happen: the room is a multiple of the longest code's share
        k += std::uint64_t{1} << (maxLength - lengths[pick]);
        --lengths[pick];
    }
    return lengths;
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
std::vector<std::uint16_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths)
{
    std::array<std::uint32_t, kMaxCodeLength + 2> count{};
    for (std::uint8_t l : lengths)
        ++count[l];
    count[0] = 0;
    std::array<std::uint32_t, kMaxCodeLength + 2> next{};
    std::uint32_t code = 0;
    for (unsigned l = 1; l <= kMaxCodeLength; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0)
            codes[s] = static_cast<std::uint16_t>(next[lengths[s]]++);
    return codes;
}

std::size_t TrimmedCount(const std::vector<std::uint8_t>& lengths)
{
    std::size_t n = lengths.size();
    while (n > 0 && lengths[n - 1] == 0)
        --n;
    return n;
}

// The one used symbol, -1 when none is used, -2 when several are.
int SingleUsedSymbol(const std::vector<std::uint32_t>& freq)
{
    int found = -1;
    for (std::size_t s = 0; s < freq.size(); ++s) {
        if (freq[s] == 0)
            continue;
        if (found >= 0)
            return -2;
        found = static_cast<int>(s);
    }
    return found;
}

// ---------------------------------------------------------------------------------------
// Encoder

class BitWriter {
public:
    // A counting writer only adds up the bits it would write.
    explicit BitWriter(bool countOnly = false) : m_countOnly(countOnly) {}

    void Put(unsigned bits, std::uint32_t value)
    {
        m_bits += bits;
        if (bits == 0 || m_countOnly)
            return;
        m_acc = (m_acc << bits) | (value & ((std::uint64_t{1} << bits) - 1));
        m_count += bits;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(static_cast<std::uint8_t>(m_acc >> m_count));
        }
        m_acc &= (std::uint64_t{1} << m_count) - 1;
    }
    std::vector<std::uint8_t> Finish()
    {
        if (m_count > 0)
            m_out.push_back(static_cast<std::uint8_t>(m_acc << (8 - m_count)));
        m_count = 0;
        m_acc = 0;
        return std::move(m_out);
    }
    std::size_t Bits() const { return m_bits; }

private:
    bool m_countOnly = false;
    std::size_t m_bits = 0;
    std::vector<std::uint8_t> m_out;
    std::uint64_t m_acc = 0;
    unsigned m_count = 0;
};

struct Token {
    std::uint16_t symbol;   // 0..255 literal, 256..509 match of length symbol - 253
    std::uint16_t distance; // 1..8192 for a match
};

unsigned PositionCode(unsigned p)
{
    return p == 0 ? 0u : static_cast<unsigned>(std::bit_width(p));
}

// Lengths of the T or P table: 3 bits each, or 7 followed by a unary tail.
void PutPtLengths(BitWriter& w, const std::vector<std::uint8_t>& lengths, std::size_t n,
                  unsigned nBits, unsigned skipIndex)
{
    w.Put(nBits, static_cast<std::uint32_t>(n));
    std::size_t i = 0;
    while (i < n) {
        const unsigned l = lengths[i++];
        if (l <= 6) {
            w.Put(3, l);
        } else {
            w.Put(3, 7);
            for (unsigned k = 7; k < l; ++k)
                w.Put(1, 1);
            w.Put(1, 0);
        }
        if (i == skipIndex) {
            unsigned zeros = 0;
            while (zeros < 3 && i + zeros < n && lengths[i + zeros] == 0)
                ++zeros;
            w.Put(2, zeros);
            i += zeros;
        }
    }
}

struct TSymbol {
    std::uint8_t symbol;
    std::uint16_t extra; // run length field for symbols 1 and 2
};

// The C table's lengths as T symbols: zero runs and lengths + 2.
std::vector<TSymbol> CLengthsAsTSymbols(const std::vector<std::uint8_t>& lengths, std::size_t n)
{
    std::vector<TSymbol> out;
    std::size_t i = 0;
    while (i < n) {
        if (lengths[i] != 0) {
            out.push_back({static_cast<std::uint8_t>(lengths[i] + 2), 0});
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i + run < n && lengths[i + run] == 0)
            ++run;
        i += run;
        if (run <= 2) {
            for (std::size_t k = 0; k < run; ++k)
                out.push_back({0, 0});
        } else if (run <= 18) {
            out.push_back({1, static_cast<std::uint16_t>(run - 3)});
        } else if (run == 19) {
            out.push_back({0, 0});
            out.push_back({1, 15});
        } else {
            out.push_back({2, static_cast<std::uint16_t>(run - 20)});
        }
    }
    return out;
}

// How often each C symbol and each position code occurs in a block.
struct Histogram {
    std::vector<std::uint32_t> c = std::vector<std::uint32_t>(kNc, 0);
    std::vector<std::uint32_t> p = std::vector<std::uint32_t>(kNp, 0);

    void Add(const Token& t)
    {
        ++c[t.symbol];
        if (t.symbol >= 256)
            ++p[PositionCode(t.distance - 1u)];
    }
};

// The code lengths a block sends for its histogram.
struct BlockCode {
    std::vector<std::uint8_t> lenC;
    std::vector<std::uint8_t> lenP;
};

// Writes the block's symbol count and its three tables; returns the code lengths the
// symbols are then written with.
BlockCode WriteTables(BitWriter& w, std::size_t symbols, const Histogram& h)
{
    w.Put(16, static_cast<std::uint32_t>(symbols));

    BlockCode code{BuildLengths(h.c, kMaxCodeLength), BuildLengths(h.p, kMaxCodeLength)};
    const int singleC = SingleUsedSymbol(h.c);
    if (singleC >= 0) {
        // One symbol: an empty T table, then the symbol itself.
        w.Put(kTBits, 0);
        w.Put(kTBits, 0);
        w.Put(kCBits, 0);
        w.Put(kCBits, static_cast<std::uint32_t>(singleC));
    } else {
        const std::size_t nC = TrimmedCount(code.lenC);
        const std::vector<TSymbol> tSymbols = CLengthsAsTSymbols(code.lenC, nC);
        std::vector<std::uint32_t> freqT(kNt, 0);
        for (const TSymbol& t : tSymbols)
            ++freqT[t.symbol];
        const std::vector<std::uint8_t> lenT = BuildLengths(freqT, kMaxCodeLength);
        const std::vector<std::uint16_t> codeT = CanonicalCodes(lenT);
        const int singleT = SingleUsedSymbol(freqT);
        if (singleT >= 0) {
            w.Put(kTBits, 0);
            w.Put(kTBits, static_cast<std::uint32_t>(singleT));
        } else {
            PutPtLengths(w, lenT, TrimmedCount(lenT), kTBits, kTSkipIndex);
        }
        w.Put(kCBits, static_cast<std::uint32_t>(nC));
        for (const TSymbol& t : tSymbols) {
            w.Put(lenT[t.symbol], codeT[t.symbol]);
            if (t.symbol == 1)
                w.Put(4, t.extra);
            else if (t.symbol == 2)
                w.Put(kCBits, t.extra);
        }
    }

    const int singleP = SingleUsedSymbol(h.p);
    if (singleP != -2) {
        // At most one position code: the one-symbol form. A block without matches still
        // sends it, naming code 0.
        w.Put(kPBits, 0);
        w.Put(kPBits, singleP >= 0 ? static_cast<std::uint32_t>(singleP) : 0u);
    } else {
        PutPtLengths(w, code.lenP, TrimmedCount(code.lenP), kPBits, 0);
    }
    return code;
}

void WriteBlock(BitWriter& w, std::span<const Token> tokens)
{
    Histogram h;
    for (const Token& t : tokens)
        h.Add(t);
    const BlockCode code = WriteTables(w, tokens.size(), h);
    const std::vector<std::uint16_t> codeC = CanonicalCodes(code.lenC);
    const std::vector<std::uint16_t> codeP = CanonicalCodes(code.lenP);
    for (const Token& t : tokens) {
        w.Put(code.lenC[t.symbol], codeC[t.symbol]);
        if (t.symbol < 256)
            continue;
        const unsigned p = t.distance - 1u;
        const unsigned c = PositionCode(p);
        w.Put(code.lenP[c], codeP[c]);
        if (c >= 2)
            w.Put(c - 1, p - (1u << (c - 1)));
    }
}

// The size in bits of a block with histogram `h`, tables included, without writing it.
std::size_t HistogramBits(std::size_t symbols, const Histogram& h)
{
    BitWriter counter(true);
    const BlockCode code = WriteTables(counter, symbols, h);
    std::size_t bits = counter.Bits();
    for (unsigned s = 0; s < kNc; ++s)
        bits += std::size_t{h.c[s]} * code.lenC[s];
    for (unsigned c = 0; c < kNp; ++c)
        bits += std::size_t{h.p[c]} * (code.lenP[c] + (c >= 2 ? c - 1 : 0));
    return bits;
}

// LZ77 parse over hash chains. Every position is entered into its chain; positions are
// absolute, and the chain array is twice the window so that a link is never overwritten
// while it can still be reached.
class MatchFinder {
public:
    // A chain slot is indexed by its position modulo kPrevSize, and data shorter than
    // that needs no more slots than it has positions.
    explicit MatchFinder(std::span<const std::uint8_t> data)
        : m_data(data), m_head(kHashSize, -1), m_prev(std::min(kPrevSize, data.size()), -1),
          m_run(data.size(), 1)
    {
        for (std::size_t i = data.size(); i-- > 1;)
            if (data[i - 1] == data[i])
                m_run[i - 1] = static_cast<std::uint16_t>(std::min<unsigned>(m_run[i] + 1u, kRunCap));
    }

    void Insert(std::size_t i)
    {
        if (i + kLh5MinMatch > m_data.size())
            return;
        const std::uint32_t h = Hash(i);
        m_prev[i & (kPrevSize - 1)] = m_head[h];
        m_head[h] = static_cast<std::int32_t>(i);
    }

    // Longest match at i, searching at most `chain` links; only matches longer than
    // `atLeast` count.
    std::pair<unsigned, unsigned> Find(std::size_t i, unsigned chain, unsigned atLeast) const
    {
        const std::size_t avail = m_data.size() - i;
        if (avail < kLh5MinMatch)
            return {0, 0};
        const unsigned maxLen = static_cast<unsigned>(std::min(avail, kLh5MaxMatch));
        const std::uint8_t* here = m_data.data() + i;
        const std::int64_t lowest = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(kLh5Window);
        unsigned bestLen = std::max(atLeast, static_cast<unsigned>(kLh5MinMatch) - 1);
        unsigned bestDist = 0;
        // Inside a run the byte before is the nearest copy of the rest of the run.
        if (m_run[i] >= kLh5MinMatch && i > 0 && m_data[i - 1] == m_data[i]) {
            const unsigned len = std::min<unsigned>(m_run[i], maxLen);
            if (len > bestLen) {
                bestLen = len;
                bestDist = 1;
                if (len >= maxLen)
                    return {bestLen, bestDist};
            }
        }
        // Nothing longer than the caller's best can be found this close to the end; the
        // quick test below would also read past the data.
        if (bestLen >= maxLen)
            return {0, 0};
        std::int32_t cand = m_head[Hash(i)];
        while (cand >= 0 && cand >= lowest && chain-- > 0) {
            const std::uint8_t* there = m_data.data() + cand;
            if (there[bestLen] == here[bestLen] && there[0] == here[0] && there[1] == here[1]) {
                unsigned len = 2;
                while (len < maxLen && there[len] == here[len])
                    ++len;
                if (len > bestLen) {
                    bestLen = len;
                    bestDist = static_cast<unsigned>(i - static_cast<std::size_t>(cand));
                    if (len >= maxLen)
                        break;
                }
            }
            cand = m_prev[static_cast<std::size_t>(cand) & (kPrevSize - 1)];
        }
        if (bestDist == 0)
            return {0, 0};
        return {bestLen, bestDist};
    }

private:
    static constexpr std::size_t kHashBits = 15;
    static constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
    static constexpr std::size_t kPrevSize = 2 * kLh5Window;
    // Runs longer than the longest match all count as one length.
    static constexpr unsigned kRunCap = kLh5MaxMatch + 1;

    // Positions that start three equal bytes are chained by their byte and the length of
    // the run that is left: only an earlier run of the same length can continue past the
    // run's end, and a run of equal bytes would otherwise fill one chain with thousands of
    // positions that all match just as far. Other positions are chained by their first
    // three bytes; the two kinds never match each other in three bytes.
    std::uint32_t Hash(std::size_t i) const
    {
        if (m_run[i] >= kLh5MinMatch) {
            const std::uint32_t v = m_data[i] | (std::uint32_t{m_run[i]} << 8) | 0x80000000u;
            return (v * 0x9E3779B1u) >> (32 - kHashBits);
        }
        const std::uint32_t v = m_data[i] | (m_data[i + 1] << 8) | (m_data[i + 2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    std::span<const std::uint8_t> m_data;
    std::vector<std::int32_t> m_head;
    std::vector<std::int32_t> m_prev;
    std::vector<std::uint16_t> m_run;   // length of the run of equal bytes from each position
};

// A three-byte match far back costs more bits than three literals.
constexpr unsigned kFarShortMatch = 4096;

std::size_t BlockBits(std::span<const Token> tokens)
{
    BitWriter counter(true);
    WriteBlock(counter, tokens);
    return counter.Bits();
}

// Splits a run of tokens into blocks where a block of its own pays for its tables: each
// half is tried against the whole, down to a size where the tables dominate.
void SplitBlocks(std::span<const Token> tokens, std::size_t offset,
                 std::vector<std::pair<std::size_t, std::size_t>>& blocks)
{
    constexpr std::size_t kMinBlock = 2048;
    if (tokens.size() >= 2 * kMinBlock) {
        const std::size_t half = tokens.size() / 2;
        const std::size_t whole = BlockBits(tokens);
        if (BlockBits(tokens.first(half)) + BlockBits(tokens.subspan(half)) < whole) {
            SplitBlocks(tokens.first(half), offset, blocks);
            SplitBlocks(tokens.subspan(half), offset + half, blocks);
            return;
        }
    }
    blocks.emplace_back(offset, tokens.size());
}

std::vector<Token> Parse(std::span<const std::uint8_t> data, const Lh5Options& options)
{
    std::vector<Token> tokens;
    tokens.reserve(data.size() / 2 + 16);
    MatchFinder finder(data);
    auto literal = [&](std::size_t at) { tokens.push_back({data[at], 0}); };
    auto match = [&](unsigned len, unsigned dist) {
        tokens.push_back({static_cast<std::uint16_t>(len + 253), static_cast<std::uint16_t>(dist)});
    };
    auto usable = [](std::pair<unsigned, unsigned> m) {
        if (m.first == 3 && m.second > kFarShortMatch)
            return std::pair<unsigned, unsigned>{0, 0};
        return m;
    };

    const std::size_t n = data.size();
    std::size_t i = 0;
    std::pair<unsigned, unsigned> pending{0, 0};
    bool hasPending = false; // pending holds the match found at i - 1
    while (i < n) {
        std::pair<unsigned, unsigned> cur{0, 0};
        if (!hasPending || pending.first < kLh5MaxMatch) {
            const unsigned chain = (hasPending && pending.first >= kLh5MinMatch)
                                       ? options.lazyChain : options.maxChain;
            const unsigned atLeast = hasPending ? pending.first : 0;
            cur = usable(finder.Find(i, chain, atLeast));
        }
        finder.Insert(i);
        if (!options.lazy) {
            if (cur.first >= kLh5MinMatch) {
                match(cur.first, cur.second);
                for (std::size_t j = i + 1; j < i + cur.first; ++j)
                    finder.Insert(j);
                i += cur.first;
            } else {
                literal(i);
                ++i;
            }
            continue;
        }
        if (hasPending) {
            if (pending.first >= kLh5MinMatch && cur.first <= pending.first) {
                match(pending.first, pending.second);
                const std::size_t end = i - 1 + pending.first;
                for (std::size_t j = i + 1; j < end; ++j)
                    finder.Insert(j);
                i = end;
                hasPending = false;
                continue;
            }
            literal(i - 1);
        }
        pending = cur;
        hasPending = true;
        ++i;
    }
    if (hasPending)
        literal(n - 1);
    return tokens;
}

// ---------------------------------------------------------------------------------------
// Optimal parse
//
// Every position's matches are found once with binary trees; then each pass prices every
// literal and every length of every match with the code lengths its block had in the pass
// before, takes the cheapest path through the data, and splits that path into blocks where
// the tables pay for themselves.

struct Match {
    std::uint16_t length;
    std::uint16_t distance;
};

// How far a and b agree from `len` on, up to `limit`, compared eight bytes at a time.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t len,
                         std::size_t limit)
{
    while (len + 8 <= limit) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (const std::uint64_t diff = x ^ y; diff != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return len + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
            else
                return len + static_cast<std::size_t>(std::countl_zero(diff)) / 8;
        }
        len += 8;
    }
    while (len < limit && a[len] == b[len])
        ++len;
    return len;
}

// Binary trees of the positions in the window, one per hash of three bytes, ordered by
// the bytes that follow each position. Walking a tree from its root meets the positions
// that share the longest prefixes with the new one, so one walk yields a match of every
// length on offer; the walk also inserts the new position as the root.
class TreeMatchFinder {
public:
    explicit TreeMatchFinder(std::span<const std::uint8_t> data)
        : m_data(data), m_head(kHashSize, kEmpty), m_tree(2 * std::min(kCycle, data.size()), kEmpty),
          m_run(data.size(), 1)
    {
        // Tree slots go by position modulo kCycle, and run keys by byte and run length:
        // short data, as most modules are, needs only the slots and keys it can reach,
        // which spares clearing tables several times its size.
        unsigned longestRun = 1;
        for (std::size_t i = data.size(); i-- > 1;) {
            if (data[i - 1] == data[i]) {
                m_run[i - 1] = static_cast<std::uint16_t>(std::min<unsigned>(m_run[i] + 1u, kRunCap));
                longestRun = std::max<unsigned>(longestRun, m_run[i - 1]);
            }
        }
        m_lastRun.assign(std::size_t{longestRun + 1} << 8, kEmpty);
    }

    // Inserts position i; appends to `out` its matches, shortest first: for each position
    // code the longest match, if it is longer than every match at a nearer code.
    void FindAndInsert(std::size_t i, std::vector<Match>& out)
    {
        const std::size_t avail = m_data.size() - i;
        if (avail < kLh5MinMatch)
            return;
        const std::size_t limit = std::min(avail, kLh5MaxMatch);
        const std::uint8_t* here = m_data.data() + i;
        const std::uint32_t h = Hash(i);
        std::int32_t cand = m_head[h];
        m_head[h] = static_cast<std::int32_t>(i);
        m_longest.fill(0);
        // Inside a run the byte before is the nearest copy of the rest of the run; the
        // trees hold only runs of the same length (see Hash).
        if (m_run[i] >= kLh5MinMatch && i > 0 && m_data[i - 1] == m_data[i]) {
            m_longest[0] = static_cast<std::uint16_t>(std::min<std::size_t>(m_run[i], limit));
            m_distance[0] = 1;
            m_lastRun[RunKey(i)] = static_cast<std::int32_t>(i);
        } else if (m_run[i] >= kLh5MinMatch) {
            // A run's first byte: the last run of the same byte and length matches as far
            // as the run goes, whatever follows it.
            const std::int32_t last = m_lastRun[RunKey(i)];
            m_lastRun[RunKey(i)] = static_cast<std::int32_t>(i);
            if (last != kEmpty && i - static_cast<std::size_t>(last) <= kLh5Window &&
                m_run[static_cast<std::size_t>(last)] == m_run[i] && m_data[static_cast<std::size_t>(last)] == m_data[i]) {
                const unsigned code = PositionCode(static_cast<unsigned>(i - static_cast<std::size_t>(last) - 1));
                m_longest[code] = static_cast<std::uint16_t>(std::min<std::size_t>(m_run[i], limit));
                m_distance[code] = static_cast<std::uint16_t>(i - static_cast<std::size_t>(last));
            }
        }

        // Slots that take the subtrees of positions smaller and larger than this one.
        std::int32_t* smaller = &m_tree[2 * (i & (kCycle - 1))];
        std::int32_t* larger = smaller + 1;
        std::size_t lenSmaller = 0;
        std::size_t lenLarger = 0;
        unsigned depth = kDepth;
        const std::size_t run = m_run[i] >= kLh5MinMatch ? m_run[i] : 0;
        while (true) {
            if (cand == kEmpty || i - static_cast<std::size_t>(cand) > kLh5Window || depth-- == 0) {
                *smaller = kEmpty;
                *larger = kEmpty;
                break;
            }
            const std::size_t at = static_cast<std::size_t>(cand);
            std::int32_t* node = &m_tree[2 * (at & (kCycle - 1))];
            const std::uint8_t* there = m_data.data() + at;
            std::size_t len = std::min(lenSmaller, lenLarger);
            // Two runs of the same byte and length agree as far as the runs go.
            if (len < run && m_run[at] == run && there[0] == here[0])
                len = std::min(run, limit);
            len = CommonLength(there, here, len, limit);
            if (len >= kLh5MinMatch) {
                const unsigned code = PositionCode(static_cast<unsigned>(i - at - 1));
                if (len > m_longest[code]) {
                    m_longest[code] = static_cast<std::uint16_t>(len);
                    m_distance[code] = static_cast<std::uint16_t>(i - at);
                }
            }
            if (len == limit) {
                // Equal as far as a match can reach: the new position takes the old one's
                // place, and the old one leaves the tree.
                *smaller = node[0];
                *larger = node[1];
                break;
            }
            if (there[len] < here[len]) {
                *smaller = cand;
                smaller = &node[1];
                cand = *smaller;
                lenSmaller = len;
            } else {
                *larger = cand;
                larger = &node[0];
                cand = *larger;
                lenLarger = len;
            }
        }
        std::uint16_t longest = 0;
        for (unsigned code = 0; code < kNp; ++code) {
            if (m_longest[code] > longest) {
                longest = m_longest[code];
                out.push_back({longest, m_distance[code]});
            }
        }
    }

private:
    static constexpr std::int32_t kEmpty = -1;
    static constexpr std::size_t kHashBits = 16;
    static constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
    static constexpr std::size_t kCycle = 2 * kLh5Window; // tree slots, reused cyclically
    static constexpr unsigned kDepth = 16;                 // nodes visited per position

    // Runs longer than the longest match all count as one length.
    static constexpr unsigned kRunCap = kLh5MaxMatch + 1;
    std::size_t RunKey(std::size_t i) const { return m_data[i] | (std::size_t{m_run[i]} << 8); }

    // Positions that start three equal bytes are filed by their byte, the length of the
    // run that is left and the byte after the run: only an earlier run of the same length
    // and the same next byte can continue past the run's end, and runs of one byte would
    // otherwise fill a tree with thousands of positions that all match just as far. Other
    // positions are filed by their first three bytes; the two kinds never match each other
    // in three bytes.
    std::uint32_t Hash(std::size_t i) const
    {
        if (m_run[i] >= kLh5MinMatch) {
            const std::size_t after = i + m_run[i];
            const std::uint32_t next = (m_run[i] < kRunCap && after < m_data.size()) ? m_data[after] + 1u : 0u;
            const std::uint32_t v = m_data[i] | (std::uint32_t{m_run[i]} << 8) | (next << 17) | 0x80000000u;
            return (v * 0x9E3779B1u) >> (32 - kHashBits);
        }
        const std::uint32_t v = m_data[i] | (m_data[i + 1] << 8) | (m_data[i + 2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    std::span<const std::uint8_t> m_data;
    std::vector<std::int32_t> m_head;
    std::vector<std::int32_t> m_tree; // per position: roots of its smaller and larger subtrees
    std::vector<std::uint16_t> m_run;  // length of the run of equal bytes from each position
    std::vector<std::int32_t> m_lastRun; // the last position of each byte and run length
    std::array<std::uint16_t, kNp> m_longest{};  // per position code, while walking
    std::array<std::uint16_t, kNp> m_distance{};
};

// Matches of the longest length are taken as they are: the positions they cover offer no
// matches of their own, which keeps long runs and repeats cheap to parse.
constexpr std::size_t kNiceMatch = kLh5MaxMatch;

// Of a match longer than this, only the lengths this close to its end are priced besides
// the short ones: a long match is cut short mostly to let the next one start a little
// earlier, and pricing every length of every long match would double the time.
constexpr std::size_t kPricedLengths = 32;

// Bits each symbol costs in one block, as the pass before coded it.
struct Prices {
    std::size_t start = 0; // the block's first data byte
    std::array<std::uint32_t, kNc> c{};
    std::array<std::uint32_t, kNp> p{}; // position code plus its extra bits
};

void FillPrices(std::span<const std::uint8_t> lengths, std::span<std::uint32_t> prices)
{
    // A symbol the block did not use would cost more than its longest code.
    unsigned longest = 1;
    for (std::uint8_t l : lengths)
        longest = std::max<unsigned>(longest, l);
    for (std::size_t s = 0; s < lengths.size(); ++s)
        prices[s] = lengths[s] != 0 ? lengths[s] : longest + 2;
}

Prices MakePrices(std::size_t start, const Histogram& h)
{
    Prices prices;
    prices.start = start;
    const std::vector<std::uint8_t> lenC = BuildLengths(h.c, kMaxCodeLength);
    const std::vector<std::uint8_t> lenP = BuildLengths(h.p, kMaxCodeLength);
    FillPrices(lenC, prices.c);
    FillPrices(lenP, prices.p);
    // A table of one symbol sends it in no bits at all.
    if (const int single = SingleUsedSymbol(h.c); single >= 0)
        prices.c[static_cast<std::size_t>(single)] = 0;
    if (const int single = SingleUsedSymbol(h.p); single >= 0)
        prices.p[static_cast<std::size_t>(single)] = 0;
    for (unsigned c = 2; c < kNp; ++c)
        prices.p[c] += c - 1;
    return prices;
}

std::size_t TokenLength(const Token& t)
{
    return t.symbol < 256 ? 1 : t.symbol - 253u;
}

// A chunk's tokens split into blocks, with the stream's size in bits.
struct Parsed {
    std::vector<Token> tokens;
    std::vector<std::pair<std::size_t, std::size_t>> blocks; // first token, token count
    std::size_t bits = 0;
};

// Splits tokens into blocks by cost: on a grid of token positions, a block is cut in two
// where the two halves with their own tables cost fewer bits than the whole, and each half
// is tried again. Blocks never exceed the format's symbol count.
class BlockSplitter {
public:
    explicit BlockSplitter(std::span<const Token> tokens) : m_tokens(tokens)
    {
        m_step = std::max<std::size_t>(kMinStep, (tokens.size() + kMaxCells - 1) / kMaxCells);
        const std::size_t cells = (tokens.size() + m_step - 1) / m_step;
        m_prefix.assign((cells + 1) * kWidth, 0);
        for (std::size_t k = 0; k < cells; ++k) {
            std::copy_n(&m_prefix[k * kWidth], kWidth, &m_prefix[(k + 1) * kWidth]);
            std::uint32_t* row = &m_prefix[(k + 1) * kWidth];
            const std::size_t end = std::min(tokens.size(), (k + 1) * m_step);
            for (std::size_t t = k * m_step; t < end; ++t) {
                ++row[tokens[t].symbol];
                if (tokens[t].symbol >= 256)
                    ++row[kNc + PositionCode(tokens[t].distance - 1u)];
            }
        }
        m_cells = cells;
    }

    void Split(Parsed& out)
    {
        out.blocks.clear();
        out.bits = 0;
        // Whole cells of at most 65535 symbols to start from.
        const std::size_t perBlock = kMaxBlockSymbols / m_step;
        for (std::size_t a = 0; a < m_cells; a += perBlock)
            SplitRange(a, std::min(m_cells, a + perBlock), out);
    }

private:
    static constexpr std::size_t kWidth = kNc + kNp;
    static constexpr std::size_t kMinStep = 512;  // tokens per cell at least
    static constexpr std::size_t kMaxCells = 160;
    static constexpr std::size_t kSamples = 8;    // cuts tried per round of the search

    std::size_t First(std::size_t cell) const { return std::min(m_tokens.size(), cell * m_step); }

    std::size_t Bits(std::size_t a, std::size_t b) const
    {
        Histogram h;
        const std::uint32_t* lo = &m_prefix[a * kWidth];
        const std::uint32_t* hi = &m_prefix[b * kWidth];
        for (std::size_t s = 0; s < kNc; ++s)
            h.c[s] = hi[s] - lo[s];
        for (std::size_t s = 0; s < kNp; ++s)
            h.p[s] = hi[kNc + s] - lo[kNc + s];
        return HistogramBits(First(b) - First(a), h);
    }

    void SplitRange(std::size_t a, std::size_t b, Parsed& out)
    {
        const std::size_t whole = Bits(a, b);
        std::size_t bestBits = whole;
        std::size_t bestCut = 0;
        auto tryCut = [&](std::size_t m) {
            const std::size_t bits = Bits(a, m) + Bits(m, b);
            if (bits < bestBits) {
                bestBits = bits;
                bestCut = m;
            }
        };
        // The cost of a cut changes slowly along the data: sample a few cuts, then look
        // closer around the best one until every cut near it has been tried.
        std::size_t lo = a + 1;
        std::size_t hi = b; // cuts lo..hi-1
        while (hi - lo > kSamples) {
            const std::size_t stride = (hi - lo + kSamples - 1) / kSamples;
            std::size_t bestHere = lo;
            std::size_t bestHereBits = ~std::size_t{0};
            for (std::size_t m = lo; m < hi; m += stride) {
                const std::size_t bits = Bits(a, m) + Bits(m, b);
                if (bits < bestHereBits) {
                    bestHereBits = bits;
                    bestHere = m;
                }
            }
            if (bestHereBits < bestBits) {
                bestBits = bestHereBits;
                bestCut = bestHere;
            }
            lo = bestHere > lo + stride ? bestHere - stride + 1 : lo;
            hi = std::min(hi, bestHere + stride);
        }
        for (std::size_t m = lo; m < hi; ++m)
            tryCut(m);
        if (bestCut == 0) {
            out.blocks.emplace_back(First(a), First(b) - First(a));
            out.bits += whole;
            return;
        }
        SplitRange(a, bestCut, out);
        SplitRange(bestCut, b, out);
    }

    std::span<const Token> m_tokens;
    std::size_t m_step = kMinStep;
    std::size_t m_cells = 0;
    std::vector<std::uint32_t> m_prefix; // cumulative histograms at each cell's start
};

// The optimal parse of data[begin, end), whose matches were found beforehand: the matches
// at position i are matches[offsets[i - begin]] up to matches[offsets[i - begin + 1]].
class OptimalParser {
public:
    OptimalParser(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end,
                  const std::vector<Match>& matches, const std::vector<std::uint32_t>& offsets)
        : m_data(data), m_begin(begin), m_size(end - begin), m_matches(matches), m_offsets(offsets)
    {
    }

    // The first prices come from a greedy parse in blocks as large as the format allows:
    // they are only a starting point, and splitting it would cost more time than it saves
    // bytes. Each pass after the first is priced by the one before; the passes stop early
    // when the stream stops shrinking.
    Parsed Run(unsigned passes)
    {
        Parsed seed;
        seed.tokens = Greedy();
        for (std::size_t at = 0; at < seed.tokens.size(); at += kMaxBlockSymbols)
            seed.blocks.emplace_back(at, std::min<std::size_t>(kMaxBlockSymbols, seed.tokens.size() - at));
        Parsed best = Finish(Cheapest(PricesOf(seed)));
        for (unsigned pass = 1; pass < passes; ++pass) {
            Parsed next = Finish(Cheapest(PricesOf(best)));
            if (next.bits >= best.bits)
                break;
            best = std::move(next);
        }
        return best;
    }

private:
    std::span<const Match> MatchesAt(std::size_t k) const
    {
        return std::span<const Match>(m_matches).subspan(m_offsets[k], m_offsets[k + 1] - m_offsets[k]);
    }

    Token MatchToken(std::size_t length, unsigned distance) const
    {
        return {static_cast<std::uint16_t>(length + 253), static_cast<std::uint16_t>(distance)};
    }

    // The starting point: the longest match wherever there is one.
    std::vector<Token> Greedy() const
    {
        std::vector<Token> tokens;
        std::size_t k = 0;
        while (k < m_size) {
            const std::span<const Match> ms = MatchesAt(k);
            if (!ms.empty()) {
                const Match m = ms.back();
                const std::size_t len = std::min<std::size_t>(m.length, m_size - k);
                if (len >= kLh5MinMatch && !(len == 3 && m.distance > kFarShortMatch)) {
                    tokens.push_back(MatchToken(len, m.distance));
                    k += len;
                    continue;
                }
            }
            tokens.push_back({m_data[m_begin + k], 0});
            ++k;
        }
        return tokens;
    }

    Parsed Finish(std::vector<Token> tokens) const
    {
        Parsed parsed;
        parsed.tokens = std::move(tokens);
        BlockSplitter(parsed.tokens).Split(parsed);
        return parsed;
    }

    std::vector<Prices> PricesOf(const Parsed& parsed) const
    {
        std::vector<Prices> prices;
        std::size_t at = 0;
        for (auto [first, count] : parsed.blocks) {
            Histogram h;
            std::size_t bytes = 0;
            for (std::size_t t = first; t < first + count; ++t) {
                h.Add(parsed.tokens[t]);
                bytes += TokenLength(parsed.tokens[t]);
            }
            prices.push_back(MakePrices(at, h));
            at += bytes;
        }
        return prices;
    }

    // Relaxes the arrivals at lengths lo..hi from one position, all with one distance.
    // Written without branches so that the compiler can use vector instructions.
    static void Relax(std::uint32_t* __restrict cost, std::uint32_t* __restrict step,
                      const std::uint32_t* __restrict lengthPrice, std::uint32_t base,
                      std::uint32_t distance, std::size_t lo, std::size_t hi)
    {
        const std::uint32_t tag = distance << 16;
        for (std::size_t len = lo; len <= hi; ++len) {
            const std::uint32_t c = base + lengthPrice[len];
            const std::uint32_t old = cost[len];
            const bool better = c < old;
            cost[len] = better ? c : old;
            step[len] = better ? (tag | static_cast<std::uint32_t>(len)) : step[len];
        }
    }

    // The cheapest path through the chunk at the given prices.
    std::vector<Token> Cheapest(const std::vector<Prices>& prices)
    {
        constexpr std::uint32_t kUnreached = ~std::uint32_t{0};
        m_cost.assign(m_size + 1, kUnreached);
        m_step.assign(m_size + 1, 0); // length | distance << 16; length 1 is a literal
        m_cost[0] = 0;
        std::size_t block = 0;
        for (std::size_t k = 0; k < m_size; ++k) {
            while (block + 1 < prices.size() && prices[block + 1].start <= k)
                ++block;
            const Prices& pr = prices[block];
            const std::uint32_t here = m_cost[k];
            const std::uint32_t lit = here + pr.c[m_data[m_begin + k]];
            if (lit < m_cost[k + 1]) {
                m_cost[k + 1] = lit;
                m_step[k + 1] = 1;
            }
            const std::span<const Match> ms = MatchesAt(k);
            if (ms.empty())
                continue;
            // Each length goes with the cheapest position code among the matches that
            // reach it. Past a long enough match only its full length is tried.
            const std::size_t room = m_size - k;
            const std::size_t longest = std::min<std::size_t>(ms.back().length, room);
            const std::size_t shortest =
                ms.back().length >= kNiceMatch ? std::max(longest, kLh5MinMatch) : kLh5MinMatch;
            std::uint32_t bestPrice = kUnreached;
            std::uint16_t bestDistance = 0;
            for (std::size_t e = ms.size(); e-- > 0;) {
                const std::uint32_t price = pr.p[PositionCode(ms[e].distance - 1u)];
                if (price < bestPrice) {
                    bestPrice = price;
                    bestDistance = ms[e].distance;
                }
                const std::size_t top = std::min<std::size_t>(ms[e].length, room);
                const std::size_t below = e > 0 ? std::min<std::size_t>(ms[e - 1].length, room) : 0;
                const std::size_t lo = std::max(shortest, below + 1);
                const std::size_t shortEnd = std::min(top, std::max(lo, kPricedLengths));
                const std::uint32_t base = here + bestPrice;
                Relax(&m_cost[k], &m_step[k], &pr.c[253], base, bestDistance, lo, shortEnd);
                if (top > shortEnd)
                    Relax(&m_cost[k], &m_step[k], &pr.c[253], base, bestDistance,
                          std::max(shortEnd + 1, top - kPricedLengths), top);
            }
        }
        std::vector<Token> tokens;
        for (std::size_t k = m_size; k > 0;) {
            const std::uint32_t length = m_step[k] & 0xFFFF;
            const std::uint32_t distance = m_step[k] >> 16;
            k -= length;
            tokens.push_back(length == 1 ? Token{m_data[m_begin + k], 0} : MatchToken(length, distance));
        }
        std::reverse(tokens.begin(), tokens.end());
        return tokens;
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_begin;
    std::size_t m_size;
    const std::vector<Match>& m_matches;
    const std::vector<std::uint32_t>& m_offsets;
    std::vector<std::uint32_t> m_cost;
    std::vector<std::uint32_t> m_step; // how the cheapest path arrives at each position
};

// Data is parsed in chunks so that memory stays bounded on large inputs; the match
// finder runs on across chunks, so matches still reach back into the chunk before.
constexpr std::size_t kOptimalChunk = std::size_t{1} << 20;

void EncodeOptimal(BitWriter& w, std::span<const std::uint8_t> data, unsigned passes)
{
    TreeMatchFinder finder(data);
    std::vector<Match> matches;
    std::vector<std::uint32_t> offsets;
    for (std::size_t begin = 0; begin < data.size(); begin += kOptimalChunk) {
        const std::size_t end = std::min(data.size(), begin + kOptimalChunk);
        matches.clear();
        offsets.assign(1, 0);
        std::size_t skipTo = begin;
        std::vector<Match> found;
        for (std::size_t i = begin; i < end; ++i) {
            found.clear();
            finder.FindAndInsert(i, found);
            if (i >= skipTo) {
                matches.insert(matches.end(), found.begin(), found.end());
                if (!found.empty() && found.back().length >= kNiceMatch)
                    skipTo = i + found.back().length;
            }
            offsets.push_back(static_cast<std::uint32_t>(matches.size()));
        }
        const Parsed parsed = OptimalParser(data, begin, end, matches, offsets).Run(passes);
        const std::span<const Token> all(parsed.tokens);
        for (auto [first, count] : parsed.blocks)
            WriteBlock(w, all.subspan(first, count));
    }
}

// ---------------------------------------------------------------------------------------
// Decoder

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data) : m_data(data) {}

    bool Get(unsigned n, std::uint32_t& value)
    {
        if (n == 0) {
            value = 0;
            return true;
        }
        if (m_avail < n)
            Refill();
        if (m_avail < n)
            return false;
        value = static_cast<std::uint32_t>(m_buf >> (64 - n));
        m_buf <<= n;
        m_avail -= n;
        return true;
    }

    // The next 16 bits, left-aligned, with zero bits past the end of the stream.
    std::uint32_t Peek16()
    {
        if (m_avail < 16)
            Refill();
        return static_cast<std::uint32_t>(m_buf >> 48);
    }

    bool Skip(unsigned n)
    {
        if (m_avail < n)
            return false;
        m_buf <<= n;
        m_avail -= n;
        return true;
    }

    // Bytes that hold at least one consumed bit.
    std::size_t BytesUsed() const
    {
        const std::size_t bits = m_next * 8 - m_avail;
        return (bits + 7) / 8;
    }

private:
    // Tops the buffer up to at least 57 bits while the stream lasts; bits below the
    // available ones stay zero. Called only when fewer than 16 bits are left.
    void Refill()
    {
        if (m_data.size() - m_next >= 8) {
            // Eight bytes at once, of which the whole ones that fit are kept.
            std::uint64_t word = 0;
            std::memcpy(&word, m_data.data() + m_next, sizeof word);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            const unsigned take = (64 - m_avail) / 8;
            const unsigned filled = m_avail + 8 * take;
            word >>= m_avail;
            if (filled < 64)
                word &= ~(~std::uint64_t{0} >> filled);
            m_buf |= word;
            m_avail = filled;
            m_next += take;
            return;
        }
        while (m_avail <= 56 && m_next < m_data.size()) {
            m_buf |= std::uint64_t{m_data[m_next++]} << (56 - m_avail);
            m_avail += 8;
        }
    }

    std::span<const std::uint8_t> m_data;
    std::uint64_t m_buf = 0;
    unsigned m_avail = 0;
    std::size_t m_next = 0;
};

// A canonical prefix code. Codes of up to kLookupBits bits are read from a table indexed
// by the next bits; longer ones by comparing the left-aligned next 16 bits against the
// upper bound of each length.
class Decoder {
public:
    bool SetSingle(unsigned symbol)
    {
        m_single = static_cast<int>(symbol);
        return true;
    }

    // False when the lengths do not form one complete prefix code.
    bool SetLengths(std::span<const std::uint8_t> lengths)
    {
        m_single = -1;
        std::array<std::uint32_t, kMaxCodeLength + 1> count{};
        for (std::uint8_t l : lengths)
            ++count[l];
        count[0] = 0;
        std::int64_t left = 1;
        for (unsigned l = 1; l <= kMaxCodeLength; ++l) {
            left = left * 2 - count[l];
            if (left < 0)
                return false; // over-subscribed
        }
        if (left != 0)
            return false; // incomplete
        std::array<std::uint32_t, kMaxCodeLength + 2> offset{};
        for (unsigned l = 1; l <= kMaxCodeLength; ++l)
            offset[l + 1] = offset[l] + count[l];
        m_symbols.assign(offset[kMaxCodeLength + 1], 0);
        std::array<std::uint32_t, kMaxCodeLength + 2> fill = offset;
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] != 0)
                m_symbols[fill[lengths[s]]++] = static_cast<std::uint16_t>(s);
        std::uint32_t code = 0;
        for (unsigned l = 1; l <= kMaxCodeLength; ++l) {
            m_first[l] = code;
            m_offset[l] = offset[l];
            code += count[l];
            m_limit[l] = code << (kMaxCodeLength - l);
            code <<= 1;
        }
        // Every short code fills the table entries that begin with it; the entries of
        // longer codes keep length 0 and send the lookup to the comparison. A code whose
        // longest length is short, as the small tables' codes are, needs a table only
        // that many bits wide.
        unsigned longest = 1;
        for (unsigned l = 1; l <= kMaxCodeLength; ++l)
            if (count[l] != 0)
                longest = l;
        m_lookupBits = std::min(longest, kLookupBits);
        std::fill_n(m_lookup.begin(), std::size_t{1} << m_lookupBits, LookupEntry{});
        for (unsigned l = 1; l <= m_lookupBits; ++l) {
            for (std::uint32_t k = 0; k < count[l]; ++k) {
                const std::uint32_t first = (m_first[l] + k) << (m_lookupBits - l);
                const LookupEntry entry{m_symbols[m_offset[l] + k], static_cast<std::uint8_t>(l)};
                std::fill_n(m_lookup.begin() + first, std::size_t{1} << (m_lookupBits - l), entry);
            }
        }
        return true;
    }

    bool Decode(BitReader& in, unsigned& symbol) const
    {
        if (m_single >= 0) {
            symbol = static_cast<unsigned>(m_single);
            return true;
        }
        const std::uint32_t bits = in.Peek16();
        const LookupEntry entry = m_lookup[bits >> (kMaxCodeLength - m_lookupBits)];
        if (entry.length != 0) {
            if (!in.Skip(entry.length))
                return false;
            symbol = entry.symbol;
            return true;
        }
        for (unsigned l = m_lookupBits + 1; l <= kMaxCodeLength; ++l) {
            if (bits < m_limit[l]) {
                if (!in.Skip(l))
                    return false;
                symbol = m_symbols[m_offset[l] + (bits >> (kMaxCodeLength - l)) - m_first[l]];
                return true;
            }
        }
        return false; // unreachable for a complete code
    }

private:
    static constexpr unsigned kLookupBits = 12;
    struct LookupEntry {
        std::uint16_t symbol = 0;
        std::uint8_t length = 0;
    };

    int m_single = -1;
    unsigned m_lookupBits = kLookupBits;
    std::array<LookupEntry, std::size_t{1} << kLookupBits> m_lookup{};
    std::vector<std::uint16_t> m_symbols;
    std::array<std::uint32_t, kMaxCodeLength + 1> m_first{};
    std::array<std::uint32_t, kMaxCodeLength + 1> m_offset{};
    std::array<std::uint32_t, kMaxCodeLength + 1> m_limit{};
};

struct Failure {
    std::string& error;
    bool operator()(const char* what) const
    {
        error = what;
        return false;
    }
};

bool ReadPtTable(BitReader& in, Decoder& table, unsigned symbols, unsigned nBits,
                 unsigned skipIndex, const char* name, std::string& error)
{
    Failure fail{error};
    std::uint32_t n = 0;
    if (!in.Get(nBits, n))
        return fail("stream ends inside a table");
    if (n == 0) {
        std::uint32_t symbol = 0;
        if (!in.Get(nBits, symbol))
            return fail("stream ends inside a table");
        if (symbol >= symbols) {
            error = std::string(name) + " table names a symbol out of range";
            return false;
        }
        return table.SetSingle(symbol);
    }
    if (n > symbols) {
        error = std::string(name) + " table is longer than its alphabet";
        return false;
    }
    std::vector<std::uint8_t> lengths(symbols, 0);
    std::size_t i = 0;
    while (i < n) {
        std::uint32_t l = 0;
        if (!in.Get(3, l))
            return fail("stream ends inside a table");
        if (l == 7) {
            std::uint32_t bit = 1;
            while (true) {
                if (!in.Get(1, bit))
                    return fail("stream ends inside a table");
                if (bit == 0)
                    break;
                if (++l > kMaxCodeLength) {
                    error = std::string(name) + " table has a code longer than 16 bits";
                    return false;
                }
            }
        }
        lengths[i++] = static_cast<std::uint8_t>(l);
        if (i == skipIndex) {
            std::uint32_t zeros = 0;
            if (!in.Get(2, zeros))
                return fail("stream ends inside a table");
            i += zeros; // the skipped lengths are zero already
        }
    }
    if (!table.SetLengths(lengths)) {
        error = std::string(name) + " table is not a complete prefix code";
        return false;
    }
    return true;
}

bool ReadCTable(BitReader& in, const Decoder& tTable, Decoder& cTable, std::string& error)
{
    Failure fail{error};
    std::uint32_t n = 0;
    if (!in.Get(kCBits, n))
        return fail("stream ends inside a table");
    if (n == 0) {
        std::uint32_t symbol = 0;
        if (!in.Get(kCBits, symbol))
            return fail("stream ends inside a table");
        if (symbol >= kNc)
            return fail("C table names a symbol out of range");
        return cTable.SetSingle(symbol);
    }
    if (n > kNc)
        return fail("C table is longer than its alphabet");
    std::vector<std::uint8_t> lengths(kNc, 0);
    std::size_t i = 0;
    while (i < n) {
        unsigned t = 0;
        if (!tTable.Decode(in, t))
            return fail("stream ends inside a table");
        if (t > 2) {
            lengths[i++] = static_cast<std::uint8_t>(t - 2);
            continue;
        }
        std::uint32_t run = 1;
        if (t == 1) {
            if (!in.Get(4, run))
                return fail("stream ends inside a table");
            run += 3;
        } else if (t == 2) {
            if (!in.Get(kCBits, run))
                return fail("stream ends inside a table");
            run += 20;
        }
        if (run > n - i)
            return fail("C table zero run goes past the table's end");
        i += run;
    }
    if (!cTable.SetLengths(lengths))
        return fail("C table is not a complete prefix code");
    return true;
}

} // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> data, std::uint16_t crc)
{
    for (std::uint8_t b : data)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF]);
    return crc;
}

std::vector<std::uint8_t> Lh5Encode(std::span<const std::uint8_t> data, const Lh5Options& options)
{
    if (data.empty())
        return {};
    if (options.parse == Lh5Parse::Optimal) {
        BitWriter w;
        EncodeOptimal(w, data, std::max(1u, options.passes));
        return w.Finish();
    }
    const std::vector<Token> tokens = Parse(data, options);
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    const std::span<const Token> all(tokens);
    for (std::size_t at = 0; at < all.size(); at += kMaxBlockSymbols)
        SplitBlocks(all.subspan(at, std::min<std::size_t>(kMaxBlockSymbols, all.size() - at)),
                    at, blocks);
    BitWriter w;
    for (auto [at, count] : blocks)
        WriteBlock(w, all.subspan(at, count));
    return w.Finish();
}

bool Lh5Decode(std::span<const std::uint8_t> stream, std::size_t originalSize,
               std::vector<std::uint8_t>& out, std::string& error)
{
    Failure fail{error};
    // The result is written into room made ahead, `have` bytes of it so far; whatever
    // way the decoding ends, `out` is cut back to those. The room starts at what a
    // well-compressed stream of this length gives, since a header's size is not yet
    // believed, and doubles as needed.
    std::size_t have = 0;
    struct CutBack {
        std::vector<std::uint8_t>& out;
        const std::size_t& have;
        ~CutBack() { out.resize(have); }
    } cutBack{out, have};
    out.clear();
    const std::size_t guess = stream.size() < (SIZE_MAX >> 6) ? stream.size() * 32 + 1024 : SIZE_MAX;
    out.resize(std::min(originalSize, guess));
    auto makeRoom = [&](std::size_t n) {
        if (out.size() - have < n)
            out.resize(std::min(originalSize, std::max(have + n, out.size() * 2)));
    };
    BitReader in(stream);
    Decoder tTable;
    Decoder cTable;
    Decoder pTable;
    std::uint32_t blockLeft = 0;
    while (have < originalSize) {
        if (blockLeft == 0) {
            if (!in.Get(16, blockLeft))
                return fail("stream ends before the data is complete");
            if (blockLeft == 0)
                return fail("block of no symbols");
            if (!ReadPtTable(in, tTable, kNt, kTBits, kTSkipIndex, "T", error) ||
                !ReadCTable(in, tTable, cTable, error) ||
                !ReadPtTable(in, pTable, kNp, kPBits, 0, "P", error))
                return false;
        }
        unsigned c = 0;
        if (!cTable.Decode(in, c))
            return fail("stream ends inside a code");
        --blockLeft;
        if (c < 256) {
            makeRoom(1);
            out[have++] = static_cast<std::uint8_t>(c);
            continue;
        }
        const std::size_t length = c - 253;
        unsigned pc = 0;
        if (!pTable.Decode(in, pc))
            return fail("stream ends inside a code");
        std::uint32_t p = pc;
        if (pc >= 2) {
            std::uint32_t extra = 0;
            if (!in.Get(pc - 1, extra))
                return fail("stream ends inside a code");
            p = (1u << (pc - 1)) + extra;
        }
        const std::size_t distance = std::size_t{p} + 1;
        if (distance > have)
            return fail("copy reaches before the start of the data");
        if (length > originalSize - have)
            return fail("copy runs past the end of the data");
        makeRoom(length);
        // A copy that overlaps what it writes repeats its bytes: byte k is byte k - distance,
        // so it goes byte by byte. One that does not is a plain copy.
        std::uint8_t* const to = out.data() + have;
        const std::uint8_t* const from = to - distance;
        if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            for (std::size_t k = 0; k < length; ++k)
                to[k] = from[k];
        }
        have += length;
    }
    if (blockLeft != 0)
        return fail("block holds more symbols than the data needs");
    if (in.BytesUsed() != stream.size())
        return fail("bytes left over after the data");
    return true;
}

} // namespace award
