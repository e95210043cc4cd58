#pragma once
// What the bridge (background downloads, the badge, command URLs and
// Services) asks of the program around it. The program installs one
// implementation; the defaults below do the work themselves where they can
// (the downloader helper, the counted beep, a plain new-note commit) and
// answer nothing where only the shell can (windows, the search panel).

#include <QtCore/QByteArray>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

class KBase2;
class KRecord;
class QMimeData;
class QObject;
class WorkerPool;

// The downloads of background captures, called on worker threads: every
// implementation must be safe to call from several threads at once.
class BackgroundFetcher {
public:
    virtual ~BackgroundFetcher();
    struct WebArchive {
        QByteArray data;
        QString title;    // only when asked for
        QByteArray snapshot; // picture data, only when asked for
    };
    virtual WebArchive webArchive(const QString& url, const QString& referrer,
                                  const QString& userAgent, bool wantTitle, bool wantSnapshot,
                                  const QSizeF& thumbSize) = 0;
    // title: null when it is not asked for.
    virtual QByteArray pdf(const QString& url, const QString& referrer, const QString& userAgent,
                           QString* title, bool paginated, int width) = 0;
    virtual QByteArray download(const QString& url, const QString& referrer,
                                const QString& userAgent) = 0;

    // Through the downloader helper program.
    static BackgroundFetcher& helper();
};

class BridgeServices {
public:
    virtual ~BridgeServices();

    // --- Background downloads ----------------------------------------------------------
    virtual BackgroundFetcher& fetcher() { return BackgroundFetcher::helper(); }
    virtual WorkerPool& workers();
    // A new note's commit, which also ends the brain lock: its tags, then
    // the commit with the create operation. NO when there is no record.
    virtual bool commitNewNote(KBase2& kbase, KRecord* record, const QVariant& tags);
    // A record arrived from outside: a pending delayed badge reset is
    // cancelled and the badge goes up by one.
    virtual void recordArrived();
    virtual void beep();

    // --- Command URLs and Services (main thread) ------------------------------------------
    // Opens the record in a window: the window, or null.
    virtual QObject* openRecord(KRecord*) { return nullptr; }
    // Hands an item link's parameters to the window's current tab.
    virtual void handleItemLinkParameters(QObject* /*window*/, const QString& /*url*/) {}
    // Hides every window of the program.
    virtual void hideApplication() {}
    // Asks the user whether a command from outside may run; the command is
    // shown as it came. NO: refused.
    virtual bool confirmCommand(const QString& /*command*/, const QString& /*reason*/)
    {
        return false;
    }
    // The search panel with the string, brought to the front.
    virtual void orderFrontSearchPanelWithString(const QString&) {}
    // The captures Services hand over (the capture subsystem). The default
    // files the pasteboard itself: the web archive, the HTML as rich text
    // (unless plain), else the text, committed as a new note with the tags.
    virtual QString proposedCaptureTitle(const QMimeData*) { return {}; }
    virtual bool captureServicePasteboard(const QMimeData* pasteboard, KRecord* group,
                                          const QStringList& tags, const QString& title,
                                          bool plain, bool useWebArchive);
    // The last plain or rich note a Services capture made (null: none, or it
    // is gone or in the trash).
    virtual KRecord* appendServiceNoteToRecord(bool /*plain*/) { return nullptr; }
    virtual bool appendServicePasteboard(KBase2&, const QMimeData*, KRecord* /*to*/, bool /*plain*/)
    {
        return false;
    }

    static BridgeServices& shared();
    // null: the defaults again. Not owned.
    static void setShared(BridgeServices* services);
};
