#include "lh5.h"

#include <algorithm>
#include <array>
#include <bit>
#include <queue>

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
    std::vector<std::uint32_t> used;
    for (std::uint32_t s = 0; s < n; ++s)
        if (freq[s] != 0)
            used.push_back(s);
    if (used.size() < 2)
        return lengths;

    // Nodes 0..n-1 are leaves; internal nodes follow. Ties break on the node number so
    // that the result never depends on the heap's whims.
    std::vector<std::uint64_t> weight(freq.begin(), freq.end());
    std::vector<std::int32_t> parent(n, -1);
    using Entry = std::pair<std::uint64_t, std::uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    for (std::uint32_t s : used)
        heap.emplace(weight[s], s);
    while (heap.size() > 1) {
        auto [wa, a] = heap.top();
        heap.pop();
        auto [wb, b] = heap.top();
        heap.pop();
        const auto node = static_cast<std::uint32_t>(weight.size());
        weight.push_back(wa + wb);
        parent.push_back(-1);
        parent[a] = static_cast<std::int32_t>(node);
        parent[b] = static_cast<std::int32_t>(node);
        heap.emplace(wa + wb, node);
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

void WriteBlock(BitWriter& w, std::span<const Token> tokens)
{
    std::vector<std::uint32_t> freqC(kNc, 0);
    std::vector<std::uint32_t> freqP(kNp, 0);
    for (const Token& t : tokens) {
        ++freqC[t.symbol];
        if (t.symbol >= 256)
            ++freqP[PositionCode(t.distance - 1u)];
    }

    w.Put(16, static_cast<std::uint32_t>(tokens.size()));

    const std::vector<std::uint8_t> lenC = BuildLengths(freqC, kMaxCodeLength);
    const int singleC = SingleUsedSymbol(freqC);
    if (singleC >= 0) {
        // One symbol: an empty T table, then the symbol itself.
        w.Put(kTBits, 0);
        w.Put(kTBits, 0);
        w.Put(kCBits, 0);
        w.Put(kCBits, static_cast<std::uint32_t>(singleC));
    } else {
        const std::size_t nC = TrimmedCount(lenC);
        const std::vector<TSymbol> tSymbols = CLengthsAsTSymbols(lenC, nC);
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

    const std::vector<std::uint8_t> lenP = BuildLengths(freqP, kMaxCodeLength);
    const int singleP = SingleUsedSymbol(freqP);
    if (singleP != -2) {
        // At most one position code: the one-symbol form. A block without matches still
        // sends it, naming code 0.
        w.Put(kPBits, 0);
        w.Put(kPBits, singleP >= 0 ? static_cast<std::uint32_t>(singleP) : 0u);
    } else {
        PutPtLengths(w, lenP, TrimmedCount(lenP), kPBits, 0);
    }

    const std::vector<std::uint16_t> codeC = CanonicalCodes(lenC);
    const std::vector<std::uint16_t> codeP = CanonicalCodes(lenP);
    for (const Token& t : tokens) {
        w.Put(lenC[t.symbol], codeC[t.symbol]);
        if (t.symbol < 256)
            continue;
        const unsigned p = t.distance - 1u;
        const unsigned c = PositionCode(p);
        w.Put(lenP[c], codeP[c]);
        if (c >= 2)
            w.Put(c - 1, p - (1u << (c - 1)));
    }
}

// LZ77 parse over hash chains. Every position is entered into its chain; positions are
// absolute, and the chain array is twice the window so that a link is never overwritten
// while it can still be reached.
class MatchFinder {
public:
    explicit MatchFinder(std::span<const std::uint8_t> data)
        : m_data(data), m_head(kHashSize, -1), m_prev(kPrevSize, -1), m_run(data.size(), 1)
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
    void Refill()
    {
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

// A canonical prefix code, decoded by comparing the left-aligned next 16 bits against
// the upper bound of each length.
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
        return true;
    }

    bool Decode(BitReader& in, unsigned& symbol) const
    {
        if (m_single >= 0) {
            symbol = static_cast<unsigned>(m_single);
            return true;
        }
        const std::uint32_t bits = in.Peek16();
        for (unsigned l = 1; l <= kMaxCodeLength; ++l) {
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
    int m_single = -1;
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
    out.clear();
    BitReader in(stream);
    Decoder tTable;
    Decoder cTable;
    Decoder pTable;
    std::uint32_t blockLeft = 0;
    while (out.size() < originalSize) {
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
            out.push_back(static_cast<std::uint8_t>(c));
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
        if (distance > out.size())
            return fail("copy reaches before the start of the data");
        if (length > originalSize - out.size())
            return fail("copy runs past the end of the data");
        const std::size_t from = out.size() - distance;
        for (std::size_t k = 0; k < length; ++k)
            out.push_back(out[from + k]);
    }
    if (blockLeft != 0)
        return fail("block holds more symbols than the data needs");
    if (in.BytesUsed() != stream.size())
        return fail("bytes left over after the data");
    return true;
}

} // namespace award
