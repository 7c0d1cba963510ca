// The New Logo dialog and its three doors: File > New Logo from Picture..., a picture
// dropped on the logo list, and the list's "Make it fit...". The dialog is driven as a
// user drives it; it measures live, fits to the board, and OK writes a logo that passes
// the logo check, asking before it replaces a file or saves one that does not fit.

#include "picture/newlogocommand.h"
#include "picture/newlogodlg.h"
#include "picturemaker.h"

#include "app/boardinfo.h"
#include "app/logodoc.h"
#include "bitmap/bmpfile.h"
#include "library/linkstore.h"
#include "library/virtuallist.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Space the fixture gives the simulated board. The first test expects the 800 x 600 photo to
// exceed it at full settings, and tests that need a tighter board set g_logoSpace themselves.
constexpr int kBoardSpace = 70 * 1024;

// Polls IsBusy while Qt keeps processing events, so the dialog's measuring can finish. After 60000
// ms it gives up and returns false, which callers turn into a fatal assertion before they read
// Result().
bool WaitIdle(CNewLogoDlg& dialog)
{
    return QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 60000);
}

// Clicks the box's real Ok button so the dialog's own accept path runs, with its name checks and
// questions, instead of closing the dialog directly.
void ClickOk(CNewLogoDlg& dialog)
{
    QTest::mouseClick(dialog.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// A program directory with the size probe's sample image, a folder "Logos" for new logos,
// and the board's space and form as the simulated board gives them.
class NewLogoTest : public ::testing::Test {
protected:
    // Runs after the member initialisers, so m_savedSpace and m_savedFormat already hold the
    // values from before this test changed them.
    NewLogoTest()
    {
        m_box.copyFromProgramDir("sample.bin");
        m_box.copyFromProgramDir("GetSize.pif");
        m_box.mkdir("Logos");
        g_logoSpace = kBoardSpace;
        g_logoFormat = LogoFormat::Bmp;
    }
    // Puts the board globals back for the next test, then checks that no top-level window is left.
    // Every test must therefore end its dialog with OK or reject.
    ~NewLogoTest() override
    {
        g_logoSpace = m_savedSpace;
        g_logoFormat = m_savedFormat;
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    }

    // Writes the bytes into the sandbox and returns the full path. A failed write is reported as a
    // test failure, but the path is still returned.
    std::string Picture(const std::string& name, const QByteArray& bytes) const
    {
        const std::string path = m_box.path(name);
        EXPECT_TRUE(WriteFileBytes(QString::fromStdString(path), bytes));
        return path;
    }
    // The stem photo makes the default logo name photo, so OK writes Logos/photo.bmp when that
    // file does not exist yet.
    std::string PhotoJpeg() const { return Picture("photo.jpg", JpegWithOrientation(MakePhoto(800, 600), 1)); }

    // Panes that record what the command asked of them; the dialog is handed to `drive`.
    NewLogoPanes Panes(std::function<void(CNewLogoDlg&)> drive)
    {
        // The selected path is the Logos folder, so the command saves there. The other callbacks
        // only count or record, and the tests check them after the command returns.
        NewLogoPanes panes;
        panes.getSelectedPath = [this] { return m_box.path("Logos"); };
        panes.refreshFileList = [this] { ++m_refreshed; };
        panes.selectItemByName = [this](const QString& name) { m_selected << name; };
        panes.addToList = [this](const std::string& path) { m_added.push_back(path); };
        // The zero timer has the dialog as its context, so it runs `drive` once the dialog's event
        // loop is running and is dropped together with the dialog, which keeps the reference
        // valid.
        panes.aboutToShow = [drive](CNewLogoDlg& dialog) {
            QTimer::singleShot(0, &dialog, [&dialog, drive] { drive(dialog); });
        };
        return panes;
    }

    Sandbox m_box;
    // Records every message box. IDNO is the answer given when none is queued, which the not-fit
    // test relies on.
    BoxRecorder m_boxes{platform::IDNO};
    int m_refreshed = 0;
    QStringList m_selected;
    std::vector<std::string> m_added;
    int m_savedSpace = g_logoSpace;
    LogoFormat m_savedFormat = g_logoFormat;
};

TEST_F(NewLogoTest, FitThenOkWritesAFittingLogoAndShowsIt)
{
    bool tooLargeFirst = false;
    // NewLogoFromPicture returns the path it wrote, or an empty string when nothing was written,
    // as the refusal tests check.
    const std::string written = NewLogoFromPicture(Panes([&](CNewLogoDlg& dialog) {
        ASSERT_TRUE(WaitIdle(dialog));
        // bytes is optional: it must be set, meaning a measurement exists, and that first
        // measurement at full settings must not fit.
        tooLargeFirst = dialog.Result().bytes && !dialog.Result().fits;
        // Fit starts a search for settings that fit. The test waits again because the result
        // changes only when the search ends.
        QTest::mouseClick(dialog.FitButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(dialog));
        EXPECT_TRUE(dialog.Result().fits) << dialog.SizeLabel()->text().toStdString();
        // The controls show what the search chose; the meter shows its size.
        EXPECT_EQ(dialog.ColoursBox()->value(), dialog.Result().settings.colours);
        EXPECT_EQ(dialog.Meter()->value(), int(*dialog.Result().bytes));
        EXPECT_TRUE(dialog.SizeLabel()->text().startsWith(QStringLiteral("Fits the board")));
        ClickOk(dialog);
    }), PhotoJpeg());

    EXPECT_TRUE(tooLargeFirst) << "the photo should not fit at full settings";
    // photo.bmp was free, so the default name is the picture's stem with no -logo suffix.
    EXPECT_EQ(written, m_box.path("Logos/photo.bmp"));
    EXPECT_TRUE(ValidateLogoBitmap(written));
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join(QLatin1Char('\n')).toStdString();
    // One refresh, one selection by file name and one addition: the command tells the list about
    // the new logo exactly once.
    EXPECT_EQ(m_refreshed, 1);
    EXPECT_EQ(m_selected, QStringList{QStringLiteral("photo.bmp")});
    EXPECT_EQ(m_added, std::vector<std::string>{written});
}

TEST_F(NewLogoTest, SizeFollowsTheSettingsLive)
{
    NewLogoFromPicture(Panes([&](CNewLogoDlg& dialog) {
        ASSERT_TRUE(WaitIdle(dialog));
        ASSERT_TRUE(dialog.Result().bytes);
        const std::int64_t full = *dialog.Result().bytes;
        dialog.ColoursBox()->setFocus();
        // Fewer colours and no dither must give a smaller file than the full-settings measure, and
        // the logo's palette must not exceed the chosen count.
        dialog.ColoursBox()->setValue(8);
        dialog.DitherSlider()->setValue(0);
        ASSERT_TRUE(WaitIdle(dialog));
        ASSERT_TRUE(dialog.Result().bytes);
        EXPECT_LT(*dialog.Result().bytes, full);
        EXPECT_EQ(dialog.Result().settings.colours, 8);
        EXPECT_LE(dialog.Result().logo.colorCount(), 8);
        EXPECT_EQ(dialog.Meter()->value(), int(*dialog.Result().bytes));
        // reject ends the dialog without writing, so nothing reaches the list.
        dialog.reject();
    }), PhotoJpeg());
    EXPECT_TRUE(m_added.empty());
}

TEST_F(NewLogoTest, AnAwbmBoardIsOfferedOnlySixteenColours)
{
    // Set before the command runs so the dialog is built for this form; the fixture's destructor
    // restores Bmp.
    g_logoFormat = LogoFormat::Awbm;
    const std::string written = NewLogoFromPicture(Panes([&](CNewLogoDlg& dialog) {
        ASSERT_EQ(dialog.TargetBox()->count(), 1);
        // 16 entries, of which the BIOS sets two itself.
        EXPECT_EQ(dialog.ColoursBox()->maximum(), 14);
        ASSERT_TRUE(WaitIdle(dialog));
        ClickOk(dialog);
    }), Picture("mark.png", [] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        MakeMark(300, 200).save(&buffer, "PNG");
        return png;
    }()));
    BmpHeaders headers;
    ASSERT_TRUE(ReadBmpHeaders(written, &headers));
    // In a standard BMP, offset 28 holds the bits per pixel. The value 4 matches the sixteen-entry
    // colour table read below.
    EXPECT_EQ(headers.u16(28), 4);
    EXPECT_EQ(headers.i32(22), 464);
    const QImage logo(QString::fromStdString(written));
    ASSERT_EQ(logo.colorCount(), 16);
    // The two BIOS entries must hold their fixed colours whatever colours the picture chose.
    EXPECT_EQ(logo.color(kBiosEntryA), kBiosColourA);
    EXPECT_EQ(logo.color(kBiosEntryB), kBiosColourB);
}

// The EPA logo choice: the cells made show beside the picture, OK writes a 16-colour BMP of
// 136 x 84 that the module conversion takes, and the logo list (full-screen logos) is left
// alone.
TEST_F(NewLogoTest, TheEpaLogoIsMadeInEitherForm)
{
    // Logo box indexes 1 and 2 are paired with the two EPA forms that the written file must be
    // accepted as.
    for (const auto& [index, form] : {std::pair{1, award::EpaForm::Cell}, std::pair{2, award::EpaForm::Awbm}}) {
        // Each round starts clean. With photo.bmp removed, the default name is photo again and OK
        // asks no replace question, so the empty message-box check holds in both rounds.
        m_added.clear();
        m_selected.clear();
        QFile::remove(QString::fromStdString(m_box.path("Logos/photo.bmp")));
        // The structured binding is copied into i because lambdas cannot capture structured
        // bindings before C++20.
        const std::string written = NewLogoFromPicture(Panes([&, i = index](CNewLogoDlg& dialog) {
            ASSERT_EQ(dialog.LogoBox()->count(), 3);
            dialog.LogoBox()->setCurrentIndex(i);
            ASSERT_TRUE(WaitIdle(dialog));
            // For an EPA logo the size is fixed at 136 x 84, and the dialog offers neither a
            // target choice nor a fit.
            EXPECT_FALSE(dialog.TargetBox()->isEnabled());
            EXPECT_TRUE(dialog.FitButton()->isHidden());
            EXPECT_EQ(dialog.Result().logo.size(), QSize(136, 84));
            EXPECT_EQ(dialog.Canvas().size(), QSize(136, 84));
            EXPECT_TRUE(dialog.SizeLabel()->text().startsWith(QStringLiteral("EPA logo")))
                << dialog.SizeLabel()->text().toStdString();
            ClickOk(dialog);
        }), PhotoJpeg());
        ASSERT_EQ(written, m_box.path("Logos/photo.bmp"));
        QFile file(QString::fromStdString(written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bmp = file.readAll();
        award::Bytes data;
        std::string why;
        // The whole file goes to the module conversion as bytes. On failure, `why` carries the
        // reason into the test's failure message.
        EXPECT_TRUE(award::EpaModuleDataForForm(
            {reinterpret_cast<const std::uint8_t*>(bmp.constData()), static_cast<std::size_t>(bmp.size())}, form, data, why))
            << why;
        EXPECT_TRUE(m_added.empty());
        // The list is still asked to select the new file, even though nothing was added to it.
        EXPECT_EQ(m_selected, QStringList{QStringLiteral("photo.bmp")});
        EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(NewLogoTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    // The file sits at the name the user will type. Its content lets the test see whether it was
    // replaced.
    const std::string existing = m_box.write("Logos/photo.bmp", "not a logo, but mine");
    int attempts = 0;
    const std::string written = NewLogoFromPicture(Panes([&](CNewLogoDlg& dialog) {
        // photo.bmp is taken, so the default name gets the -logo suffix; the test then types photo
        // to collide with the existing file.
        EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("photo-logo"));
        dialog.NameEdit()->setText(QStringLiteral("photo"));
        ASSERT_TRUE(WaitIdle(dialog));
        // Fitting first means the only question on OK is the replace one, as the recorded texts
        // below confirm.
        dialog.FitToBoard();
        ASSERT_TRUE(WaitIdle(dialog));
        // First "No": the dialog stays and the file is untouched.
        m_boxes.queueAnswer(platform::IDNO);
        ClickOk(dialog);
        ++attempts;
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_box.read("Logos/photo.bmp"), "not a logo, but mine");
        // Yes lets the same OK write over the file; the dialog then closes and the command returns
        // its path.
        m_boxes.queueAnswer(platform::IDYES);
        ClickOk(dialog);
        ++attempts;
    }), PhotoJpeg());
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(written, existing);
    // Each OK asked the question once, with the same text both times.
    EXPECT_EQ(m_boxes.texts(), (QStringList{QStringLiteral("photo.bmp already exists. Do you want to replace it?"),
                                            QStringLiteral("photo.bmp already exists. Do you want to replace it?")}));
    EXPECT_TRUE(ValidateLogoBitmap(written));
}

TEST_F(NewLogoTest, ALogoThatDoesNotFitIsSavedOnlyWhenTheUserSaysSo)
{
    // 2000 bytes is too small for this photo at its first settings, which the assertion below
    // requires.
    g_logoSpace = 2000;
    const std::string written = NewLogoFromPicture(Panes([&](CNewLogoDlg& dialog) {
        ASSERT_TRUE(WaitIdle(dialog));
        ASSERT_FALSE(dialog.Result().fits);
        EXPECT_TRUE(dialog.SizeLabel()->text().startsWith(QStringLiteral("Too large by")));
        ClickOk(dialog); // answered No
        // The refused save leaves the dialog open; reject then ends it without writing anything.
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    }), PhotoJpeg());
    EXPECT_EQ(written, "");
    ASSERT_EQ(m_boxes.texts().size(), 1);
    // The one question is the will-not-fit one, and the default No answered it.
    EXPECT_TRUE(m_boxes.texts().first().endsWith(QStringLiteral("it will not fit. Save it anyway?")));
    EXPECT_FALSE(m_box.exists("Logos/photo.bmp"));
}

TEST_F(NewLogoTest, NamesThatCannotBeFilesAreRefused)
{
    NewLogoFromPicture(Panes([&](CNewLogoDlg& dialog) {
        ASSERT_TRUE(WaitIdle(dialog));
        // The empty name, a blank name, a path leaving the folder and the parent name are each
        // refused with a message, and the dialog stays open.
        for (const char* name : {"", "  ", "../elsewhere", ".."}) {
            dialog.NameEdit()->setText(QString::fromUtf8(name));
            ClickOk(dialog);
            EXPECT_TRUE(dialog.isVisible()) << name;
        }
        dialog.reject();
    }), Picture("icon.png", [] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        MakeMark(16, 16).save(&buffer, "PNG");
        return png;
    }()));
    // One message per refused name, and nothing was written outside the Logos folder.
    EXPECT_EQ(m_boxes.texts().size(), 4);
    EXPECT_FALSE(m_box.exists("elsewhere.bmp"));
}

TEST_F(NewLogoTest, APictureThatCannotBeReadIsReported)
{
    bool shown = false;
    // The drive callback would set shown. A picture that fails to load is reported before any
    // dialog appears.
    EXPECT_EQ(NewLogoFromPicture(Panes([&](CNewLogoDlg&) { shown = true; }),
                                 Picture("broken.png", "not a picture at all")),
              "");
    EXPECT_FALSE(shown);
    ASSERT_EQ(m_boxes.texts().size(), 1);
    // The message names the file, then gives the reason after the colon.
    EXPECT_TRUE(m_boxes.texts().first().startsWith(QStringLiteral("Can not read the picture broken.png: ")));
}

TEST_F(NewLogoTest, DefaultNameIsThePicturesUnlessTaken)
{
    const std::string folder = m_box.path("Logos");
    // Worked chain: the picture's stem first, then stem-logo once stem.bmp exists, then stem-logo2
    // once that name is taken too. The picture's own folder plays no part in the name.
    EXPECT_EQ(DefaultLogoName(folder, "/pictures/Company Mark.png"), QStringLiteral("Company Mark"));
    m_box.write("Logos/Company Mark.bmp", "x");
    EXPECT_EQ(DefaultLogoName(folder, "/pictures/Company Mark.png"), QStringLiteral("Company Mark-logo"));
    m_box.write("Logos/Company Mark-logo.bmp", "x");
    EXPECT_EQ(DefaultLogoName(folder, "/pictures/Company Mark.png"), QStringLiteral("Company Mark-logo2"));
}

// ---------------------------------------------------------------------------------------
// The logo list's doors.

class LogoListDoorsTest : public NewLogoTest {
protected:
    LogoListDoorsTest()
    {
        m_box.mkdir("MyLink");
        // The list is built on m_doc and shown at a fixed size so its viewport has a real
        // rectangle for drag events and the keyboard menu.
        m_list = std::make_unique<CVirtualList>(&m_doc);
        m_list->resize(420, 200);
        m_list->show();
    }
    // The list, made with m_doc, is destroyed first, before the base destructor checks that no
    // top-level window is left.
    ~LogoListDoorsTest() override { m_list.reset(); }

    void DropUrl(const std::string& path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        // Both events land at the viewport's centre, inside the list.
        const QPoint at = m_list->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_list->viewport(), &enter);
        // The drop is sent only when the enter was accepted, because a refused drag never gets a
        // drop.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_list->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
    }

    // Runs `drive` on the New Logo dialog once it is the active modal window.
    void WhenTheDialogOpens(std::function<void(CNewLogoDlg&)> drive)
    {
        // Held by a shared_ptr so the function can reschedule itself from inside its own body.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [this, drive, poll] {
            if (auto* dialog = qobject_cast<CNewLogoDlg*>(QApplication::activeModalWidget())) {
                ++m_dialogs;
                drive(*dialog);
                // This runs in the timer's copy: dropping the stored function ends the
                // cycle of the function holding its own pointer.
                *poll = nullptr;
                return;
            }
            // The dialog is not open yet, so this tries again in 10 ms. Each timer holds a copy of
            // the function, and that copy keeps the shared pointer alive.
            QTimer::singleShot(10, *poll);
        };
        // The first check runs as soon as events are processed, and polling goes on until a New
        // Logo dialog is the active modal widget.
        QTimer::singleShot(0, *poll);
    }

    CLogoDoc m_doc;
    std::unique_ptr<CVirtualList> m_list;
    int m_dialogs = 0;
};

TEST_F(LogoListDoorsTest, DroppedPictureOpensTheDialogAndItsLogoJoinsTheList)
{
    WhenTheDialogOpens([](CNewLogoDlg& dialog) {
        ASSERT_TRUE(WaitIdle(dialog));
        dialog.FitToBoard();
        ASSERT_TRUE(WaitIdle(dialog));
        ClickOk(dialog);
    });
    DropUrl(PhotoJpeg());
    // Waits for the new logo to appear as the list's single row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->rowCount() == 1; }, 60000));
    EXPECT_EQ(m_dialogs, 1);
    // No folder is selected in a tree: the logo goes beside its picture.
    EXPECT_EQ(m_list->item(0, 0)->text(), QStringLiteral("photo"));
    EXPECT_EQ(m_list->item(0, 1)->text(), QStringLiteral("Yes"));
    EXPECT_TRUE(m_box.exists("photo.bmp"));
}

TEST_F(LogoListDoorsTest, DroppedLogoBitmapIsAddedWithoutTheDialog)
{
    // A logo made beforehand, dropped as a file from elsewhere.
    LogoJob job;
    // A logo made with the default job; its BMP bytes are then written as an ordinary file.
    const LogoOutcome logo = MakeLogo(MakeMark(640, 480), job);
    const std::string path = Picture("ready.bmp", logo.result.bmp);
    DropUrl(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->rowCount() == 1; }, 60000));
    // The ready logo is added directly, and no dialog was counted.
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_EQ(m_list->item(0, 1)->text(), QStringLiteral("Yes"));
}

TEST_F(LogoListDoorsTest, DragOfAFileThatIsNoPictureIsRefused)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(m_box.write("notes.txt", "hello")))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_list->viewport(), &enter);
    // A text file is refused at drag-enter, so no drop would follow.
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(LogoListDoorsTest, MakeItFitOpensTheDialogOnTheRowsBitmap)
{
    // An 800x600 true-colour bitmap: listed, but never a logo as it is.
    const QImage big = MakePhoto(800, 600).convertToFormat(QImage::Format_RGB888);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes the RGB888 image as a BMP in memory; the bytes are then stored in the Logos
    // folder.
    big.save(&buffer, "BMP");
    const std::string wide = Picture("Logos/wide.bmp", bmp);
    // Registers the bitmap so RefreshList shows it; the check below expects one row marked No.
    ASSERT_TRUE(CreateLinkRecord(wide, m_box.dir(), 1000, 0));
    m_list->RefreshList();
    ASSERT_EQ(m_list->rowCount(), 1);
    ASSERT_EQ(m_list->item(0, 1)->text(), QStringLiteral("No"));

    QString title;
    WhenTheDialogOpens([&](CNewLogoDlg& dialog) {
        title = dialog.windowTitle();
        EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("wide-logo"));
        ASSERT_TRUE(WaitIdle(dialog));
        dialog.FitToBoard();
        ASSERT_TRUE(WaitIdle(dialog));
        ClickOk(dialog);
    });
    // From the keyboard: select the row, open its menu, pick "Make it fit...".
    m_list->setFocus();
    m_list->selectRow(0);
    // The test requires the popup to be open when this zero timer fires. The timer makes the
    // action whose data is the Make it fit id active, then presses Return.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->data().toInt() == CVirtualList::kIdMakeItFit)
                menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // A keyboard-reason context event, as the menu key would send, at the viewport's top-left
    // mapped to screen coordinates.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), m_list->viewport()->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(m_list->viewport(), &event);

    // Two rows: wide.bmp and the new wide-logo.bmp written beside it in Logos.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->rowCount() == 2; }, 60000));
    // The title names the row's bitmap, which shows the dialog opened on that file.
    EXPECT_EQ(title, QStringLiteral("New Logo from Picture - wide.bmp"));
    EXPECT_TRUE(m_box.exists("Logos/wide-logo.bmp"));
    EXPECT_TRUE(ValidateLogoBitmap(m_box.path("Logos/wide-logo.bmp")));
}

} // namespace
