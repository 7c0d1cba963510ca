#include "bios/progressdlg.h"

#include "bios/biospipeline.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

using platform::AppMessageBox;
using platform::MbButtons;
using platform::MbIcon;

namespace {

QString JobTitle(PipelineJob job)
{
    switch (job) {
    case PipelineJob::Update:
        return QStringLiteral("Writing the new logo into the BIOS");
    case PipelineJob::Remove:
        return QStringLiteral("Taking the logo out of the BIOS");
    case PipelineJob::Restore:
        return QStringLiteral("Putting a saved copy of the BIOS back");
    }
    return {};
}

// Passes the engine's reports from the worker thread to the window's thread.
class CRelay : public CPipelineObserver {
public:
    CRelay(QObject* context, CPipelineObserver* target, std::function<void()> changed)
        : m_context(context), m_target(target), m_changed(std::move(changed))
    {
    }
    void StepStarted(int step) override
    {
        Post([=, this] { m_target->StepStarted(step); });
    }
    void ToolOutput(int step, const QString& line) override
    {
        Post([=, this] { m_target->ToolOutput(step, line); });
    }
    void StepEnded(int step, StepState state, const QString& reason) override
    {
        Post([=, this] { m_target->StepEnded(step, state, reason); });
    }

private:
    void Post(std::function<void()> call)
    {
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

} // namespace

void CPipelineModel::Reset(PipelineJob job)
{
    m_job = job;
    m_states.fill(StepState::Waiting);
    m_reasons.fill(QString());
    m_output.clear();
    m_outputCount = 0;
    m_canCancel = true;
}

void CPipelineModel::StepStarted(int step)
{
    if (step < 0 || step >= kStepCount)
        return;
    m_states[static_cast<std::size_t>(step)] = StepState::Running;
    if (step >= kStepProgram)
        m_canCancel = false;
}

void CPipelineModel::ToolOutput(int step, const QString& line)
{
    Q_UNUSED(step);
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
    if (step >= kStepProgram || state == StepState::Skipped)
        m_canCancel = false;
}

void RunInBackground(const std::function<void()>& work, bool userInput)
{
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec(userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    worker.join();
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
    m_pSteps->setFixedHeight(m_pSteps->sizeHintForRow(0) * (kStepCount + 1) +
                             m_pSteps->header()->sizeHint().height());
    layout->addWidget(m_pSteps);

    layout->addWidget(new QLabel(QStringLiteral("What the tools say:"), this));
    m_pOutput = new QPlainTextEdit(this);
    m_pOutput->setReadOnly(true);
    m_pOutput->setMaximumBlockCount(CPipelineModel::kMaxKeptLines);
    m_pOutput->setMinimumHeight(120);
    layout->addWidget(m_pOutput, 1);

    m_pResult = new QLabel(this);
    m_pResult->setWordWrap(true);
    layout->addWidget(m_pResult);

    auto* bottom = new QHBoxLayout;
    m_pElapsed = new QLabel(this);
    bottom->addWidget(m_pElapsed, 1);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setToolTip(QStringLiteral("Stop before the flash is programmed; nothing is "
                                         "written and the flash is locked again"));
    bottom->addWidget(m_pCancel);
    layout->addLayout(bottom);
    connect(m_pCancel, &QPushButton::clicked, this, &CProgressDlg::reject);

    m_pClock = new QTimer(this);
    m_pClock->setInterval(500);
    connect(m_pClock, &QTimer::timeout, this, &CProgressDlg::UpdateElapsed);
    resize(560, 460);
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::reject()
{
    // The window closes by itself when the work is over; until then Escape and the close
    // box mean Cancel, which is only honoured before the programming starts.
    if (m_bRunning && m_model.canCancel()) {
        m_cancel = true;
        m_pCancel->setEnabled(false);
        m_pResult->setText(QStringLiteral("Cancelling..."));
    }
}

void CProgressDlg::Refresh()
{
    m_pTitle->setText(JobTitle(m_model.job()));
    for (int s = 0; s < kStepCount; ++s) {
        QTreeWidgetItem* item = m_pSteps->topLevelItem(s);
        item->setText(0, QStringLiteral("%1. %2").arg(s + 1).arg(StepTitle(m_model.job(), s)));
        QString state = StepStateName(m_model.state(s));
        if (!m_model.reason(s).isEmpty())
            item->setToolTip(0, m_model.reason(s));
        item->setText(1, state);
        QFont font = item->font(0);
        font.setBold(m_model.state(s) == StepState::Running);
        item->setFont(0, font);
        item->setFont(1, font);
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
    m_pCancel->setEnabled(m_bRunning && m_model.canCancel() && !m_cancel);
}

void CProgressDlg::UpdateElapsed()
{
    const qint64 s = (QDateTime::currentMSecsSinceEpoch() - m_startMs) / 1000;
    m_pElapsed->setText(QStringLiteral("Elapsed: %1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0')));
}

PipelineResult CProgressDlg::RunOnce(const PipelineRequest& request)
{
    m_model.Reset(request.job);
    m_pOutput->clear();
    m_shownCount = 0;
    m_pResult->clear();
    m_cancel = false;
    m_bRunning = true;
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    UpdateElapsed();
    m_pClock->start();
    Refresh();

    PipelineRequest req = request;
    req.cancelRequested = [this] { return m_cancel.load(); };
    CRelay relay(this, &m_model, [this] { Refresh(); });
    PipelineResult result;
    RunInBackground([&] { result = RunPipeline(req, &relay); });
    QCoreApplication::sendPostedEvents(this); // the last reports
    m_bRunning = false;
    m_pClock->stop();
    UpdateElapsed();
    m_pResult->setText(result.message);
    Refresh();
    return result;
}

PipelineResult CProgressDlg::Execute(const PipelineRequest& request)
{
    show();
    raise();
    activateWindow();
    const PipelineResult first = RunOnce(request);
    PipelineResult result = first;
    bool offered = false; // the backup is offered once: a restore that fails too is only reported
    for (;;) {
        const bool good = result.outcome == PipelineOutcome::Programmed ||
                          result.outcome == PipelineOutcome::NoLogo;
        if (result.outcome == PipelineOutcome::ProgramFailed && !result.backupPath.empty() &&
            !offered) {
            offered = true;
            const int answer = AppMessageBox(
                result.message + QStringLiteral("\n\nProgram this backup back into the BIOS now?"),
                MbButtons::YesNo, MbIcon::Error);
            if (answer == platform::IDYES) {
                PipelineRequest restore;
                restore.job = PipelineJob::Restore;
                restore.image = result.backupPath;
                result = RunOnce(restore);
                continue;
            }
        } else {
            AppMessageBox(result.message, MbButtons::Ok,
                          good ? MbIcon::Information : MbIcon::Exclamation);
        }
        break;
    }
    // A lock that keeps failing is tried again a few times at most: an answer given by a
    // script ("yes" to every box) would otherwise try it for ever.
    for (int tries = 0; !result.locked && tries < kLockRetries; ++tries) {
        const int answer = AppMessageBox(
            result.lockFailure + QStringLiteral("\nTry to lock it again?"), MbButtons::YesNo,
            MbIcon::Exclamation);
        if (answer != platform::IDYES)
            break;
        CRelay relay(this, &m_model, [this] { Refresh(); });
        RunInBackground([&] { result.locked = RunLockStep(&relay, &result.lockFailure); });
        QCoreApplication::sendPostedEvents(this);
    }
    hide();
    PipelineResult out = first;
    out.locked = result.locked;
    return out;
}

PipelineResult RunPipelineWindow(const PipelineRequest& request, QWidget* parent)
{
    CProgressDlg dlg(parent);
    return dlg.Execute(request);
}

PipelineOutcome RunBiosPipeline(const std::string& logoArgument)
{
    PipelineRequest request;
    request.job = logoArgument == kLogoRelease ? PipelineJob::Remove : PipelineJob::Update;
    return RunPipelineWindow(request, QApplication::activeWindow()).outcome;
}
