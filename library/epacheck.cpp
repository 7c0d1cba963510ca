/*
 * Reads the board's EPA logo from sample.bin in the program folder and judges bitmaps against it.
 * ReadBoardEpa parses the image; on any failure it returns the default size, no logo and a reason
 * in missing. CurrentBoardEpa keeps the last result in function statics and reads again only when
 * the SampleStamp of sample.bin differs from the stored one. LogoKindForSize and LogoKindOf go
 * through that cache, while EpaFault and EpaFormCode judge the board they are given.
 */
#include "library/epacheck.h"

#include "bitmap/bmpfile.h"
#include "fileio.h"
#include "library/linkstore.h"

#include <sys/stat.h>

namespace {

// An EPA logo's BMP is a few kilobytes (the largest real ones hold 32 KB of AWBM data);
// anything much larger is not read to find out that it is not one.
constexpr std::size_t kMaxEpaBmpBytes = 1024 * 1024;

// What identifies one version of sample.bin.
struct SampleStamp {
    // The folder is part of the stamp, so pointing g_programDir elsewhere forces a new read even
    // when the other sample.bin has the same stat fields.
    std::string dir;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    // The change time moves on any change to the inode, so a file whose modification time was set
    // back is still read again.
    timespec changed{};

    bool operator==(const SampleStamp& o) const
    {
        return dir == o.dir && exists == o.exists && device == o.device && inode == o.inode &&
               size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

SampleStamp StampOf(const std::string& dir)
{
    SampleStamp stamp;
    stamp.dir = dir;
    struct stat st {};
    // When stat fails, the stamp keeps exists false and zero fields, so a missing file is read
    // once rather than on every call.
    if (::stat((dir + "/sample.bin").c_str(), &st) == 0) {
        stamp.exists = true;
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
        stamp.changed = st.st_ctim;
    }
    return stamp;
}

} // namespace

BoardEpa ReadBoardEpa(const std::string& dir)
{
    BoardEpa board;
    const std::string path = dir + "/sample.bin";
    award::Bytes image;
    std::string error;
    if (!award::ReadWholeFile(path, image, error, award::kMaxImageSize)) {
        board.missing = "the board's BIOS image sample.bin cannot be read (" + error + ")";
        return board;
    }
    award::ImageInfo info;
    if (!award::ReadImage(image, info, error)) {
        board.missing = "the board's BIOS image sample.bin is not one the editor reads (" + error + ")";
        return board;
    }
    award::EpaFindings found = award::ReadEpaLogo(image, info);
    if (!found.header) {
        board.missing = "the BIOS holds no EPA logo (module 4002h) to replace";
        return board;
    }
    if (!found.logo) {
        board.missing = "the BIOS's EPA logo is of a form the program does not read (" + found.why + "); it is left alone";
        return board;
    }
    board.width = found.logo->picture.width;
    board.height = found.logo->picture.height;
    board.room = award::EpaRoom(info);
    board.logo = std::move(found.logo);
    return board;
}

const BoardEpa& CurrentBoardEpa()
{
    // The list judges every row with it: sample.bin is read once per change, not per row.
    static SampleStamp s_stamp;
    static BoardEpa s_board;
    static bool s_read = false;
    SampleStamp now = StampOf(g_programDir);
    // s_read covers the first call: with an empty g_programDir and no sample.bin, StampOf gives a
    // stamp equal to the default one, and the board would never be read.
    if (!s_read || !(now == s_stamp)) {
        s_board = ReadBoardEpa(g_programDir);
        s_stamp = std::move(now);
        s_read = true;
    }
    return s_board;
}

LogoKind LogoKindForSize(std::int32_t width, std::int32_t height)
{
    const BoardEpa& board = CurrentBoardEpa();
    // Both sizes must match exactly, so a bitmap with the EPA width but another height, or with
    // the height's sign flipped, counts as full-screen.
    return width == board.width && height == board.height ? LogoKind::Epa : LogoKind::FullScreen;
}

LogoKind LogoKindOf(const std::string& bitmapPath)
{
    BmpHeaders h;
    if (!ReadBmpHeaders(bitmapPath, &h) || h.length < sizeof h.bytes || h.u16(0) != 0x4D42)
        return LogoKind::FullScreen;
    // Offsets 18 and 22 are the info header's width and height (14 bytes of file header plus 4 and
    // 8). 0x4D42 is "BM" read little-endian.
    return LogoKindForSize(h.i32(18), h.i32(22));
}

std::string EpaFault(const std::string& bitmapPath, const BoardEpa& board)
{
    if (!board.logo)
        return board.missing;
    award::Bytes bmp;
    std::string error;
    if (!award::ReadWholeFile(bitmapPath, bmp, error, kMaxEpaBmpBytes))
        return error;
    award::Bytes data;
    if (!award::EpaModuleData(bmp, *board.logo, data, error))
        return error;
    return {};
}

std::uint32_t EpaFormCode(const BoardEpa& board)
{
    if (!board.logo)
        return 3;
    return board.logo->form == award::EpaForm::Cell ? 1 : 2;
}
