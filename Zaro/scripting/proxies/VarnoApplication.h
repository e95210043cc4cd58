#pragma once
// The application object as scripts and plug-ins see it: its properties
// and its command handlers. Handlers take and answer only proxies, strings,
// numbers, dates, data, arrays and dictionaries (script values, see
// ScriptValues.h), check each argument's class themselves and report a
// failure by answering null, NO or 0 with at most one log line. Main thread
// only; every handler returns when its work is done.

#include "Zaro/scripting/proxies/ScriptValues.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

class KBase2;
class KRecord;

class VarnoApplication : public QObject {
    Q_OBJECT
public:
    // The index that appends to a group.
    static constexpr quint32 kAppend = 2147483647;

    explicit VarnoApplication(QObject* parent = nullptr);
    ~VarnoApplication() override;

    // --- Properties (VarnoApplicationServerProperties.cpp) ----------------------------
    ZRDatabaseList databases() const;
    ZRDatabasePtr valueInDatabasesAtIndex(quint32 index) const;
    ZRDatabaseList sharedDatabases() const;
    ZRDatabasePtr currentdatabase() const;
    // There is no separate global inbox: always null.
    ZRDatabasePtr inbox() const;
    ZRRecordPtr incomingGroup() const;
    ZRRecordPtr currentGroup() const;
    ZRRecordPtr incomingGroupForExternalSources() const;
    // Seven dictionaries, labels 1 to 7: "Number", and "Color" ("#rrggbb")
    // and "Description" where set.
    QVariantList labels() const;
    bool shouldAutoClassifyNewNotes() const;
    bool didFinishStartup() const;
    bool orderFrontPreferencesPanelWithIdentifier(const QString& identifier);

    // --- Creating records (VarnoApplicationCreateCommands.cpp) ----------------------
    // The record type codes, plus "pPDF" and "txt "; "tabl" and others make
    // nothing.
    struct CreateRecordCmdType {
        QVariant type; // four-character code (number) or its string
        QVariant name, aliases, path, URL, comment, creation, modification;
        int label = 0;
        QVariant content, data, columns, cells, script;
        QVariant inGroup;
    };
    ZRRecordPtr createRecordCmdType(const CreateRecordCmdType& arguments);
    // The type identifier instead of the code.
    ZRRecordPtr createRecordCmdUTI(const QVariant& UTI, const CreateRecordCmdType& arguments);
    ZRRecordPtr createLinkCmdName(const QVariant& name, const QVariant& aliases,
                                  const QVariant& path, const QVariant& URL,
                                  const QVariant& comment, const QVariant& creation,
                                  const QVariant& modification, int label,
                                  const QVariant& script, const QVariant& inGroup);
    ZRRecordPtr createLinkCmdName(const QVariant& name, const QVariant& URL,
                                  const QVariant& inGroup);
    struct CreateGroupCmd {
        QString command;
        QVariant name;
        QString table;
        bool exclude = false;
        QVariant aliases, path, URL, comment, creation, modification;
        int label = 0;
        QVariant script;
        QVariant inGroup;
    };
    ZRRecordPtr createGroupCmd(const CreateGroupCmd& arguments);
    ZRRecordPtr createGroupCmdName(const QVariant& name, const QVariant& inGroup);
    ZRRecordPtr createThreadGroupCmdName(const QVariant& name, const QVariant& inGroup);
    ZRRecordPtr createSmartGroupCmdName(const QVariant& name, const QVariant& aliases,
                                        const QVariant& comment, const QVariant& creation,
                                        const QVariant& modification, int label,
                                        const QVariant& inGroup);
    ZRRecordPtr createSmartGroupCmdName(const QVariant& name, const QVariant& inGroup);
    ZRRecordPtr createGroupCmdIdentifier(const QVariant& identifier, const QVariant& name,
                                         const QVariant& inGroup);
    ZRRecordPtr createWebDocumentCmdFrom(const QVariant& URL, const QVariant& referrer,
                                         const QVariant& userAgent, const QVariant& name,
                                         const QVariant& inGroup);
    ZRRecordPtr createPDFDocumentCmdFrom(const QVariant& URL, const QVariant& referrer,
                                         const QVariant& userAgent, const QVariant& name,
                                         bool paginated, int width, const QVariant& inGroup);
    ZRRecordPtr createWebDocumentCmdWith(const QVariant& data, const QVariant& name,
                                         const QVariant& URL, const QVariant& inGroup);
    ZRRecordPtr createRecordCmdName(const QVariant& name, const QVariant& fileContents,
                                    const QVariant& pathExtension, const QVariant& inGroup);
    ZRRecordPtr createLocationCmd(const QVariant& location, const QVariant& inDatabase);
    ZRRecordPtr pasteCmd(const QVariant& pasteboard, const QVariant& name, const QVariant& to);
    ZRRecordPtr pasteCmdTo(const QVariant& to);
    // mode 0 imports ("import"), 1 indexes in place ("indicate").
    ZRRecordPtr importPathCmd(const QVariant& path, const QVariant& toGroup, const QVariant& what,
                              int mode, const QVariant& placeholders, bool select);
    static quint32 importMaskForCode(const QVariant& what);

    // --- Editing records ------------------------------------------------------------
    ZRRecordPtr convertRecordCmd(const QVariant& record, const QVariant& to,
                                 const QVariant& inGroup = QVariant());
    ZRRecordPtr replicateRecordCmd(const QVariant& record, const QVariant& toGroup);
    ZRRecordPtr duplicateRecordCmd(const QVariant& record, const QVariant& toGroup);
    ZRRecordPtr moveRecordCmd(const QVariant& record, const QVariant& fromGroup,
                              const QVariant& toGroup);
    bool deleteRecordCmd(const QVariant& record, const QVariant& inGroup);
    ZRRecordPtr mergeRecordsCmd(const QVariant& records, const QVariant& inGroup);
    bool createThumbnailCmd(const QVariant& record) { return _thumbnailOperation(0, record); }
    bool updateThumbnailCmd(const QVariant& record) { return _thumbnailOperation(1, record); }
    bool deleteThumbnailCmd(const QVariant& record) { return _thumbnailOperation(2, record); }
    bool _thumbnailOperation(int operation, const QVariant& record);

    // --- Look-ups (VarnoApplicationLookupCommands.cpp) ------------------------------
    ZRRecordPtr getRecordWithUUIDCmd(const QVariant& UUID, bool lookupAllKnownDatabases);
    ZRRecordPtr getRecordWithUUIDCmdInDatabase(const QVariant& UUID, const QVariant& inDatabase);
    ZRRecordPtr getRecordWithIDCmd(quint32 ID, const QVariant& inDatabase);
    ZRRecordPtr getRecordAtLocationCmd(const QVariant& location, const QVariant& inDatabase);
    bool existsLocationCmd(const QVariant& location, const QVariant& inDatabase);
    ZRRecordPtr getGroupCmdName(const QVariant& name, const QVariant& inGroup);
    ZRRecordPtr getGroupCmdIdentifier(const QVariant& identifier, const QVariant& inDatabase);
    // The URL value itself, a record proxy, or null.
    QVariant destinationOfLink(const QVariant& link, const QVariant& named,
                               const QVariant& inDatabase);
    enum class Field { Comment, File, Path, URL };
    bool existsCmdInGroup(Field field, const QVariant& value, const QVariant& inGroup);
    bool existsCmdInDatabase(Field field, const QVariant& value, const QVariant& inDatabase);
    // Comment, file or path (the URL has its own rule).
    ZRRecordList lookupCmd(Field field, const QVariant& value, const QVariant& inDatabase);
    ZRRecordList lookupURLCmd(const QVariant& URL, const QVariant& inDatabase);
    ZRRecordList findTagsCmd(const QVariant& tags, bool any, int sorting,
                             const QVariant& inDatabase);

    // --- Search, see-also, classification -----------------------------------------------
    struct FindTermCmd {
        QVariant term;
        int comparison = 1;
        int within = 0x20;
        quint32 label = 0x7FFFFFFF;
        int checked = -1;
        int locked = -1;
        int unread = -1;
        double age = 0.0;
        QVariant inGroup;
        QStringList* strings = nullptr;
        bool onlyContents = false;
        int sorting = 6;
    };
    // Null when there is no database; proxies carry the search signal.
    std::optional<ZRRecordList> findTermCmd(const FindTermCmd& arguments);
    std::optional<ZRRecordList> findTermInDatabasesCmd(const FindTermCmd& arguments);
    std::optional<ZRRecordList> findTermInSharedDatabasesCmd(const FindTermCmd& arguments);
    std::optional<ZRRecordList> similarContentsCmd(const QVariant& text, const QVariant& inDatabase);
    std::optional<ZRRecordList> similarRecordsCmd(const QVariant& record);
    std::optional<ZRRecordList> classifyRecordCmd(const QVariant& record);

    // --- Maintenance -----------------------------------------------------------------
    // Errors + checksum failures + missing files; 0 also for a closed
    // database or a wrong argument (logged, so it never reads as sound).
    quint32 verifyDatabaseCmd(const QVariant& database);
    bool optimizeDatabaseCmd(const QVariant& database);
    bool compressDatabaseCmd(const QVariant& database, const QVariant& toPath);
    bool backupDatabaseCmd(const QVariant& database, const QVariant& toPath, bool includingFiles);
    bool flushDatabaseCmd(const QVariant& database);
    bool synchronizeRecordCmd(const QVariant& record);
    bool synchronizeMetaDataCacheForRecordCmd(const QVariant& record);
    QString exportRecordCmd(const QVariant& record, const QVariant& toPath);
    bool exportRecordCmdToFile(const QVariant& record, const QVariant& toFile);

    // --- Progress, log and dialogs ------------------------------------------------------
    QVariant showProgressCmdTitle(const QVariant& title, int steps, bool displayImmediately,
                                  bool cancelButton = false);
    bool stepProgressCmd(const QVariant& text, bool displayImmediately);
    bool stepProgressCmdRecord(const QVariant& record);
    bool hideProgressCmd();
    bool shouldStopProgressCmd();
    bool logFileCmd(const QVariant& path, const QVariant& info);
    bool logItemCmd(const QVariant& item, const QVariant& info);
    bool enterUserCmd(QString* user, QString* password, const QVariant& info);
    QString enterNameCmd(const QVariant& name, const QVariant& title, const QVariant& description);

    // --- Windows and tabs ------------------------------------------------------------------
    QObject* openWindowCmd(const QVariant& record);
    QObject* openTabCmdRecord(const QVariant& record, const QVariant& inWindow);
    QObject* openTabCmdURL(const QVariant& URL, const QVariant& referrer, const QVariant& inWindow);

    // --- Synchronisation between databases (defined in Zaro/exchange/legacy,
    // library zarolegacy; for scripts and plug-ins) -------------------------------------
    // Since the source's last successful synchronisation (the first time:
    // since it was opened); a success remembers now for the source.
    bool synchronizeFromDatabase(const ZRDatabasePtr& source, const ZRDatabasePtr& destination);
    // Mirrors the records of source added, modified or changed since the
    // date into destination by UUID, and deletes destination records whose
    // UUID the source lacks. NO for missing or identical databases or date,
    // and when a record could not be carried over or the source's records
    // could not be listed (nothing of the destination is deleted then).
    bool synchronizeFromDatabase(const ZRDatabasePtr& source, const ZRDatabasePtr& destination,
                                 const QDateTime& since);
    // The end of each source's last successful run, by its UUID.
    static QHash<QString, QDateTime>& lastSynchronizationDates();
    // --- End of synchronisation.

private:
    // The database argument: its proxy's database, else the current one.
    static KBase2* databaseArgument(const QVariant& database, const char* selector);
};
