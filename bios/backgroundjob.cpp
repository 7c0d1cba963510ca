#include "bios/backgroundjob.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The jobs running now and the quit waiting for them; touched on the window's thread only.
std::vector<CBackgroundJob*> g_running;
std::function<void()> g_quit;
bool g_quitting = false;

void QuitIfIdle()
{
    if (!g_quitting || !g_running.empty() || !g_quit)
        return;
    // After the handlers of the last `ended`, so its window has closed first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [quit = std::exchange(g_quit, {})] {
            g_quitting = false;
            quit();
        },
        Qt::QueuedConnection);
}

} // namespace

CBackgroundJob::CBackgroundJob(QObject* parent) : QObject(parent) {}

CBackgroundJob::~CBackgroundJob()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
    g_running.erase(std::remove(g_running.begin(), g_running.end(), this), g_running.end());
    QuitIfIdle();
}

void CBackgroundJob::Start(std::function<void()> work)
{
    if (m_running)
        return;
    m_cancel = g_quitting;
    m_running = true;
    g_running.push_back(this);
    m_thread = QThread::create(std::move(work));
    // The thread object lives on this thread, so `finished` arrives here queued.
    connect(m_thread, &QThread::finished, this, &CBackgroundJob::OnThreadFinished);
    m_thread->start();
}

void CBackgroundJob::Cancel()
{
    if (!m_running || m_cancel.exchange(true))
        return;
    Q_EMIT cancelling();
}

void CBackgroundJob::OnThreadFinished()
{
    if (!m_thread)
        return;
    m_thread->wait(); // it has finished: this returns at once
    delete m_thread;
    m_thread = nullptr;
    m_running = false;
    g_running.erase(std::remove(g_running.begin(), g_running.end(), this), g_running.end());
    Q_EMIT ended();
    QuitIfIdle();
}

bool CBackgroundJob::QuitWhenJobsEnd(std::function<void()> quit)
{
    g_quitting = true;
    g_quit = std::move(quit);
    const bool any = !g_running.empty();
    for (CBackgroundJob* job : std::vector<CBackgroundJob*>(g_running))
        job->Cancel();
    if (!any) {
        g_quitting = false;
        std::exchange(g_quit, {})();
    }
    return any;
}

bool CBackgroundJob::quitting() { return g_quitting; }
