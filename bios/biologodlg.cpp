#include "bios/biologodlg.h"

#include "app/logodoc.h"
#include "bios/backgroundjob.h"
#include "bios/progressdlg.h"
#include "bios/restoredlg.h"
#include "bitmap/bmpview.h"
#include "frame/mainframe.h"
#include "frame/savefolder.h"
#include "platform/messagebox.h"
#include "platform/unixsignals.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

using platform::AppMessageBox;
using platform::MbButtons;
using platform::MbIcon;

const QString kBmpLogoFilter = QStringLiteral("BMP logo (*.bmp)");
const QString kPngPictureFilter = QStringLiteral("PNG picture (*.png)");

QString WithChosenSuffix(const QString& path, const QString& filter)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path + (filter == kPngPictureFilter ? QStringLiteral(".png") : QStringLiteral(".bmp"));
}

CBiosLogoDlg::CBiosLogoDlg(const LogoPicture& picture, QWidget* parent)
    : QDialog(parent), m_picture(picture)
{
    setWindowTitle(QStringLiteral("BIOS Logo"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The full-screen logo the BIOS holds now:"), this));
    m_pPicture = new QLabel(this);
    m_pPicture->setAlignment(Qt::AlignCenter);
    m_pPicture->setMinimumSize(320, 240);
    m_pPicture->setFrameShape(QFrame::StyledPanel);
    if (!picture.image.isNull())
        m_pPicture->setPixmap(QPixmap::fromImage(picture.image.scaled(
            480, 360, Qt::KeepAspectRatio, Qt::FastTransformation)));
    else
        m_pPicture->setText(QStringLiteral("(no preview of %1 pictures)").arg(picture.format));
    layout->addWidget(m_pPicture, 1);
    layout->addWidget(new QLabel(DescribeLogo(picture), this));

    auto* buttons = new QDialogButtonBox(this);
    m_pSave = buttons->addButton(QStringLiteral("&Save Logo As..."), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    connect(m_pSave, &QPushButton::clicked, this, &CBiosLogoDlg::OnSaveLogoAs);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CBiosLogoDlg::OnSaveLogoAs()
{
    // A BMP in the board's own logo form by default, which the logo list takes back; a PNG
    // of what the board shows when that type is chosen.
    QString selected = kBmpLogoFilter;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Logo As"),
        QDir(SaveDialogFolderFor(parentWidget())).filePath(QStringLiteral("bioslogo")),
        kBmpLogoFilter + QStringLiteral(";;") + kPngPictureFilter, &selected);
    if (path.isEmpty())
        return;
    path = WithChosenSuffix(path, selected);
    QString why;
    if (!SaveLogoPicture(m_picture, path, why))
        AppMessageBox(QStringLiteral("Cannot save the logo as %1: %2.").arg(path, why));
}

namespace {

const QString kBiosLogoPrefix = QStringLiteral("BIOS logo: ");

// Shows the BIOS's logo in the preview pane, with its form and size in the status bar. The
// pane draws again from its file whenever it is resized, so the logo is drawn from a
// private copy that lives as long as the program.
void PreviewBiosLogo(QWidget* window, const LogoPicture& picture)
{
    auto* frame = qobject_cast<CMainFrame*>(window);
    CLogoDoc* doc = frame ? frame->GetDocument() : nullptr;
    if (!doc || !doc->m_pBmpView)
        return;
    static QTemporaryDir folder;
    QString why;
    const QString path = folder.filePath(QStringLiteral("bios-logo.bmp"));
    if (!folder.isValid() || !SaveLogoPicture(picture, path, why))
        return;
    doc->m_pShownSelection = nullptr;
    doc->m_pBmpView->SetFileName(path.toStdString());
    doc->m_pBmpView->ShowBitmap(path.toStdString());
    frame->ShowItemName(kBiosLogoPrefix + DescribeLogo(picture), QIcon());
    frame->ShowItemDate(QString());
}

} // namespace

CReadChipDlg::CReadChipDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Show BIOS Logo"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_pText = new QLabel(QStringLiteral("Saving the BIOS to read its logo (WinFlash.exe)..."), this);
    layout->addWidget(m_pText);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0);
    layout->addWidget(busy);
    auto* buttons = new QDialogButtonBox(this);
    m_pCancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_pCancel->setToolTip(QStringLiteral("Stop reading the chip; nothing is written"));
    connect(m_pCancel, &QPushButton::clicked, this, &CReadChipDlg::reject);
    layout->addWidget(buttons);
    m_pJob = new CBackgroundJob(this);
    connect(m_pJob, &CBackgroundJob::ended, this, &QDialog::accept);
    connect(m_pJob, &CBackgroundJob::cancelling, this, [this] {
        m_pCancel->setEnabled(false);
        m_pText->setText(QStringLiteral("Cancelling..."));
    });
}

void CReadChipDlg::reject()
{
    // The window closes when the save has ended; until then Escape and the close box cancel.
    if (m_pJob->running())
        m_pJob->Cancel();
    else
        QDialog::reject();
}

ChipLogo CReadChipDlg::Run()
{
    m_pJob->Start([this, stop = m_pJob->CancelCheck()] { m_logo = ReadChipLogo(nullptr, stop); });
    exec();
    return m_logo;
}

void ShowBiosLogo(QWidget* parent)
{
    ChipLogo logo;
    {
        CReadChipDlg reading(parent);
        logo = reading.Run();
    }
    if (CBackgroundJob::quitting() || platform::TerminationRequested() || logo.cancelled)
        return;
    switch (logo.state) {
    case LogoFound::Failed:
        if (logo.damaged) {
            if (AppMessageBox(logo.message + QLatin1String(kOfferRestore), MbButtons::YesNo,
                              MbIcon::Exclamation) == platform::IDYES)
                RestoreBios(parent);
        } else {
            AppMessageBox(logo.message);
        }
        return;
    case LogoFound::None:
        AppMessageBox(NoLogoText(logo), MbButtons::Ok, MbIcon::Information);
        return;
    case LogoFound::Found:
        break;
    }
    PreviewBiosLogo(parent, logo.picture);
    CBiosLogoDlg dlg(logo.picture, parent);
    dlg.exec();
    // The status bar described the BIOS's logo while its window was open; it goes with it.
    auto* frame = qobject_cast<CMainFrame*>(parent);
    if (frame && frame->GetItemName().startsWith(kBiosLogoPrefix))
        frame->ShowItemName(QString(), QIcon());
}
