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

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace kernel {
class Table;
}
class KRecordBase;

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
    // A null or invalid date stores 0.0 (not set).
    void setCreationDate(const QDateTime& date);
    void setModificationDate(const QDateTime& date);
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
    // Marks every linked node and then the record.
    void fieldsNeedFlush();

    // --- Cached deep values ------------------------------------------------
    qint64 deepFileSize();
    qint32 numberOfDeepWords();
    qint32 numberOfDeepChildren();
    qint32 numberOfUnreadChildren();
    void invalidateCachedValues();
    void invalidateState() { _state = kStateNotComputed; }
    // The kind text, cached.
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
