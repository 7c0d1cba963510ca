#pragma once
// The progress window of the road to the chip: the five steps with their states, the tools'
// own output below them, the elapsed time, and a Cancel button that works until the
// programming starts. The engine runs as a background job that says when it has ended, so
// the window never freezes and never waits blocked; the window is modal, so nothing else can
// start a second run meanwhile.

#include "bios/backgroundjob.h"
#include "bios/pipelineengine.h"

#include <QDialog>
#include <QStringList>
#include <array>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTimer;

// What the window shows, fed by the engine's reports. Plain data, so tests can run the
// engine against it without a window.
class CPipelineModel : public CPipelineObserver {
public:
    // The tools' lines kept (each at most kMaxToolLine bytes): enough to read back what went
    // wrong, few enough that a tool that never stops talking costs little.
    static constexpr int kMaxKeptLines = 1000;

    explicit CPipelineModel(PipelineJob job = PipelineJob::Update, LogoKind logo = LogoKind::FullScreen)
    {
        Reset(job, logo);
    }
    void Reset(PipelineJob job, LogoKind logo = LogoKind::FullScreen);

    void StepStarted(int step) override;
    void ToolOutput(int step, const QString& line) override;
    void StepEnded(int step, StepState state, const QString& reason) override;

    PipelineJob job() const { return m_job; }
    LogoKind logo() const { return m_logo; }
    StepState state(int step) const { return m_states.at(static_cast<std::size_t>(step)); }
    const QString& reason(int step) const { return m_reasons.at(static_cast<std::size_t>(step)); }
    std::array<StepState, kStepCount> states() const { return m_states; }
    // The last kMaxKeptLines lines of the tools' output, and how many lines came in all.
    const QStringList& output() const { return m_output; }
    qint64 outputCount() const { return m_outputCount; }
    // Cancel is offered until the programming step has started.
    bool canCancel() const { return m_canCancel; }
    // Why Cancel is not offered now (empty while it is).
    QString cancelNote() const;

private:
    PipelineJob m_job = PipelineJob::Update;
    LogoKind m_logo = LogoKind::FullScreen;
    std::array<StepState, kStepCount> m_states{};
    std::array<QString, kStepCount> m_reasons{};
    QStringList m_output;
    qint64 m_outputCount = 0;
    bool m_canCancel = true;
};

class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // Shows the window, runs the road, shows its result in a box over the window (and
    // offers to program the backup back after a failed programming, Restore BIOS for a
    // damaged chip, and to try the lock again after a failed lock), then closes. Returns the
    // result of the first run. When the program is asked to end meanwhile, the road is
    // cancelled where that is safe, finished and checked where not, and nothing is asked.
    PipelineResult Execute(const PipelineRequest& request);

    const CPipelineModel& model() const { return m_model; }
    QPushButton* cancelButton() const { return m_pCancel; }
    // The words beside Cancel: why it is not offered, or that a cancel is under way.
    QLabel* cancelNoteLabel() const { return m_pCancelNote; }

public Q_SLOTS:
    void reject() override;

private:
    void StartRun(const PipelineRequest& request);
    void StartLock();
    void OnRunEnded();
    void OnLockEnded();
    void AskAboutLock();
    void Refresh();
    void UpdateElapsed();

    CPipelineModel m_model;
    CBackgroundJob* m_pJob = nullptr;
    std::unique_ptr<CPipelineObserver> m_relay;
    PipelineResult m_result; // of the run under way or last ended, written by the worker
    PipelineResult m_first;  // of the first run
    bool m_haveFirst = false;
    bool m_offeredBackup = false; // offered once: a restore that fails too is only reported
    bool m_openRestore = false;
    bool m_openSetUp = false;   // Set Up for This Board after another BIOS was found
    bool m_askedToForce = false; // asked once whether to go ahead all the same
    PipelineRequest m_request;  // of the run under way
    int m_lockTries = 0;
    QLabel* m_pTitle = nullptr;
    QTreeWidget* m_pSteps = nullptr;
    QPlainTextEdit* m_pOutput = nullptr;
    QLabel* m_pElapsed = nullptr;
    QLabel* m_pResult = nullptr;
    QLabel* m_pCancelNote = nullptr;
    QPushButton* m_pCancel = nullptr;
    QTimer* m_pClock = nullptr;
    qint64 m_startMs = 0;
    qint64 m_shownCount = 0; // lines of the model's output already in m_pOutput
    bool m_bRunning = false;
};

// The window's title over the steps: "Writing the new logo into the BIOS", "Putting the
// BIOS's own EPA logo back", ...
QString JobTitle(PipelineJob job, LogoKind logo = LogoKind::FullScreen);

// The progress window over `parent` for one request.
PipelineResult RunPipelineWindow(const PipelineRequest& request, QWidget* parent);

// The question after a damaged chip's message, in the windows: Yes opens Restore BIOS.
inline constexpr const char* kOfferRestore =
    "\n\nOpen Restore BIOS to program a saved copy of the chip back?";
