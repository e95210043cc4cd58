// Proxy setters: value classes, the database operation each one commits
// with, and what they leave alone.

#include "tests/scripting/ScriptingTestSupport.h"

#include "platform/Rtfd.h"

#include <QtCore/QUuid>
#include <QtGui/QTextDocument>

using namespace scripttest;
using namespace createtest;

namespace {

class Setters : public ScriptingTest {};

struct FlagCase {
    const char* name;
    void (ZRRecord::*setter)(const QVariant&) const;
    bool (KRecord::*getter)() const;
    int code; // -1: no reload asked
    bool onGroup = false; // only groups can be excluded from tagging
};

TEST_F(Setters, FlagsCommitWithTheirOperationCodes)
{
    const FlagCase cases[] = {
        {"tagging", &ZRRecord::setExcludeFromTagging, &KRecord::excludeFromTagging, 26, true},
        {"see also", &ZRRecord::setExcludeFromSeeAlso, &KRecord::excludeFromSeeAlso, -1},
        {"search", &ZRRecord::setExcludeFromSearch, &KRecord::excludeFromSearch, 27},
        {"classification", &ZRRecord::setExcludeFromClassification,
         &KRecord::excludeFromClassification, -1},
        {"locking", &ZRRecord::setLocking, &KRecord::locked, 18},
        {"state", &ZRRecord::setState, &KRecord::checked, 20},
        {"unread", &ZRRecord::setUnread, &KRecord::isUnread, 19},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = c.onGroup ? group(QString::fromLatin1(c.name))
                                    : note(QString::fromLatin1(c.name));
        ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record);
        const size_t mark = create.reloads.size();
        ((*proxy).*c.setter)(QVariant(true));
        EXPECT_TRUE((record->*c.getter)());
        const std::vector<quint32> codes = reloadCodesSince(mark);
        if (c.code < 0)
            EXPECT_TRUE(codes.empty());
        else
            EXPECT_EQ(codes, std::vector<quint32>{quint32(c.code)});
        EXPECT_TRUE(kbase->isFlushPending() || kbase->shouldFlush());
        // A string is the wrong class: one line, nothing changes.
        zarotest::LogCapture log;
        ((*proxy).*c.setter)(QStringLiteral("no"));
        EXPECT_EQ(log.count(), 1);
        EXPECT_TRUE((record->*c.getter)());
    }
}

TEST_F(Setters, AttributesThroughTheRecordsDatabase)
{
    KRecord* record = note(QStringLiteral("Note"));
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record);
    size_t mark = create.reloads.size();
    proxy->setLabel(3);
    EXPECT_EQ(record->label(), 3u);
    EXPECT_EQ(reloadCodesSince(mark), std::vector<quint32>{21});

    mark = create.reloads.size();
    proxy->setComment(QStringLiteral("remark"));
    proxy->setUrl(QStringLiteral("https://example.org/"));
    const QDateTime date(QDate(2023, 5, 4), QTime(10, 0), Qt::UTC);
    proxy->setCreation(date);
    proxy->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(record->comment(), QStringLiteral("remark"));
    EXPECT_EQ(record->stringURL(), QStringLiteral("https://example.org/"));
    EXPECT_EQ(record->creationDate(), date);
    EXPECT_EQ(record->title(), QStringLiteral("Renamed"));
    EXPECT_EQ(reloadCodesSince(mark), (std::vector<quint32>{15, 14, 16, 8}));

    zarotest::LogCapture log;
    proxy->setName(QVariant(12));
    EXPECT_EQ(log.count(), 1);
    // The selector keeps its colon in the message.
    EXPECT_TRUE(log.contains(QStringLiteral("setName:: Invalid argument '12'.")));
    EXPECT_EQ(record->title(), QStringLiteral("Renamed"));
    proxy->setName(QVariant());
    EXPECT_EQ(log.count(), 1);
    proxy->setStateVisible(false);
    EXPECT_TRUE(proxy->stateVisible());
}

TEST_F(Setters, UUIDMustBeFreeAndWellFormed)
{
    KRecord* record = note(QStringLiteral("Note"));
    KRecord* other = note(QStringLiteral("Other"));
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record);
    const QString before = record->UUID();
    proxy->setUUID(QStringLiteral(""));
    EXPECT_EQ(record->UUID(), before);
    zarotest::LogCapture log;
    proxy->setUUID(other->UUID());
    EXPECT_EQ(record->UUID(), before);
    EXPECT_EQ(log.count(), 1);
    proxy->setUUID(QStringLiteral("not/a-uuid"));
    EXPECT_EQ(record->UUID(), before);
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    proxy->setUUID(fresh);
    EXPECT_EQ(record->UUID(), fresh);
    EXPECT_EQ(kbase->recordWithUUID(fresh), record);
    proxy->setInterval(2.5);
    EXPECT_DOUBLE_EQ(record->interval(), 2.5);
}

TEST_F(Setters, DirectWritesLeaveReadOnlyDatabasesAlone)
{
    KRecord* record = note(QStringLiteral("Stored"));
    ASSERT_TRUE(kbase->forceFlush());
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    KBase2::addKBase(readOnly);
    ZRRecordPtr proxy = ZRRecord::recordWithID(record->krecordID(), readOnly->kbaseID());
    KRecord* copy = proxy->krecord();
    ASSERT_TRUE(copy);
    ASSERT_NE(copy, record);
    const QString uuid = copy->UUID();
    const double interval = copy->interval();
    proxy->setUUID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    proxy->setInterval(9.0);
    EXPECT_EQ(copy->UUID(), uuid);
    EXPECT_DOUBLE_EQ(copy->interval(), interval);
}

TEST_F(Setters, TextWritersKeepToTextRecordsOfWritableDatabases)
{
    KRecord* text = note(QStringLiteral("Text"), nullptr, QStringLiteral("old words"));
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(text);
    proxy->setPlaintext(QStringLiteral("new words"));
    EXPECT_EQ(text->plainText(), QStringLiteral("new words"));
    EXPECT_FALSE(proxy->_setText(QVariant(5), text, 3));
    EXPECT_FALSE(proxy->_setText(QVariant(), text, 3));

    KRecord* pdf = makeRecord(*kbase, PDFType);
    ZRRecordPtr pdfProxy = ZRRecord::recordWithKRecord(pdf);
    EXPECT_FALSE(pdfProxy->_setText(QStringLiteral("words"), pdf, 3));
    pdfProxy->setPlaintext(QStringLiteral("words"));
    EXPECT_NE(pdf->plainText(), QStringLiteral("words"));

    // Not even a text record changes in a read-only database.
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    KBase2::addKBase(readOnly);
    ZRRecordPtr inReadOnly = ZRRecord::recordWithID(ZRRecord::kRootRecordID, readOnly->kbaseID());
    EXPECT_FALSE(inReadOnly->_setText(QStringLiteral("words"), text, 3));
}

TEST_F(Setters, DataMustSuitTheRecord)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("rich words"));
    KBase2::CreateOptions o;
    o.name = QStringLiteral("Rich");
    o.group = root;
    kbase->lockBrain();
    KRecord* rich = kbase->createRichText(&document, {}, o);
    kbase->unlockBrain();
    ASSERT_TRUE(rich);
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(rich);
    proxy->setData(QByteArray("plainly not rich text"));
    EXPECT_EQ(rich->plainText().trimmed(), QStringLiteral("rich words"));
    QTextDocument replacement;
    replacement.setPlainText(QStringLiteral("replaced words"));
    proxy->setData(platform::Rtfd::flatData(replacement));
    EXPECT_EQ(rich->plainText().trimmed(), QStringLiteral("replaced words"));
    zarotest::LogCapture log;
    proxy->setData(QStringLiteral("a string"));
    EXPECT_EQ(log.count(), 1);
}

TEST_F(Setters, TagsNeedAnArray)
{
    KRecord* record = note(QStringLiteral("Tagged"));
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record);
    const size_t mark = create.reloads.size();
    EXPECT_FALSE(proxy->addTags(QVariantList{}));
    EXPECT_FALSE(proxy->addTags(QVariant()));
    EXPECT_TRUE(reloadCodesSince(mark).empty());
    zarotest::LogCapture log;
    EXPECT_FALSE(proxy->setTags(QStringLiteral("one")));
    EXPECT_EQ(log.count(), 1);
}

TEST_F(Setters, PicturesFromPathsURLsAndData)
{
    const QByteArray png = encoded(picturePixels(20, 10, false), "PNG");
    const QString file = path(QStringLiteral("thumb.png"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png);
    }
    KRecord* record = note(QStringLiteral("With thumbnail"));
    ZRRecordPtr proxy = ZRRecord::recordWithKRecord(record);
    EXPECT_TRUE(record->thumbnailData().isEmpty());
    proxy->setThumbnail(file);
    EXPECT_FALSE(record->thumbnailData().isEmpty());
    EXPECT_TRUE(scripting.downloads.isEmpty());

    KRecord* second = note(QStringLiteral("Downloaded thumbnail"));
    scripting.downloadAnswer = png;
    ZRRecord::recordWithKRecord(second)->setThumbnail(QStringLiteral("http://127.0.0.1:8765/x.png"));
    EXPECT_EQ(scripting.downloads, QStringList{"http://127.0.0.1:8765/x.png"});
    EXPECT_FALSE(second->thumbnailData().isEmpty());

    KRecord* third = note(QStringLiteral("No thumbnail"));
    ZRRecord::recordWithKRecord(third)->setThumbnail(QByteArray());
    ZRRecord::recordWithKRecord(third)->setThumbnail(QByteArray("not a picture"));
    EXPECT_TRUE(third->thumbnailData().isEmpty());

    // A text record takes no picture.
    const QByteArray before = record->fileData();
    proxy->setImage(file);
    EXPECT_EQ(record->fileData(), before);
}

} // namespace
