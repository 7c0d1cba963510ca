/*
 * Runs Set Up for This Board. The dialog reads the chip's BIOS in a background job, shows what
 * ReadBoardSetup found, and on Write Settings passes the findings and image to ApplyBoardSetup,
 * then makes the running program follow the new Board.ini. The worker and the dialog share only a
 * Job holding the read result and the findings. The worker fills the Job before the job's ended
 * signal, and the dialog reads it only after that. Write Settings is enabled only when OnRead sees
 * usable findings, so OnWrite never runs on a failed or cancelled read.
 */
#include "frame/setupboarddlg.h"

#include "bios/backgroundjob.h"
#include "platform/programdir.h"

#include "app/boardinfo.h"
#include "app/logodoc.h"
#include "bios/pipelineengine.h"
#include "frame/mainframe.h"
#include "frame/setupbar.h"
#include "library/virtuallist.h"
#include "platform/messagebox.h"
#include "bios/toolrunner.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

// The image is saved as a file in a temporary folder that is removed when dir goes out of scope,
// so only read.image outlives the call. stop goes to SaveChip so that a cancel can end the save.
BoardImageRead ReadBoardImageFromChip(const std::function<bool()>& stop)
{
    BoardImageRead read;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        read.failure = QStringLiteral("Cannot make a private folder for the saved BIOS: %1.").arg(dir.errorString());
        return read;
    }
    QString why;
    if (!SaveChip(dir.filePath(QStringLiteral("chip.bin")).toStdString(), read.image, why, nullptr,
                  kStepSave, stop, false)) {
        read.failure = QStringLiteral("Saving the BIOS failed: %1.").arg(why);
        return read;
    }
    // ok is set only after SaveChip succeeded; failure then stays empty.
    read.ok = true;
    return read;
}

CSetupBoardDlg::CSetupBoardDlg(QWidget* parent, BoardImageReader reader)
    : QDialog(parent), m_job(std::make_shared<Job>())
{
    setWindowTitle(QStringLiteral("Set Up for This Board"));
    auto* layout = new QVBoxLayout(this);
    m_pStatus = new QLabel(QStringLiteral("Reading the BIOS from the chip with WinFlash.exe..."), this);
    m_pStatus->setWordWrap(true);
    layout->addWidget(m_pStatus);
    m_pBusy = new QProgressBar(this);
    // A range of 0 to 0 turns the bar into a busy indicator, since the read reports no progress.
    m_pBusy->setRange(0, 0);
    m_pBusy->setTextVisible(false);
    layout->addWidget(m_pBusy);
    m_pFindings = new QPlainTextEdit(this);
    m_pFindings->setReadOnly(true);
    m_pFindings->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(m_pFindings, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_pWrite = buttons->addButton(QStringLiteral("&Write Settings"), QDialogButtonBox::AcceptRole);
    m_pClose = buttons->addButton(QDialogButtonBox::Close);
    m_pDetails = buttons->addButton(QStringLiteral("&Details"), QDialogButtonBox::HelpRole);
    m_pDetails->setCheckable(true);
    // Details stays off until OnRead has findings with detail lines.
    m_pDetails->setEnabled(false);
    connect(m_pDetails, &QPushButton::toggled, this, [this] { ShowFindings(); });
    m_pWrite->setEnabled(false);
    // Close stays the default until usable findings move the default to Write Settings.
    m_pClose->setDefault(true);
    connect(m_pWrite, &QPushButton::clicked, this, &CSetupBoardDlg::OnWrite);
    // Both Close and Escape end in the overridden reject, which cancels the read first.
    connect(buttons, &QDialogButtonBox::rejected, this, &CSetupBoardDlg::reject);
    layout->addWidget(buttons);
    resize(640, 360);

    // The worker touches only the job it shares with the dialog, never the dialog itself.
    // Closed while reading, the background job ends the flash utility and waits for it.
    m_pReading = new CBackgroundJob(this);
    connect(m_pReading, &CBackgroundJob::ended, this, &CSetupBoardDlg::OnRead);
    // The lambda holds its own shared_ptr to the Job, so the Job lives on even when the dialog,
    // deleted on close, is gone before the worker ends.
    m_pReading->Start([job = m_job, reader = std::move(reader), stop = m_pReading->CancelCheck()] {
        job->read = reader(stop);
        // Findings are made only from a successful read; otherwise they stay default-constructed.
        if (job->read.ok)
            job->findings = ReadBoardSetup(job->read.image);
    });
}

CSetupBoardDlg::~CSetupBoardDlg() = default;

bool CSetupBoardDlg::reading() const { return m_pReading->running(); }

void CSetupBoardDlg::reject()
{
    // Asking the job to stop before closing lets OnRead recognise a cancelled run and leave the
    // widgets alone.
    m_pReading->Cancel();
    QDialog::reject();
}

void CSetupBoardDlg::OnRead()
{
    m_pBusy->hide();
    // A cancelled run may hold a partial result, so it is neither reported nor shown.
    if (m_pReading->cancelRequested())
        return;
    if (!m_job->read.ok) {
        m_pStatus->setText(m_job->read.failure);
        return;
    }
    const BoardSetupFindings& f = m_job->findings;
    m_pDetails->setEnabled(!f.Details().empty());
    ShowFindings();
    // Unusable findings are still listed above, so the user sees why nothing can be written.
    if (!f.usable) {
        m_pStatus->setText(QStringLiteral("Board.ini stays as it is."));
        return;
    }
    m_pStatus->setText(QStringLiteral("Write Settings records this BIOS and what it shows in %1/Board.ini, "
                                      "puts the image in place as sample.bin and, the first time, keeps it "
                                      "as the board's original backup in utility/backup.")
                           .arg(QString::fromStdString(platform::StateDir(platform::StateKind::Data))));
    m_pWrite->setEnabled(true);
    // The default and the focus move to Write Settings, so Enter now writes.
    m_pWrite->setDefault(true);
    m_pWrite->setFocus();
}

void CSetupBoardDlg::ShowFindings()
{
    const BoardSetupFindings& f = m_job->findings;
    QStringList lines;
    for (const std::string& line : f.Lines())
        lines << QString::fromStdString(line);
    // With Details checked, an empty line separates the detail lines from the summary.
    if (m_pDetails->isChecked()) {
        lines << QString();
        for (const std::string& line : f.Details())
            lines << QString::fromStdString(line);
    }
    m_pFindings->setPlainText(lines.join(QLatin1Char('\n')));
}

void CSetupBoardDlg::OnWrite()
{
    std::string error;
    BoardSetupWritten written;
    if (!ApplyBoardSetup(m_job->findings, m_job->read.image, platform::StateDir(platform::StateKind::Data), error, &written)) {
        platform::AppMessageBox(QStringLiteral("The settings were not written: %1.").arg(QString::fromStdString(error)));
        return;
    }
    // Disabling the button applies each read once from this dialog.
    m_pWrite->setEnabled(false);
    m_pClose->setFocus();
    QString text = QStringLiteral("Written to %1 and %2.")
                       .arg(QString::fromStdString(written.boardIni), QString::fromStdString(written.sample));
    // originalKeptBefore picks the wording: an earlier backup stays in place, or this image has
    // just become the backup.
    text += (written.originalKeptBefore ? QStringLiteral(" The board's original image stays in %1.")
                                        : QStringLiteral(" The board's original image is kept as %1."))
                .arg(QString::fromStdString(written.originalBackup));
    if (FollowBoardSettings(parentWidget()))
        text += QStringLiteral(" The program now uses them: the logo list is measured again for this board.");
    else
        text += QStringLiteral(" The board library does not accept them; restart Bootcrest after "
                               "correcting Board.ini.");
    m_pStatus->setText(text);
}

bool FollowBoardSettings(QWidget* window)
{
    // This is false when the board library rejects the new Board.ini; the bar and the logo list
    // are then left as they were.
    if (!QueryBoardInfo())
        return false;
    auto* frame = qobject_cast<CMainFrame*>(window);
    // Refresh sees that Board.ini changed and decides again whether the bar shows.
    if (frame && frame->GetSetUpBar())
        frame->GetSetUpBar()->Refresh();
    CLogoDoc* doc = frame ? frame->GetDocument() : nullptr;
    // The rows are measured again because the room a logo has depends on the board.
    if (doc && doc->m_pLogoList)
        doc->m_pLogoList->RemeasureRows();
    return true;
}

CSetupBoardDlg* SetUpForBoard(QWidget* parent)
{
    auto* dlg = new CSetupBoardDlg(parent);
    // The dialog deletes itself when closed, so the returned pointer is valid only while it is
    // open. Window modality blocks only its parent window, and show returns at once.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::WindowModal);
    dlg->show();
    return dlg;
}
