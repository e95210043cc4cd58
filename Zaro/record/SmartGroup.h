#pragma once
// SmartGroup: the conditions of one smart group (a saved search), its view
// settings, its cached count of results and its dictionary form
// (SmartGroup.cpp); its byte block behind the record's "SMGR" tag
// (SmartGroupBinary.cpp); its date bounds, reload rules and tree rules
// (SmartGroupEvaluation.cpp). Evaluating it against a database is
// KBase2::findSmartGroup (Zaro/search/KBase2SmartGroups.cpp), reached from
// here through SmartGroupDatabases. docs/database.md ("Smart groups and
// tags") describes the model and the byte block.

#include "Zaro/record/KRecordPrivate.h"
#include "frameworks/kernel/Kernel.h"

#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KBase2;
class KRecord;
class SmartGroup;

using SmartGroupRef = std::shared_ptr<SmartGroup>;

// What smart groups and tags ask of the open databases' search concern:
// finding databases and records by UUID, the evaluation itself, and the tag
// groups a tags operand names (the database library, below the search,
// answers KRecordBase::prepareTags with it). The search library installs
// the one implementation when it loads; without it no database is open to a
// smart group, nothing is evaluated and no tags are prepared.
class SmartGroupDatabases {
public:
    virtual ~SmartGroupDatabases();
    // The open database whose UUID this is (kbaseWithUUID:lookup: NO).
    virtual KBase2* kbaseWithUUID(const QString& uuid) const = 0;
    // The database a record belongs to, or null.
    virtual KBase2* kbaseOfRecord(const KRecord* record) const = 0;
    virtual QString UUIDOfKBase(const KBase2* kbase) const = 0;
    virtual KRecord* recordWithUUID(KBase2* kbase, const QString& uuid) const = 0;
    // findSmartGroup:forRecord:inGroup: of kbase, and the class form over
    // every open database (kbase null).
    virtual std::optional<kernel::NodeArray> findSmartGroup(KBase2* kbase, SmartGroup& group,
                                                            KRecord* record, KRecord* scope) = 0;
    virtual std::optional<QList<KRecord*>> prepareTags(KBase2& kbase, const QVariant& tags,
                                                       KRecord* record, bool replicate,
                                                       bool move) = 0;

    static SmartGroupDatabases* shared();
    static void setShared(SmartGroupDatabases* databases);
};

class SmartGroup : public SmartGroupForm, public std::enable_shared_from_this<SmartGroup> {
public:
    // Record kinds beyond the content types.
    static constexpr qint8 kAnyKind = 63;
    static constexpr qint8 kMovieKind = 120;
    static constexpr qint8 kSoundKind = 121;
    static constexpr qint8 kEmailKind = 122;
    static constexpr qint8 kAnyDocumentKind = 127;
    // The field mask of setTerm that means every text field.
    static constexpr quint32 kEveryField = 0xFFFFFFFFu;
    // The five text fields (title, URL, comment, metadata, text; the term
    // search's KFindSearchable): a mask that holds them all is a search of
    // every field too.
    static constexpr quint32 kTextFields = 0x3D;
    // How many smart groups a chain (or a scope of smart groups) may hold.
    static constexpr int kMaxChainDepth = 16;
    // The separator of tag names in the tags condition.
    static QString tagsSeparator() { return QStringLiteral(",\n"); }

    SmartGroup() = default;
    // initWithData: and initWithDictionary:.
    static SmartGroupRef withData(const QByteArray& data);
    static SmartGroupRef withDictionary(const QVariantMap& dictionary);
    // smartGroupNamed:label:checked:locked:unread:contentType: and
    // smartGroupNamed:modification:contentType:.
    static SmartGroupRef smartGroupNamed(const QString& name, quint32 label, qint8 checked,
                                         qint8 locked, qint8 unread, qint8 contentType);
    static SmartGroupRef smartGroupNamed(const QString& name, qint8 modification,
                                         qint8 contentType);

    // --- Accessors ------------------------------------------------------------
    QString name() const { return _name; }
    qint8 condition() const { return _condition; }
    quint8 comparison() const { return _comparison; }
    QString all() const { return _all; }
    QString title() const { return _title; }
    QString text() const { return _text; }
    QString comment() const { return _comment; }
    QString stringURL() const { return _url; }
    QString path() const { return _path; }
    QString metaData() const { return _metaData; }
    const QVariantMap& metaDataDictionary() const { return _kMD; }
    QString tags() const { return _tags; }
    QString databaseUUID() const { return _databaseUUID; }
    QString groupUUID() const { return _groupUUID; }
    SmartGroupRef smartGroup() const { return _smartGroup; }
    quint32 label() const { return _label; }
    bool labelNot() const { return _labelNot != 0; }
    qint8 contentType() const { return _contentType; }
    bool contentTypeNot() const { return _contentTypeNot != 0; }
    qint8 checked() const { return _checked; }
    qint8 locked() const { return _locked; }
    qint8 unread() const { return _unread; }
    qint8 replicant() const { return _replicant; }
    qint8 duplicate() const { return _duplicate; }
    qint8 indexed() const { return _indexed; }
    qint8 containsAliases() const { return _containsAliases; }
    qint8 containsComment() const { return _containsComment; }
    qint8 containsMetaData() const { return _containsMetaData; }
    qint8 containsScript() const { return _containsScript; }
    qint8 dummy() const { return _dummy; }
    qint8 addition() const { return _addition; }
    qint8 creation() const { return _creation; }
    qint8 modification() const { return _modification; }
    qint8 opening() const { return _opening; }
    double interval() const { return _interval; }
    quint32 width() const { return _width; }
    qint8 widthOperator() const { return _widthOperator; }
    quint32 height() const { return _height; }
    qint8 heightOperator() const { return _heightOperator; }
    quint32 wordCount() const { return _wordCount; }
    qint8 wordCountOperator() const { return _wordCountOperator; }
    quint64 size() const { return _size; }
    qint8 sizeOperator() const { return _sizeOperator; }
    double duration() const { return _duration; }
    qint8 durationOperator() const { return _durationOperator; }

    // --- Setters (the strings are kept as given; nothing else checks) ---------
    void setName(const QString& name) { _name = name; }
    void setAll(const QString& term) { _all = term; }
    void setTitle(const QString& term) { _title = term; }
    void setText(const QString& term) { _text = term; }
    void setComment(const QString& term) { _comment = term; }
    void setStringURL(const QString& term) { _url = term; }
    void setPath(const QString& term) { _path = term; }
    void setMetaData(const QString& term) { _metaData = term; }
    void setTags(const QString& tags) { _tags = tags; }
    void setMetaDataDictionary(const QVariantMap& dictionary) { _kMD = dictionary; }
    void setLabel(quint32 label, bool negate);
    void setContentType(qint8 contentType, bool negate);
    void setCondition(qint8 value) { _condition = value; }
    void setComparison(quint8 value) { _comparison = value; }
    void setChecked(qint8 value) { _checked = value; }
    void setLocked(qint8 value) { _locked = value; }
    void setUnread(qint8 value) { _unread = value; }
    void setReplicant(qint8 value) { _replicant = value; }
    void setDuplicate(qint8 value) { _duplicate = value; }
    void setIndexed(qint8 value) { _indexed = value; }
    void setContainsAliases(qint8 value) { _containsAliases = value; }
    void setContainsComment(qint8 value) { _containsComment = value; }
    void setContainsMetaData(qint8 value) { _containsMetaData = value; }
    void setContainsScript(qint8 value) { _containsScript = value; }
    void setAddition(qint8 code) { _addition = code; }
    void setCreation(qint8 code) { _creation = code; }
    void setModification(qint8 code) { _modification = code; }
    void setOpening(qint8 code) { _opening = code; }
    void setInterval(double seconds) { _interval = seconds; }
    // An operator above 5 is stored as -1 (no condition).
    void setWidth(quint32 width, qint8 op);
    void setHeight(quint32 height, qint8 op);
    void setWordCount(quint32 count, qint8 op);
    void setDuration(double seconds, qint8 op);
    void setSize(quint64 bytes, qint8 op);
    // Chains another smart group; NO (and nothing changes) when that would
    // make a cycle or a chain deeper than kMaxChainDepth. Null unchains.
    bool setSmartGroup(const SmartGroupRef& chained);
    // _tags split at ",\n"; nullopt without tags.
    std::optional<QStringList> separatedTags() const;
    // setKBase:group: — the UUIDs of the database and of the group (empty for
    // a missing argument).
    void setKBase(KBase2* kbase, KRecord* group);
    // The open database of _databaseUUID, and the record of _groupUUID in it.
    KBase2* kbase() const;
    KRecord* group() const;
    // setTerm:within:label:checked:locked:unread:.
    void setTerm(const QString& term, quint32 within, quint32 label, qint8 checked, qint8 locked,
                 qint8 unread);

    // --- View settings (SmartGroup(Preferences)) ------------------------------
    QVariantMap& settings();
    bool hasSettings() const { return _settings.has_value(); }
    void setSettings(const std::optional<QVariantMap>& settings) { _settings = settings; }
    int sorting() const;
    bool reverseSorting() const;
    void setSorting(int sorting, bool reverse);
    bool detailedIconView() const;
    void setDetailedIconView(bool detailed);
    QSize thumbSizeForInfo(bool info) const;
    void setThumbSize(unsigned size, bool info);
    int browserView() const;
    void setBrowserView(int view);

    // --- Dictionary form and copies --------------------------------------------
    // "data", and "name" and "settings" when set.
    QVariantMap dictionary() const;
    // The binary form, exactly serializationSize() bytes.
    QByteArray data() const;
    // A new smart group from data(): no name, settings or cached count.
    SmartGroupRef copy() const;

    // --- Validity -----------------------------------------------------------------
    bool hasValidTerms() const;
    bool hasValidMetaDataDictionary() const { return !_kMD.isEmpty(); }
    bool hasValidDate() const;
    bool hasValidAttributes() const;
    bool isValid() const;
    // Whether the chain is free of cycles and no deeper than kMaxChainDepth.
    bool chainIsSound() const;

    // --- Results (the records a smart group has now) ---------------------------------
    // The records the conditions collect now (childrenForRecord:): record is
    // the smart-group record holding these conditions, or null to evaluate in
    // the database of _databaseUUID (every open database without one).
    // nullopt when nothing could be searched. Caches the count.
    std::optional<kernel::NodeArray> childrenForRecord(KRecord* record);
    // The cached count; computed now when not yet known and the smart group
    // needs no word search; otherwise a count not computed answers 0.
    qint32 numberOfResults();
    // The cache itself: -1 while not computed.
    qint32 cachedNumberOfResults() const { return _numberOfResults; }
    void setNumberOfResults(qint32 count) { _numberOfResults = count; }

    // --- Evaluation rules (SmartGroupEvaluation.cpp) --------------------------------
    // The scratch of one evaluation: the scope group and the date bounds.
    struct Temporary {
        KRecord* group = nullptr;
        double creation[2] = {0, 0};
        double modification[2] = {0, 0};
        double addition[2] = {0, 0};
        double opening[2] = {0, 0};
    };
    // Fills the scratch for now (the chain too, with the same group).
    void prepareForSearchingInGroup(KRecord* group);
    void prepareForSearching() { prepareForSearchingInGroup(group()); }
    // The same at a given moment (seconds since the reference date).
    void prepareForSearchingInGroup(KRecord* group, double now);
    const Temporary& temporary() const { return _temporary; }
    // The bounds of a date code at now, in local calendar days.
    static void dateBounds(qint8 code, double interval, double now, double bounds[2]);

    bool shouldReloadAfterOperation(quint32 operation, bool deleting, bool unread) const;
    bool shouldReloadAfterOperation(quint32 operation) const
    {
        return shouldReloadAfterOperation(operation, false, false);
    }
    // Drops the cached count when the operation may have changed it; kbase
    // (may be null) is the database the operation ran in.
    bool invalidateNumberOfResultsAfterOperation(quint32 operation, KBase2* kbase);
    bool isFastSearch() const;
    bool canContainChildren(int itemKind) const;

    // --- SmartGroupForm (the byte block, SmartGroupBinary.cpp) --------------------
    quint32 serializationSize() const override;
    quint32 serializeTo(uchar* buffer) const override;
    quint32 deserializeBytes(const uchar* bytes, quint32 count) override;
    QString iconNameForSize(int size) const override;
    void setKBaseOfGroup(KRecord* group) override;

private:
    quint32 serializationSize(int depth) const;
    quint32 serializeTo(uchar* buffer, int depth) const;
    quint32 deserializeBytes(const uchar* bytes, quint32 count, int depth);
    bool isValid(int depth) const;
    void prepareForSearchingInGroup(KRecord* group, double now, int depth);

    SmartGroupRef _smartGroup;
    QString _all;
    QString _title;
    QString _text;
    QString _comment;
    QString _url;
    QString _path;
    QString _metaData;
    QString _tags;
    QString _databaseUUID;
    QString _groupUUID;
    QVariantMap _kMD;
    quint32 _label = 0x7FFFFFFF;
    qint8 _labelNot = 0;
    qint8 _condition = 1;
    qint8 _checked = -1;
    qint8 _locked = -1;
    qint8 _unread = -1;
    qint8 _contentType = kAnyKind;
    qint8 _contentTypeNot = 0;
    qint8 _replicant = -1;
    qint8 _duplicate = -1;
    qint8 _indexed = -1;
    qint8 _creation = 0;
    qint8 _modification = 0;
    qint8 _addition = 0;
    qint8 _opening = 0;
    qint8 _containsAliases = -1;
    qint8 _containsComment = -1;
    qint8 _containsMetaData = -1;
    qint8 _containsScript = -1;
    qint8 _dummy = -1;
    quint32 _width = 0;
    quint32 _height = 0;
    quint32 _wordCount = 0;
    double _duration = 0.0;
    quint64 _size = 0;
    qint8 _widthOperator = -1;
    qint8 _heightOperator = -1;
    qint8 _wordCountOperator = -1;
    qint8 _durationOperator = -1;
    qint8 _sizeOperator = -1;
    quint8 _comparison = 1;
    double _interval = 0.0;
    Temporary _temporary;
    std::optional<QVariantMap> _settings;
    QString _name;
    qint32 _numberOfResults = -1;
};
