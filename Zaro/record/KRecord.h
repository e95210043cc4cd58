#pragma once
// KRecord: one record of a database (a document, a group, a smart group, a
// feed or a bookmark), a row of the kernel's record net (net 0) with the
// program's own fields on top of the kernel's tree node.
//
// The kernel creates, stores and destroys records and owns them until its
// brain is destroyed; a deleted record stays readable as a tombstone
// (isObsoleteContainer()). Code that keeps a record across events keeps its
// database and record ID or its UUID, never the pointer.
//
// Setters compare first and answer NO (or do nothing) when the value is
// unchanged; a change marks the record for the next flush (needsFlush), or
// also for its desktop-search metadata file (needsSpotlightFlush) when that
// file shows the value. Main thread only.

#include "Zaro/record/KRecordPrivate.h"
#include "frameworks/kernel/Node.h"
#include "platform/Base.h"

#include "Classes/images/ImageRepresentations.h"
#include "Classes/urls/URL.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <memory>
#include <optional>

namespace kernel {
class Table;
}
namespace platform {
class WebArchive;
}
class KRecordBase;
class SmartGroup;
class QPainter;
class QPdfDocument;
class QTextDocument;
struct KRecordTextAttributes;

// Content type codes (the 6-bit type field of the properties word).
enum KRecordContentType : unsigned {
    UnknownType = 0,
    GroupType = 1,
    SmartGroupType = 2,
    PlainTextType = 3,
    RTFType = 4,
    RTFDType = 5,
    ScriptType = 6,
    HTMLType = 7,
    WebArchiveType = 8,
    XMLType = 9,
    PropertyListType = 10,
    PictureType = 11,
    PDFType = 12,
    QuickTimeType = 13,
    BookmarkType = 14,
    FeedType = 15,
    SheetType = 16,
    // Codes that exist only as choices in menus and search conditions.
    VideoMenuType = 120,
    AudioMenuType = 121,
    EmailMenuType = 122,
    AnyContentMenuType = 127,
};
inline constexpr unsigned kLastContentType = SheetType;

// The rectangle, size and range values of a record, with the stored widths.
struct KRecordRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const KRecordRect&, const KRecordRect&) = default;
};

struct KRecordSize {
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const KRecordSize&, const KRecordSize&) = default;
};

struct KRecordRange {
    quint32 location = 0;
    quint32 length = 0;
    friend bool operator==(const KRecordRange&, const KRecordRange&) = default;
};

// The view state of the record's document window.
struct KRecordAppearance {
    KRecordRect frame;
    KRecordRange visibleRange;
    KRecordRange selectedRange;
    double time = 0.0; // also a feed's refresh interval
    float zoom = 1.0f;
    friend bool operator==(const KRecordAppearance&, const KRecordAppearance&) = default;
};

class KRecord : public kernel::TreeNode {
public:
    // The bits of the properties word (bit 31 the most significant).
    static constexpr quint32 kTypeMask = 0xFC000000u; // bits 31-26
    static constexpr int kTypeShift = 26;
    static constexpr quint32 kIndexedBit = 1u << 25;
    static constexpr quint32 kLabelMask = 0x01F00000u; // bits 24-20
    static constexpr int kLabelShift = 20;
    static constexpr quint32 kLockedBit = 1u << 19;
    static constexpr quint32 kCheckedBit = 1u << 18;
    static constexpr quint32 kDummyBit = 1u << 17;
    static constexpr quint32 kExcludeFromClassificationBit = 1u << 16;
    static constexpr quint32 kExcludeFromSeeAlsoBit = 1u << 15;
    static constexpr quint32 kExcludeFromSearchBit = 1u << 14; // 0x4000
    static constexpr quint32 kUnreadBit = 1u << 13;            // 0x2000
    static constexpr quint32 kExcludeFromTaggingBit = 1u << 12;
    static constexpr quint32 kThumbnailIsIconBit = 1u << 11;
    static constexpr quint32 kReservedMask = 0x000007FFu;

    // The view word: its 16 bits are the upper half of a 32-bit word.
    static constexpr quint32 kViewMask = 0xF0000000u; // 4 bits
    static constexpr int kViewShift = 28;
    static constexpr quint32 kSorting1Mask = 0x0F800000u; // 5 bits: sort key bits 0-4
    static constexpr int kSorting1Shift = 23;
    static constexpr quint32 kReverseBit = 1u << 22;
    static constexpr quint32 kSorting2Mask = 0x003F0000u; // 6 bits: sort key bits 5-10
    static constexpr int kSorting2Shift = 16;
    static constexpr quint32 kViewWordMask = 0xFFFF0000u;

    // Cache markers.
    static constexpr qint32 kNotComputed = -1;
    static constexpr qint32 kStateNotComputed = -2;

    // The head of the binary form, and the block of a record with no strings
    // and no lists (head, "XTRA" and "KSTP").
    static constexpr quint32 kBinaryHeadSize = 130;
    static constexpr quint32 kEmptyBinarySize = 151;

    // The record initialiser (initNeuronInNeuralNet:atomic:setID:
    // dendriformCapacities:::): the kernel's arguments go on to the tree node
    // unchanged; then the record's initial values.
    explicit KRecord(const kernel::NodeInit& init);
    ~KRecord() override;

    // --- Class tests and tables on a content type code -------------------
    static bool isSimpleData(unsigned type);
    static bool isLink(unsigned type);
    static bool isImage(unsigned type);
    static bool isPlain(unsigned type);
    static bool isPlainScript(unsigned type);
    static bool isRich(unsigned type);
    static bool isMarkup(unsigned type);
    static bool isHTML(unsigned type);
    static bool isText(unsigned type);
    static bool isTextMarkup(unsigned type);
    static bool isMultimedia(unsigned type);
    static bool isSupported(unsigned type);
    // The type identifier; null where a type has none.
    static QString convertType2UTI(unsigned type);
    // The file extension; created chooses "applescript" over "scpt" for a
    // script. Null where a type has none.
    static QString proposedPathExtensionForContentType(unsigned type, bool created);
    // The description ("Unknown" ... "Sheet", and the four menu codes), as
    // it stands; null for any other code.
    static QString descriptionForContentType(unsigned type);
    // The icon name of a type ("'????'", "'fldr'", ...); null above 16.
    static QString iconFileTypeForContentType(unsigned type);
    // The icon of that name at size (through the record services); null
    // above 16.
    static varno::ImagePtr iconForContentType(unsigned type, const QSizeF& size);

    // --- Tests on the record's own type ----------------------------------
    bool isUnknown() const { return contentType() == UnknownType; }
    bool isNode() const;
    bool isContent() const { return !isNode(); }
    bool isGroup() const { return contentType() == GroupType; }
    bool isContainer() const { return contentType() == GroupType; }
    bool isSmartGroup() const { return contentType() == SmartGroupType; }
    bool isAnyGroup() const;
    bool canContainChildren() const;
    bool isBookmark() const { return contentType() == BookmarkType; }
    bool isFeed() const { return contentType() == FeedType; }
    bool isWebArchive() const { return contentType() == WebArchiveType; }
    bool isScript() const { return contentType() == ScriptType; }
    bool isPicture() const { return contentType() == PictureType; }
    bool isPDF() const { return contentType() == PDFType; }
    bool isQuickTime() const { return contentType() == QuickTimeType; }
    bool isSheet() const { return contentType() == SheetType; }
    bool isHTML() const { return isHTML(contentType()); }
    bool isTextMarkup() const { return isTextMarkup(contentType()); }
    bool isMarkup() const { return isMarkup(contentType()); }
    bool isText() const { return isText(contentType()); }
    bool isRich() const { return isRich(contentType()); }
    bool isPlainScript() const { return isPlainScript(contentType()); }
    bool isPlain() const { return isPlain(contentType()); }
    bool isImage() const { return isImage(contentType()); }
    bool isLink() const { return isLink(contentType()); }
    QString UTI() const { return convertType2UTI(contentType()); }

    // --- Derived predicates ------------------------------------------------
    bool containsWords() const { return _numberOfWords != 0; }
    bool containsDeepWords() const { return containsWords() || isNode(); }
    bool hasSize() const { return _size.width > 0.0f && _size.height > 0.0f; }
    bool hasPixelSize() const { return _pixelSize.width > 0.0f && _pixelSize.height > 0.0f; }
    bool hasFrame() const;
    bool isQuickTimeMovie() const { return isQuickTime() && hasSize(); }
    bool isQuickTimeSound() const;
    bool isMultimedia() const;
    bool isPDFText() const { return isPDF() && containsWords(); }
    bool isWebKitLink() const;
    bool isMergable() const { return isContent() && !isLink(); }
    bool isDummyContent() const;
    bool synchronizableText() const;
    bool synchronizable() const { return !isLink() && !isSmartGroup(); }
    bool sortable() const { return isNode() || isSheet(); }
    bool classifiable() const;
    bool directlyThumbnailable() const { return isImage() || isQuickTimeMovie(); }
    bool isQuickLookThumbnailable() const;
    bool thumbnailable() const { return directlyThumbnailable() || isQuickLookThumbnailable(); }
    bool internallyThumbnailed() const { return directlyThumbnailable() || isWebArchive(); }
    // The record has a thumbnail field (net 8).
    bool thumbnailed();
    // Operation 0 (make a thumbnail): thumbnailable; any other (remove):
    // thumbnailed.
    bool supportsThumbnailOperation(int operation);
    bool hasCustomMenuIcon();
    bool canBeFavorite() const { return canContainChildren(); }
    bool containsTrash();
    // A group or feed modified after date.
    bool nodeModifiedSince(double date) const;
    // The thumbnail setting for the record's kind.
    bool thumbnailsEnabled() const;

    // --- Plain accessors -------------------------------------------------
    quint32 propertiesWord() const { return properties; }
    // The 32-bit word whose upper half is the view word.
    quint32 uiWord() const { return ui; }
    unsigned contentType() const { return (properties & kTypeMask) >> kTypeShift; }
    bool indexed() const { return properties & kIndexedBit; }
    unsigned label() const { return (properties & kLabelMask) >> kLabelShift; }
    bool locked() const { return properties & kLockedBit; }
    bool checked() const { return properties & kCheckedBit; }
    bool isUnread() const { return properties & kUnreadBit; }
    bool isRead() const { return !isUnread(); }
    bool excludeFromClassification() const { return properties & kExcludeFromClassificationBit; }
    bool excludeFromSeeAlso() const { return properties & kExcludeFromSeeAlsoBit; }
    bool excludeFromSearch() const { return properties & kExcludeFromSearchBit; }
    bool excludeFromTagging() const { return properties & kExcludeFromTaggingBit; }
    bool thumbnailIsIcon() const { return properties & kThumbnailIsIconBit; }
    unsigned browserView();
    // sorting2 * 32 + sorting1.
    unsigned sorting() const;
    bool reverseSorting() const { return ui & kReverseBit; }
    const KRecordAppearance& appearance() const { return _appearance; }
    KRecordRect frame() const { return _appearance.frame; }
    KRecordRange visibleRange() const { return _appearance.visibleRange; }
    KRecordRange selectedRange() const { return _appearance.selectedRange; }
    double time() const { return _appearance.time; }
    double interval() const { return _appearance.time; }
    float zoom() const { return _appearance.zoom; }
    double creation() const { return _creation; }
    double modification() const { return _modification; }
    double addition() const { return _addition; }
    double changing() const { return _changing; }
    double opening() const { return _opening; }
    quint64 fileSize() const { return _fileSize; }
    quint32 numberOfWords() const { return _numberOfWords; }
    quint32 numberOfCharacters() const { return _numberOfCharacters; }
    quint32 numberOfPages() const { return _numberOfPages; }
    quint32 encoding() const { return _encoding; }
    KRecordSize size() const { return _size; }
    KRecordSize pixelSize() const { return _pixelSize; }
    double duration() const { return _duration; }
    // private (a name C++ reserves): the smart group or the column list.
    KRecordPrivatePtr privateObject() const { return _private; }
    // The stored strings; UUID, comment and aliases answer the empty string
    // when nothing is stored, MIMEType and normalizedPath the stored value.
    QString MIMEType() const { return _mimeType; }
    QString normalizedPath() const { return _path; }
    QString UUID() const;
    QString comment() const;
    QString aliases() const;
    // _uuid's CRC-32 (0 without a UUID).
    quint32 uuidCRC() const { return _uuidCRC; }
    // The metadata entries ("key:<type character>value").
    QStringList metaDataEntries() const { return _metaData; }
    // The sheet's column names (null for any other type or none stored) and
    // the smart group's conditions (null for any other type).
    const QStringList* columns() const;
    SmartGroupPtr smartGroup() const;
    bool setColumns(const QStringList& columns);
    bool setSmartGroup(const SmartGroupPtr& smartGroup);
    // Sets every given count to 0 and answers NO: the sheet's data are read
    // by the sheet operations.
    bool getColumns(unsigned* columns, unsigned* rows, unsigned* format = nullptr) const;
    // The pixel width (height) when above 0, else the point width (height),
    // truncated toward zero.
    int width() const;
    int height() const;
    quint32 krecordID() const { return ID(); }
    // "KRecord <UUID> (<type description>: "<title>")".
    QString description() const;

    // --- Setters -----------------------------------------------------------
    bool setContentType(unsigned type);
    bool setIndexed(bool indexed);
    bool setLocked(bool locked);
    bool setLabel(unsigned label);
    bool setExcludeFromSearch(bool exclude);
    bool setExcludeFromSeeAlso(bool exclude);
    bool setExcludeFromClassification(bool exclude);
    bool setExcludeFromTagging(bool exclude);
    bool setUnread(bool unread);
    bool setChecked(bool checked);
    bool setCreation(double date);
    bool setModification(double date);
    // NO for a null or invalid date; else the seconds form's answer.
    bool setCreationDate(const QDateTime& date);
    bool setModificationDate(const QDateTime& date);
    bool setFileSize(quint64 size);
    void setNumberOfWords(quint32 words);
    void setNumberOfWords(quint32 words, quint32 characters);
    void setNumberOfCharacters(quint32 characters);
    void setNumberOfPages(quint32 pages);
    void setDuration(double duration);
    void setTime(double time);
    void setInterval(double interval) { setTime(interval); }
    void setZoom(float zoom);
    // 0xFFFFFFFF (an invalid encoding, -1) is stored as 0.
    void setEncoding(quint32 encoding);
    void setSize(const KRecordSize& size);
    void setPixelSize(const KRecordSize& size);
    void setFrame(const KRecordRect& frame);
    void setSelectedRange(const KRecordRange& range);
    void setVisibleRange(const KRecordRange& range);
    void setSorting(unsigned sorting, bool reverse);
    // 4 is stored as 3, codes above 6 as 5, and 6 only where the record
    // supports the tag view (else 5).
    void setBrowserView(unsigned view);
    // setPrivate: compares identity.
    bool setPrivateObject(const KRecordPrivatePtr& object);
    // Stores the UUID and its CRC; NO when the same UUID is stored.
    bool setUUID(const QString& uuid);
    // A new UUID (and the addition date now) only when none is stored.
    void setUUID();
    // Stores node as the thumbnail field (net 8) and the is-icon flag
    // whenever the record has that field afterwards; YES when either changed.
    bool setThumbnailField(kernel::Node* node, bool isIcon);
    // The aliases with every run of white characters made one space, in
    // Unicode form C; null clears them.
    bool setAliases(const QString& aliases);
    // The script path with the home folder as "~", in Unicode form C; null
    // clears it.
    bool setScript(const QString& script);
    // _script with tilde expansion; the empty string when none.
    QString script() const;

    // --- Copying between records -----------------------------------------
    bool copyAttributesFrom(KRecord* record);
    bool copyPropertiesFrom(KRecord* record);
    // Does nothing and answers NO.
    bool applyPropertiesFrom(KRecord* record);

    // --- Marks -------------------------------------------------------------
    // Stamps _changing with now, marks the node for the kernel's next flush
    // and tells its net.
    void needsFlush() override;
    // needsFlush, and the desktop-search metadata file must be written again.
    void needsSpotlightFlush();
    bool spotlightFlushNeeded() const { return _needsSpotlightFlush; }
    // The metadata-file writer clears the mark once it has written the file.
    void clearNeedsSpotlightFlush() { _needsSpotlightFlush = false; }
    // Whether the record gets a desktop-search metadata file: content that
    // is kept inside the database (indexed files are searchable themselves).
    bool shouldExportMetaData() const;
    // Appends the record's entries of its metadata file (KRecordSpotlight.cpp).
    void addMetaDataToKeyedData(QByteArray& data);
    // Marks every linked node and then the record.
    void fieldsNeedFlush();

    // --- Cached deep values ------------------------------------------------
    qint64 deepFileSize();
    qint32 numberOfDeepWords();
    qint32 numberOfDeepChildren();
    qint32 numberOfUnreadChildren();
    void invalidateCachedValues();
    void invalidateState() { _state = kStateNotComputed; }
    // The kind text, cached: the file's extension for a record shown by
    // Quick Look, else internalKind; the empty string (not cached) for none.
    QString kind();

    // --- Lifecycle -----------------------------------------------------------
    // Releases the private object, metadata and every string but the title
    // and UUID (done when the record is deleted).
    void invalidate();

    // --- Fields, child table and roles the record model reads -------------
    // The linked node whose net has that ID, or null.
    kernel::Node* fieldWithNetID(quint32 netID);
    // Replaces the field of that net: links the new node before it unlinks
    // the old one. NO when the field already is that node.
    bool setField(kernel::Node* field, quint32 netID);
    kernel::Node* titleField() { return fieldWithNetID(1); }
    kernel::Node* URLField() { return fieldWithNetID(2); }
    kernel::Node* pathField() { return fieldWithNetID(3); }
    kernel::Node* textField() { return fieldWithNetID(4); }
    kernel::Node* commentField() { return fieldWithNetID(5); }
    kernel::Node* imageCharacteristicField() { return fieldWithNetID(7); }
    kernel::Node* imageThumbnailField() { return fieldWithNetID(8); }
    // YES for no table, or when the record stands in at most one place (so
    // taking it out of the table destroys it).
    bool isDestroyableFromTable(kernel::Table* table);
    // Links (unlinks) a field node with count 1 (every link), after
    // resetting the occurrence counts its net keeps.
    bool addField(kernel::Node* field);
    bool removeField(kernel::Node* field);
    // Makes the kernel count the occurrences of the record's whole subtree
    // again, after dropping the ancestors' cached values.
    void invalidateOccurrences();
    // Makes the string (in form C, one string atom, marked as a whole-field
    // value) the record's field of that net; an absent or empty string
    // removes the field. The text net also sets the word and character
    // counts. Answers what setField answers.
    bool setIndexedString(const QString& string, quint32 netID);

    // --- String attributes (KRecordStrings.cpp) ----------------------------
    // Refuses an absent or empty title; moves the title in wikiStrings (may
    // be null).
    bool setTitle(const QString& title, QSet<QString>* wikiStrings = nullptr);
    // _title; without one the localised "Home", "Inbox", "Tags" or "Trash"
    // for those groups, else the empty string (KRecordDescriptions.cpp).
    QString title() const;
    bool setComment(const QString& comment);
    bool setMIMEType(const QString& mimeType);
    bool hasURL() const { return !_url.isEmpty(); }
    bool hasScript() const { return !_script.isEmpty(); }
    bool hasAliases() const { return !_aliases.isEmpty(); }
    bool hasComment() const { return !_comment.isEmpty(); }
    // Exact comparisons, code unit by code unit; NO when either is absent.
    bool titleIsEqualToString(const QString& string) const;
    bool commentIsEqualToString(const QString& string) const;
    bool URLIsEqualToString(const QString& string) const;
    // The stored short form of the path.
    bool pathIsEqualToString(const QString& string) const;
    bool UUIDIsEqualToString(const QString& string) const;
    // The CRC first; the strings only when the CRCs agree.
    bool UUIDIsEqualToString(const QString& string, quint32 crc) const;
    // The field of that net is field (both may be absent) and, for the title,
    // URL, path and comments nets, the stored string equals string.
    bool fieldWithNetID(quint32 netID, kernel::Node* field, const QString& string);
    // The child table of a group or feed, or null.
    kernel::Table* childTable();
    QString childTableName();
    bool childTableNameIsEqualToString(const QString& name);
    bool isRoot();
    bool isTrash();
    bool isThreadGroup();
    bool isSharedGroup();
    bool canBeTag();
    // A node that is neither a smart group nor the trash.
    bool supportsTagView();
    bool hasCustomIcon();
    // A non-empty path is stored.
    bool hasPath() const { return !_path.isEmpty(); }
    // The ancestors' caches (every record above this one, to any depth).
    void invalidateParentsDeepFileSize();
    void invalidateParentsState();
    void invalidateParentsNumberOfDeepWords();
    void invalidateParentsCachedValues();
    void invalidateParentsUnreadChildren();

    // --- Binary form (the kernel's callbacks) ------------------------------
    quint32 serializationSize() override;
    quint32 serializeTo(uchar* buffer) override;
    quint32 deserializeBytes(const uchar* bytes, quint32 count, kernel::Net* file,
                             quint64 position) override;
    quint32 extraBytesForDeserializationOfBytes(const uchar* bytes, quint32 count,
                                                kernel::Net* file, quint64 position) override;

    // The CRC-32 of a UUID string: zlib's CRC over its UTF-8 bytes, the same
    // as the metadata files' folders use; 0 for none.
    static quint32 crcOfUUID(const QString& uuid);

    // The tree: membership, deep counts, states, group roles and moves
    // (KRecordTree.cpp, KRecordRoles.cpp). Indexes and positions use
    // kNotFound (2147483647) for "at the end"; "none" answers are nullopt or
    // null. Every walk is iterative and meets a node at most once per walk.

    // The database that holds the record (null without one).
    KRecordBase* recordBase() const;

    // Children.
    QList<kernel::Node*> tableChildren();
    quint32 numberOfChildren();
    bool hasChildren() { return numberOfChildren() > 0; }
    std::optional<kernel::NodeArray> fastTableChildren();
    std::optional<kernel::NodeArray> joinedTableChildren();
    // A smart group's results, a group's or feed's rows; nullopt otherwise.
    std::optional<kernel::NodeArray> nodeChildren();
    bool shouldLoadChildren() const { return isSmartGroup(); }
    QList<KRecord*> childrenWhoseTitleIsEqualToString(const QString& title);
    quint32 numberOfChildrenOfType(unsigned type);
    bool containsChild(KRecord* record);

    // Deep children (a record standing in several tables below is met once
    // per place).
    std::optional<kernel::NodeArray> deepChildren();
    std::optional<kernel::NodeArray> joinedDeepChildren();
    bool addDeepChildrenToFastArray(kernel::NodeArray* array);
    QSet<QString> deepChildrenUUIDs();
    qint32 numberOfReadChildren();
    bool hasReadChildren();
    bool hasUnreadChildren() { return numberOfUnreadChildren() > 0; }
    // Distinct content records below.
    qint32 numberOfTagChildren();

    // Parents and ancestors.
    QList<KRecord*> parentContainers();
    KRecord* parentContainer();
    // nullopt for a record in no table.
    std::optional<QStringList> parentUUIDs();
    // From the topmost ancestor down to the record itself.
    QList<KRecord*> parentHierarchy();

    // Siblings, within the record's first table.
    bool isSiblingOf(KRecord* record) const { return isContent() && record != this; }
    KRecord* firstSibling();
    KRecord* lastSibling();
    KRecord* nextSibling();
    KRecord* previousSibling();
    bool hasSiblings();
    // The group holding the next (previous) instance of the record, wrapping.
    KRecord* findNextInstanceInTable(kernel::Table* table, bool forward);
    KRecord* nextInstanceInTable(kernel::Table* table)
    {
        return findNextInstanceInTable(table, true);
    }
    KRecord* previousInstanceInTable(kernel::Table* table)
    {
        return findNextInstanceInTable(table, false);
    }

    // Insertion and removal. The receiver is the group for the child forms.
    bool insertChild(KRecord* child, quint32 index = quint32(kNotFound), bool touch = true);
    bool addChild(KRecord* child, bool touch = true)
    {
        return insertChild(child, quint32(kNotFound), touch);
    }
    bool insertReplicant(KRecord* child, quint32 index, bool touch = true);
    bool addToGroups(const QList<KRecord*>& groups);
    bool replicateToGroups(const QList<KRecord*>& groups);
    bool moveToGroups(const QList<KRecord*>& groups, bool classifying);
    bool moveToGroup(KRecord* group, quint32 index = quint32(kNotFound),
                     kernel::Table* fromTable = nullptr, bool touch = true);
    bool moveToTrashGroup(KRecord* trash) { return moveToGroup(trash); }
    bool removeFromTable(kernel::Table* table);
    bool removeFromTable(kernel::Table* table, quint32 position);
    // Takes the record out of every table that holds it.
    void removeFromTables();

    // State and marks.
    qint32 state();
    bool setDeepUnread(bool unread, QList<KRecord*>* records = nullptr);
    bool setDeepChecked(bool checked, QList<KRecord*>* records = nullptr);
    void createdInGroup(KRecord* group);
    bool addedNewNote(bool classify);
    void changed();
    void touch();
    void touchAllParents();
    KRecord* modified();
    KRecord* created();
    KRecord* moved();
    KRecord* replicated();
    KRecord* duplicated();
    void deleted();
    bool shouldReloadNodeAfterOperation(quint32 operation, double lastReload);

    // Special groups and membership.
    bool isTags() { return isGroup() && childTableNameIsEqualToString(QStringLiteral("Tags")); }
    bool isIncoming()
    {
        return isGroup() && childTableNameIsEqualToString(QStringLiteral("ComeIn"));
    }
    bool isDownloads()
    {
        return isGroup() && childTableNameIsEqualToString(QStringLiteral("Archive"));
    }
    // The record is group, or every path upward passes through it.
    bool isInTrash(KRecord* trash);
    bool isInTags(KRecord* tags);
    bool isInTrash();
    bool isInTags();
    bool isGroupTag();

    // Roles by child table name.
    qint32 childTablePriority();
    bool isRootOrTrash();
    bool isTag();
    bool canBeTagged();
    bool isMovable() { return canBeTagged(); }
    bool isUngroupable();

    // Ancestor walks.
    bool isDescendantOf(const QList<KRecord*>& groups);
    // Every ancestor group once, each after its own ancestors.
    QList<KRecord*> allParentContainers();
    KRecord* tagParentNamed(const QString& name);
    void removeParentTagsFromArray(QList<KRecord*>* array);

    // Moves between tables.
    bool removeFromGroupsExceptTags(bool exceptTags, KRecord* group);
    // except null keeps none.
    void removeFromTagsExcept(const QList<KRecord*>* except);
    bool moveChildrenToGroup(KRecord* group, QList<KRecord*>* records = nullptr);
    bool moveAllInstancesToTrashFromTable(KRecord* group);
    KRecord* copyRecord();

    // Path references: another record (in the trash too) shares the file.
    bool hasOtherPathReferences();
    bool removePathFrom(QSet<QString>* paths);
    bool checkForMissingPathAndRemoveFrom(QSet<QString>* paths);

    // --- Files, paths and URLs (KRecordFiles.cpp, KRecordFileNames.cpp) ---
    // A path is stored short: a file strictly below the files folder as "./"
    // and its path there, any other with the home folder as "~". Expanding
    // joins a "./" path (longer than the two characters) to the files folder
    // and resolves its "." and ".." steps; "./" alone and every other string
    // get tilde expansion. Without a files folder a "./" path expands to the
    // empty string.
    static QString storedFormOfPath(const QString& path, const QString& filesPath);
    static QString expandedFormOfPath(const QString& stored, const QString& filesPath);
    // The same against the record's own database.
    QString storedFormOfPath(const QString& path) const;
    // Stores the short form as given (null clears it); drops the kind text.
    bool setPath(const QString& storedPath);
    // The expanded path; the empty string without a stored path.
    QString path() const;
    // The expanded path when a file is there, else the same path with its
    // links resolved when a file is there, else null.
    QString existingPath() const;
    bool pathExists() const;
    // A "./" path that reaches outside the files folder (by ".." steps or
    // through a linked folder): such a file is never changed or removed.
    bool pathLeavesFilesFolder() const;
    // existingPath for operations that overwrite, move or remove the file:
    // null (and a log line) when the path leaves the files folder.
    QString existingPathForChange() const;
    // The last component of the stored string; the empty string when none.
    QString lastPathComponent() const;
    bool lastPathComponentIsEqualToString(const QString& string) const;
    // The stored path's extension when it is a valid one, else empty.
    QString pathExtension() const;
    // "'fldr'" for a node, the path extension for content.
    QString fileType() const;
    // Adds the expanded path; NO without a path or a collection.
    bool addPathTo(QStringList* paths) const;
    bool addPathTo(QSet<QString>* paths) const;
    // Indexed with a path (of a group, of content), or not indexed.
    bool external() const;
    bool externalGroup() const;
    bool externalContent() const;
    bool internal() const;
    bool internalContent() const;

    // The URL string as stored; the empty string when none.
    QString stringURL() const;
    // NO when unchanged; a change marks the metadata file.
    bool setStringURL(const QString& url);
    // The URL's absolute string (a file URL's path), formatted.
    bool setURL(const varno::URLValue& url);
    // Null without a URL string or for white space only; "/..." is a file
    // URL; anything else as a URL or path, retried percent-escaped.
    varno::URLValue URL() const;
    // URL, else a file URL of the path.
    varno::URLValue baseURL() const;
    // URL in the form the web view loads.
    varno::URLValue WebKitURL() const;
    varno::URLValue existingFileURL() const;
    // --- Labels, dates, ages and marks (KRecordFlags.cpp) ------------------
    // Labels 1 to 7 have a colour and a name in the label settings; every
    // other label is "no label": an invalid colour and "--".
    QColor labelColor() const;
    // labelColor blended one part white to two parts colour; invalid when
    // there is no label colour.
    QColor backgroundLabelColor() const;
    QString labelDescription() const;
    // For a group only: leaves tagging and classification (the special
    // groups, shared groups and locations); marks the record when it changed.
    void excludeStaticRecord();

    // The stored seconds as dates (0.0 is the reference date itself).
    QDateTime creationDate() const;
    QDateTime modificationDate() const;
    QDateTime additionDate() const;
    QDateTime openedDate() const;
    QDateTime changedDate() const;
    // A feed's last refresh.
    QDateTime refreshedDate() const { return openedDate(); }
    double refreshing() const { return opening(); }
    // The short date-and-time text of the user's locale.
    QString localizedModificationDateDescription() const;
    QString localizedCreationDateDescription() const;
    QString localizedAdditionDateDescription() const;

    // Seconds from the date until now; negative for a date in the future.
    double modificationAge() const;
    double creationAge() const;
    double additionAge() const;
    // "%.0f minutes", "hours", "days", "months" (30 days) or "years" (365
    // days) by the thresholds an hour, a day, 30 and 365 days; "-" for a
    // negative age.
    static QString localizedAgeDescription(double age);
    QString localizedCreationAgeDescription() const;

    // The record was opened now; a feed keeps its refresh date.
    void opened();
    // The feed was refreshed now; its interval is at least 60 seconds.
    void refreshed();
    // A feed with a URL, outside the trash, last refreshed at least interval
    // seconds before date (seconds since the reference date). The short
    // forms ask with the record's own interval, and with now.
    bool needsRefresh(double date, double interval);
    bool needsRefresh(double date);
    bool needsRefresh();
    // The file's date lies at least 1.0 s after the record's modification;
    // NO for an invalid date.
    bool shouldSynchronize(const QDateTime& fileDate) const;

    // --- Selection predicates (KRecordSelection.cpp) -----------------------
    // Menu validation over a selection. Each walks from the first record and
    // stops once the answer is known; null entries are skipped. An empty
    // selection answers NO, but selectionIsReadOnly YES and
    // selectionStateForLabel 0.
    static bool selectionIsChecked(const QList<KRecord*>& records);
    static bool selectionIsUnchecked(const QList<KRecord*>& records);
    static bool selectionIsLocked(const QList<KRecord*>& records);
    static bool selectionIsUnlocked(const QList<KRecord*>& records);
    // No record is read and none has read children (a group counts as read).
    static bool selectionIsUnread(const QList<KRecord*>& records);
    // No record is unread and none has unread children.
    static bool selectionIsRead(const QList<KRecord*>& records);
    // Some record's database is read-only.
    static bool selectionIsReadOnly(const QList<KRecord*>& records);
    static bool selectionSupportsLaunchOperation(const QList<KRecord*>& records, int operation);
    static bool selectionSupportsThumbnailOperation(const QList<KRecord*>& records, int operation);
    static bool selectionIsConvertableTo(const QList<KRecord*>& records, int kind);
    // At least two records can be merged.
    static bool selectionIsMergable(const QList<KRecord*>& records);
    static bool selectionIsMovable(const QList<KRecord*>& records);
    static bool selectionIsUngroupable(const QList<KRecord*>& records);
    // Some record is external, or some group or feed holds one at any depth.
    static bool selectionHasDeepExternals(const QList<KRecord*>& records);
    // The menu-item state of a label: 1 every record has it, 0 none has it,
    // -1 some have it.
    static int selectionStateForLabel(const QList<KRecord*>& records, unsigned label);
    // The records in order, then each one's deep children in turn; a record
    // met twice stays twice.
    static kernel::NodeArray makeDeepSelection(const QList<KRecord*>& records);
    // The picture of a selection: null for none, the record's image at
    // 128 x 128 for one, the "multiselection" image at its pixel size for more.
    static varno::ImagePtr iconForSelection(const QList<KRecord*>& records);
    // The 16 x 16 menu icon: a content record's image, "Group_Selected" for
    // any other record; without a record "multiselection" for a count above
    // 1, null for 1 and "Group_Empty" for 0.
    static varno::ImagePtr iconForSelection(KRecord* record, qsizetype count);
    // Kind 0 (plain) and 1 (rich text) for synchronizable text; else what
    // the conversion plug-ins say.
    bool convertableTo(int kind);
    // A plug-in converts the record to any text kind, or (plainText) to
    // plain text.
    bool convertableToTextByPlugins(bool plainText);
    // The record may move within base: a movable record; the incoming and
    // tags groups only to an explicit index of the root group.
    bool isMovableTo(KRecordBase* base, KRecord* group = nullptr,
                     quint32 index = quint32(kNotFound));
    bool addToLastDestinations();

    // --- Descriptions, tags and wiki strings (KRecordDescriptions.cpp) -----
    // _title; without one the database's display name for the root group,
    // the localised "Inbox", "Tags" and "Trash" for those groups, else the
    // empty string.
    QString locationTitle() const;
    // Removes the stored title and its field; NO when none is stored.
    bool resetTitle();
    // The record's place as text: mode 1 "/A/B/" with "/" in titles as
    // "\/"; 2 and 4 the ancestors joined by " > "; 3 and 5 with the record's
    // own title after them; 0 and above 5 as 1 unescaped.
    QString location(unsigned mode = 3);
    QString displayLocation() { return location(2); }
    QString globalLocation() { return location(5); }
    QString globalDisplayLocation() { return location(4); }

    // The kind name of the record's type, localised ("PDF+Text" for a PDF
    // with words, the extension for unknown files and pictures); null above
    // type 16.
    QString internalKind();
    // "%d x %d" (size), "%d x %d, %d dpi" or "%d x %d, %d/%d dpi" (with the
    // pixel size); the empty string for an empty size.
    static QString infoStringForSize(const KRecordSize& size, const KRecordSize& pixelSize);
    // Pictures and PDF: their sizes; QuickTime: size and duration, or the
    // duration; null for every other record.
    QString infoString();
    // "%02d:%02d:%02d" of the rounded duration; "-" for none.
    QString durationString() const;
    // "%d x %d" of the point size; "-" without one.
    QString sizeString() const;
    // The file size of content, the deep file size of a node ("-" for 0).
    QString fileSizeString();

    // The text of the existing file, read by its kind; the empty string
    // without a file or for a kind without text here.
    QString rawText();
    // The markup source of an HTML, web archive, XML or property-list file.
    QString source();
    // The record's plain text, by kind.
    QString plainText();

    // "x-zaro-item://<UUID><query>"; null without a UUID.
    varno::URLValue referenceURLWithQuery(const QString& query);
    varno::URLValue referenceURL() { return referenceURLWithQuery(QString()); }

    // The titles of the record's tags, joined by a carriage return; the
    // empty string when it has none (or no parents).
    QString tags();
    // nullopt for a record without parents.
    std::optional<QStringList> tagList();
    QList<KRecord*> tagParentContainers();
    // The separator of tags(): the carriage return alone.
    static QString tokenizingCharacterSet();
    // Tags are what the database's tagging accepts (KRecordBase::prepareTags).
    // Replaces the record's tags; without any it keeps a record that would
    // stand in no group in the root group. NO without a database.
    bool setTags(const QVariant& tags);
    bool addTags(const QVariant& tags);
    // Replicates the record into other's tags (replicants: all of other's
    // groups); NO without a database.
    bool addTagsFrom(KRecord* other, bool replicants);

    // The record's aliases of 3 to 256 characters (trimmed) and, with
    // withName and a stored title, the title itself, into or out of the
    // database's wiki strings.
    void addAliasesAndName(bool withName, QSet<QString>* wikiStrings);
    void removeAliasesAndName(bool withName, QSet<QString>* wikiStrings);
    // One alias (split at separators, trimmed) equals string exactly.
    bool aliasesMatchString(const QString& string, const QString& separators) const;

    // The existing file's contents (null without one). fileData is null for
    // an empty file too; webArchive is null for every type but a web
    // archive; the rich forms are null when the record has no rich text.
    QByteArray fileData() const;
    platform::WebArchive webArchive() const;
    QByteArray RTFData() const;
    QByteArray RTFDData() const;
    std::unique_ptr<QTextDocument> richText() const;
    std::unique_ptr<QTextDocument> textStorage() const;
    QString tabSeparatedValues() const;

    // Opening through the workspace: 0 the URL, 1 the existing file with its
    // program, any other the existing file selected in a file manager. NO
    // when there is nothing to open, else what the workspace answers.
    bool launchURL() const;
    bool launchPath() const;
    bool showInFinder() const;
    bool performLaunchOperation(int operation) const;
    // 0: a URL is stored; any other: a path is stored.
    bool supportsLaunchOperation(int operation) const;

    struct ExportOptions {
        bool rebuilding = false; // a link to the file instead of a copy
        bool metaData = true;    // tags and comment too
        bool dropped = false;    // the comment is written later
        quint32* usedEncoding = nullptr;
    };
    // Writes the record's file at path (which must be free): a copy, or a
    // link when rebuilding; an empty file for a rebuilt record without a
    // file. Then, unless rebuilding, its dates, tags and comment, whose
    // failure does not count.
    // NO when the file could not be made (nothing is left behind).
    bool exportToPath(const QString& path, const ExportOptions& options);
    // With the options' defaults; NO for an empty path.
    bool exportToPath(const QString& path);
    // The record's dates, and with metaData its tags ("user.xdg.tags") and
    // comment ("user.xdg.comment"), on an exported file; NO when any failed.
    bool setFileDataAtExportedPath(const QString& path, bool metaData = true, bool dropped = false);
    // The modification date as the file's time, the creation date in its
    // extended attribute (Linux keeps no settable creation date).
    bool setFileDatesAtPath(const QString& path) const;
    bool setCommentAtPath(const QString& path, bool delayed) const;
    // The comment on the record's own outside file, later.
    bool setCommentAtPath() const;
    // external, and systemSupportsFinderData.
    bool supportsFinderData() const;
    // Whether the file system of the user's own folders takes "user."
    // extended attributes; asked once per process.
    static bool systemSupportsFinderData();

    // File names: made from the title, else the stored path's last
    // component, else the UUID (never "", "." or ".."), with an extension
    // that fits the content; an outside file keeps its own name on export.
    QString proposedFilenameForExporting();
    QString proposedFilenameForRenaming();
    QString proposedFilenameForSaving();
    QString _proposedFilenameSaving(bool saving, bool renaming);
    // A bookmark's internet-location extension for its URL, else the
    // content type's extension.
    QString proposedPathExtensionForSaving(bool created) const;
    // Whether the extension suits the record's content type.
    bool isPathExtensionValid(const QString& extension) const;
    // The record's file changed on disk: its size is taken over, the record
    // is modified, and an outside file gets the record's data again.
    KRecord* modifiedPath(const QString& path);
    // The size of the file (of all a package holds) for content, else 0,
    // through setFileSize.
    bool getFileSizeAtPath(const QString& path);
    // The age texts of the addition and modification dates, in the steps
    // of localizedAgeDescription.
    QString localizedAdditionAgeDescription() const;
    QString localizedModificationAgeDescription() const;

    // --- Metadata, images, icons, the image cache and content conversions --
    // (KRecordMetaData.cpp, KRecordImages.cpp, KRecordIcons.cpp,
    // KRecordCachedImage.cpp, KRecordConversions.cpp)

    // Metadata: entries "key:<type>value" with the desktop-search attribute
    // names as keys, "$" for a string and "@" for a list joined by ",\n".
    // The 21 keys in their sorting order, the set of them, and the 14 that
    // the interface shows.
    static const QStringList& sortedKeys();
    static const QSet<QString>& allowedKeys();
    static const QStringList& userInterfaceKeys();
    static unsigned numberOfKeys();
    // 64 plus the key's index in sortedKeys (the views' sorting codes 64 to
    // 84); 0 for a null or unknown key.
    static unsigned sortingForKey(const QString& key);
    // Null beyond the end.
    static QString keyAtIndex(unsigned index);
    // The name a user reads for a key ("Author Email Addresses" for
    // "kMDItemAuthorEmailAddresses"), through the "Metadata" table.
    static QString displayNameForKey(const QString& key);
    // Replaces the metadata with the dictionary's allowed string and list
    // values, leaving out repeats of the record's title, comment and URL,
    // template placeholders, blank values and "0", and indexes each entry
    // (a context of its key in net 6 and its value's atom in net 9). An
    // empty dictionary clears it. YES when the entries changed.
    bool setMetaData(const QVariantMap& metaData);
    // The entries as a dictionary (lists as their joined string); nullopt
    // without metadata.
    std::optional<QVariantMap> metaData() const;
    // The value of the first entry of the key; null when there is none or
    // nothing follows its type character.
    QString metaDataForKey(const QString& key) const;
    QString _copyOfMetaDataForKey(const QString& key) const { return metaDataForKey(key); }
    bool hasMetaData() const { return !_metaData.isEmpty(); }
    // The keys present in sortedKeys order with their values (keywords with
    // their white runs made one blank); 0 and nothing filled without
    // metadata. Either list may be null.
    unsigned getKeys(QStringList* keys, QStringList* values) const;
    // The two values of the key, a missing one as the empty string, compared
    // with the string compare options (1 case, 64 numeric, 128 diacritics):
    // -1, 0 or 1.
    static int compareMetaOfRecord(const KRecord* record, const KRecord* other, const QString& key,
                                   unsigned options);
    // "Name: <title>" (or "Location: <location>") and a line per metadata
    // entry and for the comment.
    QString toolTipWithTitle() const;
    QString toolTipWithLocation();
    // Draws the metadata block (y grows downwards) through the list cells'
    // pair drawing and answers the point below it; without metadata and
    // with dummy, one pair of no label and "-". The height is what drawing
    // needs (0 without metadata and dummy), rounded up.
    QPointF drawMetaDataAtPoint(QPainter* painter, const QPointF& point, int inset,
                                const QRectF& frame, float width,
                                const KRecordTextAttributes& labelAttributes,
                                const KRecordTextAttributes& valueAttributes, bool dummy) const;
    float heightOfMetaDataWithWidth(float width, int inset,
                                    const KRecordTextAttributes& labelAttributes,
                                    const KRecordTextAttributes& valueAttributes, bool dummy) const;

    // Images. The chooser: the full picture of a picture or PDF file at a
    // zero size, else the stored thumbnail (fitted into a non-zero size),
    // else (with icons) the record's icon at iconSize, each side at most 128
    // for content and shared groups. isIcon (may be null) tells whether the
    // answer stands for the record rather than showing it.
    struct ImageOptions {
        QSizeF iconSize;
        QSizeF* actualSize = nullptr; // the picture's or thumbnail's own size
        bool icons = true;
        bool* isIcon = nullptr;
        bool global = true;
    };
    varno::ImagePtr imageWithSize(const QSizeF& size, const ImageOptions& options);
    varno::ImagePtr imageWithSize(const QSizeF& size, const QSizeF& iconSize, bool* isIcon,
                                  bool global);
    varno::ImagePtr imageWithSize(const QSizeF& size, const QSizeF& iconSize);
    varno::ImagePtr imageWithSize(const QSizeF& size);
    // The icon size is 256 x 256.
    varno::ImagePtr imageWithSize(const QSizeF& size, bool* isIcon);
    // Zero size, no icons.
    varno::ImagePtr getImageAndActualSize(QSizeF* actualSize);
    varno::ImagePtr getImage();
    // The thumbnail field's picture, scaling when resized; null without one.
    varno::ImagePtr thumbnail();
    QByteArray thumbnailData();
    // The thumbnail, else for a record Quick Look could thumbnail a preview
    // of its file at most 256 pixels, else null.
    varno::ImagePtr preview();
    // A PDF record's document, opened from its file; null for other types.
    std::unique_ptr<QPdfDocument> initPDFDocument();
    // The 16 x 16 picture menus show for the record.
    varno::ImagePtr menuIcon();
    // Dots per inch of the pixel size against the point size (the mean of
    // both directions for DPI); 0.0 unless both sizes are set.
    float DPI() const;
    float DPIWidth() const;
    float DPIHeight() const;
    // The picture's point and pixel size; null sets both to zero.
    void setSizesOfImage(const varno::ImagePtr& image);
    // Sizes from picture properties ("PixelWidth", "PixelHeight",
    // "DPIWidth", "DPIHeight", "Orientation"; the rotated orientations 5 to
    // 8 swap the directions), and the metadata their sub-dictionaries give.
    // An empty dictionary sets zero sizes and clears the metadata.
    void setImageProperties(const QVariantMap& properties);

    // Icons. The icon name for the record's kind, file type and child table
    // (for a smart group at size's width), and its picture at size.
    QString iconNameWithSize(const QSizeF& size);
    varno::ImagePtr iconWithSize(const QSizeF& size, bool global = true);
    // The picture of an icon name at a size: one of the program's pictures,
    // else the desktop's icon for the file type ("pdf", "'fldr'"); the base
    // pictures and one scaled copy per name are kept for the process. A zero
    // size gives 128 x 128. Null for no name or no picture.
    static varno::ImagePtr iconForFileType(const QString& name, const QSizeF& size);
    // The names of the program's own pictures ("Image", "trashfull", ...).
    static bool isApplicationPictureName(const QString& name);

    // The image cache of the record's database: imageWithSize's answer
    // drawn at the size, kept per record and size; null without a cache
    // and when the record has no picture.
    varno::ImagePtr cachedImageWithSize(const QSizeF& size, const QSizeF& iconSize, bool* isIcon,
                                        bool global);
    // Drops the record's entries from that cache.
    void releaseCachedImage();

    // Content conversions. The record's content as rich text with its
    // document attributes (*documentAttributes, when given, is cleared
    // first): PDF text, a picture as an attachment, HTML and web archives
    // (nothing loaded from the network), RTF and RTFD, plain text, else what
    // a conversion plug-in makes. Null for a record that is no content, a
    // missing file, and an exception (logged).
    std::unique_ptr<QTextDocument> copyOfRichTextOfKind(QVariantMap* documentAttributes) const;
    // A sheet's values as separated text; its data are not kept in the
    // record, so always null.
    QString valuesSeparatedBy(const QString& separator, bool humanReadable) const;
    // The stored MIME type, else one for the content type; null for groups,
    // RTFD, bookmarks and feeds.
    QString proposedMIMEType() const;
    // Whether the record is shown as Quick Look would show it (a sound, a
    // Word file kept as rich text, a form); allow NO or highlightText YES
    // rule out all but sounds and unknown files.
    bool isQuickLook(bool allow, bool highlightText);
    bool isQuickLook() { return isQuickLook(true, false); }
    // A PDF document of the file: a PDF file itself (*isReadOnly set when it
    // carries notes), or the record's picture converted to one page
    // (*isReadOnly always set). Null for an empty path or when nothing can
    // be made.
    std::unique_ptr<QPdfDocument> initPDFDocumentWithPath(const QString& path, bool* isReadOnly);
    // The content type of a type identifier, by the first row it conforms
    // to (a URL identifier with a feed URL gives a feed); 63 for none.
    static unsigned convertUTI2Type(const QString& uti, const QString& url = QString());
    // An unknown file whose stored path ends with ".eml" or ".emlx".
    bool isEmail() const;
    // The distinct extensions of the content records' files, without the
    // database's own; empty for none.
    static QStringList extensionsForSelection(const QList<KRecord*>& records);

private:
    bool _setMetaData(const QStringList& entries);
    void removeMetaDataFields();

public:
    // --- Undo, replicants and duplicates, the storage dictionary -----------
    // (KRecordUndo.cpp, KRecordReplicants.cpp, KRecordStorage.cpp)

    // Undo snapshots are keyed data (keyeddata/KeyedData.h): an unsigned
    // kind under key 1, the title string under key 2, then unsigned entries
    // keyed by record ID: the whole properties word ('PRPT'), or one entry
    // per parent group with the group's ID ('PRNT').
    quint32 getProperties() const { return properties; }
    // Stores the whole word; the state cache starts anew, and the ancestors'
    // states and unread counts when those bits changed. Nothing when equal.
    void setProperties(quint32 word);
    void addPropertiesToKeyedData(QByteArray& keyedData) const;
    void addParentsToKeyedData(QByteArray& keyedData);
    void addParentToKeyedData(KRecord* parent, QByteArray& keyedData) const;

    // Instances: every parent link counts (with its link count) whose group
    // is a top node or reaches the top avoiding the trash and tags groups;
    // so an instance directly in the trash or tags group counts, one below
    // them does not.
    quint32 numberOfReplicants();
    bool isReplicated();
    // {"Childs": [node...]}, node = {"": KRecord* of a group, "Childs":
    // [node...]}: one chain per path from a top group down to each of the
    // record's parent groups; paths through the tags group are left out.
    QVariantMap replicantsTree();

    // Duplicates: records sharing the value node of one field (a link's
    // URL; text, against image characteristics; a movie's URL, then its
    // thumbnail; an indexed file's path), outside the trash.
    quint32 numberOfDuplicates();
    bool isDuplicated() { return numberOfDuplicates() != 0; }
    // In the value node's order; empty for none and for a record in the
    // trash.
    QList<KRecord*> duplicates();
    // The count of qualifying candidates; the chosen value node and the
    // comparison string through the optional places, also for 0.
    quint32 collectDuplicateCandidates(KRecord* trash, kernel::Node** valueNode = nullptr,
                                       QString* comparison = nullptr);

    // The storage dictionary of export and import (the portable form of the
    // record's settings and flags; no content, dates or sizes). Numbers keep
    // their widths: quint32 as uint, qint32 as int, the interval as float;
    // flags are stored only when set, as true.
    QVariantMap _createStorage(qint32 encoding);
    QVariantMap storage() { return _createStorage(0); }
    bool setStorage(QVariantMap& dictionary, const QString& key, qint32 encoding = 0);
    // Applies the flags (an absent one is cleared), view settings, strings
    // and a smart group's conditions; with rebuilding also the UUID, which
    // is taken only in a form that is safe as a file name (a UUID, or the
    // decimal number of an older link ID), else a new one is made. NO for
    // an empty dictionary.
    bool applyStorage(const QVariantMap& dictionary, bool rebuilding);
    // A UUID or an older decimal link ID: what a storage dictionary may set.
    static bool isAcceptableStoredUUID(const QString& uuid);

    // --- Smart groups (KRecordSmartGroup.cpp; the model is SmartGroup.h) ----
    // Whether the record passes a smart group's attribute conditions: the
    // all-matcher for condition 1, the any-matcher for condition 0; NO for a
    // null smart group and for a smart-group record.
    bool matchesSmartGroupAttributes(const SmartGroup* smartGroup);
    // The records this smart-group record's conditions collect now; nullopt
    // for a record that is no smart group, without conditions, or when
    // nothing could be searched. Caches the smart group's count.
    std::optional<kernel::NodeArray> smartGroupChildren();
    // The count of those records as the smart group caches it (see
    // SmartGroup::numberOfResults); 0 for a record that is no smart group.
    qint32 smartGroupNumberOfResults();

private:
    QString expandedStoredPath() const;
    QString shortFormOfPath(const QString& path) const;
    bool indexStoredPath();
    quint32 numberOfCountedInstances();
    void removeAllOccurrencesFrom(kernel::Table* table);

private:
    friend struct KRecordTestAccess;

    void setPropertyBit(quint32 bit, bool on)
    {
        properties = on ? properties | bit : properties & ~bit;
    }
    bool changeBit(quint32 bit, bool on);
    unsigned mappedBrowserView(unsigned view);
    template <class Step> void walkAncestors(Step step);
    quint32 readChunks(const uchar* bytes, quint32 count);

    // Declaration order as the record model fixes it.
    quint16 _majorVersion = 2;
    quint16 _minorVersion = 0;
    quint32 properties = 0;
    quint32 ui = 0;
    KRecordAppearance _appearance;
    double _creation = 0.0;
    double _modification = 0.0;
    double _addition = 0.0;
    double _changing = 0.0;
    double _opening = 0.0;
    quint64 _fileSize = 0;
    quint32 _numberOfWords = 0;
    quint32 _numberOfCharacters = 0;
    quint32 _numberOfPages = 0;
    quint32 _encoding = 0;
    KRecordSize _size;
    KRecordSize _pixelSize;
    double _duration = 0.0;
    KRecordPrivatePtr _private;
    // The block from the first chunk the reader could not measure to its
    // end, written back behind "XTRA" as it came.
    QByteArray _unreadChunks;
    QStringList _metaData;
    QString _title;
    QString _comment;
    QString _url;
    QString _path;
    QString _aliases;
    QString _script;
    QString _mimeType;
    QString _uuid;
    quint32 _uuidCRC = 0;
    QString _kind;
    qint32 _state = kStateNotComputed;
    qint64 _deepFileSize = kNotComputed;
    qint32 _numberOfDeepChildren = kNotComputed;
    qint32 _numberOfUnreadChildren = kNotComputed;
    qint32 _numberOfDeepWords = kNotComputed;
    bool _needsSpotlightFlush = false;
};

// Makes KRecord the rows of the record net (net 0); every other node and net
// is the kernel's default. The database's own factory can derive from it.
class KRecordNodeFactory : public kernel::NodeFactory {
public:
    // Every net is a KNet.
    kernel::Net* createNet(const kernel::NetInit& init) override;
    kernel::Node* createContainer(const kernel::NodeInit& init) override;
};

Q_DECLARE_METATYPE(KRecord*)
