#pragma once
// The fixture of the tests that open packages through the database object:
// alerts answered by a script, services that record what the database asks
// of the program, and databases opened as the shell opens them.

#include "DatabaseTestSupport.h"

#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/database/ProgressHandler.h"
#include "frameworks/kernel/Node.h"
#include "platform/PropertyList.h"

#include <QtCore/QDirIterator>

#include <optional>

namespace dbtest {

// Answers alerts with scripted buttons and records what was shown.
class ScriptedInteraction : public KBaseInteraction {
public:
    struct Alert {
        QString title;
        QString message;
        QStringList buttons;
    };
    std::vector<Alert> alerts;
    QList<int> answers; // taken in order; the default button when used up
    bool loginAnswer = false;
    QString typedUser, typedPassword;
    QStringList loginInfos;
    int panels = 0;
    KRecord* destination = nullptr;
    KRecord* selectDestinationGroup(QString*, QStringList*) override
    {
        ++panels;
        return destination;
    }

    int runCriticalAlert(const QString& title, const QString& message,
                         const QStringList& buttons) override
    {
        alerts.push_back({title, message, buttons});
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
    // The alert of a holder alive on this computer: answer 1 asks to see it.
    bool runInUseAlert(const QString& title, const QString& message) override
    {
        alerts.push_back({title, message, {}});
        return !answers.isEmpty() && answers.takeFirst() == 1;
    }
    bool askForLogin(const QString&, const QString& info, QString* user, QString* password) override
    {
        loginInfos << info;
        *user = typedUser;
        *password = typedPassword;
        return loginAnswer;
    }
};

// The recording services, also for the metadata files and plug-ins.
class OpenServices : public dbtest::FakeServices {
public:
    using FakeServices::FakeServices;
    int backupsToKeep = 3;
    int mode = 2;
    int destination = 2;
    bool progressRuns = false;
    int destinationMode() const override { return destination; }
    bool isProgressStarted() const override { return progressRuns; }
    void writeMissingMetaDataFiles(KBase2&, bool check) override
    {
        events << QStringLiteral("missing %1").arg(check ? "checked" : "unchecked");
    }
    void writeAllMetaDataFiles(KBase2&, bool) override { events << QStringLiteral("all"); }
    void removeAllMetaDataFiles(KBase2&) override { events << QStringLiteral("remove metadata"); }
    void resetUndoBuffer(KBase2&) override { events << QStringLiteral("reset undo"); }
    void invalidateWindows(KBase2&) override { events << QStringLiteral("windows"); }
    void enableStream(KBase2&) override { events << QStringLiteral("stream on"); }
    // The databases whose files were flushed, in order.
    QStringList flushed;
    void updateMetaDataFiles(KBase2& kbase) override
    {
        FakeServices::updateMetaDataFiles(kbase);
        flushed << kbase.fileName();
    }
    void reinitializePlugins(int reason) override
    {
        events << QStringLiteral("plugins %1").arg(reason);
    }
    int numberOfArchivedBackups() const override { return backupsToKeep; }
    QList<quint32> pathUpdates;
    QString pathsFrom, pathsTo;
    bool updatePathOfRecord(KRecord& record, const QString& from, const QString& to) override
    {
        pathUpdates << record.krecordID();
        pathsFrom = from;
        pathsTo = to;
        return true;
    }
    std::vector<KBaseSmartGroupConditions> smartGroups;
    QList<KRecord*> smartGroupParents;
    QList<KRecord*> madeSmartGroups;
    KRecord* createSmartGroup(KBase2& kbase, const KBaseSmartGroupConditions& conditions,
                              KRecord* parent) override
    {
        smartGroups.push_back(conditions);
        smartGroupParents << parent;
        auto* record =
            dynamic_cast<KRecord*>(kbase.databaseNet()->createRow(QList<kernel::Node*>{}));
        if (record) record->setContentType(SmartGroupType);
        madeSmartGroups << record;
        return record;
    }
    int backupMode() const override { return mode; }
};

class HeadlessProgress : public ProgressHandler {
public:
    bool isProgressStarted() const override { return false; }
    void beginProgress(const QString&, int, bool, bool, bool) override {}
    void resetProgress(const QString&, int, bool) override {}
    void endProgress() override {}
    void setInfo(const QString&) override {}
};

class OpenCloseTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        KBaseServices::setShared(&openServices);
        KBaseInteraction::setShared(&interaction);
    }
    void TearDown() override
    {
        for (auto& kbase : owned)
            if (kbase->isValid()) kbase->closeAndInvalidateDatabase(false);
        owned.clear();
        KBaseInteraction::setShared(nullptr);
        DatabaseTest::TearDown();
    }

    KBase2* open(const QString& package, int* result = nullptr, ProgressHandler* progress = nullptr)
    {
        owned.push_back(KBase2::KBase());
        const int answer = owned.back()->openDatabaseAtPath(package, progress, true, true, true);
        if (result) *result = answer;
        return owned.back().get();
    }

    QVariantMap settingsFile(const QString& package)
    {
        return platform::PropertyList::readFile(package + "/Settings.plist").toMap();
    }

    int groupsWithTable(KBase2& kbase, const QString& name)
    {
        int count = 0;
        kernel::Net* net = kbase.databaseNet();
        for (kernel::Node* node = net->firstNeuronOfType(kernel::RowType);
             node && node->net() == net; node = node->nextNeuron())
            if (auto* record = dynamic_cast<KRecord*>(node))
                if (record->childTableNameIsEqualToString(name)) ++count;
        return count;
    }

    OpenServices openServices{clock};
    ScriptedInteraction interaction;
    std::vector<std::unique_ptr<KBase2>> owned;
};

// Every file and folder below folder, relative, sorted.
inline QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace dbtest
