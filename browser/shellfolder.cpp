/*
 * Builds a small shell namespace over the local file system: a root holding "Computer" and "Home",
 * a Computer folder listing "/" and the mounted drives, and directory folders listing their
 * entries. Every item is a kind byte, its text and a NUL. ReadItem and MakeItem read and build
 * these items, and each folder class answers EnumObjects, GetAttributesOf, BindToObject and
 * GetDisplayNameOf on them. An absolute list starts with Computer followed by a Drive, or with
 * Home, and then continues with Folder and File items. ParsePath builds such a list from a path,
 * and SHGetPathFromIDListA joins one back into a path.
 */
#include "browser/shellfolder.h"

#include "platform/fileutil.h"

#include <QCollator>
#include <QDir>
#include <QString>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// True when the folder bit is set, at least one of the file-system and subfolder bits is set, and
// the browsable bit is not. Computer's fixed folder, subfolder and ancestor bits therefore qualify
// it without any disk access.
bool IsQualifyingFolder(std::uint32_t attributes)
{
    return (attributes & SFGAO_FOLDER) &&
           (attributes & (SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER)) &&
           !(attributes & SFGAO_BROWSABLE);
}

// A file is in the file system and carries none of the folder, subfolder or ancestor bits. The
// link bit does not matter here, so a symlink to a file still counts as a plain file.
bool IsPlainFile(std::uint32_t attributes)
{
    return (attributes & SFGAO_FILESYSTEM) &&
           !(attributes & (SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR));
}

// Only the desktop folder parses names; every other folder clears `out` and reports that it
// cannot.
HRESULT IShellFolder::ParseDisplayName(const char16_t* name, LPITEMIDLIST* out)
{
    (void)name;
    *out = nullptr;
    return E_NOTIMPL;
}

// CompareIDs puts its order in the low 16 bits as a signed value, so 0xFFFF reads back as -1 and 1
// as 1. A failed comparison counts as equal.
int CompareResult(HRESULT hr)
{
    if (FAILED(hr))
        return 0;
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(hr) & 0xFFFF);
}

// Item data: kind byte, text, NUL. The text of a Folder or File item starts at byte 3 of
// its list, which is where a display name reply points.
inline constexpr std::uint32_t kItemTextOffset = 3;

// An item needs at least 4 bytes: the two-byte count, the kind and the closing NUL, which gives an
// empty text. For "logo" cb is 8, and the text length is 8 - 3 - 1 = 4.
bool ReadItem(LPCITEMIDLIST item, ItemParts* parts)
{
    std::uint16_t cb = ItemCb(item);
    if (cb < 4)
        return false;
    const auto* bytes = reinterpret_cast<const char*>(item);
    auto kind = static_cast<std::uint8_t>(bytes[2]);
    // Kinds outside Computer..File, or data without a final NUL, are rejected, so `text` never
    // runs past the item.
    if (kind < static_cast<std::uint8_t>(ItemKind::Computer) ||
        kind > static_cast<std::uint8_t>(ItemKind::File) || bytes[cb - 1] != '\0')
        return false;
    parts->kind = static_cast<ItemKind>(kind);
    parts->text.assign(bytes + kItemTextOffset, cb - kItemTextOffset - 1);
    return true;
}

// Lays out exactly what ReadItem expects after the count: the kind byte first, then the text, then
// the NUL.
IdListPtr MakeItem(ItemKind kind, const std::string& text)
{
    std::string data;
    data.reserve(text.size() + 2);
    data.push_back(static_cast<char>(kind));
    data += text;
    data.push_back('\0');
    return MakeIdItem(data.data(), data.size());
}

namespace {

std::string JoinPath(const std::string& dir, const std::string& name)
{
    // Avoids a doubled slash after the "/" drive: JoinPath("/", "home") gives "/home".
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

std::string HomePath()
{
    return QDir::homePath().toStdString();
}

// True when the directory holds a subdirectory. File systems that count links give it
// from the count alone (two plus one per subdirectory); others are read until the first.
bool HasSubfolder(const std::string& dir, const struct stat& st)
{
    // With a link count of 5 there are three subdirectories, so the result is true; a count of
    // exactly 2 means none. Counts below 2 mean the file system does not count links, so the
    // directory is read instead.
    if (st.st_nlink >= 2)
        return st.st_nlink > 2;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (e->d_type == DT_DIR) {
            found = true;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat child {};
            found = ::stat(JoinPath(dir, e->d_name).c_str(), &child) == 0 &&
                    S_ISDIR(child.st_mode);
        }
        if (found)
            break;
    }
    ::closedir(d);
    return found;
}

// Attributes of a folder on disk.
std::uint32_t DirectoryAttributes(const std::string& dir, std::uint32_t wanted)
{
    struct stat st {};
    // A missing path or a non-directory gives 0, which masks the caller's wanted bits down to
    // nothing.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    std::uint32_t attributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR;
    // The subfolder bit is worked out only when asked for, because doing so may read the whole
    // directory.
    if ((wanted & SFGAO_HASSUBFOLDER) && HasSubfolder(dir, st))
        attributes |= SFGAO_HASSUBFOLDER;
    return attributes;
}

// Compares names as a person reads them: runs of digits by their value ("logo2" before
// "logo10"), other runs in the user's collation without regard to case.
int CompareNames(const QString& a, const QString& b)
{
    // Built once, on first use, and shared by every later comparison.
    static QCollator s_collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    qsizetype i = 0;
    qsizetype j = 0;
    // Both names are walked as alternating digit and non-digit runs. For "logo02b" against
    // "logo10", the runs "logo" match, then "02" becomes "2" and is shorter than "10", so the
    // result is -1.
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i].isDigit();
        const bool digitB = b[j].isDigit();
        qsizetype si = i;
        qsizetype sj = j;
        while (i < a.size() && a[i].isDigit() == digitA)
            ++i;
        while (j < b.size() && b[j].isDigit() == digitB)
            ++j;
        QStringView runA = QStringView(a).mid(si, i - si);
        QStringView runB = QStringView(b).mid(sj, j - sj);
        int order = 0;
        if (digitA && digitB) {
            // Leading zeros are stripped but one digit is always kept, so "000" becomes "0". Digit
            // runs of equal length then compare character by character, which matches their
            // numeric order.
            while (runA.size() > 1 && runA.front() == QLatin1Char('0'))
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == QLatin1Char('0'))
                runB = runB.mid(1);
            order = runA.size() != runB.size() ? (runA.size() < runB.size() ? -1 : 1)
                                               : runA.compare(runB);
        } else {
            order = s_collator.compare(runA.toString().toCaseFolded(),
                                       runB.toString().toCaseFolded());
        }
        if (order != 0)
            return order;
    }
    // When one name runs out first, the longer one sorts after it: "logo" comes before "logo1".
    // Names such as "a01" and "a1" come out equal here.
    return (a.size() - i > 0 ? 1 : 0) - (b.size() - j > 0 ? 1 : 0);
}

class CListEnum : public IEnumIDList {
public:
    explicit CListEnum(std::vector<IdListPtr> items) : m_items(std::move(items)) {}
    // Each item's ownership passes to the caller exactly once. After the last item, Next sets null
    // and returns S_FALSE.
    HRESULT Next(LPITEMIDLIST* item) override
    {
        if (m_next >= m_items.size()) {
            *item = nullptr;
            return S_FALSE;
        }
        *item = m_items[m_next++].release();
        return S_OK;
    }

private:
    std::vector<IdListPtr> m_items;
    std::size_t m_next = 0;
};

// What every folder of this namespace shares: the ordering of its items.
class CFolderBase : public IShellFolder {
public:
    // Only column 0 is supported. Kinds order by their enum values, so items of different kinds
    // never mix, and each kind's items are ordered by name within it.
    HRESULT CompareIDs(int column, LPCITEMIDLIST a, LPCITEMIDLIST b) override
    {
        if (column != 0)
            return E_INVALIDARG;
        ItemParts pa;
        ItemParts pb;
        if (!ReadItem(a, &pa) || !ReadItem(b, &pb))
            return E_INVALIDARG;
        int order = 0;
        if (pa.kind != pb.kind)
            order = pa.kind < pb.kind ? -1 : 1;
        if (order == 0)
            order = CompareNames(QString::fromUtf8(pa.text), QString::fromUtf8(pb.text));
        // The byte comparison breaks ties left by the collation, such as "Logo" and "logo", so
        // distinct names never compare equal.
        if (order == 0)
            order = pa.text.compare(pb.text);
        // Less is returned as 0xFFFF so that CompareResult reads it as -1.
        return order < 0 ? 0xFFFF : order > 0 ? 1 : 0;
    }
};

// A directory on disk: its entries, hidden ones left out unless asked for.
class CFsFolder : public CFolderBase {
public:
    explicit CFsFolder(std::string dir) : m_dir(std::move(dir)) {}

    // Items come in the directory's own order, and sorting is left to CompareIDs. Names starting
    // with a dot are skipped unless SHCONTF_INCLUDEHIDDEN is set.
    HRESULT EnumObjects(std::uint32_t flags, std::unique_ptr<IEnumIDList>* out) override
    {
        DIR* d = ::opendir(m_dir.c_str());
        if (!d)
            return E_FAIL;
        std::vector<IdListPtr> items;
        while (dirent* e = ::readdir(d)) {
            const char* name = e->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (name[0] == '.' && !(flags & SHCONTF_INCLUDEHIDDEN))
                continue;
            bool folder = e->d_type == DT_DIR;
            // Resolving links with stat makes a link to a directory a Folder item, while a
            // dangling link stays a File item.
            if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
                struct stat st {};
                folder = ::stat(JoinPath(m_dir, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (!(flags & (folder ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS)))
                continue;
            // The text stored is the bare entry name, not the full path.
            if (IdListPtr item = MakeItem(folder ? ItemKind::Folder : ItemKind::File, name))
                items.push_back(std::move(item));
        }
        ::closedir(d);
        *out = std::make_unique<CListEnum>(std::move(items));
        return S_OK;
    }

    // `*inOut` carries the bits the caller wants and comes back masked to those that apply. lstat
    // flags links first, then stat follows them. The item's kind is not checked against the disk,
    // so a File item that now names a directory still gets the folder bit.
    HRESULT GetAttributesOf(LPCITEMIDLIST item, std::uint32_t* inOut) override
    {
        ItemParts parts;
        if (!ReadItem(item, &parts) ||
            (parts.kind != ItemKind::Folder && parts.kind != ItemKind::File)) {
            *inOut = 0;
            return E_INVALIDARG;
        }
        std::string path = JoinPath(m_dir, parts.text);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            *inOut = 0;
            return E_FAIL;
        }
        std::uint32_t attributes = SFGAO_FILESYSTEM;
        if (S_ISLNK(st.st_mode)) {
            attributes |= SFGAO_LINK;
            if (::stat(path.c_str(), &st) != 0)
                st.st_mode = 0; // a dangling link is a file that cannot be opened
        }
        if (S_ISDIR(st.st_mode)) {
            attributes |= SFGAO_FOLDER;
            // As in DirectoryAttributes, the subfolder scan runs only when the caller asked for
            // that bit.
            if ((*inOut & SFGAO_HASSUBFOLDER) && HasSubfolder(path, st))
                attributes |= SFGAO_HASSUBFOLDER;
        }
        *inOut &= attributes;
        return S_OK;
    }

    // Only Folder items bind. The stat call confirms the directory still exists before a folder
    // object is made for it.
    HRESULT BindToObject(LPCITEMIDLIST item, ShellFolderPtr* out) override
    {
        out->reset();
        ItemParts parts;
        if (!ReadItem(item, &parts) || parts.kind != ItemKind::Folder)
            return E_INVALIDARG;
        std::string path = JoinPath(m_dir, parts.text);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return E_FAIL;
        *out = std::make_shared<CFsFolder>(path);
        return S_OK;
    }

    HRESULT GetDisplayNameOf(LPCITEMIDLIST item, std::uint32_t, STRRET* out) override
    {
        ItemParts parts;
        if (!ReadItem(item, &parts))
            return E_INVALIDARG;
        // The reply points at the name inside the item itself, at byte 3, so nothing is copied.
        out->uType = STRRET_OFFSET;
        out->uOffset = kItemTextOffset;
        return S_OK;
    }

private:
    std::string m_dir;
};

// "Computer": the drives.
class CComputerFolder : public CFolderBase {
public:
    HRESULT EnumObjects(std::uint32_t flags, std::unique_ptr<IEnumIDList>* out) override
    {
        std::vector<IdListPtr> items;
        // Drives are listed only when folders are requested, since every drive is a folder.
        if (flags & SHCONTF_FOLDERS)
            for (const std::string& drive : ListDrives())
                if (IdListPtr item = MakeItem(ItemKind::Drive, drive))
                    items.push_back(std::move(item));
        *out = std::make_unique<CListEnum>(std::move(items));
        return S_OK;
    }

    HRESULT GetAttributesOf(LPCITEMIDLIST item, std::uint32_t* inOut) override
    {
        ItemParts parts;
        if (!ReadItem(item, &parts) || parts.kind != ItemKind::Drive) {
            *inOut = 0;
            return E_INVALIDARG;
        }
        *inOut &= DirectoryAttributes(parts.text, *inOut);
        return S_OK;
    }

    HRESULT BindToObject(LPCITEMIDLIST item, ShellFolderPtr* out) override
    {
        out->reset();
        ItemParts parts;
        if (!ReadItem(item, &parts) || parts.kind != ItemKind::Drive)
            return E_INVALIDARG;
        *out = std::make_shared<CFsFolder>(parts.text);
        return S_OK;
    }

    HRESULT GetDisplayNameOf(LPCITEMIDLIST item, std::uint32_t, STRRET* out) override
    {
        ItemParts parts;
        if (!ReadItem(item, &parts) || parts.kind != ItemKind::Drive)
            return E_INVALIDARG;
        // "/" shows as "File System" and every other drive by its last path component. The name is
        // cut to fit cStr with room left for the NUL.
        std::string name = parts.text == "/" ? "File System" : platform::BaseName(parts.text);
        out->uType = STRRET_CSTR;
        std::memset(out->cStr, 0, sizeof out->cStr);
        std::memcpy(out->cStr, name.data(), std::min(name.size(), sizeof out->cStr - 1));
        return S_OK;
    }
};

// The root: "Computer" and "Home".
class CDesktopFolder : public CFolderBase {
public:
    HRESULT EnumObjects(std::uint32_t flags, std::unique_ptr<IEnumIDList>* out) override
    {
        std::vector<IdListPtr> items;
        if (flags & SHCONTF_FOLDERS) {
            // Computer is listed before Home.
            items.push_back(MakeItem(ItemKind::Computer));
            items.push_back(MakeItem(ItemKind::Home));
        }
        *out = std::make_unique<CListEnum>(std::move(items));
        return S_OK;
    }

    HRESULT GetAttributesOf(LPCITEMIDLIST item, std::uint32_t* inOut) override
    {
        ItemParts parts;
        if (!ReadItem(item, &parts)) {
            *inOut = 0;
            return E_INVALIDARG;
        }
        if (parts.kind == ItemKind::Computer)
            *inOut &= SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR;
        else if (parts.kind == ItemKind::Home)
            *inOut &= DirectoryAttributes(HomePath(), *inOut);
        else
            return E_INVALIDARG;
        return S_OK;
    }

    HRESULT BindToObject(LPCITEMIDLIST item, ShellFolderPtr* out) override
    {
        out->reset();
        ItemParts parts;
        if (!ReadItem(item, &parts))
            return E_INVALIDARG;
        if (parts.kind == ItemKind::Computer)
            *out = std::make_shared<CComputerFolder>();
        else if (parts.kind == ItemKind::Home)
            *out = std::make_shared<CFsFolder>(HomePath());
        else
            return E_INVALIDARG;
        return S_OK;
    }

    HRESULT GetDisplayNameOf(LPCITEMIDLIST item, std::uint32_t, STRRET* out) override
    {
        ItemParts parts;
        if (!ReadItem(item, &parts))
            return E_INVALIDARG;
        QString name;
        if (parts.kind == ItemKind::Computer)
            name = QStringLiteral("Computer");
        else if (parts.kind == ItemKind::Home)
            name = QStringLiteral("Home");
        else
            return E_INVALIDARG;
        // The buffer holds the UTF-16 name plus a terminator. It is zeroed so that the terminator
        // is already in place when all the other characters are copied.
        std::size_t bytes = (static_cast<std::size_t>(name.size()) + 1) * sizeof(char16_t);
        auto* text = static_cast<char16_t*>(ShellAllocZeroed(bytes));
        if (!text)
            return E_FAIL;
        std::memcpy(text, name.utf16(), bytes - sizeof(char16_t));
        out->uType = STRRET_WSTR;
        out->pOleStr = text;
        return S_OK;
    }

    HRESULT ParseDisplayName(const char16_t* name, LPITEMIDLIST* out) override
    {
        return ParsePath(QString::fromUtf16(name).toStdString(), out);
    }

    // ParseDisplayName on the path's own bytes: a folder whose name is not UTF-8 is found
    // as well, since nothing here turns the bytes into characters and back.
    static HRESULT ParsePath(std::string path, LPITEMIDLIST* out)
    {
        *out = nullptr;
        // Only absolute paths are accepted.
        if (path.empty() || path[0] != '/')
            return E_INVALIDARG;
        path = platform::FullPath(path);

        // The drive that holds the path: the longest mount point that is a prefix of it.
        std::string drive = "/";
        // The drive is the longest matching mount point. For "/media/u/stick/a.bmp" with drives
        // "/" and "/media/u/stick", the drive becomes "/media/u/stick". Matching against the mount
        // plus "/" keeps "/media/u/stick2" from matching "/media/u/stick".
        for (const std::string& mount : ListDrives())
            if (mount.size() > drive.size() &&
                (path == mount || path.compare(0, mount.size() + 1, mount + "/") == 0))
                drive = mount;

        std::vector<IdListPtr> items;
        items.push_back(MakeItem(ItemKind::Computer));
        items.push_back(MakeItem(ItemKind::Drive, drive));
        // In the example this leaves "/a.bmp". Empty components, from the leading slash or from
        // doubled slashes, are skipped.
        std::string rest = path.substr(std::min(path.size(), drive.size()));
        std::string walked = drive;
        bool belowFile = false;
        std::istringstream parts(rest);
        std::string component;
        while (std::getline(parts, component, '/')) {
            if (component.empty())
                continue;
            // Any component that follows a file fails the whole parse.
            if (belowFile)
                return E_FAIL; // a file holds no items
            walked = JoinPath(walked, component);
            struct stat st {};
            if (::stat(walked.c_str(), &st) != 0)
                return E_FAIL;
            // stat follows links, so a link to a directory becomes a Folder item.
            belowFile = !S_ISDIR(st.st_mode);
            items.push_back(MakeItem(belowFile ? ItemKind::File : ItemKind::Folder, component));
        }

        IdListPtr list(ConcatIdLists(nullptr, items.front().get()));
        // Each concatenation replaces the list built so far. If any item failed to build, or the
        // concatenation failed, the whole parse fails.
        for (std::size_t i = 1; list && i < items.size(); ++i) {
            if (!items[i])
                return E_FAIL;
            list.reset(ConcatIdLists(list.get(), items[i].get()));
        }
        if (!list)
            return E_FAIL;
        *out = list.release();
        return S_OK;
    }
};

std::string UserName()
{
    // $USER is used first, then the password entry; the result is empty when neither is available.
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    if (const passwd* pw = ::getpwuid(::getuid()))
        return pw->pw_name;
    return {};
}

// Undoes the octal escapes of /proc/self/mounts ("\040" for a blank).
std::string UnescapeMountField(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash needs three digits after it, and the check i + 3 < size makes sure the last
        // one exists. "a\040b" becomes "a b".
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

} // namespace

// Each call makes a new, separate root folder.
HRESULT SHGetDesktopFolder(ShellFolderPtr* out)
{
    *out = std::make_shared<CDesktopFolder>();
    return S_OK;
}

// An empty list fails. Home stands for the home path, and Computer must be followed by a Drive.
// For example, Computer, Drive "/", Folder "home", File "a.bmp" gives "/home/a.bmp", and Computer
// with only Drive "/" gives "/".
bool SHGetPathFromIDListA(LPCITEMIDLIST absolute, std::string* path)
{
    path->clear();
    if (!absolute || ItemCb(absolute) == 0)
        return false;
    ItemParts parts;
    if (!ReadItem(absolute, &parts))
        return false;
    std::string result;
    LPCITEMIDLIST item = NextIdItem(absolute);
    if (parts.kind == ItemKind::Home) {
        result = HomePath();
    } else if (parts.kind == ItemKind::Computer) {
        if (ItemCb(item) == 0 || !ReadItem(item, &parts) || parts.kind != ItemKind::Drive)
            return false;
        result = parts.text;
        item = NextIdItem(item);
    } else {
        return false;
    }
    // Only Folder and File items may follow the prefix; any other kind fails the whole conversion.
    for (; ItemCb(item) != 0; item = NextIdItem(item)) {
        if (!ReadItem(item, &parts) ||
            (parts.kind != ItemKind::Folder && parts.kind != ItemKind::File))
            return false;
        result = JoinPath(result, parts.text);
    }
    *path = result;
    return true;
}

LPITEMIDLIST PathToIdList(const std::string& path)
{
    ShellFolderPtr desktop;
    if (FAILED(SHGetDesktopFolder(&desktop)))
        return nullptr;
    // Paths of kParseBufferChars or more are refused before any parsing is done.
    if (path.size() >= kParseBufferChars)
        return nullptr;
    LPITEMIDLIST list = nullptr;
    if (FAILED(CDesktopFolder::ParsePath(path, &list)))
        return nullptr;
    return list;
}

std::vector<std::string> ListDrives()
{
    std::vector<std::string> drives;
    std::string user = UserName();
    // Only mount points strictly below these roots count as drives, so a mount at exactly "/mnt/"
    // is left out. Without a user name, only "/mnt/" is searched.
    std::vector<std::string> roots = {"/mnt/"};
    if (!user.empty()) {
        roots.push_back("/media/" + user + "/");
        roots.push_back("/run/media/" + user + "/");
    }
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        if (!(fields >> device >> mountPoint))
            continue;
        mountPoint = UnescapeMountField(mountPoint);
        for (const std::string& root : roots)
            if (mountPoint.size() > root.size() && mountPoint.compare(0, root.size(), root) == 0)
                drives.push_back(mountPoint);
    }
    // After sorting, duplicates are dropped and "/" is always put first. If /proc/self/mounts
    // cannot be read, only "/" remains.
    std::sort(drives.begin(), drives.end());
    drives.erase(std::unique(drives.begin(), drives.end()), drives.end());
    drives.insert(drives.begin(), "/");
    return drives;
}
