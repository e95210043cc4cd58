/*
 * Replaces the shared export panels and the sheet presenter with doubles that answer at once, then
 * loads the bundles into a host owned by the test, so plug-ins run without a user. Tests steer a
 * run through the panels' answer and afterwards read the recorded requests, alerts and progress
 * states. The doubles are fixture members shared by raw pointer, so they are installed before the
 * bundles load and withdrawn in TearDown() while they still exist.
 */
#pragma once
// The export plug-in tests: a database with the scripting layer's double
// around it, the real bundles loaded through a host of the test's own, and
// doubles of the panels, the alerts and the progress panel.

#include "tests/scripting/ScriptingTestSupport.h"

#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "Zaro/scripting/plugins/PluginProxies.h"
#include "platform/gui/Sheets.h"
#include "plugins/Common/ExportPanels.h"

#include <QtCore/QDir>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

namespace exporttest {

class Proxies : public PluginProxies {
public:
    ZRRecordPtr recordWithKRecord(KRecord* record) override { return ZRRecord::recordWithKRecord(record); }
    ZRDatabasePtr databaseWithKBase(KBase2* kbase) override { return ZRDatabase::databaseWithKBase(kbase); }
    PluginRecordType scriptTypeCodeOfRecord(const KRecord* record) override
    {
        // The leading :: picks the global function, which this method's own name would otherwise
        // hide. That function takes a non-const record, hence the cast.
        return PluginRecordType(::scriptTypeCodeOfRecord(const_cast<KRecord*>(record)));
    }
};

// Answers every panel with the path set (null: cancelled) and keeps the requests.
class Panels : public ExportPanels {
public:
    QString answer;
    QList<Request> requests;
    QString runSavePanel(const Request& request) override
    {
        requests << request;
        return answer;
    }
    QString runFolderPanel(const Request& request) override
    {
        requests << request;
        return answer;
    }
};

class Alerts : public platform::SheetPresenter {
public:
    QList<platform::AlertRequest> alerts;
    void presentAlert(QWidget*, const platform::AlertRequest& request,
                      platform::AlertCompletion completion) override
    {
        // Recorded first, then answered with the default button within the same call, so nothing
        // waits for a click.
        alerts << request;
        if (completion) completion(platform::AlertDefaultReturn);
    }
    void presentSavePanel(QWidget*, const platform::SavePanelRequest&,
                          platform::SavePanelCompletion completion) override
    {
        if (completion) completion(platform::PanelCancelButton, QString());
    }
    void presentNameEditor(QWidget*, const platform::NameEditorRequest&,
                           platform::NameEditorCompletion completion) override
    {
        if (completion) completion(0, QString());
    }
};

// A progress panel that counts as shown.
class ShownView : public ProgressView {
public:
    // Holds only the states passed to showProgress(); later updates are dropped, so the last entry
    // is the panel most recently opened.
    QList<ProgressState> shown;
    bool visible = false;
    void showProgress(const ProgressState& state) override
    {
        shown << state;
        visible = true;
    }
    void updateProgress(const ProgressState&, bool) override {}
    void hideProgress() override { visible = false; }
    bool isProgressVisible() const override { return visible; }
};

class ExportPluginsTest : public scripttest::ScriptingTest {
protected:
    void SetUp() override
    {
        scripttest::ScriptingTest::SetUp();
        auto owned = std::make_unique<ShownView>();
        // The handler owns the view; this raw pointer is valid only as long as progress lives.
        view = owned.get();
        progress = std::make_unique<ZaroProgressHandler>(std::move(owned));
        scripting.progress = progress.get();
        ExportPanels::setShared(&panels);
        platform::setSheetPresenter(&alerts);
        host.setProxies(&proxies);
        host.loadPluginsFromDirectory(QStringLiteral(ZARO_BUNDLES_DIR));
    }
    void TearDown() override
    {
        // The shared pointers are cleared first, so neither the base class's teardown nor the next
        // test can reach a dead double.
        platform::setSheetPresenter(nullptr);
        ExportPanels::setShared(nullptr);
        scripting.progress = nullptr;
        scripttest::ScriptingTest::TearDown();
    }

    // The loaded class of that name among the list.
    static QObject* pluginNamed(const QList<QObject*>* list, const char* name)
    {
        // A null list is accepted and gives null, as does a name that is not found.
        if (list)
            for (QObject* plugin : *list)
                if (KBase2Plugins::classNameOfPlugin(plugin) == QLatin1String(name)) return plugin;
        return nullptr;
    }

    KRecord* richNote(const QString& name, const QTextDocument& document, KRecord* parent = nullptr)
    {
        KBase2::CreateOptions o;
        o.name = name;
        o.group = parent ? parent : kbase->rootGroup();
        return kbase->createRichText(&document, QVariantMap(), o);
    }

    static ZRRecordList proxies_(const QList<KRecord*>& records)
    {
        ZRRecordList list;
        for (KRecord* record : records) list << ZRRecord::recordWithKRecord(record);
        return list;
    }

    // Declared before the host, so it is destroyed after the host that points to it.
    Proxies proxies;
    KBase2Plugins host;
    Panels panels;
    Alerts alerts;
    ShownView* view = nullptr;
    std::unique_ptr<ZaroProgressHandler> progress;
};

} // namespace exporttest
