/*
 * Decides and shows the set-up warning bar. SetUpBarText reads sample.bin from the state folder,
 * asks CheckSetUpBios how it compares with what Board.ini was set up for, and turns the answer
 * into a message or an empty text. CSetUpBar shows that message beside a Set Up button, or hides
 * itself when the text is empty. Refresh keeps a fingerprint of both files so that the image is
 * read and checked again only after one of them changed.
 */
#include "frame/setupbar.h"

#include "bios/romimage.h"
#include "frame/setupboarddlg.h"
#include "platform/programdir.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

QString SetUpBarText(const std::string& stateDir)
{
    rom::Bytes sample;
    QString why;
    // With no readable image there is nothing to judge by, so the text is empty and the bar stays
    // hidden.
    if (!rom::ReadImageFile(stateDir + "/sample.bin", sample, why))
        return {};
    const rom::BiosCheck bios = rom::CheckSetUpBios(sample, stateDir);
    switch (bios.match) {
    case rom::BiosMatch::NotSetUp:
        return QStringLiteral("Bootcrest is not set up for this board's BIOS yet, so it cannot tell what the "
                              "BIOS shows or how much room a logo has. Set it up before writing a logo.");
    case rom::BiosMatch::Other:
        return QStringLiteral("The chip holds %1, but Bootcrest was set up for %2. Set it up for the BIOS on "
                              "the chip before writing a logo.")
            .arg(bios.image, bios.setUpFor);
    case rom::BiosMatch::Same:
    // An Unread result is treated like Same: no text, no bar.
    case rom::BiosMatch::Unread:
        break;
    }
    return {};
}

CSetUpBar::CSetUpBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("SetUpBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Borrowing the tool-tip colours sets the bar apart from the window background around it.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
    setPalette(p);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size));
    layout->addWidget(icon);
    m_pText = new QLabel(this);
    m_pText->setWordWrap(true);
    m_pText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_pText, 1);
    m_pSetUp = new QPushButton(QStringLiteral("Set &Up..."), this);
    layout->addWidget(m_pSetUp);
    // The dialog gets the top-level window as parent, so that after Write Settings
    // FollowBoardSettings can find the main frame and refresh this bar.
    connect(m_pSetUp, &QPushButton::clicked, this, [this] { SetUpForBoard(window()); });
    // Hidden until Refresh finds a text to show.
    hide();
}

void CSetUpBar::Refresh()
{
    // The window asks at every activation; the image is read and checked only when one of
    // the files it is judged by changed.
    const std::string dir = platform::StateDir(platform::StateKind::Data);
    QString seen;
    // Each file adds "exists:size:msecs;", with exists printed as 1 or 0. m_seen starts empty and
    // this string never is, so the first call always reads.
    for (const char* name : {"/Board.ini", "/sample.bin"}) {
        const QFileInfo file(QString::fromStdString(dir + name));
        seen += QStringLiteral("%1:%2:%3;").arg(file.exists()).arg(file.size()).arg(
            file.lastModified().toMSecsSinceEpoch());
    }
    if (seen == m_seen)
        return;
    m_seen = seen;
    const QString text = SetUpBarText(dir);
    m_pText->setText(text);
    // An empty text, for a set-up BIOS or a missing sample, hides the bar.
    setVisible(!text.isEmpty());
}
