/*
 * Builds the start-up picture as a frameless dialog laid out in units derived from its font, with
 * the picture, the icon, the labels and a hidden label that only marks where the title goes. The
 * title is not a widget but is painted by paintEvent into that marker's rectangle. A timer started
 * on the first show closes the dialog, as does any key or a left click; done stops the timer on
 * every close path. Every child ignores the mouse, so clicks reach the dialog itself.
 */
#include "frame/splashdlg.h"

#include "frame/windowclass.h"
#include "newbitmap/scalefont.h"
#include "res/icons.h"
#include "res/strings.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimerEvent>

namespace {

constexpr const char* kRightsNotice = "Copyright (C) 2001-2026 The Bootcrest authors.\n"
                                      "All rights reserved.";

QLabel* AddLabel(QWidget* parent, const QString& text, const QRect& rect)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(rect);
    return label;
}

} // namespace

CSplashDlg::CSplashDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    QFont dialogFont(QStringLiteral("Arial"));
    dialogFont.setPointSize(10);
    setFont(dialogFont);
    // The converter is built from the dialog font set just above, so every size and rectangle
    // below follows that font.
    const CDluConverter du(dialogFont);
    setFixedSize(QSize(du.X(326), du.Y(146)));

    AddLabel(this, QStringLiteral("Windows 95/98/ME"), du.Rect(209, 87, 71, 9));
    AddLabel(this, QStringLiteral("3.0"), du.Rect(300, 87, 15, 9));
    QLabel* notice = AddLabel(this, QString::fromLatin1(kRightsNotice), du.Rect(208, 104, 108, 27));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* group = new QGroupBox(this);
    group->setGeometry(du.Rect(4, 1, 318, 138));
    // The group box is made after the labels and would otherwise stack over them; lowering it
    // keeps it behind all the other controls.
    group->lower();

    auto* picture = new QLabel(this);
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const QRect pictureRect = du.Rect(10, 11, 187, 122);
    picture->setGeometry(pictureRect);
    // The bitmap is loaded two pixels smaller than the label in each direction, so it fits within
    // the sunken panel's border.
    picture->setPixmap(res::LoadBitmapRes(res::IDB_SPLASH, pictureRect.size() - QSize(2, 2)));

    auto* icon = new QLabel(this);
    icon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const QRect iconRect = du.Rect(296, 12, 20, 20);
    icon->setGeometry(iconRect);
    icon->setAlignment(Qt::AlignCenter);
    // The icon's side is the label's smaller side less 4 and at most 32: a 30 by 26 rectangle
    // gives 22.
    const int iconSize = std::min(iconRect.width(), iconRect.height()) - 4;
    icon->setPixmap(res::AppIconPixmap(std::min(32, iconSize)));

    // Only this label's geometry is used, through TitleRect; its text stays empty and it is never
    // shown.
    m_pTitleMark = AddLabel(this, QString(), du.Rect(211, 42, 95, 33));
    m_pTitleMark->hide();

    // The controls take no clicks: a click anywhere closes the picture.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Centres the dialog in the primary screen's available area; with no primary screen it keeps
    // the position it already had.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Stops the timer when the dialog is destroyed without closing.
CSplashDlg::~CSplashDlg() { StopTimer(); }

QRect CSplashDlg::TitleRect() const { return m_pTitleMark->geometry(); }

QFont CSplashDlg::TitleFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(static_cast<QFont::Weight>(750));
    font.setItalic(true);
    // A height of 32 is the character cell: ascent and descent together.
    font.setPixelSize(32);
    const int cell = QFontMetrics(font).height();
    // Rescales so the cell comes out at about 32: a font whose cell measures 40 at 32 pixels is
    // set to 32 * 32 / 40 = 25.
    if (cell > 0 && cell != 32)
        font.setPixelSize(std::max(1, 32 * 32 / cell));
    return font;
}

void CSplashDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The timer starts only once, so showing the dialog again does not restart the five seconds.
    if (m_nTimer == 0)
        m_nTimer = startTimer(kDisplayTime, Qt::PreciseTimer);
}

void CSplashDlg::StopTimer()
{
    if (m_nTimer != 0) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
}

void CSplashDlg::done(int result)
{
    // Stopping first keeps a tick arriving after the close from calling reject a second time.
    StopTimer();
    QDialog::done(result);
}

void CSplashDlg::timerEvent(QTimerEvent* event)
{
    // Only this dialog's timer closes it; any other timer goes to the base class.
    if (event->timerId() == m_nTimer) {
        reject();
        return;
    }
    QDialog::timerEvent(event);
}

void CSplashDlg::keyPressEvent(QKeyEvent* /*event*/) { reject(); }

void CSplashDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        reject();
    else
        QDialog::mousePressEvent(event);
}

void CSplashDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    // The dialog's own raised border, as a dialog frame would draw it.
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = 2;
    frame.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);

    const QString title = res::LoadStringRes(res::IDS_SPLASH_TITLE);
    QRect r = TitleRect();
    p.setFont(TitleFont());
    p.setBackgroundMode(Qt::TransparentMode);
    // The title is drawn white, then black two pixels right and down over it, so the white shows
    // only along the upper-left edges as a highlight.
    const int flags = Qt::AlignHCenter | Qt::AlignTop;
    p.setPen(QColor(255, 255, 255));
    p.drawText(r, flags, title);
    r.translate(2, 2);
    p.setPen(QColor(0, 0, 0));
    p.drawText(r, flags, title);
}

void RunSplashDialog()
{
    // The native window is created under the program's class before exec shows it.
    CSplashDlg dlg;
    CreateWithWindowClass(&dlg);
    dlg.exec();
}
