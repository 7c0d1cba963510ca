#pragma once
// The program's own shell namespace: a hierarchy rooted at the desktop whose folders are
// "Computer" (the drives), "Home" (the user's home folder) and the directories below them.
//
// An item's data is a kind byte, the item's text and a NUL:
//   Computer, Home      the desktop's two children (no text)
//   Drive               the mount point ("/", "/media/USER/STICK", ...)
//   Folder, File        a directory entry's name; Folder when the entry is a directory
//                       (a symbolic link to one included), File otherwise
// so equal items have equal bytes, and a display name can be read from the item itself.
//
// Folders are shared objects: every record that keeps a folder holds a reference to it.

#include "browser/idlist.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Item attributes.
inline constexpr std::uint32_t SFGAO_LINK = 0x00010000;
inline constexpr std::uint32_t SFGAO_BROWSABLE = 0x08000000;
inline constexpr std::uint32_t SFGAO_FILESYSANCESTOR = 0x10000000;
inline constexpr std::uint32_t SFGAO_FOLDER = 0x20000000;
inline constexpr std::uint32_t SFGAO_FILESYSTEM = 0x40000000;
inline constexpr std::uint32_t SFGAO_HASSUBFOLDER = 0x80000000;

// Enumeration flags.
inline constexpr std::uint32_t SHCONTF_FOLDERS = 0x20;
inline constexpr std::uint32_t SHCONTF_NONFOLDERS = 0x40;
inline constexpr std::uint32_t SHCONTF_INCLUDEHIDDEN = 0x80;

// A folder that the tree shows: a folder that is on disk or holds folders, and is not one
// that opens in a browser of its own.
bool IsQualifyingFolder(std::uint32_t attributes);
// A plain file: on disk, and neither a folder nor one that may hold folders.
bool IsPlainFile(std::uint32_t attributes);

// The kind byte that starts an item's data.
enum class ItemKind : std::uint8_t { Computer = 1, Home = 2, Drive = 3, Folder = 4, File = 5 };

// The kind and text of an item (its first item when given a list); nothing for the
// terminator or bytes that are not one of ours.
struct ItemParts {
    ItemKind kind;
    std::string text;
};
bool ReadItem(LPCITEMIDLIST item, ItemParts* parts);
IdListPtr MakeItem(ItemKind kind, const std::string& text = {});

// Gives the relative lists of a folder's items, one at a time.
class IEnumIDList {
public:
    virtual ~IEnumIDList() = default;
    // S_OK and a list that the caller owns, or S_FALSE when there are no more.
    virtual HRESULT Next(LPITEMIDLIST* item) = 0;
};

class IShellFolder {
public:
    virtual ~IShellFolder() = default;

    virtual HRESULT EnumObjects(std::uint32_t flags, std::unique_ptr<IEnumIDList>* out) = 0;
    // `inOut` holds the bits asked for; on return, those of them that the item has.
    virtual HRESULT GetAttributesOf(LPCITEMIDLIST item, std::uint32_t* inOut) = 0;
    virtual HRESULT BindToObject(LPCITEMIDLIST item, std::shared_ptr<IShellFolder>* out) = 0;
    virtual HRESULT GetDisplayNameOf(LPCITEMIDLIST item, std::uint32_t flags, STRRET* out) = 0;
    // Orders two relative lists of this folder by `column` (only 0 is known): the signed
    // 16-bit result is the low word of a successful result. Folders come before files, then
    // names in the user's collation with numbers compared by value ("logo2" before
    // "logo10"); distinct items never compare equal.
    virtual HRESULT CompareIDs(int column, LPCITEMIDLIST a, LPCITEMIDLIST b) = 0;
    // Parses a path into a list; only the desktop parses absolute paths.
    virtual HRESULT ParseDisplayName(const char16_t* name, LPITEMIDLIST* out);
};
using ShellFolderPtr = std::shared_ptr<IShellFolder>;

// The root of the namespace.
HRESULT SHGetDesktopFolder(ShellFolderPtr* out);

// The file-system path of an absolute list; false for the desktop, "Computer" and anything
// else outside the file system.
bool SHGetPathFromIDListA(LPCITEMIDLIST absolute, std::string* path);

// The longest path the desktop parses, in characters (the parse buffer less its terminator).
inline constexpr std::size_t kParseBufferChars = 4096;

// The absolute list of an existing file or folder, owned by the caller; null when the path
// cannot be parsed (not absolute, too long, missing, or a component that is not a folder).
LPITEMIDLIST PathToIdList(const std::string& path);

// The result of CompareIDs as an ordering: the signed low word, 0 for a failure.
int CompareResult(HRESULT hr);

// The mount points that "Computer" lists as drives: "/" first, then every volume mounted
// under /media/$USER, /run/media/$USER and /mnt.
std::vector<std::string> ListDrives();
