// Feeds arbitrary bytes to the logo store and to the reading of RATE.TXT.
//
// The first byte chooses what the rest is:
//   even: the text of RATE.TXT, scanned for the rate, which is then applied to sizes;
//   odd:  up to eight link files (name length, content length, name, content) written into
//         a scratch MyLink, then loaded and looked up, or purged and loaded.
// Any out-of-bounds access, undefined behaviour, crash or broken invariant is a fault.

#include "app/boardinfo.h"
#include "library/formatthousands.h"
#include "library/linkstore.h"
#include "library/logocheck.h"
#include "platform/messagebox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <ftw.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_scratch;

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

// The scratch folder goes when the fuzzer ends.
void RemoveScratch() { ::nftw(g_scratch.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

// A scratch program directory: MyLink, and a bitmap under BmpDir that records may name.
const std::string& ScratchDir()
{
    static const std::string dir = [] {
        // In memory (/dev/shm) when there is one: every input writes, lists and deletes
        // link files, and a disk would make that the whole cost.
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        if (::access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        std::string d = base + "/library-fuzz-" + std::to_string(::getpid());
        ::mkdir(d.c_str(), 0700);
        ::mkdir((d + "/MyLink").c_str(), 0700);
        ::mkdir((d + "/BmpDir").c_str(), 0700);
        std::ofstream(d + "/BmpDir/a.bmp", std::ios::binary) << std::string("BM") + std::string(52, '\0');
        std::ofstream(d + "/b.bmp", std::ios::binary) << "BM";
        platform::SetMessageBoxResponder([](const platform::MessageBoxRequest&) { return platform::IDOK; });
        g_scratch = d;
        std::atexit(RemoveScratch);
        return d;
    }();
    return dir;
}

// Removes the link files an input wrote. The store only ever deletes, so this empties
// MyLink again without listing it. Done before the input ends, so that every input frees
// what it allocates: libFuzzer runs an input again, looking for a leak, whenever it ends
// with more allocations than frees.
void EmptyMyLink(const std::string& dir, const std::set<std::string>& names)
{
    for (const std::string& name : names)
        ::unlink((dir + "/MyLink/" + name).c_str());
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// A record the store loaded: linkName is the folder listing's name cut to its field, and
// fileName that name whole.
void CheckRecord(const LinkRecord& r, const std::set<std::string>& names)
{
    Check(names.count(r.fileName) == 1);
    Check(r.fileName.compare(0, kMaxLinkName, FieldText(r.linkName)) == 0);
    Check(FieldText(r.name).size() <= sizeof r.name);
    Check(FieldText(r.path).size() <= sizeof r.path);
    Check(FieldText(r.linkName).size() <= kMaxLinkName);
    (void)IsLogoAvailable(r);
    (void)FormatThousands(r.compressedSize);
    (void)ResolveStoredPath(FieldText(r.path), ScratchDir());
    (void)MakeDisplayName(FieldText(r.path));
}

void FuzzRate(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const double rate = ScanRate(text, size);
    Check(std::isfinite(rate) && rate >= 0.0);
    const std::int32_t raws[] = {0, 307200, 148480, -307200, INT32_MAX, INT32_MIN};
    for (std::int32_t raw : raws) {
        const std::int32_t compressed = CompressedSize(raw, rate);
        if (raw >= 0)
            Check(compressed >= 0);
        (void)FormatThousands(compressed);
    }
}

void FuzzStore(const std::uint8_t* data, std::size_t size)
{
    const std::string& dir = ScratchDir();
    std::size_t at = 0;
    auto take = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
    // Bit 7 of the first byte: purge the duplicates before loading, rather than load and
    // look entries up. Each input does one of the two, which keeps it quick.
    const unsigned head = take();
    const unsigned files = head % 9;
    const bool purge = (head & 0x80) != 0;
    int written = 0;
    std::set<std::string> names;
    for (unsigned f = 0; f < files && at < size; ++f) {
        const unsigned nameLength = take() % 48;
        const unsigned contentLength = (take() | take() << 8) % 600;
        char letters[48 + 4];
        for (unsigned i = 0; i < nameLength; ++i)
            letters[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[take() % 36];
        std::memcpy(letters + nameLength, ".sct", 4);
        const std::string name(letters, nameLength + 4);
        // The content is the input's next bytes as they stand.
        const std::size_t contentSize = std::min<std::size_t>(contentLength, size - at);
        const std::uint8_t* const content = data + at;
        at += contentSize;
        std::string path = dir + "/MyLink/" + name;
        if (names.insert(name).second)
            ++written;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Check(fd >= 0);
        Check(::write(fd, content, contentSize) == static_cast<ssize_t>(contentSize));
        ::close(fd);
    }

    g_programDir = dir;
    if (purge)
        PurgeDuplicateLinks(dir);
    LoadLinkRecords(dir);
    Check(g_linkCount == static_cast<int>(g_linkRecords.size()));
    Check(purge ? g_linkCount <= written : g_linkCount == written);
    // Each record as the store read it (through ReadLinkRecord) survives a round trip.
    for (const LinkRecord& r : g_linkRecords) {
        CheckRecord(r, names);
        std::uint8_t bytes[kLinkRecordSize];
        EncodeLinkRecord(r, bytes);
        LinkRecord again;
        DecodeLinkRecord(bytes, &again);
        std::uint8_t bytesAgain[kLinkRecordSize];
        EncodeLinkRecord(again, bytesAgain);
        Check(std::equal(bytes, bytes + sizeof bytes, bytesAgain));
    }
    if (!purge) {
        std::string linkName;
        if (FindLinkRecord(dir + "/BmpDir/a.bmp", &linkName) != LINK_NOT_FOUND)
            Check(linkName.empty() || names.count(linkName) == 1);
        (void)FindLinkRecord(dir + "/b.bmp", &linkName);
    }
    FreeLinkRecords();
    Check(g_linkCount == 0);
    EmptyMyLink(dir, names);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        FuzzRate(data + 1, size - 1);
    else
        FuzzStore(data + 1, size - 1);
    return 0;
}
