#pragma once
// The program's one client of the downloader helper: the helper task,
// prepared once, and the helper's proxy handed out under one lock, so that
// worker threads may fetch it; the lock is held only while the proxy is
// fetched, never during a call. Calls take no time-out by default (a page may
// load for long); killDownloader() from any thread ends the helper and every
// call still waiting for it.
//
// Notifications the helper posts (the snapshot jobs' ends) are posted again,
// on the main thread, to the default notification centre, with the page's
// URL string under "object" in their user info.

#include "downloader/VarnoDownloaderProxy.h"

#include <QtCore/QString>

#include <memory>

class Downloader {
public:
    // The helper program "varnogetd" beside the running program.
    static void initDownloader();
    // Prepares the task for the helper at path and starts the helper. A
    // second call replaces the task (the old helper ends once no proxy of its
    // task is left).
    static void initDownloaderWithPath(const QString& path);
    // The helper's proxy, starting the helper when it is not running; null
    // when the client is not prepared or the helper cannot be reached.
    static std::unique_ptr<VarnoDownloaderProxy> downloader();
    static std::unique_ptr<VarnoDownloaderProxy> downloaderUsingTimeout(double seconds);
    static void killDownloader();

    // The path initDownloader uses.
    static QString defaultHelperPath();
    // The key of a notification's object in its user info.
    static inline constexpr char kNotificationObjectKey[] = "object";
};
