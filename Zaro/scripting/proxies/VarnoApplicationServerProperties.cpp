/*
 * Answers what scripts ask of the application object by passing each question on: database lists
 * go to ZRDatabase, groups come from KBase2 and are wrapped as ZRRecord proxies, and preferences,
 * startup state and panels are reached through the shared ScriptingServices. Nothing is cached
 * here, so a script that reads a property twice may get two different answers.
 */
#include "Zaro/scripting/proxies/VarnoApplication.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/scripting/proxies/ScriptingServices.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"

VarnoApplication::VarnoApplication(QObject* parent) : QObject(parent) {}

VarnoApplication::~VarnoApplication() = default;

ZRDatabaseList VarnoApplication::databases() const
{
    return ZRDatabase::databases();
}

ZRDatabasePtr VarnoApplication::valueInDatabasesAtIndex(quint32 index) const
{
    return ZRDatabase::getDatabaseAtIndex(index);
}

ZRDatabaseList VarnoApplication::sharedDatabases() const
{
    return ZRDatabase::sharedDatabases();
}

ZRDatabasePtr VarnoApplication::currentdatabase() const
{
    return ZRDatabase::currentDatabase();
}

ZRDatabasePtr VarnoApplication::inbox() const
{
    return ZRDatabase::databaseWithKBase(KBase2::inbox());
}

ZRRecordPtr VarnoApplication::incomingGroup() const
{
    return ZRRecord::recordWithKRecord(KBase2::currentIncomingGroup());
}

ZRRecordPtr VarnoApplication::currentGroup() const
{
    // With no current database there is nothing to fall back on, so the answer is null; otherwise
    // the group reported by the services wins over the incoming group.
    KBase2* kbase = KBase2::currentKBase();
    if (!kbase) return nullptr;
    KRecord* group = ScriptingServices::shared().currentGroup(kbase);
    return ZRRecord::recordWithKRecord(group ? group : kbase->incomingGroup());
}

ZRRecordPtr VarnoApplication::incomingGroupForExternalSources() const
{
    // A property read never opens a panel.
    return ZRRecord::recordWithKRecord(KBase2::destinationForServices(false));
}

QVariantList VarnoApplication::labels() const
{
    ZaroPreferences* preferences = ScriptingServices::shared().preferences();
    QVariantList list;
    // The list has seven entries whatever is configured, so label n sits at index n - 1. Without
    // preferences an entry carries only its Number.
    for (int label = 1; label <= 7; ++label) {
        QVariantMap entry;
        entry.insert(QStringLiteral("Number"), quint32(label));
        if (preferences) {
            const QColor color = preferences->labelColor(label);
            // HexRgb drops the alpha channel: a half-transparent red is reported as "#ff0000".
            if (color.isValid()) entry.insert(QStringLiteral("Color"), color.name(QColor::HexRgb));
            const QString description = preferences->labelDescription(label);
            // Only a null description is left out; an empty one is still inserted.
            if (!description.isNull())
                entry.insert(QStringLiteral("Description"), description);
        }
        list << entry;
    }
    return list;
}

bool VarnoApplication::shouldAutoClassifyNewNotes() const
{
    ZaroPreferences* preferences = ScriptingServices::shared().preferences();
    return preferences && preferences->autoclassifyNotes();
}

bool VarnoApplication::didFinishStartup() const
{
    return ScriptingServices::shared().didFinishStartup();
}

bool VarnoApplication::orderFrontPreferencesPanelWithIdentifier(const QString& identifier)
{
    ScriptingServices& services = ScriptingServices::shared();
    // The application comes to the front only once the panel was ordered in, so a failed request
    // does not take the focus.
    if (!services.orderFrontPreferencesPanel(identifier)) return false;
    services.activateApplication();
    return true;
}
