#pragma once
// Helpers of the record tests: a brain whose record net makes KRecord, raw
// access to a record's stored fields, a smart group and record services to
// stand in for the subsystems that are not here, and big-endian byte
// builders for literal blocks.

#include "Zaro/record/KRecord.h"
#include "Zaro/record/KRecordServices.h"
#include "frameworks/kernel/Brain.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QtEndian>

#include <bit>
#include <memory>
#include <vector>

// The stored fields, as the binary form sees them.
struct KRecordTestAccess {
    static quint16& majorVersion(KRecord& r) { return r._majorVersion; }
    static quint16& minorVersion(KRecord& r) { return r._minorVersion; }
    static quint32& properties(KRecord& r) { return r.properties; }
    static quint32& ui(KRecord& r) { return r.ui; }
    static KRecordAppearance& appearance(KRecord& r) { return r._appearance; }
    static double& creation(KRecord& r) { return r._creation; }
    static double& modification(KRecord& r) { return r._modification; }
    static double& addition(KRecord& r) { return r._addition; }
    static double& changing(KRecord& r) { return r._changing; }
    static double& opening(KRecord& r) { return r._opening; }
    static quint64& fileSize(KRecord& r) { return r._fileSize; }
    static quint32& words(KRecord& r) { return r._numberOfWords; }
    static quint32& characters(KRecord& r) { return r._numberOfCharacters; }
    static quint32& pages(KRecord& r) { return r._numberOfPages; }
    static quint32& encoding(KRecord& r) { return r._encoding; }
    static KRecordSize& size(KRecord& r) { return r._size; }
    static KRecordSize& pixelSize(KRecord& r) { return r._pixelSize; }
    static double& duration(KRecord& r) { return r._duration; }
    static KRecordPrivatePtr& privateObject(KRecord& r) { return r._private; }
    static QStringList& metaData(KRecord& r) { return r._metaData; }
    static QString& title(KRecord& r) { return r._title; }
    static QString& comment(KRecord& r) { return r._comment; }
    static QString& url(KRecord& r) { return r._url; }
    static QString& path(KRecord& r) { return r._path; }
    static QString& aliases(KRecord& r) { return r._aliases; }
    static QString& script(KRecord& r) { return r._script; }
    static QString& mimeType(KRecord& r) { return r._mimeType; }
    static QString& uuid(KRecord& r) { return r._uuid; }
    static quint32& uuidCRC(KRecord& r) { return r._uuidCRC; }
    static QString& kind(KRecord& r) { return r._kind; }
    static qint32& state(KRecord& r) { return r._state; }
    static qint64& deepFileSize(KRecord& r) { return r._deepFileSize; }
    static qint32& deepChildren(KRecord& r) { return r._numberOfDeepChildren; }
    static qint32& unreadChildren(KRecord& r) { return r._numberOfUnreadChildren; }
    static qint32& deepWords(KRecord& r) { return r._numberOfDeepWords; }
};
using A = KRecordTestAccess;

namespace recordtest {

// A smart group whose form is a u32 length and that many bytes.
class FakeSmartGroup : public SmartGroupForm {
public:
    QByteArray form;
    QString icon;
    KRecord* movedTo = nullptr;

    quint32 serializationSize() const override { return 4 + quint32(form.size()); }
    quint32 serializeTo(uchar* buffer) const override
    {
        qToBigEndian(quint32(form.size()), buffer);
        if (!form.isEmpty()) std::memcpy(buffer + 4, form.constData(), size_t(form.size()));
        return serializationSize();
    }
    quint32 deserializeBytes(const uchar* bytes, quint32 count) override
    {
        if (count < 4) return 0;
        const quint32 n = qFromBigEndian<quint32>(bytes);
        if (n > count - 4) return 0;
        form = QByteArray(reinterpret_cast<const char*>(bytes + 4), qsizetype(n));
        return 4 + n;
    }
    QString iconNameForSize(int size) const override { return size == 16 ? icon : QString(); }
    void setKBaseOfGroup(KRecord* group) override { movedTo = group; }
};

// Services that count what they are asked.
class FakeServices : public KRecordServices {
public:
    bool thumbs[5] = {false, false, false, false, true}; // image, PDF, QuickTime, web, other
    bool quickLook = false;
    mutable int quickLookCalls = 0;
    QList<quint32> released; // records whose cached image was dropped
    bool makeSmartGroups = true;
    // A smart group that claims more bytes than it was given.
    bool greedySmartGroups = false;

    // Labels: colours and names by number (missing: invalid colour, null).
    QHash<unsigned, QColor> labelColors;
    QHash<unsigned, QString> labelNames;
    // Conversion plug-ins: the kinds they convert to, and what they make.
    QSet<int> convertible;
    QVariant converted;
    mutable QList<int> convertAsked;
    // Record images: what is drawn and what was asked (size, icon size).
    varno::ImagePtr recordImage;
    mutable QList<QPair<QSizeF, QSizeF>> imageAsked;
    // Helper texts by path, and the paths asked for.
    QHash<QString, QString> sources, webTexts, pdfTexts;
    mutable QStringList textAsked;

    // A sheet's values, and the separators and forms asked for.
    QString sheetValues;
    mutable QList<QPair<QString, bool>> valuesAsked;

    QString valuesSeparatedBy(const KRecord&, const QString& separator,
                              bool humanReadable) const override
    {
        valuesAsked << qMakePair(separator, humanReadable);
        return sheetValues;
    }
    QColor labelColor(unsigned label) const override { return labelColors.value(label); }
    QString labelDescription(unsigned label) const override { return labelNames.value(label); }
    bool canConvertRecord(KRecord&, int kind) const override
    {
        convertAsked << kind;
        return convertible.contains(kind);
    }
    QVariant convertRecord(KRecord&, int kind) const override
    {
        convertAsked << kind;
        return convertible.contains(kind) ? converted : QVariant();
    }
    varno::ImagePtr imageOfRecord(KRecord&, const QSizeF& size,
                                  const QSizeF& iconSize) const override
    {
        imageAsked << qMakePair(size, iconSize);
        return recordImage;
    }
    QString documentSourceOfFile(const QString& path) const override
    {
        textAsked << path;
        return sources.value(path);
    }
    QString searchableTextOfWebArchive(const QString& path) const override
    {
        textAsked << path;
        return webTexts.value(path);
    }
    QString openCopyOfPDF(const QString& path) const override
    {
        textAsked << path;
        return pdfTexts.value(path);
    }
    bool imageThumbs() const override { return thumbs[0]; }
    bool PDFThumbs() const override { return thumbs[1]; }
    bool QuickTimeThumbs() const override { return thumbs[2]; }
    bool webArchiveThumbs() const override { return thumbs[3]; }
    bool otherThumbs() const override { return thumbs[4]; }
    bool isQuickLook(KRecord&) const override
    {
        ++quickLookCalls;
        return quickLook;
    }
    void releaseCachedImage(KRecord& record) override { released << record.ID(); }
    SmartGroupPtr newSmartGroup() const override;
};

class GreedySmartGroup : public FakeSmartGroup {
public:
    quint32 deserializeBytes(const uchar*, quint32 count) override { return count + 100; }
};

inline SmartGroupPtr FakeServices::newSmartGroup() const
{
    if (!makeSmartGroups) return nullptr;
    if (greedySmartGroups) return std::make_shared<GreedySmartGroup>();
    return std::make_shared<FakeSmartGroup>();
}

// Installs services for the scope.
class ServicesScope {
public:
    explicit ServicesScope(KRecordServices* services) { KRecordServices::setShared(services); }
    ~ServicesScope() { KRecordServices::setShared(nullptr); }
};

inline KRecordNodeFactory* factory()
{
    static KRecordNodeFactory f;
    return &f;
}

inline std::unique_ptr<kernel::Brain> openBrain(const QString& path, bool readOnly = false,
                                                int* error = nullptr)
{
    kernel::Brain::OpenOptions options;
    options.readOnly = readOnly;
    options.fileName = QStringLiteral("Zaro");
    options.fileExtension = QStringLiteral("zrMeta");
    options.count = 10;
    options.inFolder = QStringLiteral("Backup");
    options.factory = factory();
    return kernel::Brain::initWithContentsOfDirectory(path, options, error);
}

inline KRecord* makeRecord(kernel::Brain& brain, unsigned type = UnknownType)
{
    auto* record =
        dynamic_cast<KRecord*>(brain.neuralNetAtIndex(0)->createRow(QList<kernel::Node*>{}));
    if (record && type) record->setContentType(type);
    return record;
}

// A record that owns a new child table of that name.
inline KRecord* makeGroup(kernel::Brain& brain, const QString& tableName = QStringLiteral("Group"),
                          unsigned type = GroupType)
{
    kernel::Net* net = brain.neuralNetAtIndex(0);
    kernel::Table* table = net->createFreeTableWithName(tableName);
    auto* record = dynamic_cast<KRecord*>(net->createRow(QList<kernel::Node*>{table}));
    if (record) record->setContentType(type);
    return record;
}

inline bool addChild(KRecord* group, KRecord* child)
{
    kernel::Table* table = group->childTable();
    return table && table->addRow(child);
}

// The record's block as the kernel would store it.
inline QByteArray serialized(KRecord& record)
{
    QByteArray bytes(qsizetype(record.serializationSize()), '\0');
    const quint32 written = record.serializeTo(reinterpret_cast<uchar*>(bytes.data()));
    bytes.truncate(written);
    return bytes;
}

// Reads bytes from a buffer of exactly their size, so that AddressSanitizer
// sees any read past the end.
inline quint32 deserialize(KRecord& record, const QByteArray& bytes)
{
    std::vector<uchar> exact(bytes.begin(), bytes.end());
    return record.deserializeBytes(exact.empty() ? nullptr : exact.data(), quint32(exact.size()),
                                   record.net(), record.ID());
}

// Big-endian builders for literal blocks.
struct Bytes {
    QByteArray data;
    Bytes& u8(quint8 v)
    {
        data.append(char(v));
        return *this;
    }
    Bytes& u16(quint16 v)
    {
        char b[2];
        qToBigEndian(v, b);
        data.append(b, 2);
        return *this;
    }
    Bytes& u32(quint32 v)
    {
        char b[4];
        qToBigEndian(v, b);
        data.append(b, 4);
        return *this;
    }
    Bytes& u64(quint64 v)
    {
        char b[8];
        qToBigEndian(v, b);
        data.append(b, 8);
        return *this;
    }
    Bytes& f32(float v) { return u32(std::bit_cast<quint32>(v)); }
    Bytes& f64(double v) { return u64(std::bit_cast<quint64>(v)); }
    Bytes& tag(const char* four)
    {
        data.append(four, 4);
        return *this;
    }
    Bytes& string(const QString& s)
    {
        u32(quint32(s.size()));
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    Bytes& chunk(const char* four, const QString& s) { return tag(four).string(s); }
    Bytes& raw(const QByteArray& bytes)
    {
        data.append(bytes);
        return *this;
    }
    Bytes& zeros(int n)
    {
        data.append(QByteArray(n, '\0'));
        return *this;
    }
};

// A head of the given properties and view words, everything else zero and
// zoom 1.0.
inline Bytes head(quint32 properties = 0, quint16 ui = 0x5000)
{
    Bytes b;
    b.u16(2).u16(0).u16(ui).u32(properties).zeros(32).f32(1.0f).zeros(130 - 46);
    return b;
}

// A record brain in a scratch folder, open for the test.
class RecordBrainTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        zarotest::ScratchDirTest::SetUp();
        int error = -1;
        m_brain = openBrain(packagePath(), false, &error);
        ASSERT_TRUE(m_brain) << error;
    }
    void TearDown() override
    {
        m_brain.reset();
        zarotest::ScratchDirTest::TearDown();
    }
    QString packagePath() const { return path(QStringLiteral("Test.zrBase2")); }
    // Clears the marks a setter leaves, so the next one can be seen alone.
    void clearMarks(KRecord* r)
    {
        ASSERT_TRUE(m_brain->flushContents());
        A::changing(*r) = 1000.0;
        r->clearNeedsSpotlightFlush();
    }
    bool marked(KRecord* r) { return r->isModified() && A::changing(*r) != 1000.0; }
    void reopen()
    {
        m_brain.reset();
        int error = -1;
        m_brain = openBrain(packagePath(), false, &error);
        ASSERT_TRUE(m_brain) << error;
    }
    KRecord* recordWithID(quint32 id) const
    {
        return dynamic_cast<KRecord*>(m_brain->neuralNetAtIndex(0)->rowWithID(id));
    }

    std::unique_ptr<kernel::Brain> m_brain;
};

} // namespace recordtest
