/*
 * Runs one engine job on a background job and shows its five steps, the tools' output and the
 * result in a modal window. CRelay receives the engine's reports on the worker thread and queues
 * them to the window's thread, where CPipelineModel records each step's state and reason, the last
 * lines of output and whether Cancel still applies; Refresh redraws everything from the model.
 * When a run ends, OnRunEnded decides what to ask next: programming the backup back, a forced
 * second run, or opening Set Up or Restore. AskAboutLock then offers lock retries before the
 * window accepts, and Execute returns the first counted run's result with the latest lock state.
 */
#include "bios/progressdlg.h"

#include "bios/biospipeline.h"
#include "bios/restoredlg.h"
#include "frame/setupboarddlg.h"
#include "platform/messagebox.h"
#include "platform/programdir.h"
#include "platform/unixsignals.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using platform::AppMessageBox;
using platform::MbButtons;
using platform::MbIcon;

namespace {

// Passes the engine's reports from the worker thread to the window's thread. The calls are
// queued to the window, so they are dropped if it is gone, and they arrive before the job's
// `ended`.
class CRelay : public CPipelineObserver {
public:
    // `context` is the object whose thread runs the calls, `target` receives them, and `changed`
    // runs after each call so the redraw sees the updated model.
    CRelay(QObject* context, CPipelineObserver* target, std::function<void()> changed)
        : m_context(context), m_target(target), m_changed(std::move(changed))
    {
    }
    void StepStarted(int step) override
    {
        // Values are captured by copy, so a queued call never depends on the worker's stack after
        // the report returns.
        Post([target = m_target, step] { target->StepStarted(step); });
    }
    void ToolOutput(int step, const QString& line) override
    {
        Post([target = m_target, step, line] { target->ToolOutput(step, line); });
    }
    void StepEnded(int step, StepState state, const QString& reason) override
    {
        Post([target = m_target, step, state, reason] { target->StepEnded(step, state, reason); });
    }

private:
    void Post(std::function<void()> call)
    {
        // A queued functor runs on the context's event loop only, and Qt drops it when the context
        // is destroyed first; the target is called before `changed`, so Refresh always sees the
        // model already updated.
        QMetaObject::invokeMethod(
            m_context,
            [call = std::move(call), changed = m_changed] {
                call();
                changed();
            },
            Qt::QueuedConnection);
    }
    QObject* m_context;
    CPipelineObserver* m_target;
    std::function<void()> m_changed;
};

// The program is asked to end: the windows ask nothing more and start nothing new.
bool Ending() { return CBackgroundJob::quitting() || platform::TerminationRequested(); }

} // namespace

// The bold window title; the logo kind changes only the update and removal titles, and a restore
// ignores it.
QString JobTitle(PipelineJob job, LogoKind logo)
{
    const bool epa = logo == LogoKind::Epa;
    switch (job) {
    case PipelineJob::Update:
        return epa ? QStringLiteral("Writing the new EPA logo into the BIOS")
                   : QStringLiteral("Writing the new logo into the BIOS");
    case PipelineJob::Remove:
        return epa ? QStringLiteral("Putting the BIOS's own EPA logo back")
                   : QStringLiteral("Taking the logo out of the BIOS");
    case PipelineJob::Restore:
        return QStringLiteral("Putting a saved copy of the BIOS back");
    }
    return {};
}

// Called at the start of every run, so the rows start again from waiting, Cancel applies again and
// the output count restarts at 0 alongside the window's shown count.
void CPipelineModel::Reset(PipelineJob job, LogoKind logo)
{
    m_job = job;
    m_logo = logo;
    m_states.fill(StepState::Waiting);
    m_reasons.fill(QString());
    m_output.clear();
    m_outputCount = 0;
    m_canCancel = true;
}

void CPipelineModel::StepStarted(int step)
{
    // Steps outside 0 to 4 are ignored, so the arrays are never indexed past their end.
    if (step < 0 || step >= kStepCount)
        return;
    m_states[static_cast<std::size_t>(step)] = StepState::Running;
    // Once programming or locking has started, Cancel stays off for the rest of the run; only
    // Reset turns it back on.
    if (step >= kStepProgram)
        m_canCancel = false;
}

void CPipelineModel::ToolOutput(int step, const QString& line)
{
    Q_UNUSED(step);
    // Only the last kMaxKeptLines lines are kept, while m_outputCount counts every line ever
    // received; Refresh uses both to tell which line lines[0] is.
    m_output << line;
    ++m_outputCount;
    if (m_output.size() > kMaxKeptLines)
        m_output.removeFirst();
}

void CPipelineModel::StepEnded(int step, StepState state, const QString& reason)
{
    if (step < 0 || step >= kStepCount)
        return;
    m_states[static_cast<std::size_t>(step)] = state;
    m_reasons[static_cast<std::size_t>(step)] = reason;
    // Cancel also ends with any step that ends as skipped, and with any end at or after the
    // programming step.
    if (step >= kStepProgram || state == StepState::Skipped)
        m_canCancel = false;
}

// Empty while Cancel still applies, and empty after the run once nothing is running; it explains
// only why programming or locking cannot be stopped.
QString CPipelineModel::cancelNote() const
{
    if (m_canCancel)
        return {};
    if (m_states[kStepProgram] == StepState::Running)
        return QStringLiteral("Cancel is not possible while the flash is programmed and read "
                              "back: stopping now could leave the BIOS unusable.");
    if (m_states[kStepLock] == StepState::Running)
        return QStringLiteral("The flash is being locked again.");
    return {};
}

CProgressDlg::CProgressDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bootcrest"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_pTitle = new QLabel(this);
    QFont bold = m_pTitle->font();
    bold.setBold(true);
    m_pTitle->setFont(bold);
    layout->addWidget(m_pTitle);

    m_pSteps = new QTreeWidget(this);
    m_pSteps->setColumnCount(2);
    m_pSteps->setHeaderLabels({QStringLiteral("Step"), QStringLiteral("State")});
    m_pSteps->setRootIsDecorated(false);
    m_pSteps->setSelectionMode(QAbstractItemView::NoSelection);
    m_pSteps->setFocusPolicy(Qt::NoFocus);
    m_pSteps->header()->setStretchLastSection(false);
    m_pSteps->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_pSteps->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (int s = 0; s < kStepCount; ++s)
        new QTreeWidgetItem(m_pSteps);
    // Room for the five rows plus one spare row and the header; the height is fixed, so the output
    // box (stretch factor 1) takes any extra space.
    m_pSteps->setFixedHeight(m_pSteps->sizeHintForRow(0) * (kStepCount + 1) +
                             m_pSteps->header()->sizeHint().height());
    layout->addWidget(m_pSteps);

    layout->addWidget(new QLabel(QStringLiteral("What the tools say:"), this));
    m_pOutput = new QPlainTextEdit(this);
    m_pOutput->setReadOnly(true);
    // The same limit as the model's, so the box drops its oldest lines the way the model does.
    m_pOutput->setMaximumBlockCount(CPipelineModel::kMaxKeptLines);
    m_pOutput->setMinimumHeight(120);
    layout->addWidget(m_pOutput, 1);

    m_pResult = new QLabel(this);
    m_pResult->setWordWrap(true);
    layout->addWidget(m_pResult);

    auto* bottom = new QHBoxLayout;
    m_pElapsed = new QLabel(this);
    bottom->addWidget(m_pElapsed);
    m_pCancelNote = new QLabel(this);
    m_pCancelNote->setWordWrap(true);
    m_pCancelNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(m_pCancelNote, 1);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setToolTip(QStringLiteral("Stop before the flash is programmed; nothing is "
                                         "written and the flash is locked again"));
    bottom->addWidget(m_pCancel);
    layout->addLayout(bottom);
    // The button goes through reject, the same path as Escape and the close box.
    connect(m_pCancel, &QPushButton::clicked, this, &CProgressDlg::reject);

    m_pJob = new CBackgroundJob(this);
    // Redraws as soon as a cancel is asked, so the button greys out and "Cancelling..." shows
    // before the engine answers.
    connect(m_pJob, &CBackgroundJob::cancelling, this, &CProgressDlg::Refresh);

    m_pClock = new QTimer(this);
    m_pClock->setInterval(500);
    connect(m_pClock, &QTimer::timeout, this, &CProgressDlg::UpdateElapsed);
    resize(560, 460);
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::reject()
{
    // The window closes by itself when the work is over; until then Escape and the close
    // box mean Cancel, which is only honoured before the programming starts. Once the work
    // is over and the program is asked to end, the window lets itself be closed, or the
    // end would be refused.
    if (m_bRunning) {
        // A Cancel that no longer applies is ignored and the window stays open; when the work is
        // over and the program is not ending, reject does nothing, so only accept closes the
        // window.
        if (m_model.canCancel())
            m_pJob->Cancel();
    } else if (Ending()) {
        QDialog::reject();
    }
}

void CProgressDlg::Refresh()
{
    m_pTitle->setText(JobTitle(m_model.job(), m_model.logo()));
    for (int s = 0; s < kStepCount; ++s) {
        QTreeWidgetItem* item = m_pSteps->topLevelItem(s);
        // Rows are numbered from 1 while steps count from 0.
        item->setText(0, QStringLiteral("%1. %2").arg(s + 1).arg(StepTitle(m_model.job(), s, m_model.logo())));
        QString state = StepStateName(m_model.state(s));
        if (!m_model.reason(s).isEmpty())
            item->setToolTip(0, m_model.reason(s));
        item->setText(1, state);
        QFont font = item->font(0);
        font.setBold(m_model.state(s) == StepState::Running);
        item->setFont(0, font);
        item->setFont(1, font);
        // Failed states are shown in dark red; every other state is set back to the palette's text
        // colour, clearing any red left by an earlier run.
        if (m_model.state(s) == StepState::Failed)
            item->setForeground(1, QColor(0xB0, 0x00, 0x00));
        else
            item->setForeground(1, palette().text());
    }
    const QStringList& lines = m_model.output();
    const qint64 first = m_model.outputCount() - lines.size(); // the number of lines[0]
    for (qint64 n = std::max(m_shownCount, first); n < m_model.outputCount(); ++n)
        m_pOutput->appendPlainText(lines[qsizetype(n - first)]);
    m_shownCount = m_model.outputCount();
    // While a cancel is pending, the button stays disabled; "Cancelling..." shows only while
    // Cancel still applies, and after that the model's note takes over.
    const bool cancelling = m_bRunning && m_pJob->cancelRequested();
    m_pCancel->setEnabled(m_bRunning && m_model.canCancel() && !cancelling);
    if (!m_bRunning)
        m_pCancelNote->clear();
    else if (cancelling && m_model.canCancel())
        m_pCancelNote->setText(QStringLiteral("Cancelling..."));
    else
        m_pCancelNote->setText(m_model.cancelNote());
}

void CProgressDlg::UpdateElapsed()
{
    const qint64 s = (QDateTime::currentMSecsSinceEpoch() - m_startMs) / 1000;
    // Minutes and zero-padded seconds: 75 s shows as "Elapsed: 1:15".
    m_pElapsed->setText(QStringLiteral("Elapsed: %1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0')));
}

void CProgressDlg::StartRun(const PipelineRequest& request)
{
    // The caller's request is kept for a forced run, which copies it.
    m_request = request;
    m_model.Reset(request.job, request.logo);
    m_pOutput->clear();
    m_shownCount = 0;
    m_pResult->clear();
    m_bRunning = true;
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    UpdateElapsed();
    m_pClock->start();

    PipelineRequest req = request;
    // Only the engine's copy gets the job's cancel check; m_request keeps the caller's.
    req.cancelRequested = m_pJob->CancelCheck();
    // Each run gets a new relay, replacing the previous one; queued calls hold the model, not the
    // relay, so replacing it loses none of them.
    m_relay = std::make_unique<CRelay>(this, &m_model, [this] { Refresh(); });
    // The same background job serves runs and lock retries, so the old ended handler is removed
    // first, leaving exactly one.
    disconnect(m_pJob, &CBackgroundJob::ended, this, nullptr);
    connect(m_pJob, &CBackgroundJob::ended, this, &CProgressDlg::OnRunEnded);
    // The worker writes m_result, and OnRunEnded reads it only after `ended`.
    m_pJob->Start([this, req, relay = m_relay.get()] { m_result = RunPipeline(req, relay); });
    Refresh();
}

void CProgressDlg::StartLock()
{
    // The model is not reset, so the lock row updates in place; only m_result's lock fields are
    // overwritten, and its outcome and message stay those of the last run.
    m_bRunning = true;
    m_relay = std::make_unique<CRelay>(this, &m_model, [this] { Refresh(); });
    disconnect(m_pJob, &CBackgroundJob::ended, this, nullptr);
    connect(m_pJob, &CBackgroundJob::ended, this, &CProgressDlg::OnLockEnded);
    m_pJob->Start([this, relay = m_relay.get()] {
        m_result.locked = RunLockStep(relay, &m_result.lockFailure);
    });
    Refresh();
}

void CProgressDlg::OnRunEnded()
{
    m_bRunning = false;
    m_pClock->stop();
    UpdateElapsed();
    // Copied because a new run started below overwrites m_result.
    const PipelineResult result = m_result;
    // Execute returns this first result: a restore offered after a failed programming does not
    // replace it, while a forced run clears m_haveFirst so that its own result counts.
    if (!m_haveFirst) {
        m_first = result;
        m_haveFirst = true;
    }
    m_pResult->setText(result.message);
    Refresh();
    // While the program is ending, nothing is asked and the window closes at once.
    if (Ending()) {
        accept();
        return;
    }
    // Used only to pick the information icon in the final plain message box.
    const bool good = result.outcome == PipelineOutcome::Programmed ||
                      result.outcome == PipelineOutcome::NoLogo ||
                      result.outcome == PipelineOutcome::Cancelled;
    // The backup is offered once per Execute, so if the restore run also fails, it ends in a plain
    // message box.
    if (result.outcome == PipelineOutcome::ProgramFailed && !result.backupPath.empty() &&
        !m_offeredBackup) {
        m_offeredBackup = true;
        const int answer = AppMessageBox(
            result.message + QStringLiteral("\n\nProgram this backup back into the BIOS now?"),
            MbButtons::YesNo, MbIcon::Error);
        if (answer == platform::IDYES && !Ending()) {
            PipelineRequest restore;
            restore.job = PipelineJob::Restore;
            restore.image = result.backupPath;
            // The new run comes back here when it ends, so the lock question is left to that pass.
            StartRun(restore);
            return;
        }
    } else if ((result.outcome == PipelineOutcome::NoLogoShown ||
                (result.outcome == PipelineOutcome::OtherBios && m_request.job == PipelineJob::Restore)) &&
               !m_askedToForce) {
        // The user may insist, after reading why not: the question names the reason.
        m_askedToForce = true;
        const QString question = result.outcome == PipelineOutcome::NoLogoShown
                                     ? QStringLiteral("\n\nWrite the logo into this BIOS all the same?")
                                     : QStringLiteral("\n\nProgram this copy of another BIOS all the same? On "
                                                      "a board it does not belong to, the computer may no "
                                                      "longer start.");
        if (AppMessageBox(result.message + question, MbButtons::YesNo, MbIcon::Exclamation) == platform::IDYES &&
            !Ending()) {
            PipelineRequest again = m_request;
            again.force = true;
            m_haveFirst = false;
            StartRun(again);
            return;
        }
    } else if (result.outcome == PipelineOutcome::OtherBios) {
        // The Set Up and Restore windows open only after the modal loop returns, in Execute.
        m_openSetUp = AppMessageBox(result.message + QStringLiteral("\n\nOpen Set Up for This Board now?"),
                                    MbButtons::YesNo, MbIcon::Exclamation) == platform::IDYES;
    } else if (result.outcome == PipelineOutcome::Damaged) {
        m_openRestore = AppMessageBox(result.message + QLatin1String(kOfferRestore),
                                      MbButtons::YesNo, MbIcon::Exclamation) == platform::IDYES;
    } else {
        AppMessageBox(result.message, MbButtons::Ok,
                      good ? MbIcon::Information : MbIcon::Exclamation);
    }
    // Every path that starts no new run reaches the lock question.
    AskAboutLock();
}

void CProgressDlg::OnLockEnded()
{
    m_bRunning = false;
    Refresh();
    if (Ending()) {
        accept();
        return;
    }
    AskAboutLock();
}

void CProgressDlg::AskAboutLock()
{
    // A lock that keeps failing is tried again a few times at most: an answer given by a
    // script ("yes" to every box) would otherwise try it for ever.
    if (!m_result.locked && m_lockTries < kLockRetries && !Ending()) {
        ++m_lockTries;
        const int answer = AppMessageBox(
            m_result.lockFailure + QStringLiteral("\nTry to lock it again?"), MbButtons::YesNo,
            MbIcon::Exclamation);
        if (answer == platform::IDYES && !Ending()) {
            StartLock();
            return;
        }
    }
    accept();
}

PipelineResult CProgressDlg::Execute(const PipelineRequest& request)
{
    // All of the per-window flow state starts fresh for each Execute.
    m_haveFirst = false;
    m_offeredBackup = false;
    m_openRestore = false;
    m_openSetUp = false;
    m_askedToForce = false;
    m_lockTries = 0;
    StartRun(request);
    // The window's own modal loop runs until the flow above closes it; the work never
    // blocks it.
    exec();
    // Hidden before the Restore or Set Up window opens over it.
    hide();
    PipelineResult out = m_first;
    // The lock state comes from the latest run or lock retry, not from the first result.
    out.locked = m_result.locked;
    if (m_openRestore && !Ending())
        RestoreBios(parentWidget());
    if (m_openSetUp && !Ending())
        SetUpForBoard(parentWidget());
    return out;
}

PipelineResult RunPipelineWindow(const PipelineRequest& request, QWidget* parent)
{
    // The board's image follows the chip; when a job changed it (another BIOS restored, a
    // logo in or out), the board is asked again and the logo list measured against it.
    const std::string sample = platform::StateDir(platform::StateKind::Data) + "/sample.bin";
    // A file that cannot be read leaves its bytes empty and `why` goes unread; when both reads
    // fail, the two empty images compare equal and the board is not asked again.
    rom::Bytes before, after;
    QString why;
    rom::ReadImageFile(sample, before, why);
    CProgressDlg dlg(parent);
    const PipelineResult result = dlg.Execute(request);
    rom::ReadImageFile(sample, after, why);
    if (after != before && !Ending())
        FollowBoardSettings(parent);
    return result;
}

PipelineOutcome RunBiosPipeline(const std::string& logoArgument)
{
    PipelineRequest request;
    // Any argument other than kLogoRelease means an update; the logo kind stays full-screen and
    // force stays false, so the window itself asks about forcing.
    request.job = logoArgument == kLogoRelease ? PipelineJob::Remove : PipelineJob::Update;
    return RunPipelineWindow(request, QApplication::activeWindow()).outcome;
}
