#pragma once
// Long work on the chip, off the window's thread. The work runs on a worker thread and the
// job says with a signal when it has ended; nothing ever waits for it blocked, so the window
// keeps answering, and a request to end the program is heard while a tool runs. A cancel is
// a request the work reads through `CancelCheck` (the tool runner then ends the running
// tool); the engine honours it only before programming.

#include <QObject>

#include <atomic>
#include <functional>

class QThread;

class CBackgroundJob : public QObject {
    Q_OBJECT
public:
    explicit CBackgroundJob(QObject* parent = nullptr);
    // A job still running here is a fault of its owner: it is cancelled and waited for, as
    // the work refers to its owner's data.
    ~CBackgroundJob() override;

    // Starts `work` on a worker thread; `ended` follows once it has returned, after every
    // report the work posted to this thread before it returned.
    void Start(std::function<void()> work);
    bool running() const { return m_running; }

    void Cancel();
    bool cancelRequested() const { return m_cancel.load(); }
    // For the work: true once Cancel was called.
    std::function<bool()> CancelCheck() const
    {
        return [this] { return m_cancel.load(); };
    }

    // The program is asked to end: every running job is cancelled, and `quit` runs once the
    // last one has ended (at once when none runs). True when a job was running.
    static bool QuitWhenJobsEnd(std::function<void()> quit);
    // True from such a request until the program quits: the windows of the jobs ask nothing
    // more and start nothing new.
    static bool quitting();

Q_SIGNALS:
    void ended();
    void cancelling();

private:
    void OnThreadFinished();

    QThread* m_thread = nullptr;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
};
