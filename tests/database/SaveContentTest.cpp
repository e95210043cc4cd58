// Saving content into records: which records may be saved and edited, text
// and rich text saves with their encodings and metadata, failed writes that
// leave the record and its file as they were, web archives and their
// source, pictures and PDF, thumbnails and previews.

#include "tests/database/CreateTestSupport.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/text/StringEncodings.h"
#include "platform/AttributedString.h"
#include "platform/Rtfd.h"

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

#include <sys/stat.h>
#include <unistd.h>

using namespace createtest;

namespace {

class SavingContent : public CreateTest {
protected:
    // A missing record or thumbnail gives empty bytes, so a test fails on its comparison and does
    // not crash on a null node.
    static QByteArray thumbnailBytes(KRecord* record)
    {
        kernel::Node* node = record ? record->imageThumbnailField() : nullptr;
        return node ? node->data() : QByteArray();
    }
    // Wraps a string as content without document attributes, which is what most of the text saves
    // below need.
    static KBase2::TextContent plain(const QString& text)
    {
        return KBase2::TextContent{text, {}, {}};
    }
    // Builds rich text, with a small picture attached on request. The attachment matters to the
    // callers: with it the text is saved as RTFD, without it as RTF.
    static std::unique_ptr<QTextDocument> document(const QString& text, bool attachment)
    {
        auto doc = std::make_unique<QTextDocument>();
        QTextCursor cursor(doc.get());
        cursor.insertText(text);
        if (attachment)
            platform::insertTextAttachment(cursor, QStringLiteral("dot.png"),
                                           encoded(picturePixels(8, 8, true), "png"));
        return doc;
    }
    // An indexed record of a file outside the database; null (and the test
    // skipped) without such a folder.
    KRecord* outsideRecord(const QByteArray& bytes, QString* file)
    {
        const QString folder = outsideFolder();
        // Returns before *file is set. Callers ask outsideFolder() again to tell this case, which
        // skips the test, from a record that could not be created.
        if (folder.isEmpty()) return nullptr;
        *file = zarotest::writeFile(folder + QStringLiteral("/Outside.txt"), bytes);
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.path = *file;
        // Indexing makes a record that refers to the file where it lies, so saving has to write to
        // the outside file itself.
        o.indexed = true;
        o.group = root;
        return kbase->createContentOfType(o);
    }
};

// ---------------------------------------------------------------- may it be saved

TEST_F(SavingContent, InternalRecordsCanBeSavedAndUnlockedOnesEdited)
{
    KRecord* record = textRecord(QStringLiteral("inside"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(kbase->canSaveRecord(record));
    EXPECT_TRUE(kbase->canEditRecord(record));
    // The lock of a record stops editing but not saving, so canSaveRecord alone does not tell
    // whether a user may change it.
    record->setLocked(true);
    EXPECT_TRUE(kbase->canSaveRecord(record));
    EXPECT_FALSE(kbase->canEditRecord(record));
    // Even without a file an internal record can take content.
    KBase2::CreateOptions o;
    o.type = RTFType;
    o.name = QStringLiteral("No file yet");
    o.group = root;
    // The record is created without data or path; the save can still give it a file inside the
    // database.
    EXPECT_TRUE(kbase->canSaveRecord(kbase->createContentOfType(o)));

    EXPECT_FALSE(kbase->canSaveRecord(nullptr));
    KBase2* other = openCreateDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_TRUE(other);
    // The record is sound, but it belongs to another database, and a database answers for its own
    // records only.
    EXPECT_FALSE(other->canSaveRecord(record));
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    EXPECT_FALSE(readOnly->canSaveRecord(record));
}

TEST_F(SavingContent, AnOutsideFileMustBeThereAndUnlocked)
{
    QString file;
    KRecord* record = outsideRecord("outside", &file);
    // A null record has two causes. Without an outside folder the test is skipped; with one,
    // creating the record went wrong and the assertion below reports it.
    if (!record && outsideFolder().isEmpty())
        GTEST_SKIP() << "no folder outside the temporary places";
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->externalContent());
    EXPECT_TRUE(kbase->canSaveRecord(record));
    EXPECT_TRUE(kbase->canEditRecord(record));

    // Marks the file itself as immutable. The record is not locked, so the refusals below come
    // from the state of the file.
    ASSERT_TRUE(varno::setFileImmutable(true, file));
    EXPECT_FALSE(kbase->canSaveRecord(record));
    EXPECT_FALSE(kbase->canEditRecord(record));
    // saveText makes the same check itself, so a caller that did not ask canSaveRecord first still
    // cannot change the file.
    EXPECT_FALSE(
        kbase->saveText(plain(QStringLiteral("new")), QString(), nullptr, record, PlainTextType));
    EXPECT_EQ(contents(file), QByteArray("outside"));
    // The mark has to come off before the file can be removed on the next step.
    ASSERT_TRUE(varno::setFileImmutable(false, file));

    QFile::remove(file);
    // With its file gone an outside record cannot be saved, unlike an internal one that has no
    // file yet.
    EXPECT_FALSE(kbase->canSaveRecord(record));
}

TEST_F(SavingContent, AnOutsideFileThatCannotBeWrittenCannotBeSaved)
{
    // The superuser can write to a file whatever its mode, so the refusal expected below would not
    // happen.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    QString file;
    KRecord* record = outsideRecord("outside", &file);
    if (!record && outsideFolder().isEmpty())
        GTEST_SKIP() << "no folder outside the temporary places";
    ASSERT_TRUE(record);
    // Mode 0444 lets everyone read and nobody write. It is set back at the end, so that the file
    // is writable again when the test cleans up.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    EXPECT_FALSE(kbase->canSaveRecord(record));
    EXPECT_FALSE(kbase->canEditRecord(record));
    ::chmod(QFile::encodeName(file).constData(), 0644);
}

// ---------------------------------------------------------------- text

struct EncodingCase {
    const char* name;
    // The encoding set on the record before the save; used, below, is the one the record and its
    // file must have afterwards.
    quint32 recordEncoding;
    QString text;
    quint32 used;
};

// GoogleTest finds this by its name and the argument type and prints the case name in messages
// instead of the raw bytes of the struct.
void PrintTo(const EncodingCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavedEncodings : public SavingContent, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(SavedEncodings, AreTheRecordsWhenTheyHoldTheTextElseUtf8)
{
    const EncodingCase& c = GetParam();
    KRecord* record = textRecord(QStringLiteral("old text"));
    ASSERT_TRUE(record);
    // The record's encoding is the first choice for the save, so it is set before the text is
    // written.
    record->setEncoding(c.recordEncoding);
    ASSERT_TRUE(kbase->saveText(plain(c.text), QString(), nullptr, record, PlainTextType));
    EXPECT_EQ(record->encoding(), c.used);
    // The expected bytes are encoded again from the text, so the file has to match the encoding
    // that the record now reports.
    EXPECT_EQ(contents(record->path()), varno::dataUsingEncoding(c.text, c.used));
    ASSERT_TRUE(record->textField());
    // The text field holds the case-folded text for searching, so a capital G is stored there as
    // g, while the file keeps it.
    EXPECT_EQ(record->textField()->string(), c.text.toCaseFolded());
    // The size counts bytes and not characters. The three characters of the euro case take 1 + 1 +
    // 3 = 5 bytes in UTF-8, and the two of the ShiftJIS case take 4.
    EXPECT_EQ(record->fileSize(), quint64(varno::dataUsingEncoding(c.text, c.used).size()));
}

// Two rows keep the record's encoding because it can hold the text. The other two end in UTF-8:
// Latin-1 has no euro sign, and 0 means that no encoding is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedEncodings,
    ::testing::Values(EncodingCase{"Latin1Holds", kStringEncodingISOLatin1,
                                   QStringLiteral("Gr\u00fcn"), kStringEncodingISOLatin1},
                      EncodingCase{"Latin1CannotHoldTheEuro", kStringEncodingISOLatin1,
                                   QStringLiteral("5 \u20ac"), kStringEncodingUTF8},
                      EncodingCase{"NoEncoding", 0, QStringLiteral("\u00e9t\u00e9"),
                                   kStringEncodingUTF8},
                      EncodingCase{"ShiftJIS", kStringEncodingShiftJIS,
                                   QStringLiteral("\u65e5\u672c"), kStringEncodingShiftJIS}),
    zarotest::ParamName());

TEST_F(SavingContent, RichTextMakesThePlainRecordRTFDOrRTF)
{
    KRecord* record = textRecord(QStringLiteral("Was plain"));
    ASSERT_TRUE(record);
    // Kept because the save gives the record a new path, and the file it leaves behind has to be
    // checked.
    const QString oldFile = record->path();
    auto withPicture = document(QStringLiteral("Now with a picture"), true);
    // The plain text type passed here does not decide. The content is rich and has an attachment,
    // so the record becomes RTFD.
    ASSERT_TRUE(kbase->saveText(KBase2::TextContent{withPicture.get(), {}, {}}, QString(), nullptr,
                                record, PlainTextType));
    EXPECT_EQ(record->contentType(), unsigned(RTFDType));
    EXPECT_TRUE(record->path().endsWith(QLatin1String(".rtfd")));
    EXPECT_TRUE(platform::Rtfd::isPackage(record->path()));
    EXPECT_FALSE(QFileInfo::exists(oldFile));
    EXPECT_EQ(record->textField()->string().contains(QLatin1String("now with a picture")), true);

    const QString package = record->path();
    // Without an attachment a package is no longer needed: the same record goes from RTFD to a
    // single RTF file, and the old package is removed.
    auto withoutPicture = document(QStringLiteral("Plain rich again"), false);
    const QVariantMap attributes{{platform::kTitleDocumentAttribute, QStringLiteral("T")}};
    ASSERT_TRUE(kbase->saveText(KBase2::TextContent{withoutPicture.get(), attributes, {}},
                                QString(), nullptr, record, PlainTextType));
    EXPECT_EQ(record->contentType(), unsigned(RTFType));
    // Read as a plain file, which would not work if the path still led to a package folder.
    EXPECT_TRUE(contents(record->path()).startsWith("{\\rtf"));
    EXPECT_FALSE(QFileInfo::exists(package));
    // The document attributes as metadata.
    EXPECT_EQ(metaValue(record, "kMDItemTitle"), QStringLiteral("T"));
}

TEST_F(SavingContent, TheSavedKindDecidesTheMetadata)
{
    // description is what the record's metadata must hold after the save; null means that the save
    // has to leave no metadata at all.
    struct Case {
        const char* name;
        unsigned type;
        QString text;
        const char* description; // nullptr: cleared
    };
    const Case cases[] = {
        {"HTML", HTMLType,
         QStringLiteral("<html><head><meta name=\"description\" content=\"A page\"></head>"
                        "<body>Page</body></html>"),
         "A page"},
        {"Script", ScriptType, QStringLiteral("display dialog"), nullptr},
        {"Picture type becomes plain text", PictureType, QStringLiteral("words"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = textRecord(QStringLiteral("old"));
        ASSERT_TRUE(record);
        // Old metadata is put in first, so the test can tell replaced or cleared metadata from
        // metadata that was never there.
        ASSERT_TRUE(record->setMetaData({{QStringLiteral("kMDItemSubject"), QStringLiteral("old")}}));
        ASSERT_TRUE(kbase->saveText(plain(c.text), QString(), nullptr, record, c.type));
        // Text cannot be saved as a picture, so that type falls back to plain text; the other two
        // types are kept as asked.
        const unsigned expectedType = c.type == PictureType ? unsigned(PlainTextType) : c.type;
        EXPECT_EQ(record->contentType(), expectedType);
        if (c.description) {
            EXPECT_EQ(metaValue(record, "kMDItemDescription"), QString::fromLatin1(c.description));
            // The new metadata replaces the old set and is not merged into it.
            EXPECT_TRUE(metaValue(record, "kMDItemSubject").isEmpty());
        } else {
            EXPECT_FALSE(record->hasMetaData());
        }
    }
}

TEST_F(SavingContent, AFailedWriteLeavesTheRecordAndItsFileAsTheyWere)
{
    struct Case {
        const char* name;
        platform::FileOperation operation;
        platform::FileFault fault;
    };
    // Two faults hit the writing of the new content and one the rename that follows, so the save
    // is stopped both before and after its data is on disk.
    const Case cases[] = {
        {"FullDisk", platform::FileOperation::Write, platform::FileFault::NoSpace},
        {"HalfWritten", platform::FileOperation::Write, platform::FileFault::ShortWrite},
        {"RenameFails", platform::FileOperation::Rename, platform::FileFault::IOError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = textRecord(QStringLiteral("the old words"));
        ASSERT_TRUE(record);
        // The record gets a URL, a thumbnail and metadata first, so that there is an old value of
        // each to lose.
        record->setStringURL(QStringLiteral("https://example.com/old"));
        ASSERT_TRUE(kbase->setThumbnailForImage(
            varno::imageWithCGImageRef(picturePixels(30, 30, false)), false, record));
        const QString oldPath = record->normalizedPath();
        // The nodes themselves are remembered and not just their contents, so a field that was
        // rebuilt with equal data would also be noticed.
        kernel::Node* oldText = record->textField();
        kernel::Node* oldThumbnail = record->imageThumbnailField();
        const quint32 oldEncoding = record->encoding();
        ASSERT_TRUE(
            record->setMetaData({{QStringLiteral("kMDItemSubject"), QStringLiteral("kept")}}));
        const qsizetype reloads = create.modifiedReloads.size();

        platform::FaultPlan plan;
        // The fault strikes the first call of the chosen operation made while the plan is active.
        plan.failCall(c.operation, 1, c.fault);
        // Active for the one save only. The plan is a local, so it has to be switched off before
        // the loop body ends, and the checks below need working file calls.
        platform::FaultPlan::setActive(&plan);
        // Saved as HTML, with a new URL and thumbnail: none of it may stick.
        const bool saved = kbase->saveText(
            plain(QStringLiteral("<p>new</p>")), QStringLiteral("https://example.com/new"),
            varno::imageWithCGImageRef(picturePixels(50, 20, false)), record, HTMLType);
        platform::FaultPlan::setActive(nullptr);
        // Shows that the save got as far as the planned call; otherwise a save refused earlier
        // would return false too and the test would prove nothing.
        EXPECT_TRUE(plan.hasFired());
        EXPECT_FALSE(saved);
        EXPECT_EQ(record->contentType(), unsigned(PlainTextType));
        EXPECT_EQ(record->normalizedPath(), oldPath);
        EXPECT_EQ(contents(record->path()), QByteArray("the old words"));
        EXPECT_EQ(record->textField(), oldText);
        EXPECT_EQ(record->imageThumbnailField(), oldThumbnail);
        EXPECT_EQ(record->stringURL(), QStringLiteral("https://example.com/old"));
        EXPECT_EQ(record->encoding(), oldEncoding);
        // Saved HTML without meta tags would have cleared them.
        EXPECT_EQ(metaValue(record, "kMDItemSubject"), QStringLiteral("kept"));
        // A save that did not happen must not announce a change to the windows.
        EXPECT_EQ(create.modifiedReloads.size(), reloads);
        // The lock has to be given back on the failure path as well, or the next operation would
        // find the database locked.
        EXPECT_FALSE(kbase->locked());
        // Nothing but the record's own file is left in its folder.
        EXPECT_EQ(QDir(varno::parentPath(record->path()))
                      .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{varno::lastPathComponent(record->path())});
    }
}

TEST_F(SavingContent, ASuccessfulSaveReloadsAtOnceAndFlushesWithoutDelay)
{
    KRecord* record = textRecord(QStringLiteral("before"));
    ASSERT_TRUE(record);
    // The URL is passed with spaces and angle brackets around it on purpose; the record has to
    // store it without them.
    ASSERT_TRUE(kbase->saveText(plain(QStringLiteral("after")),
                                QStringLiteral(" <https://example.com/saved> "), nullptr, record,
                                PlainTextType));
    EXPECT_EQ(create.modifiedReloads, QList<quint32>{record->krecordID()});
    EXPECT_EQ(record->stringURL(), QStringLiteral("https://example.com/saved"));
    // The URL is held as a string node in net 2. Looking the text up there has to give the very
    // node the record refers to.
    EXPECT_EQ(record->URLField(),
              kbase->netAtIndex(2)->lookupString(QStringLiteral("https://example.com/saved"),
                                                 std::nullopt, false, 1));
    // Flushed without waiting.
    clock.advance(0.0);
    EXPECT_FALSE(kbase->shouldFlush());
    EXPECT_FALSE(record->isModified());
    // Only text and markup records take text.
    KBase2::CreateOptions o;
    o.type = PictureType;
    o.name = QStringLiteral("Picture");
    o.group = root;
    KRecord* picture = kbase->createContentOfType(o);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(
        kbase->saveText(plain(QStringLiteral("x")), QString(), nullptr, picture, PlainTextType));
    // The root is a group, so setText refuses it just as saveText refuses the picture.
    EXPECT_FALSE(kbase->setText(plain(QStringLiteral("x")), root, PlainTextType));
    // A null rich text is the caller's mistake.
    EXPECT_FALSE(
        kbase->setText(KBase2::TextContent{static_cast<const QTextDocument*>(nullptr), {}, {}},
                       record, PlainTextType));
}

// ---------------------------------------------------------------- web archives

TEST_F(SavingContent, AnEditedSourceKeepsTheArchivesResources)
{
    const platform::WebArchive archive =
        pageArchive(QStringLiteral("<p>old page</p>"), QStringLiteral("https://example.com/p"));
    KBase2::CreateOptions o;
    o.data = archive.data();
    o.group = root;
    KRecord* record = kbase->createWebArchiveWithData(o);
    ASSERT_TRUE(record);
    // The source holds a character outside ASCII, so the UTF-8 bytes and the encoding name checked
    // below have to agree.
    const QString source =
        QStringLiteral("<html><head><meta name=\"description\" content=\"Edited page\"></head>"
                       "<body><p>new page \u00e9</p></body></html>");
    ASSERT_TRUE(kbase->saveSourceOfWebArchive(source, record));
    const platform::WebArchive saved = platform::WebArchive::fromFile(record->path());
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.mainResource().data(), source.toUtf8());
    EXPECT_EQ(saved.mainResource().textEncodingName(), QStringLiteral("UTF-8"));
    // Only the main resource's data and encoding are new. Its address and MIME type and the
    // subresources come from the archive already in the file.
    EXPECT_EQ(saved.mainResource().url(), QStringLiteral("https://example.com/p"));
    EXPECT_EQ(saved.mainResource().mimeType(), QStringLiteral("text/html"));
    EXPECT_EQ(saved.subresources(), archive.subresources());
    EXPECT_TRUE(record->textField()->string().contains(QLatin1String("new page")));
    // The description comes from the meta tag of the edited source, so the metadata was read
    // again.
    EXPECT_EQ(metaValue(record, "kMDItemDescription"), QStringLiteral("Edited page"));

    // A null source is refused, and so is a record that is not a web archive.
    EXPECT_FALSE(kbase->saveSourceOfWebArchive(QString(), record));
    EXPECT_FALSE(kbase->saveSourceOfWebArchive(source, textRecord(QStringLiteral("plain"))));
}

TEST_F(SavingContent, AnArchiveWithoutDataIsSavedAsItsOwnData)
{
    const platform::WebArchive first =
        pageArchive(QStringLiteral("<p>one</p>"), QStringLiteral("https://example.com/1"));
    const platform::WebArchive second =
        pageArchive(QStringLiteral("<p>two</p>"), QStringLiteral("https://example.com/2"));
    KBase2::CreateOptions o;
    o.data = first.data();
    o.group = root;
    KRecord* record = kbase->createWebArchiveWithData(o);
    ASSERT_TRUE(record);
    // The test holds the lock around setText itself, while saveWebArchive further down is called
    // without one.
    kbase->lockBrain();
    // The type passed is again overruled by the content: an archive leaves the record a web
    // archive.
    EXPECT_TRUE(kbase->setText(KBase2::TextContent{second, {}, {}}, record, PlainTextType));
    kbase->unlockBrain();
    EXPECT_EQ(record->contentType(), unsigned(WebArchiveType));
    EXPECT_EQ(contents(record->path()), second.data());
    EXPECT_TRUE(kbase->saveWebArchive(first, QString(), nullptr, record));
    EXPECT_EQ(contents(record->path()), first.data());
    // A null archive is refused before anything is written, so the file still holds the first
    // archive.
    EXPECT_FALSE(kbase->saveWebArchive(platform::WebArchive(), QString(), nullptr, record));
    // A string into an archive without data has nothing to write.
    EXPECT_FALSE(kbase->saveText(plain(QStringLiteral("<p>x</p>")), QString(), nullptr, record,
                                 WebArchiveType));
    EXPECT_EQ(contents(record->path()), first.data());
}

// ---------------------------------------------------------------- pictures and PDF

TEST_F(SavingContent, APictureAtATemporaryPathIsCopiedInAndTheRecordBecomesInternal)
{
    QString file;
    KRecord* record = outsideRecord("not yet a picture", &file);
    if (!record && outsideFolder().isEmpty())
        GTEST_SKIP() << "no folder outside the temporary places";
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->indexed());
    // The record was created as plain text from an outside file. Its type is changed by hand, so
    // the save meets a picture record whose file is no picture.
    record->setContentType(PictureType);
    const QByteArray png =
        encoded(describedPixels(1000, 500, false, QStringLiteral("A screenshot")), "png");
    const QString temporary =
        zarotest::writeFile(QDir::tempPath() + QStringLiteral("/shot.png"), png);
    // The encoded bytes and their temporary path are passed beside the decoded picture; the last
    // argument delays the flush by two seconds.
    ASSERT_TRUE(kbase->saveImage(varno::initWithData(png), png, temporary, record, 2.0));
    EXPECT_FALSE(record->indexed());
    // A path starting with "./" is relative to the database, here in the folder for its format,
    // which shows that the record has left its outside file.
    EXPECT_TRUE(record->normalizedPath().startsWith(QLatin1String("./png/")));
    // The bytes are stored as they came and not encoded again from the picture.
    EXPECT_EQ(contents(record->path()), png);
    EXPECT_EQ(record->contentType(), unsigned(PictureType));
    EXPECT_EQ(record->pixelSize(), (KRecordSize{1000, 500}));
    // The longer side is brought to 256: 1000 x 500 times 0.256 gives 256 x 128. The pixel size
    // above stays that of the full picture.
    EXPECT_EQ(sizeOfEncoded(thumbnailBytes(record)), QSize(256, 128));
    EXPECT_TRUE(record->imageCharacteristicField());
    // The metadata of the picture's file.
    EXPECT_EQ(metaValue(record, "kMDItemDescription"), QStringLiteral("A screenshot"));
    // The outside file is the user's and stays.
    EXPECT_EQ(contents(file), QByteArray("not yet a picture"));
    // Flushed after the caller's delay.
    clock.advance(1.9);
    EXPECT_TRUE(kbase->shouldFlush());
    clock.advance(0.2);
    EXPECT_FALSE(kbase->shouldFlush());
}

TEST_F(SavingContent, APictureWithoutAPathIsWrittenUnderTheRecordsTitle)
{
    KBase2::CreateOptions o;
    o.type = PictureType;
    o.name = QStringLiteral("Holiday");
    o.group = root;
    KRecord* record = kbase->createContentOfType(o);
    ASSERT_TRUE(record);
    const QByteArray jpeg = encoded(picturePixels(64, 64, false), "jpeg");
    // With no path given the file is named after the record's title, and its extension comes from
    // the format of the picture.
    ASSERT_TRUE(kbase->saveImage(varno::initWithData(jpeg), jpeg, QString(), record, 0.0));
    EXPECT_EQ(varno::lastPathComponent(record->path()), QStringLiteral("Holiday.jpeg"));
    EXPECT_EQ(contents(record->path()), jpeg);

    // No picture: the record lets go of its file (which stays) and its fields.
    const QString old = record->path();
    // A null picture is a valid request to clear the record and not a failure, so the call returns
    // true.
    ASSERT_TRUE(kbase->saveImage(nullptr, {}, QString(), record, 0.0));
    EXPECT_TRUE(record->normalizedPath().isEmpty());
    EXPECT_FALSE(record->imageCharacteristicField());
    EXPECT_FALSE(record->imageThumbnailField());
    EXPECT_EQ(record->pixelSize(), KRecordSize());
    EXPECT_TRUE(QFileInfo::exists(old));
    EXPECT_FALSE(kbase->locked());
}

TEST_F(SavingContent, AFailedPictureWriteKeepsTheOldPicture)
{
    const QByteArray old = encoded(picturePixels(20, 20, false), "png");
    KBase2::CreateOptions o;
    o.type = PictureType;
    o.image = varno::initWithData(old);
    o.data = old;
    o.name = QStringLiteral("Kept");
    o.group = root;
    KRecord* record = kbase->createImageOfType(o);
    ASSERT_TRUE(record);
    // Kept to show that the failed save leaves this very node in place and does not build an equal
    // one.
    kernel::Node* characteristic = record->imageCharacteristicField();
    platform::FaultPlan plan;
    plan.failCall(platform::FileOperation::Write, 1, platform::FileFault::NoSpace);
    platform::FaultPlan::setActive(&plan);
    // Differs from the old picture in size and transparency, so a value taken over from it would
    // show.
    const QByteArray fresh = encoded(picturePixels(40, 10, true), "png");
    EXPECT_FALSE(kbase->saveImage(varno::initWithData(fresh), fresh, QString(), record, 0.0));
    platform::FaultPlan::setActive(nullptr);
    EXPECT_EQ(contents(record->path()), old);
    EXPECT_EQ(record->imageCharacteristicField(), characteristic);
    // Still 20 x 20 and not 40 x 10: the size may only change once the new file has been written.
    EXPECT_EQ(record->pixelSize(), (KRecordSize{20, 20}));
    EXPECT_FALSE(kbase->locked());
}

TEST_F(SavingContent, APDFWithoutTextIsLogged)
{
    struct Case {
        const char* name;
        QString text;
        bool encrypted;
        // The reason expected in the log, given next to the path of the file.
        const char* info; // nullptr: nothing logged
    };
    const Case cases[] = {
        {"NoText", QString(), false, "No text"},
        {"Encrypted", QString(), true, "Encrypted"},
        {"WithText", QStringLiteral("Readable"), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create.logLines.clear();
        // The fake reader gives this answer for the text of a PDF: the text, whether it is
        // encrypted and the number of pages.
        create.pdfText = {c.text, {}, c.encrypted, 1};
        const KBase2::PDFDocument document{onePagePDF(), {}};
        KRecord* record = kbase->createPDFNamed(QStringLiteral("Doc"), &document, root);
        ASSERT_TRUE(record);
        // Creating the document may log as well, so the list is emptied again and the count below
        // covers the save alone.
        create.logLines.clear();
        // The page count goes from 1 to 2, so the record shows whether the save read the document
        // again.
        create.pdfText = {c.text, {}, c.encrypted, 2};
        // A line starting with % is a comment in PDF, so the bytes differ while the page stays the
        // same.
        const KBase2::PDFDocument edited{onePagePDF() + "% edited\n",
                                         {{QStringLiteral("Title"), QStringLiteral("Edited")}}};
        ASSERT_TRUE(kbase->savePDFDocument(&edited, record, 0.0));
        EXPECT_EQ(contents(record->path()), edited.data);
        EXPECT_EQ(record->numberOfPages(), 2u);
        EXPECT_EQ(metaValue(record, "kMDItemTitle"), QStringLiteral("Edited"));
        if (c.info) {
            ASSERT_EQ(create.logLines.size(), 1);
            EXPECT_EQ(create.logLines.first().first, record->path());
            EXPECT_EQ(create.logLines.first().second, QString::fromLatin1(c.info));
        } else {
            EXPECT_TRUE(create.logLines.isEmpty());
        }
    }
    // A null document is refused before the type of the record can matter.
    EXPECT_FALSE(kbase->savePDFDocument(nullptr, textRecord(QStringLiteral("x")), 0.0));
}

TEST_F(SavingContent, AFailedPDFWriteIsNoSave)
{
    create.pdfText = {QStringLiteral("Old text"), {}, false, 1};
    const KBase2::PDFDocument document{onePagePDF(), {}};
    KRecord* record = kbase->createPDFNamed(QStringLiteral("Doc"), &document, root);
    ASSERT_TRUE(record);
    kernel::Node* text = record->textField();
    // New text and a count of five pages are ready for the reader, so anything taken from them
    // before the write succeeded would show in the record.
    create.pdfText = {QStringLiteral("New text"), {}, false, 5};
    platform::FaultPlan plan;
    plan.failCall(platform::FileOperation::Write, 1, platform::FileFault::ShortWrite);
    platform::FaultPlan::setActive(&plan);
    const KBase2::PDFDocument edited{onePagePDF() + "% edited\n", {}};
    EXPECT_FALSE(kbase->savePDFDocument(&edited, record, 0.0));
    platform::FaultPlan::setActive(nullptr);
    EXPECT_EQ(contents(record->path()), onePagePDF());
    EXPECT_EQ(record->textField(), text);
    // Text, page count and file belong together, so all three have to stay those of the old
    // document.
    EXPECT_EQ(record->numberOfPages(), 1u);
    EXPECT_FALSE(kbase->locked());
}

// ---------------------------------------------------------------- thumbnails and previews

TEST_F(SavingContent, ThumbnailSettersStoreClearAndMarkIcons)
{
    KRecord* record = textRecord(QStringLiteral("with a thumbnail"));
    ASSERT_TRUE(record);
    struct Case {
        const char* name;
        QImage picture;
        QSize size;
        bool png;
    };
    // Alpha decides the format and the longer side decides the scale. The tall picture is scaled
    // by 256 / 1000, and its width of 25.6 is cut to 25 rather than rounded up.
    const Case cases[] = {
        {"WideAlpha", picturePixels(1000, 500, true), QSize(256, 128), true},
        {"WideOpaque", picturePixels(1000, 500, false), QSize(256, 128), false},
        {"Tall", picturePixels(100, 1000, false), QSize(25, 256), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(
            kbase->setThumbnailForImage(varno::imageWithCGImageRef(c.picture), true, record));
        EXPECT_EQ(sizeOfEncoded(thumbnailBytes(record)), c.size);
        EXPECT_EQ(isPNG(thumbnailBytes(record)), c.png);
        EXPECT_TRUE(record->thumbnailIsIcon());
    }
    // A null picture removes the thumbnail. The result tells whether something changed, so the
    // second call, with nothing left to remove, returns false.
    EXPECT_TRUE(kbase->setThumbnailForImage(nullptr, false, record));
    EXPECT_FALSE(record->thumbnailed());
    EXPECT_FALSE(kbase->setThumbnailForImage(nullptr, false, record)) << "nothing changed";

    // Ready-made bytes are stored as they are, without a check that they form a picture.
    EXPECT_TRUE(kbase->setThumbnailData(QByteArray("raw thumbnail"), false, record));
    EXPECT_EQ(thumbnailBytes(record), QByteArray("raw thumbnail"));
    // Empty data clears the thumbnail, like a null picture does in setThumbnailForImage.
    EXPECT_TRUE(kbase->setThumbnailData(QByteArray(), false, record));
    EXPECT_FALSE(record->thumbnailed());
    EXPECT_FALSE(kbase->setThumbnailData(QByteArray("x"), false, nullptr));
}

TEST_F(SavingContent, APictureAsItsOwnThumbnailKeepsItsSizeAndProperties)
{
    KRecord* record = textRecord(QStringLiteral("thumb"));
    ASSERT_TRUE(record);
    const varno::ImagePtr picture = varno::imageWithCGImageRef(picturePixels(300, 100, true));
    // The properties are passed separately from the picture and are what the format and the
    // record's size are taken from.
    const QVariantMap alpha{{varno::kImagePropertyHasAlpha, true},
                            {varno::kImagePropertyPixelWidth, 300},
                            {varno::kImagePropertyPixelHeight, 100}};
    ASSERT_TRUE(kbase->setImageThumbnail(picture, alpha, record));
    // The picture keeps its 300 pixels of width, although setThumbnailForImage would bring it down
    // to 256.
    EXPECT_EQ(sizeOfEncoded(thumbnailBytes(record)), QSize(300, 100));
    EXPECT_TRUE(isPNG(thumbnailBytes(record)));
    EXPECT_TRUE(record->imageCharacteristicField());
    // The properties' sizes are the record's.
    EXPECT_EQ(record->pixelSize(), (KRecordSize{300, 100}));
    // The same transparent picture without properties becomes a JPEG, so it is the alpha property
    // that calls for PNG and not the pixels.
    ASSERT_TRUE(kbase->setImageThumbnail(picture, {}, record));
    EXPECT_TRUE(isJPEG(thumbnailBytes(record)));
    EXPECT_FALSE(kbase->setImageThumbnail(nullptr, alpha, record));
}

TEST_F(SavingContent, PreviewsReplaceOnlyExistingThumbnailsOfRecordsThatShowThem)
{
    // The picture the fake preview service will hand out; its size of 200 x 100 identifies it
    // later.
    create.preview = varno::imageWithCGImageRef(picturePixels(200, 100, false));
    platform::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("OtherThumbsPref"));
    KRecord* record = textRecord(QStringLiteral("previewed"));
    ASSERT_TRUE(record);
    // The record has no thumbnail to replace, so the update ends before the preview service is
    // asked.
    EXPECT_FALSE(kbase->updatePreviewForRecord(record, record->path()));
    EXPECT_TRUE(create.previewsAsked.isEmpty());

    // With a thumbnail in place, whatever it holds, the text save below has a reason to ask for a
    // new preview.
    ASSERT_TRUE(kbase->setThumbnailData(QByteArray("old"), false, record));
    ASSERT_TRUE(kbase->saveText(plain(QStringLiteral("changed")), QString(), nullptr, record,
                                PlainTextType));
    EXPECT_EQ(create.previewsAsked, QStringList{record->path()});
    // The old bytes were no picture, so a readable size of 200 x 100 shows that the preview took
    // their place.
    EXPECT_EQ(sizeOfEncoded(thumbnailBytes(record)), QSize(200, 100));
    EXPECT_TRUE(record->thumbnailIsIcon());

    // Switched off for other records: the thumbnail stays as it was.
    platform::UserDefaults::standardUserDefaults().setBool(false,
                                                           QStringLiteral("OtherThumbsPref"));
    ASSERT_TRUE(kbase->setThumbnailData(QByteArray("kept"), false, record));
    // The preference is off, so even a direct request is turned down and the stored bytes stay.
    EXPECT_FALSE(kbase->createPreviewForRecord(record, record->path()));
    EXPECT_EQ(thumbnailBytes(record), QByteArray("kept"));

    // Pictures are thumbnailed from their own content.
    KBase2::CreateOptions o;
    o.type = PictureType;
    o.image = varno::initWithData(encoded(picturePixels(10, 10, false), "png"));
    o.group = root;
    KRecord* picture = kbase->createImageOfType(o);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(kbase->createPreviewForRecord(picture, picture->path()));
}

} // namespace
