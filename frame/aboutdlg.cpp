/*
 * Builds the fixed-size About dialog, laid out in dialog units of a 9-point font: a prompt, a
 * read-only unwrapped text box, a default OK button and a framed picture. The constructor ends by
 * calling OnInitDialog. That method loads the text from FindReadme's file, focuses the box, and
 * queues OnClearSelection so that the text starts at its top with nothing selected.
 */
#include "frame/aboutdlg.h"

#include "bios/toolrunner.h"
#include "newbitmap/scalefont.h"
#include "res/icons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace {

constexpr const char* kReadmeName = "Readme.Txt";
constexpr int IDC_README = 1006;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Bootcrest"));
    QFont dialogFont = font();
    dialogFont.setPointSize(9);
    setFont(dialogFont);
    // Made after the font is set, so every unit below follows the 9-point font.
    const CDluConverter du(dialogFont);
    setFixedSize(QSize(du.X(306), du.Y(229)));

    auto* prompt = new QLabel(QStringLiteral("Read readme.txt in the following text box."), this);
    prompt->setGeometry(du.Rect(7, 7, 185, 8).adjusted(0, 0, 0, du.Y(2)));

    m_wndReadme = new QPlainTextEdit(this);
    m_wndReadme->setObjectName(QString::number(IDC_README));
    m_wndReadme->setGeometry(du.Rect(7, 19, 292, 154));
    m_wndReadme->setReadOnly(true);
    m_wndReadme->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_wndReadme->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_wndReadme->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_wndReadme->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_wndReadme->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_wndReadme->setFocusPolicy(Qt::StrongFocus);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.Rect(7, 203, 61, 18));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* picture = new QLabel(this);
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picture->setLineWidth(1);
    const QRect pictureRect = du.Rect(240, 178, 59, 41);
    picture->setGeometry(pictureRect);
    // Two pixels smaller each way than the label, leaving room for the one-pixel sunken frame on
    // each side.
    picture->setPixmap(res::LoadBitmapRes(res::IDB_ABOUT, pictureRect.size() - QSize(2, 2)));

    OnInitDialog();
}

CAboutDlg::~CAboutDlg() = default;

std::string CAboutDlg::FindReadme()
{
    QStringList dirs;
    dirs << QString::fromStdString(GetProgramDir()) << QDir::currentPath();
    // Empty PATH entries are skipped rather than read as another directory.
    dirs << qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        const QFileInfo info(QDir(dir), QString::fromLatin1(kReadmeName));
        // The first hit in search order wins; a directory named like the file is passed over.
        if (info.isFile())
            return info.filePath().toStdString();
    }
    return {};
}

void CAboutDlg::OnInitDialog()
{
    QFile file(QString::fromStdString(FindReadme()));
    // An empty name means FindReadme found nothing, so no open is tried.
    if (!file.fileName().isEmpty() && file.open(QIODevice::ReadOnly)) {
        // Only the first kReadmeLimit bytes are read; an empty file leaves the box blank.
        const QByteArray text = file.read(kReadmeLimit);
        if (!text.isEmpty())
            m_wndReadme->setPlainText(QString::fromLocal8Bit(text));
    }
    m_wndReadme->setFocus(Qt::OtherFocusReason);
    // Queued, so it runs only once exec has started the event loop.
    QMetaObject::invokeMethod(this, &CAboutDlg::OnClearSelection, Qt::QueuedConnection);
}

void CAboutDlg::OnClearSelection()
{
    QTextCursor cursor = m_wndReadme->textCursor();
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::Start);
    m_wndReadme->setTextCursor(cursor);
}

void RunAboutDialog(QWidget* owner)
{
    // Lives on the stack: exec blocks until the dialog is closed, then it is destroyed.
    CAboutDlg dlg(owner);
    dlg.exec();
}
