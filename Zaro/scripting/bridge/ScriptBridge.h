#pragma once
// Scripts inside the program: one QJSEngine whose global "app" is the
// application object (its properties and command handlers) and whose
// records and databases are the proxies of the script surface. Script
// values cross both ways by value: strings, numbers, truth values, dates,
// arrays, dictionaries, data (ArrayBuffer) and proxies; a JS null or
// undefined is the null value. Handlers check their arguments themselves, so
// a wrong type from a script logs the handler's invalid-argument line and
// answers null, exactly as a call from C++ does.
//
// Main thread only. A script's uncaught error is logged with its file and
// line and ends only that script.

#include "Zaro/scripting/bridge/DownloadCommands.h"
#include "Zaro/scripting/proxies/ScriptValues.h"
#include "Zaro/scripting/proxies/VarnoApplication.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/QJSEngine>
#include <QtQml/QJSValue>

#include <optional>

class ScriptBridge;

// The "app" object of scripts. Method names are the handlers' selectors
// with their labels, so that a script reads like the command it sends.
class ScriptApplication : public QObject {
    Q_OBJECT
    Q_PROPERTY(QJSValue databases READ databases)
    Q_PROPERTY(QJSValue currentDatabase READ currentDatabase)
    Q_PROPERTY(QJSValue incomingGroup READ incomingGroup)
    Q_PROPERTY(QJSValue currentGroup READ currentGroup)
    Q_PROPERTY(QJSValue labels READ labels)
    Q_PROPERTY(bool didFinishStartup READ didFinishStartup)
public:
    explicit ScriptApplication(ScriptBridge& bridge);

    QJSValue databases() const;
    QJSValue currentDatabase() const;
    QJSValue incomingGroup() const;
    QJSValue currentGroup() const;
    QJSValue labels() const;
    bool didFinishStartup() const;

    // --- Creating ------------------------------------------------------------------------
    Q_INVOKABLE QJSValue createLinkCmdNameURLInGroup(const QJSValue& name, const QJSValue& URL,
                                                     const QJSValue& inGroup);
    Q_INVOKABLE QJSValue createGroupCmdNameInGroup(const QJSValue& name, const QJSValue& inGroup);
    Q_INVOKABLE QJSValue createSmartGroupCmdNameInGroup(const QJSValue& name,
                                                        const QJSValue& inGroup);
    // properties: "type" (four-character code as string or number), "name",
    // "URL", "comment", "path", "aliases", "content", "data", "label",
    // "creation", "modification".
    Q_INVOKABLE QJSValue createRecordWithInGroup(const QJSValue& properties,
                                                 const QJSValue& inGroup);
    Q_INVOKABLE QJSValue createWebDocumentCmdFromReferrerUserAgentNameInGroup(
        const QJSValue& URL, const QJSValue& referrer, const QJSValue& userAgent,
        const QJSValue& name, const QJSValue& inGroup);
    Q_INVOKABLE QJSValue createPDFDocumentCmdFromReferrerUserAgentNamePaginatedWidthInGroup(
        const QJSValue& URL, const QJSValue& referrer, const QJSValue& userAgent,
        const QJSValue& name, bool paginated, int width, const QJSValue& inGroup);

    // --- Editing ---------------------------------------------------------------------------
    Q_INVOKABLE QJSValue moveRecordCmdFromTo(const QJSValue& record, const QJSValue& from,
                                             const QJSValue& to);
    Q_INVOKABLE QJSValue replicateRecordCmdToGroup(const QJSValue& record, const QJSValue& to);
    Q_INVOKABLE QJSValue duplicateRecordCmdToGroup(const QJSValue& record, const QJSValue& to);
    Q_INVOKABLE bool deleteRecordCmdInGroup(const QJSValue& record, const QJSValue& inGroup);

    // --- Looking up ------------------------------------------------------------------------
    Q_INVOKABLE QJSValue getRecordWithUUIDCmd(const QJSValue& UUID, bool lookupAllKnownDatabases);
    Q_INVOKABLE QJSValue getRecordWithIDCmdInDatabase(const QJSValue& ID,
                                                      const QJSValue& inDatabase);
    Q_INVOKABLE QJSValue getRecordAtLocationCmdInDatabase(const QJSValue& location,
                                                          const QJSValue& inDatabase);
    Q_INVOKABLE QJSValue getGroupCmdNameInGroup(const QJSValue& name, const QJSValue& inGroup);
    Q_INVOKABLE QJSValue lookupURLCmdInDatabase(const QJSValue& URL, const QJSValue& inDatabase);
    Q_INVOKABLE QJSValue findTagsCmdAnySortingInDatabase(const QJSValue& tags, bool any,
                                                         int sorting, const QJSValue& inDatabase);
    Q_INVOKABLE QJSValue findTermCmdInGroup(const QJSValue& term, const QJSValue& inGroup);

    // --- Elements of a record (proxies hold no lists of their own) ---------------------------
    Q_INVOKABLE QJSValue childrenOf(const QJSValue& record);
    Q_INVOKABLE QJSValue parentsOf(const QJSValue& record);

    Q_INVOKABLE QJSValue getRecordWithUUIDCmdInDatabase(const QJSValue& UUID,
                                                         const QJSValue& inDatabase);
    Q_INVOKABLE bool existsRecordAtCmdInDatabase(const QJSValue& location, const QJSValue& inDatabase);
    Q_INVOKABLE QJSValue createLocationCmdInDatabase(const QJSValue& location,
                                                     const QJSValue& inDatabase);
    // field: "comment", "file" or "path".
    Q_INVOKABLE QJSValue lookupRecordsCmdWithInDatabase(const QJSValue& field, const QJSValue& value,
                                                        const QJSValue& inDatabase);
    Q_INVOKABLE QJSValue similarRecordsCmd(const QJSValue& record);
    Q_INVOKABLE QJSValue classifyRecordCmd(const QJSValue& record);
    Q_INVOKABLE QJSValue convertRecordCmdToInGroup(const QJSValue& record, const QJSValue& to,
                                                   const QJSValue& inGroup);
    Q_INVOKABLE QJSValue mergeRecordsCmdInGroup(const QJSValue& records, const QJSValue& inGroup);

    // --- Import, export, maintenance --------------------------------------------------------
    Q_INVOKABLE QJSValue importPathCmdToGroup(const QJSValue& path, const QJSValue& toGroup);
    Q_INVOKABLE QJSValue indicatePathCmdToGroup(const QJSValue& path, const QJSValue& toGroup);
    Q_INVOKABLE QJSValue exportRecordCmdToPath(const QJSValue& record, const QJSValue& toPath);
    Q_INVOKABLE double verifyDatabaseCmd(const QJSValue& database);
    Q_INVOKABLE bool optimizeDatabaseCmd(const QJSValue& database);
    // Mirrors what changed in source since its last run into destination.
    Q_INVOKABLE bool synchronizeFromDatabaseToDatabase(const QJSValue& source, const QJSValue& destination);
    Q_INVOKABLE bool flushDatabaseCmd(const QJSValue& database);
    Q_INVOKABLE bool backupDatabaseCmdToPathIncludingFiles(const QJSValue& database,
                                                           const QJSValue& toPath, bool files);

    // --- Elements of a database --------------------------------------------------------------
    Q_INVOKABLE QJSValue rootOf(const QJSValue& database);
    Q_INVOKABLE QJSValue incomingGroupOf(const QJSValue& database);
    Q_INVOKABLE QJSValue trashGroupOf(const QJSValue& database);
    Q_INVOKABLE QJSValue tagsGroupOf(const QJSValue& database);
    Q_INVOKABLE QJSValue contentsOf(const QJSValue& database);
    Q_INVOKABLE QJSValue treeOfGroupsOf(const QJSValue& database);

    // --- Log and progress -----------------------------------------------------------------
    Q_INVOKABLE bool logItemCmdInfo(const QJSValue& item, const QJSValue& info);
    Q_INVOKABLE QJSValue showProgressCmdTitleStepsDisplayImmediately(const QJSValue& title,
                                                                    int steps, bool immediately);
    Q_INVOKABLE bool stepProgressCmd(const QJSValue& text, bool immediately);
    Q_INVOKABLE bool hideProgressCmd();

    // --- Downloads (options: "referrer", "agent", "post", "user", "password",
    // "encoding", "width", "paginated") ------------------------------------------------------
    Q_INVOKABLE QJSValue downloadURL(const QJSValue& URL, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue downloadMarkupFrom(const QJSValue& URL, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue downloadPDFFrom(const QJSValue& URL, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue downloadWebArchiveFrom(const QJSValue& URL,
                                                const QJSValue& options = QJSValue());

    // --- Windows ---------------------------------------------------------------------------
    Q_INVOKABLE bool openWindowCmd(const QJSValue& record);

    VarnoApplication& handlers() { return m_app; }

private:
    QVariant arg(const QJSValue& value) const;
    QJSValue answer(const ZRRecordPtr& record) const;
    QJSValue answer(const ZRRecordList& records) const;
    QJSValue answer(const std::optional<ZRRecordList>& records) const;
    ZRDatabasePtr databaseOf(const QJSValue& value, const char* selector) const;

    QVariantMap options(const QJSValue& value) const;

    ScriptBridge& m_bridge;
    VarnoApplication m_app;
    DownloadCommands m_downloads;
};

class ScriptBridge : public QObject {
    Q_OBJECT
public:
    explicit ScriptBridge(QObject* parent = nullptr);
    ~ScriptBridge() override;

    QJSEngine& engine() { return m_engine; }
    ScriptApplication& application() { return *m_application; }

    // Runs source; the result, or an undefined value after a logged error.
    // *failed tells which.
    QJSValue evaluate(const QString& source, const QString& fileName = QString(),
                      bool* failed = nullptr);
    // Runs a script file; NO (logged) when it cannot be read or fails.
    bool runScriptFile(const QString& path);

    // Arrays and dictionaries nested deeper, or arrays longer, are no
    // script values (a cyclic object would otherwise never end).
    static constexpr int kMaximumDepth = 64;
    static constexpr int kMaximumLength = 1 << 22;

    // Script value to the surface's QVariant form, and back.
    QVariant toScriptValue(const QJSValue& value) const { return toScriptValue(value, 0); }
    QJSValue fromScriptValue(const QVariant& value);

    static ScriptBridge& shared();

private:
    QVariant toScriptValue(const QJSValue& value, int depth) const;

    QJSEngine m_engine;
    ScriptApplication* m_application = nullptr;
};
