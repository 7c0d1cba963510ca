// The -lh5- codec: round trips with both parsers, streams that Debian's lhasa reads back,
// the optimal parse against the fast one on the files the build makes, and the strict
// decoder's refusals of hand-made bad streams.

#include "lh5.h"
#include "toolfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <tuple>

namespace {

using award::Bytes;
using toolfixture::TempDir;

constexpr const char* kLhasa = "/usr/bin/lhasa";
constexpr const char* kJlha = "/usr/bin/lha";

struct Sample {
    const char* name;
    Bytes (*make)();
};

Bytes Empty() { return {}; }
Bytes OneByte() { return {0x42}; }
Bytes FiveEqual() { return Bytes(5, 0x07); }
Bytes AllEqual() { return Bytes(100000, 0xAA); }
Bytes RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(rng());
    return b;
}
Bytes Random70K() { return RandomBytes(70000, 7); }
Bytes Picture() { return toolfixture::MakeBmp(640, 480, 8, 10); }
Bytes Text()
{
    std::string s;
    for (int i = 0; s.size() < 50000; ++i)
        s += "Line " + std::to_string(i * 37 % 1000) + ": the quick brown fox jumps over the lazy dog.\n";
    return {s.begin(), s.end()};
}
// Over 64 KiB of symbols, so several blocks; a mixture of runs, text and noise.
Bytes Large()
{
    Bytes b = RandomBytes(120000, 3);
    const Bytes t = Text();
    b.insert(b.end(), t.begin(), t.end());
    b.insert(b.end(), 30000, 0x00);
    const Bytes p = Picture();
    b.insert(b.end(), p.begin(), p.end());
    return b;
}
// More than the optimal parser takes at once (1 MiB), with text that repeats across the cut.
Bytes OverOneMiB()
{
    Bytes b = Large();
    const Bytes again = Large();
    b.insert(b.end(), again.begin(), again.end());
    const Bytes t = Text();
    b.insert(b.end(), t.begin(), t.end());
    return b;
}
// A run over the optimal parser's 1 MiB cut, placed so that a match of the longest length
// starts two bytes before the cut, where only two bytes of the chunk are left.
Bytes RunAcrossTheCut()
{
    Bytes b;
    for (int v = 0; v < 253; ++v)
        b.push_back(static_cast<std::uint8_t>(v));
    b.resize((std::size_t{1} << 20) + 4096, 0xFF);
    return b;
}
// Matches at the window's edge: a block repeated exactly 8192 bytes later.
Bytes WindowEdge()
{
    Bytes b = RandomBytes(8192, 11);
    const Bytes copy(b.begin(), b.begin() + 300);
    b.insert(b.end(), copy.begin(), copy.end());
    return b;
}

const Sample kSamples[] = {
    {"Empty", Empty}, {"OneByte", OneByte}, {"FiveEqual", FiveEqual}, {"AllEqual", AllEqual},
    {"Random", Random70K}, {"Picture", Picture}, {"Text", Text}, {"SeveralBlocks", Large},
    {"OverOneMiB", OverOneMiB}, {"RunAcrossTheCut", RunAcrossTheCut}, {"WindowEdge", WindowEdge},
};

award::Lh5Options Parser(award::Lh5Parse parse)
{
    award::Lh5Options options;
    options.parse = parse;
    return options;
}

// A level-1 LHA member of method -lh5- holding `stream`, plus the archive's end byte.
Bytes Lh5Archive(const Bytes& data, const Bytes& stream)
{
    Bytes h;
    const std::string method = "-lh5-";
    h.insert(h.end(), method.begin(), method.end());
    auto le = [&](std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k)
            h.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    le(static_cast<std::uint32_t>(stream.size()), 4);
    le(static_cast<std::uint32_t>(data.size()), 4);
    le(0, 2);
    le(0x4000, 2);
    h.push_back(0x20);
    h.push_back(0x01);
    const std::string name = "data.bin";
    h.push_back(static_cast<std::uint8_t>(name.size()));
    h.insert(h.end(), name.begin(), name.end());
    le(award::Crc16(data), 2);
    h.push_back(0x20);
    le(0, 2);
    Bytes archive(2 + h.size() + stream.size() + 1, 0x00);
    archive[0] = static_cast<std::uint8_t>(h.size());
    archive[1] = award::ByteSum(h);
    std::copy(h.begin(), h.end(), archive.begin() + 2);
    std::copy(stream.begin(), stream.end(), archive.begin() + 2 + static_cast<std::ptrdiff_t>(h.size()));
    return archive;
}

class Lh5RoundTrip : public ::testing::TestWithParam<std::tuple<Sample, award::Lh5Parse>> {
protected:
    Bytes Data() const { return std::get<0>(GetParam()).make(); }
    Bytes Encode(const Bytes& data) const { return award::Lh5Encode(data, Parser(std::get<1>(GetParam()))); }
};

TEST_P(Lh5RoundTrip, DecodesToTheInput)
{
    const Bytes data = Data();
    const Bytes stream = Encode(data);
    Bytes out;
    std::string error;
    ASSERT_TRUE(award::Lh5Decode(stream, data.size(), out, error)) << error;
    EXPECT_EQ(out, data);
}

TEST_P(Lh5RoundTrip, LhasaReadsTheStream)
{
    if (!std::filesystem::exists(kLhasa))
        GTEST_SKIP() << "lhasa is not installed";
    const Bytes data = Data();
    TempDir dir;
    const std::string archive = dir.File("test.lzh");
    toolfixture::WriteBytes(archive, Lh5Archive(data, Encode(data)));
    const toolfixture::RunResult test = toolfixture::Run(kLhasa, {"t", archive}, dir.Path());
    EXPECT_EQ(test.status, 0) << test.out << test.err;
    // A member lhasa cannot parse is skipped silently, so the listing must show it.
    const toolfixture::RunResult list = toolfixture::Run(kLhasa, {"l", archive}, dir.Path());
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find(" 1 file "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("data.bin"), std::string::npos) << list.out;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, Lh5RoundTrip,
    ::testing::Combine(::testing::ValuesIn(kSamples),
                       ::testing::Values(award::Lh5Parse::Optimal, award::Lh5Parse::Fast)),
    [](const auto& p) {
        return std::string(std::get<0>(p.param).name) +
               (std::get<1>(p.param) == award::Lh5Parse::Optimal ? "_Optimal" : "_Fast");
    });

TEST(Lh5Encode, CompressesRedundantData)
{
    const Bytes picture = Picture();
    for (const award::Lh5Parse parse : {award::Lh5Parse::Optimal, award::Lh5Parse::Fast}) {
        EXPECT_LT(award::Lh5Encode(picture, Parser(parse)).size(), picture.size() / 2);
        EXPECT_LT(award::Lh5Encode(AllEqual(), Parser(parse)).size(), 200u);
    }
}

// The files the build makes: every sample logo, and the contents of every module of the
// simulated board's image.
std::vector<std::pair<std::string, Bytes>> BuiltFiles()
{
    std::vector<std::pair<std::string, Bytes>> files;
    const std::string programDir = BOOTCREST_PROGRAM_DIR;
    std::stringstream logos(SAMPLE_LOGOS);
    std::string name;
    while (std::getline(logos, name, ','))
        files.emplace_back(name, toolfixture::ReadBytes(programDir + "/BmpDir/" + name));
    const Bytes image = toolfixture::ReadBytes(programDir + "/Board/flash.rom");
    award::ImageInfo info;
    std::string error;
    EXPECT_TRUE(award::ReadImage(image, info, error)) << error;
    for (const award::ChainModule& module : info.modules) {
        Bytes data;
        EXPECT_TRUE(award::UnpackModule(image, module.header, data, error)) << error;
        files.emplace_back(module.header.name, data);
    }
    return files;
}

// The optimal parse is the default because it saves bytes; a file it made larger would
// make a logo fit less often than before.
TEST(Lh5Encode, OptimalIsNeverLargerThanFastOnTheBuiltFiles)
{
    const auto files = BuiltFiles();
    ASSERT_GE(files.size(), 10u);
    std::size_t optimalTotal = 0;
    std::size_t fastTotal = 0;
    for (const auto& [name, data] : files) {
        ASSERT_FALSE(data.empty()) << name;
        const Bytes optimal = award::Lh5Encode(data);
        const Bytes fast = award::Lh5Encode(data, Parser(award::Lh5Parse::Fast));
        EXPECT_LE(optimal.size(), fast.size()) << name;
        Bytes out;
        std::string error;
        ASSERT_TRUE(award::Lh5Decode(optimal, data.size(), out, error)) << name << ": " << error;
        EXPECT_EQ(out, data) << name;
        // As the tools store them: data that does not shrink is kept as it is.
        optimalTotal += std::min(optimal.size(), data.size());
        fastTotal += std::min(fast.size(), data.size());
    }
    EXPECT_LT(optimalTotal, fastTotal);
}

// The codec's own inputs as well, and a parse with a single priced pass. Inputs over
// 1 MiB are left out: the optimal parser takes them in pieces of 1 MiB, each with blocks
// of its own, and on a long run over the cut that costs a few bytes.
TEST(Lh5Encode, OptimalIsNeverLargerThanFastOnTheCodecSamples)
{
    for (const Sample& sample : kSamples) {
        const Bytes data = sample.make();
        if (data.size() > (std::size_t{1} << 20))
            continue;
        const std::size_t fast = award::Lh5Encode(data, Parser(award::Lh5Parse::Fast)).size();
        EXPECT_LE(award::Lh5Encode(data).size(), fast) << sample.name;
        award::Lh5Options onePass;
        onePass.passes = 1;
        const Bytes stream = award::Lh5Encode(data, onePass);
        EXPECT_LE(stream.size(), fast) << sample.name;
        Bytes out;
        std::string error;
        ASSERT_TRUE(award::Lh5Decode(stream, data.size(), out, error)) << sample.name << ": " << error;
        EXPECT_EQ(out, data) << sample.name;
    }
}

TEST(Crc16, MatchesTheArcCheckValue)
{
    const std::string check = "123456789";
    EXPECT_EQ(award::Crc16(Bytes(check.begin(), check.end())), 0xBB3D);
    EXPECT_EQ(award::Crc16(Bytes{}), 0x0000);
}

// Bits written most significant first, for hand-made streams.
class Bits {
public:
    Bits& Put(unsigned n, std::uint32_t v)
    {
        for (unsigned k = n; k-- > 0;)
            m_bits.push_back((v >> k) & 1);
        return *this;
    }
    Bytes Done() const
    {
        Bytes out((m_bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < m_bits.size(); ++i)
            if (m_bits[i])
                out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        return out;
    }

private:
    std::vector<bool> m_bits;
};

// Block header with one-symbol T, C and P tables.
Bits& SingleBlock(Bits& b, unsigned count, unsigned cSymbol, unsigned pSymbol)
{
    return b.Put(16, count).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, cSymbol).Put(4, 0).Put(4, pSymbol);
}

struct BadStream {
    const char* name;
    Bytes stream;
    std::size_t originalSize;
    const char* reason; // part of the decoder's message
};

std::vector<BadStream> BadStreams()
{
    std::vector<BadStream> cases;
    {
        Bits b; // a copy of three bytes at distance 1 before anything was written
        cases.push_back({"DistanceBeforeStart", SingleBlock(b, 1, 256, 0).Done(), 3, "before the start"});
    }
    {
        Bits b; // one literal, then a copy of 10 bytes into data of 5
        SingleBlock(b, 1, 'A', 0);
        SingleBlock(b, 1, 263, 0);
        cases.push_back({"CopyPastEnd", b.Done(), 5, "past the end"});
    }
    {
        Bits b; // P table with one code of length 1: half the code space unused
        b.Put(16, 1).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 'A').Put(4, 1).Put(3, 1);
        cases.push_back({"IncompleteCode", b.Done(), 1, "not a complete prefix code"});
    }
    {
        Bits b; // three codes of length 1
        b.Put(16, 1).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 'A').Put(4, 3).Put(3, 1).Put(3, 1).Put(3, 1);
        cases.push_back({"OversubscribedCode", b.Done(), 1, "not a complete prefix code"});
    }
    {
        Bits b; // a T length of 17
        b.Put(16, 1).Put(5, 1).Put(3, 7).Put(10, 0x3FF).Put(1, 0);
        cases.push_back({"CodeLongerThan16", b.Done(), 1, "longer than 16"});
    }
    {
        Bits b; // T table with the single symbol 1 (a zero run): the run overruns a C table of 2
        b.Put(16, 1).Put(5, 0).Put(5, 1).Put(9, 2).Put(4, 0);
        cases.push_back({"ZeroRunPastTable", b.Done(), 1, "past the table"});
    }
    {
        Bits b;
        b.Put(16, 0).Put(16, 0);
        cases.push_back({"EmptyBlock", b.Done(), 1, "no symbols"});
    }
    {
        Bits b; // the block says two symbols, the data needs one
        cases.push_back({"SymbolsLeftOver", SingleBlock(b, 2, 'A', 0).Done(), 1, "more symbols"});
    }
    {
        Bits b;
        Bytes s = SingleBlock(b, 1, 'A', 0).Done();
        s.push_back(0x00);
        cases.push_back({"TrailingByte", s, 1, "left over"});
    }
    {
        Bytes s = award::Lh5Encode(Picture());
        s.resize(s.size() - 2);
        cases.push_back({"Truncated", s, Picture().size(), "stream ends"});
    }
    {
        Bits b; // a symbol out of range in the one-symbol C form
        cases.push_back({"SymbolOutOfRange", SingleBlock(b, 1, 510, 0).Done(), 1, "out of range"});
    }
    return cases;
}

class Lh5Strict : public ::testing::TestWithParam<BadStream> {};

TEST_P(Lh5Strict, RejectsTheStream)
{
    const BadStream& c = GetParam();
    Bytes out;
    std::string error;
    EXPECT_FALSE(award::Lh5Decode(c.stream, c.originalSize, out, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Streams, Lh5Strict, ::testing::ValuesIn(BadStreams()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Lh5Strict, AcceptsTheSameStreamsWhenWellFormed)
{
    Bits b;
    SingleBlock(b, 1, 'A', 0);
    SingleBlock(b, 1, 263, 0);
    Bytes out;
    std::string error;
    ASSERT_TRUE(award::Lh5Decode(b.Done(), 11, out, error)) << error;
    EXPECT_EQ(out, Bytes(11, 'A'));
}

// Another encoder's streams decode too: the strictness is about form, not about our habits.
TEST(Lh5Strict, ReadsStreamsMadeByJlha)
{
    if (!std::filesystem::exists(kJlha) || !std::filesystem::exists("/usr/bin/java"))
        GTEST_SKIP() << "jlha-utils is not installed";
    TempDir dir;
    const Bytes data = Large();
    toolfixture::WriteBytes(dir.File("in.bin"), data);
    const toolfixture::RunResult r = toolfixture::Run(kJlha, {"c1o5", "out.lzh", "in.bin"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes archive = toolfixture::ReadBytes(dir.File("out.lzh"));
    ASSERT_GT(archive.size(), 30u);
    // Level-1 header; extended headers follow it and count as compressed data.
    std::size_t pos = archive[0] + 2u;
    std::size_t compressed = archive[7] | (archive[8] << 8) | (archive[9] << 16) | (archive[10] << 24);
    std::size_t next = archive[archive[0]] | (archive[archive[0] + 1u] << 8);
    while (next != 0) {
        ASSERT_LE(pos + next, archive.size());
        pos += next;
        compressed -= next;
        next = archive[pos - 2] | (archive[pos - 1] << 8);
    }
    ASSERT_LE(pos + compressed, archive.size());
    const Bytes stream(archive.begin() + static_cast<std::ptrdiff_t>(pos),
                       archive.begin() + static_cast<std::ptrdiff_t>(pos + compressed));
    Bytes out;
    std::string error;
    ASSERT_TRUE(award::Lh5Decode(stream, data.size(), out, error)) << error;
    EXPECT_EQ(out, data);
}

} // namespace
