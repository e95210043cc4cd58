#pragma once
// KBase1: the reader of a database of the older generation. It opens the old
// package read-only, checks its login, and writes every old row out as a
// file or folder with storage lists ("Kelvaro_storage") in the same format
// as the current export, so that the import can rebuild a new database from
// it. It lives for one conversion and never changes the old package.

#include "Classes/text/StringEncodings.h"
#include "Zaro/exchange/legacy/KBase1Package.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>

class ProgressHandler;
namespace kernel {
class Progress;
}

// What the reader needs of the rest of the program: the text-extraction
// helper's RTFD writer. The default has no helper (the text system writes
// the package instead). May throw std::exception when the helper fails.
class KBase1Services {
public:
    virtual ~KBase1Services();
    // Writes RTF (or flat RTFD) data as an RTFD package at path. NO: not
    // done (no helper, or it refused).
    virtual bool writeRTFDData(const QByteArray& data, const QString& path);
    // The helper is ended so that the next call starts a fresh one.
    virtual void terminateHelper() {}

    static KBase1Services* shared();
    static void setShared(KBase1Services* services); // null: the default
};

class KBase1 {
public:
    // Flag bits of an old row (column 2).
    static constexpr quint64 kReverseFlag = 0x80;
    static constexpr quint64 kIndexedFlag = 0x800;
    static constexpr quint64 kLockedFlag = 0x1000;
    static constexpr quint64 kCheckedFlag = 0x4000;
    static constexpr quint64 kOutlineFlag = 0x8000;
    static constexpr quint64 kNoClassifyFlag = 0x10000;
    // Document kinds (flag bits 8-10).
    enum DocumentKind { PlainKind = 0, RTFKind, WebPageKind, MarkupKind, RTFDKind, LinkKind };
    // Groups nested deeper than this are not exported (logged): no real
    // database comes near it, and a damaged one must not run the stack out.
    static constexpr int kMaxGroupDepth = 200;
    // Columns and links of a row.
    enum : quint16 {
        kStorageKindColumn = 1,
        kFlagsColumn = 2,
        kURLColumn = 4,
        kAlternateCommentColumn = 7,
        kCommentColumn = 10,
        kDataColumn = 11,
        kPictureTypeColumn = 13,
        kPathColumn = 14,
        kAlternatePathColumn = 15,
        kLinkIDColumn = 18,
        kAliasesColumn = 20,
    };
    enum : int {
        kTitleLink = 3,
        kCreationLink = 5,
        kModificationLink = 6,
        kContentLink = 7,
        kStoredFileLink = 8,
        kThumbnailLink = 9,
        kDataLink = 11,
        kPathLink = 14,
        kAlternatePathLink = 15,
    };

    KBase1();
    ~KBase1();
    KBase1(const KBase1&) = delete;
    KBase1& operator=(const KBase1&) = delete;

    // Releases the storage and the paths.
    void invalidate();
    void closeDatabase();

    const legacy::Package* brain() const { return m_brain.get(); }
    const legacy::Node* root() const { return m_root; }
    const legacy::Node* properties() const { return m_properties; }
    QString resolvedPath() const { return m_resolvedPath; }
    QString filesPath() const { return m_filesPath; }
    bool authenticated() const { return m_authenticated; }
    void didAuthenticate() { m_authenticated = true; }

    // Opens the package read-only. A package marked in use asks the user
    // ("Initialization" / "Database seems to be already in use!") and reads
    // it all the same on "Continue". NO (invalidated) on every failure.
    bool openDatabaseAtPath(const QString& path, kernel::Progress* progress = nullptr);
    // The login panel checked against the old login; NO without properties.
    bool authenticate();
    // The older generation's one metadata switch for all its databases.
    static bool spotlightEnabled();
    // Text of a properties column (0 user, 1 password, 2 comments, 3 name).
    QString propertyText(quint16 column) const;

    // Exports every row of "Root" into folder. YES; rows that cannot be
    // written are logged by title and counted in failedRows().
    bool exportRecordsToPath(const QString& folder);
    bool _exportRecords(const legacy::Node& table, const QString& path, bool parentWasSheet,
                        ProgressHandler* progress);
    // The titles of rows that were not written ("title: reason").
    const QStringList& failedRows() const { return m_failedRows; }

    // --- One row ----------------------------------------------------------------
    const legacy::Node* link(const legacy::Node& row, int n) const;
    bool linkHasContent(const legacy::Node& row, int n) const;
    QString title(const legacy::Node& row) const;
    QString comment(const legacy::Node& row) const;
    static quint64 flags(const legacy::Node& row);
    static int documentKind(const legacy::Node& row);
    static unsigned sortCode(const legacy::Node& row);
    static unsigned label(const legacy::Node& row);
    // Column 11's BLOB, else link 11's.
    QByteArray data(const legacy::Node& row) const;

private:
    int countSteps(const legacy::Node& table, QList<const legacy::Node*>& path) const;
    void rowFailed(const legacy::Node* row, const QString& info);

    std::unique_ptr<legacy::Package> m_brain;
    QString m_resolvedPath;
    QString m_filesPath;
    const legacy::Node* m_root = nullptr;
    const legacy::Node* m_properties = nullptr;
    bool m_authenticated = false;
    QStringList m_failedRows;
    QList<const legacy::Node*> m_exportPath; // the tables being exported, against cycles
};

// The file a row stands for: column 14 (relative paths lie in "Files"),
// else column 15 when column 14's file moved; null unless link 14 has content.
QString kbase1RowPath(const KBase1& reader, const legacy::Node& row, bool resolveLinks,
                      bool mustExist);
// The readable file name the row is exported under.
QString kbase1ExportFileName(const KBase1& reader, const legacy::Node& row);
// Writes the row's content at destination; *encoding gets the text encoding
// used (0 when none). YES when something was written.
bool kbase1ExportRowContent(const KBase1& reader, const legacy::Node& row,
                            const QString& destination, bool setDates,
                            varno::StringEncoding* encoding);
void kbase1SetFileDates(const KBase1& reader, const legacy::Node& row, const QString& path);
// The row's storage record, stored in storage under key.
void kbase1RowStorage(const KBase1& reader, QVariantMap& storage, const legacy::Node& row,
                      const QString& key, const QString& fileName, const QString& filesFolder,
                      bool withGroupSettings, varno::StringEncoding encoding);
