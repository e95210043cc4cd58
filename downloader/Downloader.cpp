/*
 * Keeps one helper task behind g_lock and hands out proxies to it. initDownloaderWithPath() puts a
 * new task in place and starts its helper; from then on downloader() and downloaderUsingTimeout()
 * both go through proxyOf(), which answers null as long as no task is set. Notifications go the
 * other way, from the task through postOnMainThread() to the notification centre.
 */
#include "downloader/Downloader.h"

#include "Classes/files/BundleExtensions.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QThread>

namespace {

// Created once; a replaced task lives on while proxies of it do.
QMutex g_lock;
std::shared_ptr<helper::HelperTask> g_task;

void postOnMainThread(const QString& name, const QVariant& object)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(
        name, nullptr,
        QVariantMap{{QLatin1String(Downloader::kNotificationObjectKey), object.toString()}});
}

std::unique_ptr<VarnoDownloaderProxy> proxyOf(double seconds, bool defaultTimeout)
{
    QMutexLocker lock(&g_lock);
    if (!g_task) return nullptr;
    // With defaultTimeout the task's own time-out applies, and the 0 that downloader() passes is
    // not read.
    const helper::HelperProxy proxy =
        defaultTimeout ? g_task->proxy() : g_task->proxyUsingTimeout(seconds);
    if (proxy.isNull()) return nullptr;
    return std::make_unique<VarnoDownloaderProxy>(g_task, proxy.timeout());
}

} // namespace

QString Downloader::defaultHelperPath()
{
    return varno::Bundle::mainBundle()->bundlePath() + QStringLiteral("/varnogetd");
}

void Downloader::initDownloader()
{
    initDownloaderWithPath(defaultHelperPath());
}

void Downloader::initDownloaderWithPath(const QString& path)
{
    auto task = std::make_shared<helper::HelperTask>(
        path, QLatin1String(kVarnoDownloaderRegisteredName), 0.0, true);
    // The handler is set before proxy() starts the helper below, so that no early notification
    // finds it unset.
    if (QCoreApplication* app = QCoreApplication::instance())
        task->setNotificationHandler(postOnMainThread, app);
    else
        platform::log(QStringLiteral("The downloader's notifications need the application; "
                                     "they are not passed on."));
    // Declared outside the locked block: if this is the last reference to the old task, the task
    // is destroyed after g_lock has been released.
    std::shared_ptr<helper::HelperTask> old;
    {
        QMutexLocker lock(&g_lock);
        old = std::move(g_task);
        g_task = task;
        if (old) old->terminate();
        // The task starts its helper at once.
        task->proxy();
    }
}

std::unique_ptr<VarnoDownloaderProxy> Downloader::downloader()
{
    return proxyOf(0, true);
}

std::unique_ptr<VarnoDownloaderProxy> Downloader::downloaderUsingTimeout(double seconds)
{
    return proxyOf(seconds, false);
}

void Downloader::killDownloader()
{
    QMutexLocker lock(&g_lock);
    if (g_task) g_task->terminate();
}
