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
#include <QHBoxLayout>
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

QImage EpaShownImage(const QImage& epa)
{
    if (epa.isNull())
        return epa;
    const QSize twice = epa.size() * 2;
    const QSize room(480, 360);
    if (twice.width() <= room.width() && twice.height() <= room.height())
        return epa.scaled(twice, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return epa.scaled(room, Qt::KeepAspectRatio, Qt::FastTransformation);
}

namespace {

ChipLogo FoundLogo(const LogoPicture& picture)
{
    ChipLogo logo;
    logo.state = LogoFound::Found;
    logo.picture = picture;
    return logo;
}

// `name` in the folder the main window's tree shows, where a save dialog starts.
QString SaveDialogStart(QWidget* parent, const QString& name)
{
    return QDir(SaveDialogFolderFor(parent)).filePath(name);
}

} // namespace

CBiosLogoDlg::CBiosLogoDlg(const LogoPicture& picture, QWidget* parent) : CBiosLogoDlg(FoundLogo(picture), parent) {}

CBiosLogoDlg::CBiosLogoDlg(const ChipLogo& logo, QWidget* parent)
    : QDialog(parent), m_logo(logo)
{
    setWindowTitle(QStringLiteral("BIOS Logo"));
    auto* layout = new QVBoxLayout(this);
    auto* logos = new QHBoxLayout;
    layout->addLayout(logos, 1);

    // The full-screen logo, or why there is none to show.
    const LogoPicture& picture = logo.picture;
    const bool found = logo.state == LogoFound::Found;
    auto* full = new QVBoxLayout;
    logos->addLayout(full, 1);
    full->addWidget(new QLabel(QStringLiteral("The full-screen logo the BIOS holds now:"), this));
    m_pPicture = new QLabel(this);
    m_pPicture->setAlignment(Qt::AlignCenter);
    m_pPicture->setMinimumSize(320, 240);
    m_pPicture->setFrameShape(QFrame::StyledPanel);
    m_pPicture->setWordWrap(true);
    m_pPicture->setAccessibleName(QStringLiteral("Full-screen logo"));
    if (!found)
        m_pPicture->setText(logo.state == LogoFound::None ? NoLogoText(logo) : logo.message);
    else if (!picture.image.isNull())
        m_pPicture->setPixmap(QPixmap::fromImage(picture.image.scaled(
            480, 360, Qt::KeepAspectRatio, Qt::FastTransformation)));
    else
        m_pPicture->setText(QStringLiteral("(no preview of %1 pictures)").arg(picture.format));
    full->addWidget(m_pPicture, 1);
    if (found)
        full->addWidget(new QLabel(DescribeLogo(picture), this));

    // The EPA logo beside it, drawn pixel for pixel in the colours the board draws it.
    const EpaPicture& epa = logo.epa;
    const bool epaShown = epa.state != EpaFound::NotRead;
    auto* side = new QVBoxLayout;
    logos->addLayout(side);
    auto* epaTitle = new QLabel(QStringLiteral("The EPA logo (top right of the power-on screen):"), this);
    epaTitle->setVisible(epaShown);
    side->addWidget(epaTitle);
    m_pEpaPicture = new QLabel(this);
    m_pEpaPicture->setAlignment(Qt::AlignCenter);
    m_pEpaPicture->setFrameShape(QFrame::StyledPanel);
    m_pEpaPicture->setAccessibleName(QStringLiteral("EPA logo"));
    if (epa.state == EpaFound::Found && !epa.image.isNull())
        m_pEpaPicture->setPixmap(QPixmap::fromImage(EpaShownImage(epa.image)));
    m_pEpaPicture->setVisible(epa.state == EpaFound::Found);
    side->addWidget(m_pEpaPicture, 0, Qt::AlignLeft);
    m_pEpaText = new QLabel(EpaLogoText(epa), this);
    m_pEpaText->setWordWrap(true);
    m_pEpaText->setMaximumWidth(480);
    m_pEpaText->setVisible(epaShown);
    side->addWidget(m_pEpaText);
    side->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    m_pSave = buttons->addButton(QStringLiteral("&Save Logo As..."), QDialogButtonBox::ActionRole);
    m_pSave->setEnabled(found);
    m_pSaveEpa = buttons->addButton(QStringLiteral("Save &EPA Logo As..."), QDialogButtonBox::ActionRole);
    m_pSaveEpa->setEnabled(epa.state == EpaFound::Found);
    m_pSaveEpa->setVisible(epaShown);
    buttons->addButton(QDialogButtonBox::Close);
    connect(m_pSave, &QPushButton::clicked, this, &CBiosLogoDlg::OnSaveLogoAs);
    connect(m_pSaveEpa, &QPushButton::clicked, this, &CBiosLogoDlg::OnSaveEpaLogoAs);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CBiosLogoDlg::OnSaveLogoAs()
{
    // A BMP in the board's own logo form by default, which the logo list takes back; a PNG
    // of what the board shows when that type is chosen.
    QString selected = kBmpLogoFilter;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Logo As"), SaveDialogStart(parentWidget(), QStringLiteral("bioslogo")),
        kBmpLogoFilter + QStringLiteral(";;") + kPngPictureFilter, &selected);
    if (path.isEmpty())
        return;
    path = WithChosenSuffix(path, selected);
    QString why;
    if (!SaveLogoPicture(m_logo.picture, path, why))
        AppMessageBox(QStringLiteral("Cannot save the logo as %1: %2.").arg(path, why));
}

void CBiosLogoDlg::OnSaveEpaLogoAs()
{
    // A BMP in the board's own form by default, which Update takes back for the EPA logo;
    // a PNG of what the board shows when that type is chosen.
    QString selected = kBmpLogoFilter;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save EPA Logo As"), SaveDialogStart(parentWidget(), QStringLiteral("epalogo")),
        kBmpLogoFilter + QStringLiteral(";;") + kPngPictureFilter, &selected);
    if (path.isEmpty())
        return;
    path = WithChosenSuffix(path, selected);
    QString why;
    if (!SaveEpaPicture(m_logo.epa, path, why))
        AppMessageBox(QStringLiteral("Cannot save the EPA logo as %1: %2.").arg(path, why));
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
    // A BIOS whose full-screen logo cannot be shown still gets the window when it holds an
    // EPA logo to show; the window then says why in the full-screen logo's place.
    const bool epaShown = logo.epa.state == EpaFound::Found;
    switch (logo.state) {
    case LogoFound::Failed:
        if (logo.damaged) {
            if (AppMessageBox(logo.message + QLatin1String(kOfferRestore), MbButtons::YesNo,
                              MbIcon::Exclamation) == platform::IDYES)
                RestoreBios(parent);
            return;
        }
        if (epaShown)
            break;
        AppMessageBox(logo.message);
        return;
    case LogoFound::None:
        if (epaShown)
            break;
        AppMessageBox(NoLogoText(logo), MbButtons::Ok, MbIcon::Information);
        return;
    case LogoFound::Found:
        PreviewBiosLogo(parent, logo.picture);
        break;
    }
    CBiosLogoDlg dlg(logo, parent);
    dlg.exec();
    // The status bar described the BIOS's logo while its window was open; it goes with it.
    auto* frame = qobject_cast<CMainFrame*>(parent);
    if (frame && frame->GetItemName().startsWith(kBiosLogoPrefix))
        frame->ShowItemName(QString(), QIcon());
}
