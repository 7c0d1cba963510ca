// The folder tree: lazy filling, selection, refresh, Up One Level, the go-to walk, "LAST".

#include "browserfixture.h"

#include "app/logodoc.h"
#include "app/settings.h"
#include "browser/filelistmodel.h"
#include "browser/lview.h"
#include "browser/tview.h"
#include "support/sandbox.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tree = std::make_unique<CTView>(&m_doc);
        m_list = std::make_unique<CLView>(&m_doc);
    }
    void TearDown() override
    {
        m_list.reset();
        m_tree.reset();
    }

    // Walks the tree to `path`; true when the walk started and has ended.
    bool Walk(const std::string& path, const std::string& name = {})
    {
        QSignalSpy ended(m_tree.get(), &CTView::walkEnded);
        if (!m_tree->GotoFolder(path, name))
            return false;
        return ended.count() > 0 || ended.wait(5000);
    }

    QStringList ChildNames(QTreeWidgetItem* item) const
    {
        QStringList names;
        for (int i = 0; i < item->childCount(); ++i)
            names << item->child(i)->text(0);
        return names;
    }

    QStringList ListNames() const
    {
        QStringList names;
        for (int row = 0; row < m_list->Model()->rowCount(); ++row)
            names << m_list->Model()->RowName(row);
        return names;
    }

    QString SelectedListName() const
    {
        int row = m_list->SelectedRow();
        return row < 0 ? QString() : m_list->Model()->RowName(row);
    }

    Sandbox m_sandbox;
    TempTree m_files;
    CLogoDoc m_doc;
    std::unique_ptr<CTView> m_tree;
    std::unique_ptr<CLView> m_list;
};

TEST_F(TreeTest, StartsWithTheDesktopsFoldersNoneSelected)
{
    // "LAST" names an existing folder, and still nothing is selected at start.
    m_tree.reset();
    settings::Write(settings::LAST, m_files.dir());
    m_tree = std::make_unique<CTView>(&m_doc);
    EXPECT_EQ(m_doc.m_pTreeView, m_tree.get());
    EXPECT_EQ(m_tree->LastFolder(), m_files.dir());
    QStringList top;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        top << m_tree->topLevelItem(i)->text(0);
    EXPECT_EQ(top, (QStringList{"Computer", "Home"}));
    EXPECT_EQ(m_tree->currentItem(), nullptr);
    EXPECT_FALSE(m_tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(m_tree->GetSelectedPath(), "");
}

TEST_F(TreeTest, FoldersAreFilledOnTheirFirstExpansionOnly)
{
    m_files.mkdir("top/branch/twig");
    m_files.mkdir("top/leaf");
    m_files.write("top/file.bmp");
    ASSERT_TRUE(Walk(m_files.path("top")));
    QTreeWidgetItem* top = m_tree->currentItem();
    ASSERT_TRUE(top);
    EXPECT_EQ(m_tree->GetSelectedPath(), m_files.path("top"));
    // The walk expands the levels above its target, not the target itself.
    EXPECT_FALSE(top->isExpanded());
    EXPECT_EQ(top->childCount(), 0);
    top->setExpanded(true);
    ASSERT_EQ(ChildNames(top), (QStringList{"branch", "leaf"}));

    QTreeWidgetItem* branch = top->child(0);
    QTreeWidgetItem* leaf = top->child(1);
    // A folder with subfolders shows its button before it has children; one without none.
    EXPECT_EQ(branch->childCount(), 0);
    EXPECT_EQ(branch->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(leaf->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

    branch->setExpanded(true);
    EXPECT_EQ(ChildNames(branch), (QStringList{"twig"}));

    // Expanding again reads nothing: a folder made meanwhile shows only after a refresh.
    m_files.mkdir("top/branch/added");
    branch->setExpanded(false);
    branch->setExpanded(true);
    EXPECT_EQ(ChildNames(branch), (QStringList{"twig"}));

    m_tree->setCurrentItem(branch);
    EXPECT_TRUE(m_tree->OnCmdMsg(ID_VIEW_REFRESH));
    EXPECT_EQ(ChildNames(branch), (QStringList{"added", "twig"}));
}

TEST_F(TreeTest, SelectingAFolderTitlesTheDocumentAndFillsTheList)
{
    m_files.mkdir("pics/sub");
    m_files.write("pics/b.bmp");
    m_files.write("pics/notes.txt");
    ASSERT_TRUE(Walk(m_files.path("pics")));
    EXPECT_EQ(m_doc.GetTitle(), "pics");
    EXPECT_EQ(ListNames(), (QStringList{"sub", "b.bmp"}));

    // A new file shows after the refresh of the list.
    m_files.write("pics/a.bmp");
    m_tree->RefreshFileList();
    EXPECT_EQ(ListNames(), (QStringList{"sub", "a.bmp", "b.bmp"}));
}

TEST_F(TreeTest, GotoFolderSelectsTheDeepFolderAndTheNamedRow)
{
    std::string deep = m_files.mkdir("a/b/c/d/e");
    m_files.write("a/b/c/d/e/LOGO.BMP");
    m_files.write("a/b/c/d/e/logo.bmp");
    ASSERT_TRUE(Walk(deep, "LOGO.BMP"));
    EXPECT_EQ(m_tree->GetSelectedPath(), deep);
    EXPECT_FALSE(m_tree->IsWalking());
    EXPECT_EQ(SelectedListName(), "LOGO.BMP");
    EXPECT_EQ(m_tree->PendingName(), "");
    // The path of every level is expanded on the way.
    for (QTreeWidgetItem* up = m_tree->currentItem()->parent(); up; up = up->parent())
        EXPECT_TRUE(up->isExpanded()) << up->text(0).toStdString();
}

TEST_F(TreeTest, GotoFolderWithoutNameSelectsNoRow)
{
    std::string folder = m_files.mkdir("quiet");
    m_files.write("quiet/a.bmp");
    ASSERT_TRUE(Walk(folder));
    EXPECT_EQ(m_tree->GetSelectedPath(), folder);
    EXPECT_EQ(m_list->SelectedRow(), -1);
}

TEST_F(TreeTest, GotoTheSelectedFolderSelectsTheNamedRow)
{
    std::string folder = m_files.mkdir("same");
    m_files.write("same/a.bmp");
    m_files.write("same/b.bmp");
    ASSERT_TRUE(Walk(folder));
    ASSERT_EQ(m_list->SelectedRow(), -1);
    // The walk passes through the folder's ancestors, so arriving fills the list again and
    // the name is used at once.
    ASSERT_TRUE(Walk(folder, "b.bmp"));
    EXPECT_EQ(m_tree->GetSelectedPath(), folder);
    EXPECT_EQ(SelectedListName(), "b.bmp");
    EXPECT_EQ(m_tree->PendingName(), "");
    // The second walk went through the open levels without filling them again.
    QTreeWidgetItem* parent = m_tree->currentItem()->parent();
    ASSERT_TRUE(parent);
    EXPECT_EQ(ChildNames(parent), (QStringList{"same"}));
}

TEST_F(TreeTest, GotoAMissingPathMovesNothing)
{
    std::string folder = m_files.mkdir("here");
    m_files.write("here/x.bmp");
    ASSERT_TRUE(Walk(folder));
    QTreeWidgetItem* before = m_tree->currentItem();
    EXPECT_FALSE(m_tree->GotoFolder(m_files.path("nowhere"), "x.bmp"));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_tree->currentItem(), before);
    EXPECT_FALSE(m_tree->IsWalking());
    EXPECT_EQ(m_tree->PendingName(), "x.bmp");
    m_tree->RefreshFileList();
    EXPECT_EQ(SelectedListName(), "x.bmp");

    // A name is kept whole: cut, it could name another file of the folder.
    const std::string longName = std::string(70, 'n') + "\xC3\xA9.bmp";
    EXPECT_FALSE(m_tree->GotoFolder(m_files.path("nowhere"), longName));
    EXPECT_EQ(m_tree->PendingName(), longName);
}

TEST_F(TreeTest, WalkEndsWhereALevelIsNotInTheTree)
{
    std::string shown = m_files.mkdir("shown");
    m_files.write("shown/s.bmp");
    m_files.mkdir("parent/.hidden/inner");
    ASSERT_TRUE(Walk(shown));
    ASSERT_EQ(ListNames(), (QStringList{"s.bmp"}));
    // The hidden level has no node: the walk stops at its parent, and the list keeps the
    // folder it showed, with rows that still name that folder's files.
    ASSERT_TRUE(Walk(m_files.path("parent/.hidden/inner")));
    EXPECT_EQ(m_tree->GetSelectedPath(), m_files.path("parent"));
    EXPECT_EQ(ListNames(), (QStringList{"s.bmp"}));
    EXPECT_EQ(m_list->Model()->RowPath(0), m_files.path("shown/s.bmp"));
}

TEST_F(TreeTest, ANewGotoReplacesAWalkInProgress)
{
    std::string first = m_files.mkdir("first/deeper/still");
    std::string second = m_files.mkdir("second/target");
    m_files.write("second/target/t.bmp");
    QSignalSpy ended(m_tree.get(), &CTView::walkEnded);
    ASSERT_TRUE(m_tree->GotoFolder(first, "x.bmp"));
    QCoreApplication::processEvents(); // the first walk is under way
    ASSERT_TRUE(m_tree->GotoFolder(second, "t.bmp"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_tree->IsWalking(); }, 5000));
    EXPECT_EQ(m_tree->GetSelectedPath(), second);
    EXPECT_EQ(SelectedListName(), "t.bmp");
}

TEST_F(TreeTest, UpOneLevelFromADriveSelectsComputer)
{
    EXPECT_FALSE(m_tree->CanGoUp());
    m_tree->UpOneLevel(); // nothing selected: nothing happens
    EXPECT_EQ(m_tree->currentItem(), nullptr);

    ASSERT_TRUE(Walk("/"));
    EXPECT_EQ(m_tree->currentItem()->text(0), "File System");
    EXPECT_EQ(m_tree->GetSelectedPath(), "/");
    ASSERT_TRUE(m_tree->CanGoUp());
    m_tree->UpOneLevel();
    EXPECT_EQ(m_tree->currentItem()->text(0), "Computer");
    EXPECT_EQ(m_doc.GetTitle(), "Computer");
    EXPECT_FALSE(m_tree->CanGoUp());
    EXPECT_EQ(m_tree->GetSelectedPath(), "");
    // The list shows the drives.
    ASSERT_GE(m_list->Model()->rowCount(), 1);
    EXPECT_EQ(m_list->Model()->RowName(0), "File System");
}

TEST_F(TreeTest, RefreshWithNothingSelectedDoesNothing)
{
    EXPECT_TRUE(m_tree->OnCmdMsg(ID_VIEW_REFRESH));
    EXPECT_EQ(m_tree->currentItem(), nullptr);
    EXPECT_EQ(m_list->Model()->rowCount(), 0);
    CCmdUI ui(ID_VIEW_REFRESH);
    EXPECT_TRUE(m_tree->OnUpdateCmdUI(ui));
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_FALSE(m_tree->OnCmdMsg(32775));
}

TEST_F(TreeTest, LastIsWrittenWhenTheTreeGoes)
{
    std::string folder = m_files.mkdir("remembered");
    ASSERT_TRUE(Walk(folder));
    m_tree.reset();
    EXPECT_EQ(m_doc.m_pTreeView, nullptr);
    EXPECT_EQ(settings::Read(settings::LAST), folder);

    // With "Computer" selected, "LAST" is written empty.
    m_tree = std::make_unique<CTView>(&m_doc);
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    ASSERT_EQ(m_tree->currentItem()->text(0), "Computer");
    m_tree.reset();
    EXPECT_EQ(settings::Read(settings::LAST), "");
}

TEST_F(TreeTest, GettingTheFocusChoosesNoFolder)
{
    m_tree->show();
    m_tree->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_tree.get()));
    const QString untitled = m_doc.GetTitle();
    m_tree->clearFocus();
    m_tree->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_tree->hasFocus(); }));
    EXPECT_TRUE(m_tree->selectedItems().isEmpty());
    EXPECT_EQ(m_doc.GetTitle(), untitled);
    EXPECT_EQ(m_list->Model()->rowCount(), 0);
    // The first arrow key chooses the first folder.
    QTest::keyClick(m_tree.get(), Qt::Key_Down);
    ASSERT_EQ(m_tree->selectedItems().size(), 1);
    EXPECT_EQ(m_tree->SelectedNode(), m_tree->topLevelItem(0));
    EXPECT_EQ(m_doc.GetTitle(), m_tree->topLevelItem(0)->text(0));
    m_tree->hide();
}

TEST_F(TreeTest, RefreshTakesTheExpandButtonFromAFolderWithoutSubfolders)
{
    m_files.mkdir("outer/inner");
    ASSERT_TRUE(Walk(m_files.path("outer")));
    QTreeWidgetItem* outer = m_tree->SelectedNode();
    ASSERT_NE(outer, nullptr);
    outer->setExpanded(true);
    ASSERT_EQ(ChildNames(outer), (QStringList{"inner"}));
    ASSERT_TRUE(QDir(QString::fromStdString(m_files.path("outer/inner"))).removeRecursively());
    m_tree->OnRefresh();
    EXPECT_EQ(outer->childCount(), 0);
    EXPECT_EQ(outer->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // A subfolder made later comes with the next refresh, and the button with it.
    m_files.mkdir("outer/again");
    m_tree->OnRefresh();
    EXPECT_EQ(ChildNames(outer), (QStringList{"again"}));
    EXPECT_EQ(outer->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(TreeTest, GotoFindsAFolderWhoseNameIsNotUtf8)
{
    // Made by its bytes: a QString on the way would turn them into other characters.
    const std::string folder = m_files.path("caf\xE9-\xFF");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/logo.bmp") << "x";
    ASSERT_TRUE(Walk(folder, "logo.bmp"));
    EXPECT_EQ(m_tree->GetSelectedPath(), folder);
    EXPECT_EQ(SelectedListName(), "logo.bmp");
}

} // namespace
