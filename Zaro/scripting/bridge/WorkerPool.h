#pragma once
// A bounded pool of worker threads for downloads that must not block the
// interface. A job runs on a worker and answers the work that finishes it on
// the main thread (or nothing); that work is queued to the pool's thread
// without waiting. Whatever a job throws is caught at the thread boundary
// and logged in the program's one format, so a failing download never ends
// the program. A full pool refuses new jobs (logged) instead of piling up
// threads that all wait on the helper.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QThreadPool>

#include <atomic>
#include <functional>

class WorkerPool : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultThreads = 4;
    // Running and waiting jobs together.
    static constexpr int kDefaultCapacity = 32;

    using Completion = std::function<void()>;
    using Job = std::function<Completion()>;

    explicit WorkerPool(int threads = kDefaultThreads, int capacity = kDefaultCapacity,
                        QObject* parent = nullptr);
    // Waits for the running jobs; completions not yet delivered are dropped.
    ~WorkerPool() override;

    // operation names the job in log lines. NO (logged) when the pool is full.
    bool submit(const QString& operation, Job job);

    int pending() const { return m_pending.load(); }
    int capacity() const { return m_capacity; }
    int maxThreads() const { return m_pool.maxThreadCount(); }
    // Blocks until every job has run (not their completions); NO on time-out.
    bool waitForDone(int milliseconds = -1) { return m_pool.waitForDone(milliseconds); }

    // The program's pool, living on the main thread.
    static WorkerPool& shared();

private:
    QThreadPool m_pool;
    const int m_capacity;
    std::atomic<int> m_pending{0};
};
