#pragma once
// What scripts and plug-ins reach of the running program: its settings, its
// windows and the subsystems the command handlers hand work to.

#include "Zaro/scripting/proxies/ScriptingServices.h"

class ZaroDelegate;

class ProgramScripting : public ScriptingServices {
public:
    explicit ProgramScripting(ZaroDelegate& delegate);
    ~ProgramScripting() override;

    ZaroPreferences* preferences() override;
    bool didFinishStartup() const override;
    void activateApplication() override;
    KRecord* currentGroup(KBase2* kbase) override;
    void refreshPropertiesPanel(KBase2& kbase) override;

    QList<KRecord*> importFiles(KBase2& kbase, const ImportRequest& request) override;
    KRecord* openFile(KBase2& kbase, const QString& path, KRecord* group) override;
    QString exportRecord(KBase2& kbase, KRecord* record, const QString& folder) override;
    QByteArray downloadSynchronous(const QString& url) override;
    void killZaroHelper() override;
    bool synchronizeRecords(KBase2& kbase, const QList<KRecord*>& records) override;
    bool writeMetaDataFile(KBase2& kbase, KRecord* record) override;

    QObject* openRecord(KRecord* record) override;
    QObject* openTabForRecord(KRecord* record, QObject* window) override;
    QObject* openTabForURL(const QString& url, const QString& referrer, QObject* window) override;
    bool isContentWindow(QObject* object) const override;

    // --- The preferences window (PreferencesWiring.cpp) ---
    bool orderFrontPreferencesPanel(const QString& identifier) override;

private:
    ZaroDelegate& m_delegate;
};
