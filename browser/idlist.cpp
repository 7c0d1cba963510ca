/*
 * Builds, walks, copies and compares item ID lists in shell-allocator memory, and turns a folder's
 * display-name reply into a bounded UTF-8 name. Sizes come from walking items by their byte counts
 * until the zero terminator. New lists are allocated zeroed, so their terminator needs no explicit
 * write.
 */
#include "browser/idlist.h"

#include "browser/shellfolder.h"

#include <QString>
#include <cstdlib>
#include <cstring>

void* IMalloc::Alloc(std::size_t bytes)
{
    // A zero-byte request still gets a block, so a null result means only that allocation failed.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void IMalloc::Free(void* block)
{
    std::free(block);
}

IMalloc* SHGetMalloc()
{
    static IMalloc s_malloc;
    return &s_malloc;
}

void ShellFree::operator()(void* block) const
{
    SHGetMalloc()->Free(block);
}

std::uint16_t ItemCb(LPCITEMIDLIST item)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(item);
    // Read as two bytes, low byte first, because an item may start at any offset.
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::size_t IdListSize(LPCITEMIDLIST list)
{
    if (!list)
        return 0;
    // Starts at 2 for the terminator; items of 5 and 8 bytes give 15.
    std::size_t size = 2;
    for (; ItemCb(list) != 0; list = NextIdItem(list))
        size += ItemCb(list);
    return size;
}

LPCITEMIDLIST NextIdItem(LPCITEMIDLIST item)
{
    return reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const std::uint8_t*>(item) +
                                           ItemCb(item));
}

LPITEMIDLIST NextIdItem(LPITEMIDLIST item)
{
    return reinterpret_cast<LPITEMIDLIST>(reinterpret_cast<std::uint8_t*>(item) + ItemCb(item));
}

bool SameIdItem(LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    std::uint16_t cb = ItemCb(a);
    if (cb != ItemCb(b))
        return false;
    return cb == 0 || std::memcmp(a, b, cb) == 0;
}

void* ShellAllocZeroed(std::size_t bytes)
{
    IMalloc* malloc = SHGetMalloc();
    if (!malloc)
        return nullptr;
    void* block = malloc->Alloc(bytes);
    if (block)
        std::memset(block, 0, bytes);
    return block;
}

LPITEMIDLIST ConcatIdLists(LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    // The first list's terminator is dropped and the second's kept: a 7-byte first list (one
    // 5-byte item) and a 9-byte second give 14 bytes.
    std::size_t firstPart = first ? IdListSize(first) - 2 : 0;
    std::size_t secondPart = IdListSize(second);
    auto* block = static_cast<std::uint8_t*>(ShellAllocZeroed(firstPart + secondPart));
    if (!block)
        return nullptr;
    if (firstPart)
        std::memcpy(block, first, firstPart);
    std::memcpy(block + firstPart, second, secondPart);
    return reinterpret_cast<LPITEMIDLIST>(block);
}

LPITEMIDLIST CopyIdItem(IMalloc* malloc, LPCITEMIDLIST list)
{
    // The first item plus the two bytes after it, which must be the terminator.
    std::size_t bytes = ItemCb(list) + 2u;
    void* block = malloc->Alloc(bytes);
    if (!block)
        return nullptr;
    std::memcpy(block, list, bytes);
    return static_cast<LPITEMIDLIST>(block);
}

IdListPtr MakeIdItem(const void* data, std::size_t length)
{
    std::size_t cb = length + 2;
    // The count must fit the u16 field, so more than 65533 data bytes are refused.
    if (cb > 0xFFFF)
        return nullptr;
    // Two extra zeroed bytes form the terminator: 3 data bytes give cb 5 and a 7-byte block.
    auto* block = static_cast<std::uint8_t*>(ShellAllocZeroed(cb + 2));
    if (!block)
        return nullptr;
    block[0] = static_cast<std::uint8_t>(cb & 0xFF);
    block[1] = static_cast<std::uint8_t>(cb >> 8);
    if (length)
        std::memcpy(block + 2, data, length);
    return IdListPtr(reinterpret_cast<LPITEMIDLIST>(block));
}

IdListPtr IdListFromBytes(const void* bytes, std::size_t length)
{
    void* block = SHGetMalloc()->Alloc(length);
    if (!block)
        return nullptr;
    std::memcpy(block, bytes, length);
    return IdListPtr(static_cast<LPITEMIDLIST>(block));
}

std::size_t Utf8CutLength(const char* text, std::size_t length, std::size_t bytes)
{
    if (length <= bytes)
        return length;
    // Backs up while the byte at the cut is a UTF-8 continuation byte: with a 255 limit, a
    // two-byte character at bytes 254–255 is cut to 254.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return bytes;
}

namespace {

// Copies at most kNameBufferSize - 1 bytes of UTF-8 `text` into `out` and terminates it; a
// cut never splits a character.
void CopyNameCut(const char* text, std::size_t length, char* out)
{
    length = Utf8CutLength(text, length, kNameBufferSize - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace

bool StrRetToText(STRRET* reply, LPCITEMIDLIST relative, char* out)
{
    switch (reply->uType) {
    case STRRET_WSTR: {
        QByteArray utf8;
        if (reply->pOleStr) {
            // Freeing and clearing the pointer keeps a second call on this reply from freeing it
            // again; a null pointer gives an empty name.
            utf8 = QString::fromUtf16(reply->pOleStr).toUtf8();
            SHGetMalloc()->Free(reply->pOleStr);
            reply->pOleStr = nullptr;
        }
        CopyNameCut(utf8.constData(), static_cast<std::size_t>(utf8.size()), out);
        return true;
    }
    case STRRET_OFFSET: {
        // The text lies inside the item's own list; never read past the list's end.
        std::size_t size = IdListSize(relative);
        if (reply->uOffset >= size)
            return false;
        const char* text = reinterpret_cast<const char*>(relative) + reply->uOffset;
        std::size_t room = size - reply->uOffset;
        // With no terminator in range, the name runs to the list's end.
        const void* nul = std::memchr(text, '\0', room);
        CopyNameCut(text, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                              : room,
                    out);
        return true;
    }
    case STRRET_CSTR:
        // strnlen stops at the 260-byte field even when its text is unterminated.
        CopyNameCut(reply->cStr, strnlen(reply->cStr, sizeof reply->cStr), out);
        return true;
    default:
        return false;
    }
}

bool GetDisplayNameText(IShellFolder* folder, LPCITEMIDLIST relative, std::uint32_t flags,
                        char* out)
{
    STRRET reply;
    if (folder->GetDisplayNameOf(relative, flags, &reply) != S_OK)
        return false;
    return StrRetToText(&reply, relative, out);
}
