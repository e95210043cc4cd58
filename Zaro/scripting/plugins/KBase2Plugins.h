#pragma once
// KBase2Plugins: the plug-in host, the database class's plug-in operations.
// It loads plug-in modules ("*.bundle" folders) once, first from the user's
// folder "Zaro 2/Plugins" below the data folder, then from the program's own
// folder, files each plug-in class under every interface it adopts, and
// offers the calls into plug-ins: conversion, file metadata, import notices,
// re-initialisation when databases open and close, de-initialisation at
// quit. shared() is the program's host; tests make their own.
//
// A bundle is a folder "Name.bundle" holding "Info.json" ({"identifier":
// "org.example.name", "executable": "libname.so"}), the module and its
// resources. The first bundle of an identifier wins, even one that turns out
// unavailable. Bundles in a folder, or with files, that another user can
// write are never loaded.
//
// Every call into a plug-in runs inside a boundary: an exception is logged
// ("%@ (%@):\n%@\n%@") and the call answers nothing; the other plug-ins and
// the program go on. Main thread only; plug-ins are never unloaded.

#include "Zaro/scripting/plugins/ZaroPluginInterfaces.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class KBase2;
class KRecord;
class PluginProxies;
class QPluginLoader;
class QTextDocument;

// What convertRecord answers: a string (kinds 0 and 2) or a document (1).
struct PluginConversion {
    int kind = -1;
    QString string;
    std::shared_ptr<QTextDocument> document;
    bool isValid() const
    {
        return kind == 1 ? document != nullptr : (kind >= 0 && !string.isNull());
    }
};

class KBase2Plugins {
public:
    // Conversion kinds; -1 asks for a plain or an attributed string.
    static constexpr int kPlainString = 0;
    static constexpr int kAttributedString = 1;
    static constexpr int kHTMLString = 2;
    static constexpr int kAnyString = -1;

    // Reason codes of reinitialize (passed through unchanged).
    static constexpr int kOpened = 0;
    static constexpr int kWillClose = 2;
    static constexpr int kOptimized = 3;
    static constexpr int kRebuilt = 4;
    static constexpr int kRestored = 5;
    static constexpr int kSharingChanged = 6;

    KBase2Plugins();
    ~KBase2Plugins();
    KBase2Plugins(const KBase2Plugins&) = delete;
    KBase2Plugins& operator=(const KBase2Plugins&) = delete;

    static KBase2Plugins& shared();

    // --- Where plug-ins come from ------------------------------------------------------
    // "Zaro 2/Plugins" below the user's data folder.
    static QString userPluginsPath();
    // "Plugins" beside the program (or what setBuiltInPluginsPath chose).
    QString builtInPluginsPath() const;
    void setBuiltInPluginsPath(const QString& path) { m_builtInPath = path; }
    void setUserPluginsPath(const QString& path) { m_userPath = path; }
    // Bundles of earlier releases that this one no longer accepts.
    static const QSet<QString>& obsoleteBundleNames();
    static const QSet<QString>& obsoleteBundleIdentifiers();

    // --- Loading and filing ---------------------------------------------------------------
    // Once: creates the user's folder when missing, then loads it and the
    // program's folder. Later calls do nothing.
    void loadPlugins();
    bool didLoadPlugins() const { return m_loaded; }
    // The bundles of one folder, in the order the file system lists them.
    void loadPluginsFromDirectory(const QString& folder);
    // Files a class into every list whose interface it adopts.
    void addPlugin(QObject* plugin);

    // The lists; null before loadPlugins (or a first addPlugin / folder).
    const QList<QObject*>* importFilePlugins() const { return list(ImportFile); }
    const QList<QObject*>* importMultipleDataPlugins() const { return list(ImportMultipleData); }
    const QList<QObject*>* importMetaDataPlugins() const { return list(ImportMetaData); }
    const QList<QObject*>* exportFilePlugins() const { return list(ExportFile); }
    const QList<QObject*>* exportDataPlugins() const { return list(ExportData); }
    const QList<QObject*>* installationPlugins() const { return list(Installation); }
    const QList<QObject*>* extensionPlugins() const { return list(Extension); }
    const QList<QObject*>* conversionPlugins() const { return list(Conversion); }
    const QList<QObject*>* legacyConversionPlugins() const { return list(LegacyConversion); }
    const QList<QObject*>* commandPlugins() const { return list(Command); }

    // The name a plug-in class is logged under.
    static QString classNameOfPlugin(const QObject* plugin);

    // The classes present in the process, by name (C++ has no run-time
    // look-up of classes): every principal class loaded and every class
    // filed, by any host, and what the program registers itself.
    static bool isClassLoaded(const QString& className);
    static void registerClassName(const QString& className);

    // --- Proxies and helpers ---------------------------------------------------------------
    // Not owned; null: plug-ins receive null proxies.
    void setProxies(PluginProxies* proxies) { m_proxies = proxies; }
    PluginProxies* proxies() const { return m_proxies; }
    ZRRecordPtr proxyOfRecord(KRecord* record) const;
    ZRDatabasePtr proxyOfKBase(KBase2* kbase) const;
    PluginRecordType recordTypeOfRecord(const KRecord* record) const;
    // The last step of deinitialize (the helper programs); empty: none.
    void setHelperTerminator(std::function<void()> terminator)
    {
        m_terminateHelpers = std::move(terminator);
    }

    // --- Conversion ---------------------------------------------------------------------------
    PluginConversion convertRecord(KRecord* record, int kind);
    bool canConvertRecord(KRecord* record, int kind);
    static bool canConvertUnknownRecord(const KRecord* record, int kind);
    QObject* pluginToConvertRecord(KRecord* record, int kind);

    // --- Metadata and import notices ---------------------------------------------------------
    // nullopt: no plug-in for the file, or it failed. *plugin: the one chosen.
    std::optional<QVariantMap> metaDataForFile(const QString& path, QObject** plugin = nullptr);
    bool pluginDidImportRecord(QObject* plugin, KRecord* record);

    // --- Extension plug-ins ---------------------------------------------------------------------
    // Tells every extension plug-in, in list order.
    void reinitialize(int reason, ZRDatabase* database);
    // The same with the database's proxy.
    void reinitialize(KBase2& kbase, int reason);
    // At quit: closes every open database (last opened first, each told
    // reason 2 through the database services), de-initialises every
    // extension plug-in, then ends the helpers.
    void deinitialize();

    // Called after a record of the older format was converted; nothing to do.
    static void didConvertLegacyRecord(KBase2& kbase, KRecord* record);

    // Removes each named file of folder that exists, logging "Removed" for
    // each one that went.
    static void directoryRemoveFiles(const QString& folder, std::initializer_list<QString> names);

    // A file's four-character type code: none on Linux.
    static PluginHFSType fileHFSTypeCode(const QString& path);

private:
    enum ListIndex {
        ImportFile,
        ImportMultipleData,
        ImportMetaData,
        ExportFile,
        ExportData,
        Installation,
        Extension,
        Conversion,
        LegacyConversion,
        Command,
        ListCount
    };
    const QList<QObject*>* list(ListIndex index) const
    {
        return m_lists ? &(*m_lists)[index] : nullptr;
    }
    void createLists();
    void loadBundle(const QString& folder, const QString& name);
    bool answersKind(QObject* plugin, int kind) const;

    std::optional<std::array<QList<QObject*>, ListCount>> m_lists;
    QSet<QString> m_loadedIdentifiers;
    std::vector<std::unique_ptr<QPluginLoader>> m_loaders;
    QString m_builtInPath;
    QString m_userPath;
    bool m_loaded = false;
    PluginProxies* m_proxies = nullptr;
    std::function<void()> m_terminateHelpers;
};
