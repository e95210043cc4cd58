/*
 * Counts accepted jobs in one atomic number, runs them on worker threads and posts their follow-up
 * work back to the thread the pool lives on. submit reserves a place before it starts a job, and
 * the worker gives the place back once the job has returned or thrown, so completions still in the
 * queue use no capacity. They arrive only while that thread's event loop runs.
 */
#include "Zaro/scripting/bridge/WorkerPool.h"

#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

WorkerPool::WorkerPool(int threads, int capacity, QObject* parent)
    : QObject(parent), m_capacity(qMax(1, capacity))
{
    m_pool.setMaxThreadCount(qMax(1, threads));
}

WorkerPool::~WorkerPool()
{
    m_pool.waitForDone();
}

WorkerPool& WorkerPool::shared()
{
    // The first call fixes both parent and thread, so it belongs on the main thread after the
    // application object exists.
    static WorkerPool* pool = new WorkerPool(kDefaultThreads, kDefaultCapacity,
                                             QCoreApplication::instance());
    return *pool;
}

bool WorkerPool::submit(const QString& operation, Job job)
{
    if (!job) return false;
    // Reserving before testing keeps two threads from sharing the last place: with capacity 32 and
    // 31 pending, one reads 31 and goes on, the other reads 32 and withdraws.
    if (m_pending.fetch_add(1) >= m_capacity) {
        m_pending.fetch_sub(1);
        platform::log(QStringLiteral("%1: %2 downloads are waiting already; this one is not started.")
                          .arg(operation)
                          .arg(m_capacity));
        return false;
    }
    m_pool.start([this, operation, job = std::move(job)] {
        Completion completion;
        try {
            completion = job();
        } catch (const std::exception& e) {
            platform::logException(operation, QStringLiteral("KBase2"),
                                   platform::exceptionClassName(e), QString::fromUtf8(e.what()));
        } catch (...) {
            platform::logException(operation, QStringLiteral("KBase2"),
                                   QStringLiteral("unknown exception"), QString());
        }
        m_pending.fetch_sub(1);
        if (!completion) return;
        // The pool lives on the main thread; a destroyed pool drops the call.
        QMetaObject::invokeMethod(
            this,
            [operation, completion = std::move(completion)] {
                platform::catchAndLog(operation, QStringLiteral("KBase2"), completion);
            },
            Qt::QueuedConnection);
    });
    return true;
}
