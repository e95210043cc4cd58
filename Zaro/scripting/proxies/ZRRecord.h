#pragma once
// ZRRecord: how scripts and plug-ins hold a record. Three plain numbers
// (record ID, database ID, score) that never change; every property
// resolves them again against the open databases, so a proxy survives
// reloads and answers the "gone" values once its record is deleted or its
// database is closed. Main thread only.
//
// The QObject exposes the properties to the script bridge; copies are made
// with copy() and held through ZRRecordPtr.

#include "Zaro/scripting/proxies/ScriptValues.h"

#include <QtCore/QDataStream>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <memory>

class KBase2;
class KRecord;
class QTextDocument;

// Four characters packed big-endian: the first one in the top byte.
constexpr quint32 fourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}
QString fourCharCodeString(quint32 code);

// The record type code of a content type ("****" above 16).
extern "C" quint32 scriptTypeCodeForContentType(unsigned type);
// The same for a live record; "****" for null.
quint32 scriptTypeCodeOfRecord(KRecord* record);

class ZRRecord : public QObject {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID CONSTANT)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString filename READ filename)
    Q_PROPERTY(QString path READ path)
    Q_PROPERTY(QString url READ url)
    Q_PROPERTY(QString comment READ comment)
    Q_PROPERTY(QString aliases READ aliases)
    Q_PROPERTY(QVariant tags READ tags)
    Q_PROPERTY(int label READ label)
    Q_PROPERTY(QString kind READ kind)
    Q_PROPERTY(quint32 type READ type)
    Q_PROPERTY(QString UTI READ UTI)
    Q_PROPERTY(QString MIMEType READ MIMEType)
    Q_PROPERTY(QString UUID READ UUID)
    Q_PROPERTY(QString location READ location)
    Q_PROPERTY(QString displayLocation READ displayLocation)
    Q_PROPERTY(QString globalDisplayLocation READ globalDisplayLocation)
    Q_PROPERTY(QDateTime modification READ modification)
    Q_PROPERTY(QDateTime date READ date)
    Q_PROPERTY(QDateTime creation READ creation)
    Q_PROPERTY(QDateTime addition READ addition)
    Q_PROPERTY(QDateTime opening READ opening)
    Q_PROPERTY(QDateTime changing READ changing)
    Q_PROPERTY(QVariant interval READ interval)
    Q_PROPERTY(bool indexed READ indexed)
    Q_PROPERTY(bool locking READ locking)
    Q_PROPERTY(bool unread READ unread)
    Q_PROPERTY(bool state READ state)
    Q_PROPERTY(bool stateVisible READ stateVisible)
    Q_PROPERTY(bool excludeFromClassification READ excludeFromClassification)
    Q_PROPERTY(bool excludeFromSeeAlso READ excludeFromSeeAlso)
    Q_PROPERTY(bool excludeFromSearch READ excludeFromSearch)
    Q_PROPERTY(bool excludeFromTagging READ excludeFromTagging)
    Q_PROPERTY(float score READ score)
    Q_PROPERTY(int dpi READ dpi)
    Q_PROPERTY(int width READ width)
    Q_PROPERTY(int height READ height)
    Q_PROPERTY(int charactercount READ charactercount)
    Q_PROPERTY(int wordcount READ wordcount)
    Q_PROPERTY(int pagecount READ pagecount)
    Q_PROPERTY(int numberOfDuplicates READ numberOfDuplicates)
    Q_PROPERTY(int numberOfReplicants READ numberOfReplicants)
    Q_PROPERTY(quint64 contentSize READ contentSize)
    Q_PROPERTY(int size READ size)
    Q_PROPERTY(QVariantList dimensions READ dimensions)
    Q_PROPERTY(QString plaintext READ plaintext)
    Q_PROPERTY(QString source READ source)
    Q_PROPERTY(QByteArray data READ data)
    Q_PROPERTY(QString image READ image)
    Q_PROPERTY(QByteArray thumbnail READ thumbnail)
    Q_PROPERTY(QVariant metaData READ metaData)

public:
    static constexpr quint32 kRootRecordID = 0x7FFFFFFD;
    static constexpr quint32 kTypeCode = fourCharCode("ZRrc");
    static constexpr quint32 kUnknownTypeCode = fourCharCode("****");

    explicit ZRRecord(quint32 recordID = 0, quint32 dbID = 0, float score = 0.0f);
    ~ZRRecord() override;

    // The proxies the rest of the program hands out: null for a null record. With a
    // score, the score is also written into the record's node score.
    static ZRRecordPtr recordWithID(quint32 recordID, quint32 dbID, float score = 0.0f);
    static ZRRecordPtr recordWithKRecord(KRecord* record);
    static ZRRecordPtr recordWithKRecord(KRecord* record, float score);
    ZRRecordPtr copy() const;

    // --- Identity (never resolves) -----------------------------------------
    quint32 dbID() const { return _dbID; }
    quint32 krecordID() const { return _recordID; }
    float storedScore() const { return _score; }
    int ID() const { return int(_recordID); }
    quint32 typeCode() const { return kTypeCode; }
    bool isEqualToRecord(const ZRRecord* other) const;
    // "Record <database ID>-<record ID> (<name>)".
    QString description() const;
    ZRDatabasePtr database() const;

    // --- Resolving ------------------------------------------------------------
    KBase2* kbase() const;
    KBase2* writableKBase() const;
    KRecord* krecord() const;
    KRecord* validContainer() const;
    KRecord* validDestination() const;

    // --- Properties (the gone value when the record is gone) ------------------
    QString name() const;
    QString filename() const;
    QString path() const;
    QString url() const;
    QString comment() const;
    QString aliases() const;
    QVariant tags() const; // QStringList or null
    int label() const;
    QString kind() const;
    quint32 type() const;
    QString UTI() const;
    QString MIMEType() const;
    QString UUID() const;
    QString location() const;
    QString displayLocation() const;
    QString globalDisplayLocation() const;
    QDateTime modification() const;
    QDateTime date() const { return modification(); }
    QDateTime creation() const;
    QDateTime addition() const;
    QDateTime opening() const;
    QDateTime changing() const;
    QVariant interval() const; // float or null
    bool indexed() const;
    bool locking() const;
    bool unread() const;
    bool state() const;
    bool stateVisible() const { return true; }
    bool excludeFromClassification() const;
    bool excludeFromSeeAlso() const;
    bool excludeFromSearch() const;
    bool excludeFromTagging() const;
    float score() const;
    int dpi() const;
    int width() const;
    int height() const;
    int charactercount() const;
    int wordcount() const;
    int pagecount() const;
    int numberOfDuplicates() const;
    int numberOfReplicants() const;
    quint64 contentSize() const;
    int size() const;
    QVariantList dimensions() const;
    QString plaintext() const;
    std::unique_ptr<QTextDocument> richtext() const;
    QString source() const;
    QByteArray data() const;
    QString image() const;
    QByteArray thumbnail() const;
    QVariant metaData() const; // QVariantMap or null

    // The record's queries of the same names; NO when gone.
    Q_INVOKABLE bool isTag() const;
    Q_INVOKABLE bool canBeTag() const;
    Q_INVOKABLE bool isDownloads() const;
    Q_INVOKABLE bool isTags() const;
    Q_INVOKABLE bool isIncoming() const;
    Q_INVOKABLE bool isTrash() const;
    Q_INVOKABLE bool isEmail() const;
    Q_INVOKABLE bool isLink() const;
    Q_INVOKABLE bool isContent() const;
    Q_INVOKABLE bool isAnyGroup() const;
    Q_INVOKABLE bool isSmartGroup() const;
    Q_INVOKABLE bool isGroup() const;
    Q_INVOKABLE bool canContainChildren() const;
    Q_INVOKABLE bool isContainer() const;
    Q_INVOKABLE bool isNode() const;

    // --- Elements (proxies without scores; empty when gone) --------------------
    ZRRecordList parents() const;
    ZRRecordList childs() const;
    ZRRecordList duplicates() const;
    ZRRecordList childrenSortedBy(int sortCode) const;

    // --- Group trees, sorting, text and icons (ZRRecordServerAndPlugins.cpp) ----
    QVariantMap subtreeOfGroups() const; // empty: the database is not open
    Q_INVOKABLE int sorting() const;
    Q_INVOKABLE bool reverseSorting() const;
    Q_INVOKABLE bool setSorting(int sorting, bool reverse) const;
    Q_INVOKABLE bool convertableToPlainText() const;
    Q_INVOKABLE bool convertableToRichText() const;
    std::unique_ptr<QTextDocument> attributedString() const;
    Q_INVOKABLE QString searchableText() const;
    Q_INVOKABLE QString summary() const;
    Q_INVOKABLE QString summaryAsHTML() const;
    Q_INVOKABLE QString plainTextAsHTML() const;
    Q_INVOKABLE QString richTextAsHTML() const;
    varno::ImagePtr nsimage() const;
    varno::ImagePtr iconWithSize(const QSizeF& size, bool* isGeneric) const;
    varno::ImagePtr icon(bool* isGeneric) const;
    Q_INVOKABLE bool iconIsGeneric() const;
    void addSeparatedAliasesAndName(bool withName, QSet<QString>* set) const;
    void removeSeparatedAliasesAndName(bool withName, QSet<QString>* set) const;

    // --- Setters (ZRRecordSetters.cpp); each checks the value's class ----------
    Q_INVOKABLE void setExcludeFromTagging(const QVariant& value) const;
    Q_INVOKABLE void setExcludeFromSeeAlso(const QVariant& value) const;
    Q_INVOKABLE void setExcludeFromSearch(const QVariant& value) const;
    Q_INVOKABLE void setExcludeFromClassification(const QVariant& value) const;
    Q_INVOKABLE void setLocking(const QVariant& value) const;
    Q_INVOKABLE void setState(const QVariant& value) const;
    Q_INVOKABLE void setUnread(const QVariant& value) const;
    Q_INVOKABLE void setModification(const QVariant& value) const;
    Q_INVOKABLE void setCreation(const QVariant& value) const;
    Q_INVOKABLE void setDate(const QVariant& value) const;
    Q_INVOKABLE void setUrl(const QVariant& value) const;
    Q_INVOKABLE void setComment(const QVariant& value) const;
    Q_INVOKABLE void setLabel(const QVariant& value) const;
    Q_INVOKABLE void setAliases(const QVariant& value) const;
    Q_INVOKABLE void setName(const QVariant& value) const;
    Q_INVOKABLE void setInterval(const QVariant& value) const;
    Q_INVOKABLE void setUUID(const QVariant& value) const;
    Q_INVOKABLE void setStateVisible(const QVariant&) const {}
    Q_INVOKABLE bool addTags(const QVariant& value) const;
    Q_INVOKABLE bool setTags(const QVariant& value) const;
    Q_INVOKABLE void setPlaintext(const QVariant& value) const;
    Q_INVOKABLE void setRichtext(const QVariant& value) const;
    Q_INVOKABLE void setSource(const QVariant& value) const;
    Q_INVOKABLE void setData(const QVariant& value) const;
    Q_INVOKABLE void setImage(const QVariant& value) const;
    Q_INVOKABLE void setThumbnail(const QVariant& value) const;
    // The text writer: NO for no record or text, a text of another class, a
    // record that holds no text or markup, or a read-only database.
    bool _setText(const QVariant& text, KRecord* record, unsigned type) const;

    // --- Synchronisation between databases (defined in Zaro/exchange/legacy,
    // library zarolegacy) ----------------------------------------------------------
    // The record's storage record; empty when it is gone.
    QVariantMap storage() const;
    // The UUIDs of its parents; nullopt when it is gone or in no table.
    std::optional<QStringList> parentUUIDs() const;
    // Takes over the storage record (with its title, URL and comment), moves
    // to the parents when they differ, takes the file; NO when the record or
    // its database is gone.
    bool setFile(const QString& path, const QVariantMap& storage, const ZRRecordList& parents) const;
    bool setStorage(const QVariantMap& storage, const ZRRecordList& parents = {}) const;
    // YES only when it was moved.
    bool moveToParents(const ZRRecordList& parents) const;
    // The UUIDs of all descendants.
    QStringList childrenUUIDs() const;
    // The descendants (each once) of the class relative to date.
    ZRRecordList childrenAddedSince(const QDateTime& date) const;
    ZRRecordList childrenModifiedSince(const QDateTime& date) const;
    ZRRecordList childrenChangedSince(const QDateTime& date) const;
    ZRRecordList childrenSinceDate(const QDateTime& date, bool (*handler)(KRecord*, double)) const;
    // --- End of synchronisation.

private:
    friend ZRRecordList recordsFromKRecords(const QList<KRecord*>& records, bool withScores);
    const quint32 _recordID;
    const quint32 _dbID;
    const float _score;
};

// Database ID, record ID, score: big-endian, single precision.
QDataStream& operator<<(QDataStream& stream, const ZRRecord& record);
// Reads a new proxy (null when the stream ran short).
ZRRecordPtr readRecordProxy(QDataStream& stream);

// Proxies for live records in the same order; with scores each record's
// node signal becomes its node score and the proxy's score.
ZRRecordList recordsFromKRecords(const QList<KRecord*>& records, bool withScores);
// The live records of the proxies among the values (also those nested in
// an array the bridge evaluated); everything else is skipped. Empty for an
// empty list.
QList<KRecord*> krecordsFromScriptObjects(const QVariantList& objects);
QVariantList scriptValues(const ZRRecordList& records);

// Sort codes of result lists.
enum ZRSortCode : int {
    ZRSortByName = 0,
    ZRSortByCreation = 3,
    ZRSortByModification = 4,
    ZRSortBySignal = 6,
    ZRSortByAddition = 14,
};
// Sorts in place; any other code leaves the order.
void sortRecordsBy(QList<KRecord*>& records, int sortCode);
int compareByName(KRecord* a, KRecord* b);
int compareByCreation(KRecord* a, KRecord* b);
int compareByModification(KRecord* a, KRecord* b);
int compareByAddition(KRecord* a, KRecord* b);

// Fills the dictionary of one group ("UUID", "Name", "" for the child
// groups); a group met again below itself is not entered twice.
void groupTreeOfRecord(QVariantMap& dictionary, KBase2* kbase, KRecord* group);
