// The program's namespace: parsing paths, enumeration, attributes, order and names.

#include "browserfixture.h"

#include "browser/itemdata.h"
#include "browser/shellfolder.h"
#include "browser/shellicons.h"

#include <QDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// EXPECT_EQ rather than ASSERT_EQ lets this helper return a value: a failed call is recorded as a
// test failure, but the caller still gets the pointer and keeps running.
ShellFolderPtr Desktop()
{
    ShellFolderPtr desktop;
    EXPECT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    return desktop;
}

// Binds the folder at `path` through the namespace, level by level from the desktop.
ShellFolderPtr BindPath(const std::string& path)
{
    // A path that PathToIdList cannot parse ends the bind at once with nullptr; no partial folder
    // is returned.
    IdListPtr list(PathToIdList(path));
    if (!list)
        return nullptr;
    ShellFolderPtr folder = Desktop();
    // Walks the absolute list one item at a time until the zero-size terminator or a null folder.
    // Each item's first two bytes hold its size, and that size counts those two bytes, so the copy
    // made below skips them and takes ItemCb minus 2 bytes. For example, an item of size 12 gives
    // 10 bytes of payload.
    for (LPCITEMIDLIST item = list.get(); folder && ItemCb(item) != 0; item = NextIdItem(item)) {
        // The item on its own, with a terminator of its own.
        IdListPtr one = MakeIdItem(reinterpret_cast<const std::uint8_t*>(item) + 2, ItemCb(item) - 2u);
        ShellFolderPtr child;
        // Each one-item list is relative to the folder bound so far, so binding goes down one
        // level per item. Any failing level turns the whole result into nullptr.
        if (FAILED(folder->BindToObject(one.get(), &child)))
            return nullptr;
        folder = child;
    }
    // A list that holds only its terminator never enters the loop, so the desktop itself comes
    // back.
    return folder;
}

// One enumerated child: its SHGDN_NORMAL display name, its attribute bits and the relative item
// list that the enumerator handed over.
struct Entry {
    std::string name;
    std::uint32_t attributes;
    IdListPtr item;
};

// Collects every item EnumObjects yields under the given flags. When asked, it then orders them
// with CompareIDs on column 0. A failed EnumObjects gives an empty vector, which looks the same as
// an empty folder.
std::vector<Entry> Enumerate(const ShellFolderPtr& folder, std::uint32_t flags,
                             bool sorted = false)
{
    std::vector<Entry> entries;
    std::unique_ptr<IEnumIDList> e;
    if (FAILED(folder->EnumObjects(flags, &e)))
        return entries;
    LPITEMIDLIST raw = nullptr;
    // The loop stops on any result other than S_OK, both at the end of the enumeration and on an
    // error.
    while (e->Next(&raw) == S_OK) {
        // Attributes start with every bit set, which asks GetAttributesOf for all of them.
        // IdListPtr takes ownership of raw, so each item is freed with its entry.
        Entry entry{{}, 0xFFFFFFFF, IdListPtr(raw)};
        // The zeroed buffer leaves the name empty if GetDisplayNameText writes nothing.
        char name[kNameBufferSize] = {};
        GetDisplayNameText(folder.get(), raw, SHGDN_NORMAL, name);
        entry.name = name;
        folder->GetAttributesOf(raw, &entry.attributes);
        entries.push_back(std::move(entry));
    }
    if (sorted)
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            // CompareResult turns the HRESULT into a signed order. stable_sort keeps enumeration
            // order for any items CompareIDs ranks equal.
            return CompareResult(folder->CompareIDs(0, a.item.get(), b.item.get())) < 0;
        });
    return entries;
}

std::vector<std::string> Names(const std::vector<Entry>& entries)
{
    std::vector<std::string> names;
    for (const Entry& e : entries)
        names.push_back(e.name);
    return names;
}

// Returns the first entry whose name matches exactly, case included, or nullptr. The pointer stays
// valid only while the vector is unchanged.
const Entry* Find(const std::vector<Entry>& entries, const std::string& name)
{
    for (const Entry& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

TEST(Namespace, DeepPathParsesAndTurnsBackIntoTheSamePath)
{
    TempTree tree;
    std::string deep = tree.mkdir("one/two/three/four/five");
    std::string file = tree.write("one/two/logo.bmp");
    // Covers a deep folder, a file, the temporary root and the file-system root; each must turn
    // back into the very same string.
    for (const std::string& path : {deep, file, tree.dir(), std::string("/")}) {
        IdListPtr list(PathToIdList(path));
        ASSERT_TRUE(list) << path;
        std::string back;
        ASSERT_TRUE(SHGetPathFromIDListA(list.get(), &back)) << path;
        EXPECT_EQ(back, path);
    }
    // Spelled with "." and "..", and with a trailing slash, it names the same folder.
    tree.mkdir("one/two/x");
    // The folder "x" exists so that "x/.." passes through a real folder;
    // PathsThatCannotBeParsedGiveNone shows that a missing component fails parsing.
    IdListPtr a(PathToIdList(deep));
    IdListPtr b(PathToIdList(tree.path("one/./two/x/../three/four/five/")));
    ASSERT_TRUE(b);
    // The raw bytes are compared, so both spellings must give identical item lists, not merely
    // lists that print the same path.
    EXPECT_EQ(IdListBytes(a.get()), IdListBytes(b.get()));
}

TEST(Namespace, PathsThatCannotBeParsedGiveNone)
{
    TempTree tree;
    tree.write("file.txt");
    // An empty path, a relative path, a missing leaf, a missing middle folder and a path below a
    // regular file all give null.
    EXPECT_EQ(PathToIdList(""), nullptr);
    EXPECT_EQ(PathToIdList("relative/path"), nullptr);
    EXPECT_EQ(PathToIdList(tree.path("missing")), nullptr);
    EXPECT_EQ(PathToIdList(tree.path("missing/deeper")), nullptr);
    EXPECT_EQ(PathToIdList(tree.path("file.txt/below")), nullptr);
}

TEST(Namespace, DesktopHoldsComputerAndHome)
{
    // Sorting makes the order of the two top entries fixed, so that "Computer" is at index 0.
    std::vector<Entry> top = Enumerate(Desktop(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, true);
    ASSERT_EQ(Names(top), (std::vector<std::string>{"Computer", "Home"}));
    std::string path;
    // ConcatIdLists with nullptr builds an absolute list out of the single desktop child;
    // "Computer" has no file-system path and leaves the string empty.
    IdListPtr computer(ConcatIdLists(nullptr, top[0].item.get()));
    EXPECT_FALSE(SHGetPathFromIDListA(computer.get(), &path));
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(IsQualifyingFolder(top[0].attributes));
    EXPECT_FALSE(top[0].attributes & SFGAO_FILESYSTEM);

    IdListPtr home(ConcatIdLists(nullptr, top[1].item.get()));
    ASSERT_TRUE(SHGetPathFromIDListA(home.get(), &path));
    EXPECT_EQ(path, QDir::homePath().toStdString());

    // Two zero bytes are a lone terminator, the desktop's empty list, which has no path either.
    IdListPtr desktop = ListOf(std::string(2, '\0'));
    EXPECT_FALSE(SHGetPathFromIDListA(desktop.get(), &path));

    // The first drive is the root of the file system.
    ShellFolderPtr computerFolder;
    // BindToObject on the desktop takes the relative item, not the absolute list built above.
    ASSERT_EQ(Desktop()->BindToObject(top[0].item.get(), &computerFolder), S_OK);
    std::vector<Entry> drives = Enumerate(computerFolder, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);
    ASSERT_FALSE(drives.empty());
    // The drives are not sorted here, so this relies on "File System" being the first item
    // enumerated.
    EXPECT_EQ(drives[0].name, "File System");
    EXPECT_TRUE(IsQualifyingFolder(drives[0].attributes));
}

TEST(Namespace, HiddenEntriesAreSkippedUnlessAskedFor)
{
    TempTree tree;
    // Two of the three entries start with a dot and count as hidden; one of those two is a folder.
    tree.write(".hidden");
    tree.mkdir(".config");
    tree.write("shown.bmp");
    ShellFolderPtr folder = BindPath(tree.dir());
    ASSERT_TRUE(folder);
    EXPECT_EQ(Names(Enumerate(folder, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS)),
              (std::vector<std::string>{"shown.bmp"}));
    // SHCONTF_INCLUDEHIDDEN brings back both the dot file and the dot folder, which makes 3 in
    // all.
    EXPECT_EQ(Enumerate(folder, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN).size(),
              3u);
    // Folders and non-folders are asked for separately.
    EXPECT_TRUE(Enumerate(folder, SHCONTF_FOLDERS).empty());
}

TEST(Namespace, FoldersComeFirstAndNumbersCompareByValue)
{
    TempTree tree;
    // These names fail under plain byte order: "A" against "b" tests case, and "logo10" against
    // "logo2" tests numbers.
    for (const char* name : {"logo10.bmp", "logo2.bmp", "b.bmp", "A.bmp"})
        tree.write(name);
    tree.mkdir("zeta");
    tree.mkdir("alpha");
    ShellFolderPtr folder = BindPath(tree.dir());
    ASSERT_TRUE(folder);
    std::vector<std::string> names =
        Names(Enumerate(folder, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, true));
    // Folders come first, letters compare without case, and digit runs compare by value, so 2
    // comes before 10.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "zeta", "A.bmp", "b.bmp", "logo2.bmp",
                                               "logo10.bmp"}));
}

TEST(Namespace, DistinctItemsNeverCompareEqual)
{
    TempTree tree;
    // "1" and "01" have the same numeric value, yet CompareIDs must still tell the two items
    // apart; only an item compared with itself gives S_OK.
    tree.write("logo1.bmp");
    tree.write("logo01.bmp");
    ShellFolderPtr folder = BindPath(tree.dir());
    // Without sorting the order of the two entries is unknown, so only inequality is checked.
    std::vector<Entry> entries = Enumerate(folder, SHCONTF_NONFOLDERS);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(CompareResult(folder->CompareIDs(0, entries[0].item.get(), entries[1].item.get())),
              0);
    EXPECT_EQ(folder->CompareIDs(0, entries[0].item.get(), entries[0].item.get()), S_OK);
}

TEST(Namespace, AttributesTellFoldersFilesAndLinks)
{
    TempTree tree;
    tree.mkdir("parent/child");
    tree.mkdir("empty");
    tree.write("plain.bmp");
    // Three links: one to a file, one to a folder and one to a target that does not exist.
    ASSERT_EQ(::symlink(tree.path("plain.bmp").c_str(), tree.path("link.bmp").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("parent").c_str(), tree.path("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("gone").c_str(), tree.path("dangling.bmp").c_str()), 0);
    ShellFolderPtr folder = BindPath(tree.dir());
    std::vector<Entry> entries = Enumerate(folder, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);

    const Entry* parent = Find(entries, "parent");
    ASSERT_TRUE(parent);
    EXPECT_TRUE(IsQualifyingFolder(parent->attributes));
    // "parent" holds "child", so it reports SFGAO_HASSUBFOLDER; "empty" below does not.
    EXPECT_TRUE(parent->attributes & SFGAO_HASSUBFOLDER);
    EXPECT_FALSE(parent->attributes & SFGAO_LINK);

    const Entry* empty = Find(entries, "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(IsQualifyingFolder(empty->attributes));
    EXPECT_FALSE(empty->attributes & SFGAO_HASSUBFOLDER);

    const Entry* plain = Find(entries, "plain.bmp");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(IsPlainFile(plain->attributes));
    EXPECT_FALSE(plain->attributes & SFGAO_LINK);

    const Entry* link = Find(entries, "link.bmp");
    ASSERT_TRUE(link);
    // A link to a file still counts as a plain file and adds SFGAO_LINK.
    EXPECT_TRUE(IsPlainFile(link->attributes));
    EXPECT_TRUE(link->attributes & SFGAO_LINK);

    const Entry* dirLink = Find(entries, "dirlink");
    ASSERT_TRUE(dirLink);
    EXPECT_TRUE(IsQualifyingFolder(dirLink->attributes));
    EXPECT_TRUE(dirLink->attributes & SFGAO_LINK);

    const Entry* dangling = Find(entries, "dangling.bmp");
    ASSERT_TRUE(dangling);
    // A dangling link keeps SFGAO_LINK but is never a folder; the test makes no claim about it
    // being a plain file.
    EXPECT_TRUE(dangling->attributes & SFGAO_LINK);
    EXPECT_FALSE(dangling->attributes & SFGAO_FOLDER);

    // Only the bits asked for come back.
    std::uint32_t asked = SFGAO_FOLDER;
    // The mask is both input and output: after the call it holds at most the requested
    // SFGAO_FOLDER bit.
    folder->GetAttributesOf(parent->item.get(), &asked);
    EXPECT_EQ(asked, SFGAO_FOLDER);
}

TEST(Namespace, FolderThatVanishedCannotBeBoundOrEnumerated)
{
    TempTree tree;
    tree.mkdir("gone/inner");
    ShellFolderPtr parent = BindPath(tree.dir());
    ShellFolderPtr gone = BindPath(tree.path("gone"));
    ASSERT_TRUE(parent && gone);
    // The item is enumerated and "gone" is bound while the folder still exists; after its removal,
    // binding the old item and enumerating the old folder must both fail.
    std::vector<Entry> entries = Enumerate(parent, SHCONTF_FOLDERS);
    ASSERT_EQ(entries.size(), 1u);
    QDir(QString::fromStdString(tree.path("gone"))).removeRecursively();
    ShellFolderPtr again;
    EXPECT_TRUE(FAILED(parent->BindToObject(entries[0].item.get(), &again)));
    std::unique_ptr<IEnumIDList> e;
    EXPECT_TRUE(FAILED(gone->EnumObjects(SHCONTF_FOLDERS, &e)));
}

TEST(ShellIcons, IndexesFollowTheKindOfItem)
{
    TempTree tree;
    tree.mkdir("pics");
    tree.write("pics/a.BMP");
    tree.write("pics/b.txt");
    // Small system-index icons looked up by item list; adding SHGFI_OPENICON asks for the
    // open-folder form.
    const std::uint32_t small = SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
    IdListPtr folder(PathToIdList(tree.path("pics")));
    EXPECT_EQ(GetShellIconIndex(folder.get(), small), kIconFolder);
    EXPECT_EQ(GetShellIconIndex(folder.get(), small | SHGFI_OPENICON), kIconFolderOpen);
    IdListPtr bmp(PathToIdList(tree.path("pics/a.BMP")));
    // The extension matches without case, so "a.BMP" gets the bitmap icon, while ".txt" falls back
    // to the generic file icon.
    EXPECT_EQ(GetShellIconIndex(bmp.get(), small), kIconBitmap);
    IdListPtr txt(PathToIdList(tree.path("pics/b.txt")));
    EXPECT_EQ(GetShellIconIndex(txt.get(), small), kIconFile);
    TreeItemIcons icons;
    // Fills the normal image with the closed-folder index and the selected image with the
    // open-folder index.
    SetTreeItemIcons(folder.get(), &icons);
    EXPECT_EQ(icons.iImage, kIconFolder);
    EXPECT_EQ(icons.iSelectedImage, kIconFolderOpen);

    const CSystemImageList* smallList = GetSystemImageList(SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    const CSystemImageList* largeList = GetSystemImageList(SHGFI_SYSICONINDEX);
    ASSERT_TRUE(smallList && largeList);
    // Both lists have the same count, so one index is valid in either; they differ in size, 16
    // against 32 pixels wide.
    EXPECT_EQ(smallList->Count(), largeList->Count());
    EXPECT_EQ(smallList->Pixmap(kIconFolder).width(), 16);
    EXPECT_EQ(largeList->Pixmap(kIconFolder).width(), 32);
    EXPECT_FALSE(largeList->Pixmap(kIconLinkOverlay).isNull());
    // Flags without SHGFI_SYSICONINDEX give no list.
    EXPECT_EQ(GetSystemImageList(0), nullptr);
}

} // namespace
