#pragma once
// What the script and plug-in surface asks of the program around it: the
// settings, the shell's panels and windows, and the subsystems that are
// built beside it (import, pasteboard capture, export, file and metadata
// synchronisation, the downloader, the text-extraction helper, the plug-in
// host). The program installs one implementation; until then the defaults
// answer, doing nothing (each says what it stands for).

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextDocument>

#include <memory>
#include <optional>

class KBase2;
class KRecord;
class QMimeData;
class QObject;
class QTextDocument;
class ZaroPreferences;
class ZaroProgressHandler;

class ScriptingServices {
public:
    virtual ~ScriptingServices();

    // --- Settings and the application ------------------------------------------------
    // The settings the handlers read (null: the built-in defaults).
    virtual ZaroPreferences* preferences() { return nullptr; }
    virtual bool didFinishStartup() const { return true; }
    // The program's localised name (the title of unnamed panels).
    virtual QString localizedBundleName() const;
    // Brings the preferences pane to the front; NO for an unknown pane.
    virtual bool orderFrontPreferencesPanel(const QString& /*identifier*/) { return false; }
    // Raises and activates the program's front window.
    virtual void activateApplication() {}
    // The group new notes go to (the capture group); null: the incoming
    // group of the current database.
    virtual KRecord* currentGroup(KBase2* /*kbase*/) { return nullptr; }
    // Refreshes the database properties panel.
    virtual void refreshPropertiesPanel(KBase2&) {}

    // --- Import, capture, export, synchronisation ------------------------------------
    struct ImportRequest {
        QString path;
        KRecord* group = nullptr;
        bool select = false;
        quint32 what = 0x7FFFFF; // import-kind mask
        int encoding = 0;
        bool indexOnly = false;
        bool useTemplate = false;
        QVariantMap placeholders;
    };
    // The top-level records the import made.
    virtual QList<KRecord*> importFiles(KBase2&, const ImportRequest&) { return {}; }
    // Imports one file of the files folder into the group (no copy).
    virtual KRecord* openFile(KBase2&, const QString& /*path*/, KRecord* /*group*/)
    {
        return nullptr;
    }
    // The record captured from the pasteboard (the capture locks, reloads).
    virtual KRecord* capturePasteboard(KBase2&, const QMimeData* /*pasteboard*/,
                                       const QString& /*title*/, KRecord* /*group*/,
                                       bool /*select*/)
    {
        return nullptr;
    }
    // The clipboard's contents (null: none).
    virtual const QMimeData* generalPasteboard();
    // Text and metadata of a new unknown-content record, its preview, and
    // the plug-in host told about the import.
    virtual void didCreateUnknownContent(KBase2&, KRecord*, const QString& /*path*/) {}
    // The name of the item exported into the folder; null: nothing.
    virtual QString exportRecord(KBase2&, KRecord*, const QString& /*folder*/) { return {}; }
    virtual bool synchronizeRecords(KBase2&, const QList<KRecord*>&) { return false; }
    virtual bool writeMetaDataFile(KBase2&, KRecord*) { return false; }

    // --- Downloads and the text-extraction helper ------------------------------------
    // A synchronous download without user agent; empty when it failed.
    virtual QByteArray downloadSynchronous(const QString& /*url*/) { return {}; }
    // Rich text made from HTML by the helper; null when there is no helper.
    // May throw std::exception when the helper fails.
    virtual std::unique_ptr<QTextDocument> RTFDWithHTML(const QString& /*html*/,
                                                        const QString& /*baseURL*/,
                                                        bool /*allowRemoteRequest*/)
    {
        return nullptr;
    }
    // Ends the helper after a failure (started again on its next use).
    virtual void killZaroHelper() {}

    // --- Panels and windows ----------------------------------------------------------
    // Modal panels, asked through the program's interaction (the login
    // panel without a stored user, the name editor); NO / null when
    // cancelled.
    virtual bool enterUser(QString* user, QString* password, const QString& info);
    virtual QString runNameEditor(const QString& description, const QString& string,
                                  const QString& title);
    // The window showing the record, or null.
    virtual QObject* openRecord(KRecord*) { return nullptr; }
    // window: a document window, or null for a new one. The tab, or null.
    virtual QObject* openTabForRecord(KRecord*, QObject* /*window*/) { return nullptr; }
    virtual QObject* openTabForURL(const QString& /*url*/, const QString& /*referrer*/,
                                   QObject* /*window*/)
    {
        return nullptr;
    }
    // Whether the object is a document window that opens content in itself.
    virtual bool isContentWindow(QObject*) const { return false; }

    // --- The progress panel ------------------------------------------------------------
    // Default: the program's shared panel.
    virtual ZaroProgressHandler* progressHandler();

    static ScriptingServices& shared();
    // null: the defaults again. Not owned.
    static void setShared(ScriptingServices* services);
};
