// Word-processor documents and RTF files with pictures as records: what is
// kept in the files folder, and what the record reads.

#include "ImportTestSupport.h"

#include "Classes/text/Paths.h"

#include "Zaro/exchange/wiring/HelperServices.h"
#include "platform/AttributedString.h"
#include "platform/Rtfd.h"
#include "platform/gui/TextView.h"
#include "tests/platform/RtfTestSupport.h"
#include "tests/support/TestImages.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QTextDocument>

#include <unistd.h>

namespace {

using importtest::ImportTest;

// Imports word-processor documents and RTF files through the real helper services and checks both
// sides of the result: the files left in the library and the text the record reads back. Copied
// documents are converted to a rich text package, which also takes in the original when rich text
// cannot hold everything. Indexed documents stay on the user's file and are converted only for
// reading. Fixtures are copied into the test's folder first, so an import works on a file that
// stands for the user's own.
class ImportOffice : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        // Importing and reading these documents goes through the shared services, so they are
        // installed before a test body runs and after the base has set itself up.
        KRecordServices::setShared(&helperServices);
    }
    void TearDown() override
    {
        // The shared pointer refers to a member of this fixture, so it is cleared before the base
        // is torn down and before the member is destroyed; otherwise it would dangle into the next
        // test.
        KRecordServices::setShared(nullptr);
        ImportTest::TearDown();
    }

    // A copy of a fixture in the test's folder, as the user's file.
    QString userFile(const char* fixture)
    {
        const QString file = path(QLatin1String(fixture));
        // QFile::copy refuses to overwrite, so a copy left by an earlier call for the same fixture
        // has to go first.
        QFile::remove(file);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(QFile::copy(
            zarotest::testDataPath(QStringLiteral("richtext/") + QLatin1String(fixture)), file));
        return file;
    }

    KRecord* importOne(const QString& file, bool indexOnly = false)
    {
        KBase2Import::SingleFileOptions options;
        options.indexOnly = indexOnly;
        // This overload hides the base's importOne, so the call that takes options has to be
        // qualified.
        return ImportTest::importOne(file, options);
    }

    // Owned here and handed out as a raw pointer between SetUp and TearDown.
    HelperRecordServices helperServices;
};

} // namespace

TEST_F(ImportOffice, ACopiedDocumentBecomesItsRichTextWithItsPictureInAPackage)
{
    for (const char* fixture : {"features.docx", "features.odt", "features.doc"}) {
        SCOPED_TRACE(fixture);
        KRecord* record = importOne(userFile(fixture));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->contentType(), unsigned(RTFDType));
        EXPECT_FALSE(record->indexed());
        // The record's path must name a package on disk, not just carry the extension; both are
        // checked.
        const QString file = record->existingPath();
        EXPECT_TRUE(platform::Rtfd::isPackage(file)) << file.toStdString();
        EXPECT_TRUE(file.endsWith(QStringLiteral(".rtfd")));
        QVariantMap attributes;
        auto text = record->copyOfRichTextOfKind(&attributes);
        ASSERT_TRUE(text);
        EXPECT_TRUE(richtest::structureOf(*text).contains(QStringLiteral("[Name|Value;Alpha|")));
        // The document's own picture, named as it is; nothing else.
        const QList<platform::TextAttachment> attachments = platform::textAttachments(*text);
        // ASSERT guards the calls to first() below, which are not allowed on an empty list.
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_TRUE(attachments.first().isPicture());
        EXPECT_FALSE(attachments.first().fileName.contains(QLatin1Char(' ')))
            << attachments.first().fileName.toStdString();
        EXPECT_TRUE(record->plainText().contains(QStringLiteral("1 Footnote text.")));
        if (QLatin1String(fixture) == QLatin1String("features.docx")) {
            // As the document window shows it.
            TextView view;
            view.resize(520, 560);
            view.setReadOnly(true);
            // Ownership passes from the smart pointer to the view, which deletes the document as
            // its child. The pointer is null from here on, so this has to stay the last use of the
            // text in the loop.
            auto* shown = text.release();
            shown->setParent(&view);
            shown->setDocumentMargin(12);
            view.setDocument(shown);
            zarotest::keepScreenshot(QStringLiteral("ImportedWordDocument"), view.grab().toImage());
        }
    }
    // The rich text holds it all: no copy of the originals stays beside.
    for (const QString& kept : filesInLibrary())
        EXPECT_FALSE(kept.endsWith(QStringLiteral(".docx")) ||
                     kept.endsWith(QStringLiteral(".odt")) || kept.endsWith(QStringLiteral(".doc")))
            << kept.toStdString();
}

TEST_F(ImportOffice, ADocumentRichTextCannotHoldKeepsItsOriginalInside)
{
    // In contrast to the features fixtures, the single attachment expected here is the source
    // document and not a picture.
    for (const char* fixture : {"omitted.docx", "omitted.odt", "omitted.doc"}) {
        SCOPED_TRACE(fixture);
        const QString source = userFile(fixture);
        KRecord* record = importOne(source);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->contentType(), unsigned(RTFDType));
        const auto text = record->copyOfRichTextOfKind(nullptr);
        ASSERT_TRUE(text);
        EXPECT_TRUE(platform::plainString(*text).startsWith(QStringLiteral("Body words here.")));
        const QList<platform::TextAttachment> attachments = platform::textAttachments(*text);
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments.first().fileName, QLatin1String(fixture));
        // Compared byte for byte with the user's file, first as read back through the rich text
        // and below as stored in the package folder.
        EXPECT_EQ(attachments.first().data, contentOf(source));
        // In the package, under its own name, so backups hold it too.
        EXPECT_EQ(contentOf(record->existingPath() + QLatin1Char('/') + QLatin1String(fixture)),
                  contentOf(source));
    }
    // Collects library files that lie outside a package. After the three imports there must be
    // none, so the original exists inside its package and not a second time beside it.
    QStringList loose;
    for (const QString& kept : filesInLibrary())
        if (!kept.contains(QStringLiteral(".rtfd/"))) loose << kept;
    EXPECT_TRUE(loose.isEmpty()) << loose.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ImportOffice, AnIndexedDocumentStaysOnTheUsersFile)
{
    // A folder no one counts as temporary (files handed over from one are
    // copied even for indexing).
    QString outside = QStringLiteral(ZARO_IMPORT_OUTSIDE_TMP) + QStringLiteral("/office-") +
                      QString::number(::getpid());
    // The configured folder may itself count as temporary, in which case shared memory is tried.
    // The process id keeps simultaneous runs out of each other's folder.
    if (varno::isTemporaryPath(outside))
        outside = QStringLiteral("/dev/shm/zaro-office-") + QString::number(::getpid());
    QDir(outside).removeRecursively();
    // The second test also covers systems without /dev/shm, where the folder counts as ordinary
    // but cannot be made.
    if (varno::isTemporaryPath(outside) || !QDir().mkpath(outside))
        GTEST_SKIP() << "no folder outside the temporary ones to index from";
    for (const char* fixture : {"features.docx", "omitted.odt"}) {
        SCOPED_TRACE(fixture);
        const QString source = outside + QLatin1Char('/') + QLatin1String(fixture);
        // The fixture goes through the test's folder and then out of it, since importing it from
        // there would copy it even with indexOnly set.
        ASSERT_TRUE(QFile::copy(userFile(fixture), source));
        // Taken before the import, so that importing, reading and the refused save can be compared
        // with the same bytes.
        const QByteArray before = contentOf(source);
        KRecord* record = importOne(source, true);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->indexed());
        EXPECT_EQ(record->existingPath(), source);
        // A record on one file is rich text, not a package.
        EXPECT_EQ(record->contentType(), unsigned(RTFType));
        EXPECT_EQ(contentOf(source), before);
        // Read through the helper whenever it is shown, in its own form.
        QVariantMap attributes;
        const auto text = record->copyOfRichTextOfKind(&attributes);
        ASSERT_TRUE(text);
        // A document type other than RTF shows that the text was read from the user's file in its
        // original format and not from a converted copy.
        EXPECT_NE(attributes.value(platform::kDocumentTypeDocumentAttribute).toString(),
                  platform::kRTFTextDocumentType);
        // Has to hold for the next check to mean anything: an empty string is contained in every
        // string.
        EXPECT_FALSE(record->plainText().isEmpty());
        EXPECT_TRUE(platform::plainString(*text).contains(record->plainText().left(10)));
        // It is read, never written: saving would put RTF in its place.
        EXPECT_FALSE(kbase->canEditRecord(record));
        KBase2::TextContent content;
        content.text = static_cast<const QTextDocument*>(text.get());
        // The save is refused by its return value, and the two checks after it make sure that it
        // neither wrote to the file nor moved the record elsewhere.
        EXPECT_FALSE(kbase->saveText(content, QString(), nullptr, record, RTFType));
        EXPECT_EQ(contentOf(source), before);
        EXPECT_EQ(record->existingPath(), source);
    }
    // Checked after both documents, so neither the import nor the later reading may have left a
    // converted file in the library.
    EXPECT_TRUE(filesInLibrary().isEmpty())
        << filesInLibrary().join(QLatin1Char(' ')).toStdString();
    // This folder lies outside the test's own and has to be removed here.
    QDir(outside).removeRecursively();
}

TEST_F(ImportOffice, AnRtfFileWithAPictureStaysAnRtfRecordOnItsFile)
{
    KRecord* record = importOne(userFile("features.rtf"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->contentType(), unsigned(RTFType));
    EXPECT_TRUE(record->existingPath().endsWith(QStringLiteral(".rtf")));
    // An RTF file is copied as it is and not written anew from the parsed text, so its bytes must
    // match even though it holds a picture.
    EXPECT_EQ(contentOf(record->existingPath()), contentOf(path(QStringLiteral("features.rtf"))));
    const auto text = record->copyOfRichTextOfKind(nullptr);
    ASSERT_TRUE(text);
    ASSERT_EQ(platform::textAttachments(*text).size(), 1);
    EXPECT_EQ(platform::textAttachments(*text).first().fileName, QStringLiteral("Picture.png"));

    // A package is an RTFD record.
    QTextDocument pictured;
    // Builds the package from text and one picture, so that the two halves of the test differ in
    // form: a single file with an embedded picture stays RTF, a folder becomes RTFD.
    QTextCursor cursor(&pictured);
    cursor.insertText(QStringLiteral("see "));
    platform::insertTextAttachment(cursor, QStringLiteral("dot.png"), richtest::pictureBytes());
    const QString package = path(QStringLiteral("note.rtfd"));
    ASSERT_TRUE(platform::Rtfd::writePackage(pictured, {}, package));
    KRecord* rtfd = importOne(package);
    ASSERT_NE(rtfd, nullptr);
    EXPECT_EQ(rtfd->contentType(), unsigned(RTFDType));
    EXPECT_TRUE(platform::Rtfd::isPackage(rtfd->existingPath()));
}
