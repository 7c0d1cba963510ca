#pragma once
// The progress window of the road to the chip: the five steps with their states, the tools'
// own output below them, the elapsed time, and a Cancel button that works until the
// programming starts. The engine runs on a worker thread, so the window never freezes;
// the window is modal, so nothing else can start a second run meanwhile.

#include "bios/pipelineengine.h"

#include <QDialog>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>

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

    explicit CPipelineModel(PipelineJob job = PipelineJob::Update) { Reset(job); }
    void Reset(PipelineJob job);

    void StepStarted(int step) override;
    void ToolOutput(int step, const QString& line) override;
    void StepEnded(int step, StepState state, const QString& reason) override;

    PipelineJob job() const { return m_job; }
    StepState state(int step) const { return m_states.at(static_cast<std::size_t>(step)); }
    const QString& reason(int step) const { return m_reasons.at(static_cast<std::size_t>(step)); }
    std::array<StepState, kStepCount> states() const { return m_states; }
    // The last kMaxKeptLines lines of the tools' output, and how many lines came in all.
    const QStringList& output() const { return m_output; }
    qint64 outputCount() const { return m_outputCount; }
    // Cancel is offered until the programming step has started.
    bool canCancel() const { return m_canCancel; }

private:
    PipelineJob m_job = PipelineJob::Update;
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
    // offers to program the backup back after a failed programming, and to try the lock
    // again after a failed lock), then closes. Returns the result of the first run.
    PipelineResult Execute(const PipelineRequest& request);

    const CPipelineModel& model() const { return m_model; }
    QPushButton* cancelButton() const { return m_pCancel; }

public Q_SLOTS:
    void reject() override;

private:
    PipelineResult RunOnce(const PipelineRequest& request);
    void Refresh();
    void UpdateElapsed();

    CPipelineModel m_model;
    std::atomic<bool> m_cancel{false};
    QLabel* m_pTitle = nullptr;
    QTreeWidget* m_pSteps = nullptr;
    QPlainTextEdit* m_pOutput = nullptr;
    QLabel* m_pElapsed = nullptr;
    QLabel* m_pResult = nullptr;
    QPushButton* m_pCancel = nullptr;
    QTimer* m_pClock = nullptr;
    qint64 m_startMs = 0;
    qint64 m_shownCount = 0; // lines of the model's output already in m_pOutput
    bool m_bRunning = false;
};

// Runs `work` on a worker thread while this thread keeps handling events (without user
// input when `userInput` is false, so nothing else can be started meanwhile); returns when
// the work is done.
void RunInBackground(const std::function<void()>& work, bool userInput = true);

// The progress window over `parent` for one request.
PipelineResult RunPipelineWindow(const PipelineRequest& request, QWidget* parent);
