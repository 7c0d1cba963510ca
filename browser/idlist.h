#pragma once
// Item ID lists: the names of items in the shell namespace, in the shell's published byte
// format. A list is a run of items, each a little-endian u16 byte count (the count itself
// included) followed by data, and ends with a u16 0. The absolute list of an item leads
// from the desktop to it, one item per level; the terminator alone names the desktop.
//
// Lists are plain bytes from the shell allocator. Items may start at any byte offset, so an
// ITEMIDLIST has byte alignment and its count is always read byte by byte.

#include <cstddef>
#include <cstdint>
#include <memory>

struct SHITEMID {
    std::uint8_t cb[2]; // byte count of the item, these two bytes included
    std::uint8_t abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

// The shell allocator. Every list and every block the browser makes comes from it and goes
// back to it.
class IMalloc {
public:
    void* Alloc(std::size_t bytes);
    void Free(void* block);
};
// The allocator; never fails here, but callers keep the classic check.
IMalloc* SHGetMalloc();

// Frees a list with the shell allocator; lets a list live in a unique_ptr.
struct ShellFree {
    void operator()(void* block) const;
};
using IdListPtr = std::unique_ptr<ITEMIDLIST, ShellFree>;

// The byte count of an item (0 for the terminator).
std::uint16_t ItemCb(LPCITEMIDLIST item);

// Byte count of the list including the terminator; 0 for none.
std::size_t IdListSize(LPCITEMIDLIST list);
// The item after `item`; never applied to the terminator.
LPCITEMIDLIST NextIdItem(LPCITEMIDLIST item);
LPITEMIDLIST NextIdItem(LPITEMIDLIST item);
// True when the first items of both lists are equal byte for byte (two terminators are).
bool SameIdItem(LPCITEMIDLIST a, LPCITEMIDLIST b);
// A zero-filled block of `bytes` from the shell allocator, or null.
void* ShellAllocZeroed(std::size_t bytes);
// The items of `first` (may be null) followed by those of `second`, as a new list; null
// when no memory can be had. A parent's absolute list and a child's relative list give the
// child's absolute list.
LPITEMIDLIST ConcatIdLists(LPCITEMIDLIST first, LPCITEMIDLIST second);
// A copy of a one-item list (its first item and the terminator after it), or null.
LPITEMIDLIST CopyIdItem(IMalloc* malloc, LPCITEMIDLIST list);

// A one-item list holding `data` as the item's data; for namespace providers and tests.
IdListPtr MakeIdItem(const void* data, std::size_t length);
// A list holding a copy of `bytes` exactly as given (terminator included); for tests.
IdListPtr IdListFromBytes(const void* bytes, std::size_t length);

// The display-name reply of a folder.
enum StrRetType : std::uint32_t { STRRET_WSTR = 0, STRRET_OFFSET = 1, STRRET_CSTR = 2 };
struct STRRET {
    std::uint32_t uType = STRRET_CSTR;
    union {
        char16_t* pOleStr; // STRRET_WSTR: UTF-16 text from the shell allocator
        std::uint32_t uOffset; // STRRET_OFFSET: byte offset of the text in the item's list
        char cStr[260]; // STRRET_CSTR: the text itself
    };
    STRRET() : cStr{} {}
};

// Display-name flags; the browser only ever asks for the normal name.
inline constexpr std::uint32_t SHGDN_NORMAL = 0;

// Size of the name buffers of the browser: 255 bytes of text and a terminator.
inline constexpr std::size_t kNameBufferSize = 256;

class IShellFolder;

// The length of the longest start of UTF-8 `text` (`length` bytes) that has at most `bytes`
// bytes and does not end inside a character.
std::size_t Utf8CutLength(const char* text, std::size_t length, std::size_t bytes);

// Writes the display name of `relative` in `folder` into `out` (kNameBufferSize bytes,
// UTF-8, cut at a character boundary to fit). False, with `out` untouched, when the folder
// gives no name or an unknown reply kind.
bool GetDisplayNameText(IShellFolder* folder, LPCITEMIDLIST relative, std::uint32_t flags,
                        char* out);
// Converts a reply for `relative` into text as GetDisplayNameText does; releases a wide
// reply's text.
bool StrRetToText(STRRET* reply, LPCITEMIDLIST relative, char* out);
