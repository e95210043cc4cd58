// What a pasteboard becomes when it is captured: the order of preference of
// its types, the records made, appends to Services notes, refusals, and the
// brain lock left as it was on every path.

#include "CaptureTestSupport.h"

#include "Classes/files/PasteboardExtensions.h"
#include "Classes/text/Paths.h"
#include "Zaro/record/KRecord.h"
#include "platform/gui/Keys.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QTextDocument>

#include <unistd.h>

namespace {

using capturetest::CaptureTest;
using capturetest::Entry;
using capturetest::pasteboardWith;

// One pasteboard and what must come of it: the records made, the address of the first one, and
// whether the capture answers a record.
struct PasteboardCase {
    const char* name;
    QList<Entry> entries;
    // "type:title" of the target's children afterwards.
    QStringList records;
    // The URL of the first new record (null: not checked).
    const char* url = nullptr;
    // False where records are made but none is answered, as with a list of web links.
    bool answersRecord = true;
};

// Has to stay in the namespace of the struct, where GoogleTest looks for it when it prints a
// failing parameter.
void PrintTo(const PasteboardCase& c, std::ostream* os)
{
    *os << c.name;
}

// Pads a valid address with "a" to exactly the given length. The fixed part has 20 characters, so
// longURL(1023) adds 1003 of them, and a length below 20 would still give the 20.
QString longURL(int length)
{
    QString url = QStringLiteral("https://example.org/");
    url += QString(length - url.size(), u'a');
    return url;
}

// Builds the value of WebURLsWithTitlesPboardType: two parallel lists, links first, in which the
// link and the title at the same index belong together. Each list is wrapped as one QVariant, so
// the outer list has two entries however many links there are.
QVariantList webURLs(const QStringList& links, const QStringList& titles)
{
    return {QVariant(links), QVariant(titles)};
}

class PasteboardCases : public CaptureTest, public ::testing::WithParamInterface<PasteboardCase> {};

// Runs each case through the same steps. The lock depth is compared with its value before the
// capture, and the records are read from the target group rather than from the answer, since some
// captures make records and answer none.
TEST_P(PasteboardCases, BecomeTheRecordsTheirTypesStandFor)
{
    const PasteboardCase& c = GetParam();
    auto pasteboard = pasteboardWith(c.entries);
    const qint32 depth = kbase->lockDepth();
    KRecord* record = captureInto(*pasteboard);
    EXPECT_EQ(kbase->lockDepth(), depth);
    // An entry ending in "*" is a prefix.
    const QStringList made = describe(target);
    // Has to stop the test on a mismatch, because the loop uses the index of made for c.records as
    // well and would run past its end.
    ASSERT_EQ(made.size(), c.records.size()) << made.join(u'|').toStdString();
    for (qsizetype i = 0; i < made.size(); ++i) {
        if (c.records[i].endsWith(u'*'))
            EXPECT_TRUE(made[i].startsWith(c.records[i].chopped(1))) << made[i].toStdString();
        else
            EXPECT_EQ(made[i], c.records[i]);
    }
    EXPECT_EQ(record != nullptr, c.answersRecord);
    if (c.url && !children(target).isEmpty()) {
        EXPECT_EQ(children(target).first()->stringURL(), QString::fromUtf8(c.url));
    }
    // Each case makes at least one record, so none of them may end with the beep for a failed
    // capture.
    EXPECT_EQ(capture.beeps, 0);
}

const QString kPage = QStringLiteral("https://example.org/page");

INSTANTIATE_TEST_SUITE_P(
    Capture, PasteboardCases,
    ::testing::Values(
        PasteboardCase{"URLWithEqualString",
                       {{NSURLPboardType, kPage}, {NSStringPboardType, kPage}},
                       {QStringLiteral("14:example.org/page")},
                       "https://example.org/page"},
        PasteboardCase{"URLWithOtherString",
                       {{NSURLPboardType, kPage}, {NSStringPboardType, QStringLiteral("The page")}},
                       {QStringLiteral("14:The page")},
                       "https://example.org/page"},
        PasteboardCase{"LinkFromABrowsersURIList",
                       {{NSURLPboardType, QByteArray("https://example.org/dragged\r\n")}},
                       {QStringLiteral("14:example.org/dragged")},
                       "https://example.org/dragged"},
        PasteboardCase{"URLNameNamesTheBookmark",
                       {{NSURLPboardType, kPage},
                        {CorePasteboardFlavorTypeURLName, QStringLiteral("Named page")}},
                       {QStringLiteral("14:Named page")}},
        PasteboardCase{
            "TwoWebURLsInOrder",
            {{WebURLsWithTitlesPboardType,
              webURLs({QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/")},
                      {QStringLiteral("First"), QStringLiteral("Second")})},
             {NSStringPboardType, QStringLiteral("ignored text")}},
            {QStringLiteral("14:First"), QStringLiteral("14:Second")},
            "https://a.example/",
            false},
        PasteboardCase{"BrowserLinkWithTitle",
                       {{kMozURLType, QStringLiteral("https://c.example/\nA browser link")}},
                       {QStringLiteral("14:A browser link")},
                       "https://c.example/",
                       false},
        PasteboardCase{
            "OneWebURLWithAPictureIsThePicture",
            {{WebURLsWithTitlesPboardType,
              webURLs({QStringLiteral("https://a.example/p.png")}, {QStringLiteral("Pic")})},
             {ApplePNGPasteboardType, zarotest::pngBytes(8, 6)},
             {NSStringPboardType, QStringLiteral("caption")}},
            {QStringLiteral("11:caption")}},
        PasteboardCase{
            "RTFLookingString",
            {{NSStringPboardType, QStringLiteral("  {\\rtf1\\ansi Hello {\\b rich} world}\n")}},
            {QStringLiteral("4:Hello rich world")}},
        PasteboardCase{"StringOfAURL",
                       {{NSStringPboardType, QStringLiteral(" https://example.org/typed \n")}},
                       {QStringLiteral("14:example.org/typed")},
                       "https://example.org/typed"},
        PasteboardCase{"URLOf1023CharactersIsALink",
                       {{NSStringPboardType, longURL(1023)}},
                       {QStringLiteral("14:") + longURL(1023).mid(8)}},
        PasteboardCase{"StringOf1024CharactersIsNeverALink",
                       {{NSStringPboardType, longURL(1024)}},
                       {QStringLiteral("3:https://example.org/aaa*")}},
        PasteboardCase{"PlainText",
                       {{NSStringPboardType, QStringLiteral("Shopping list\nmilk")}},
                       {QStringLiteral("3:Shopping list")}},
        PasteboardCase{"TabularText",
                       {{NSTabularTextPboardType, QStringLiteral("a\tb\n1\t2")}},
                       {QStringLiteral("3:a b")}},
        PasteboardCase{"RichTextBeforeString",
                       {{NSRTFPboardType, QByteArray("{\\rtf1\\ansi Styled note}")},
                        {NSStringPboardType, QStringLiteral("Styled note")}},
                       {QStringLiteral("4:Styled note")}},
        PasteboardCase{
            "HTMLSource",
            {{NSHTMLPboardType,
              QStringLiteral("<html><head><title>Clip</title></head><body>x</body></html>")}},
            {QStringLiteral("7:Clip")}}),
    zarotest::ParamName());

// The number of files decides whether a picture beside them counts. With a single file the picture
// is passed over as its icon, with two files it is the picture that gets captured.
TEST_F(CaptureTest, ASingleFileWithItsIconImportsTheFileNotTheIcon)
{
    const QString file = writeFixture(QStringLiteral("notes.txt"), "the file's text");
    // The address ends in a line break, as an entry of a URI list does, and must still lead to the
    // file.
    auto pasteboard = pasteboardWith(
        {{NSURLPboardType, QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded() + "\r\n")},
         {NSTIFFPboardType, capturetest::tiffBytes(16, 16)}});
    EXPECT_EQ(captureInto(*pasteboard), nullptr); // imports answer no record
    EXPECT_EQ(describe(target), QStringList{QStringLiteral("3:notes.txt")});
    EXPECT_EQ(kbase->lockDepth(), 0);

    // Two files and a picture: the picture wins over the files.
    const QString other = writeFixture(QStringLiteral("other.txt"), "more");
    // The files are given as a list of names this time. The first capture is already in target, so
    // the check looks at the answered record instead of the whole group.
    auto two = pasteboardWith({{NSFilenamesPboardType, QVariantList{file, other}},
                               {NSTIFFPboardType, capturetest::tiffBytes(4, 4)}});
    KRecord* picture = captureInto(*two);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->contentType(), unsigned(PictureType));
}

TEST_F(CaptureTest, FilesDroppedWithLinkAreIndexedInPlace)
{
    // Files handed over from a temporary folder are copied even for
    // indexing: this one lies outside them.
    QString outside = QStringLiteral(ZARO_CAPTURE_OUTSIDE_TMP) + u'/' + QString::number(::getpid());
    // The first choice may itself lie in a temporary folder, depending on where the tests were
    // built, hence a second place and, if that will not do either, the skip.
    if (varno::isTemporaryPath(outside))
        outside = QStringLiteral("/dev/shm/zaro-capture-") + QString::number(::getpid());
    QDir(outside).removeRecursively();
    if (varno::isTemporaryPath(outside) || !QDir().mkpath(outside))
        GTEST_SKIP() << "no folder outside the temporary ones to index from";
    const QString file =
        zarotest::writeFile(outside + QStringLiteral("/kept.txt"), "stays where it is");
    // Captures one and the same file twice, first as a link and then as a copy, with nothing but
    // the option changed.
    for (bool link : {true, false}) {
        SCOPED_TRACE(link);
        auto pasteboard = pasteboardWith({{NSFilenamesPboardType, QVariantList{file}}});
        KBase2Capture::CaptureOptions options;
        options.link = link;
        // Each round has a group of its own, so made.last() cannot be a record of the other round.
        options.group = link ? target : inbox;
        captureInto(*pasteboard, options);
        const QList<KRecord*> made = children(options.group);
        ASSERT_FALSE(made.isEmpty());
        const QString stored = made.last()->existingPath();
        // The two checks turn around with the option. A linked record points to the original
        // outside the database's files folder, a copied one to another file inside it.
        EXPECT_EQ(stored.startsWith(kbase->filesPath()), !link) << stored.toStdString();
        EXPECT_EQ(QFileInfo(stored).canonicalFilePath() == QFileInfo(file).canonicalFilePath(),
                  link)
            << stored.toStdString();
    }
    // Neither way may take the original from its place: a copy leaves it and an index entry
    // depends on it.
    EXPECT_TRUE(QFile::exists(file));
    QDir(outside).removeRecursively();
}

// The pasteboard holds three versions of its content, so the record shows which one was chosen.
// With plain set, both the picture and the rich text are passed over for the string.
TEST_F(CaptureTest, APlainCaptureTakesOnlyTheText)
{
    auto pasteboard = pasteboardWith({{ApplePNGPasteboardType, zarotest::pngBytes(4, 4)},
                                      {NSRTFPboardType, QByteArray("{\\rtf1\\ansi Rich words}")},
                                      {NSStringPboardType, QStringLiteral("Plain words")}});
    KBase2Capture::CaptureOptions options;
    options.plain = true;
    KRecord* record = captureInto(*pasteboard, options);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->contentType(), unsigned(PlainTextType));
    EXPECT_EQ(record->plainText(), QStringLiteral("Plain words"));
    // Not plain: the picture wins.
    options.plain = false;
    // Same pasteboard and options apart from plain, which makes that option the only reason for
    // the different result.
    KRecord* picture = captureInto(*pasteboard, options);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->contentType(), unsigned(PictureType));
}

TEST_F(CaptureTest, NothingUsableBeepsAndAnswersNil)
{
    // Has to exist before the capture, so that the message is caught when it is logged.
    zarotest::LogCapture log;
    auto pasteboard = pasteboardWith({{QStringLiteral("application/x-unknown"), QByteArray("x")}});
    KBase2Capture::CaptureOptions options;
    options.feedback = true;
    EXPECT_EQ(captureInto(*pasteboard, options), nullptr);
    EXPECT_EQ(capture.beeps, 1);
    EXPECT_TRUE(describe(target).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("nothing usable")));
    // Without feedback: no beep.
    options.feedback = false;
    EXPECT_EQ(captureInto(*pasteboard, options), nullptr);
    // The counter is not reset between the two captures, so a value that stays at 1 means that the
    // second one was silent.
    EXPECT_EQ(capture.beeps, 1);
    EXPECT_EQ(kbase->lockDepth(), 0);
}

// The picture type is preferred to the string, and the choice is final: when the data cannot be
// read as an image, the capture fails instead of falling back to the caption, which would have
// been usable by itself.
TEST_F(CaptureTest, AnInvalidPictureMakesNoRecordAndUnlocks)
{
    // The data starts like a PNG but holds no image. The escape ends after \x89 because "P" is no
    // hexadecimal digit.
    auto pasteboard = pasteboardWith({{ApplePNGPasteboardType, QByteArray("\x89PNG not really")},
                                      {NSStringPboardType, QStringLiteral("caption")}});
    KBase2Capture::CaptureOptions options;
    options.feedback = true;
    EXPECT_EQ(captureInto(*pasteboard, options), nullptr);
    EXPECT_TRUE(describe(target).isEmpty());
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_EQ(capture.beeps, 1);
}

TEST_F(CaptureTest, AReadOnlyDatabaseCapturesNothing)
{
    const QString package = path(QStringLiteral("Shared.zrBase2"));
    QDir().mkpath(package);
    // Opens the package normally first, so that there is a database for the read-only opening to
    // find.
    ASSERT_NE(openBrain(package), nullptr);
    KBase2* readOnly = openDatabase(package, true);
    ASSERT_NE(readOnly, nullptr);
    ASSERT_TRUE(readOnly->readOnly());
    auto pasteboard = pasteboardWith({{NSStringPboardType, QStringLiteral("text")}});
    KBase2Capture::CaptureOptions options;
    options.feedback = true;
    // The string would be accepted by a writable database, so the null answer and the beep are
    // owed to the read-only state.
    EXPECT_EQ(KBase2Capture(*readOnly).capturePasteboard(*pasteboard, options), nullptr);
    EXPECT_EQ(capture.beeps, 1);
    EXPECT_EQ(readOnly->lockDepth(), 0);
    options.feedback = false;
    EXPECT_EQ(KBase2Capture(*readOnly).capturePasteboard(*pasteboard, options), nullptr);
    // Still the beep from the first attempt: without feedback the refusal is silent.
    EXPECT_EQ(capture.beeps, 1);
    auto request = std::make_shared<Pboard>();
    request->String = QStringLiteral("x");
    EXPECT_EQ(KBase2Capture(*readOnly).capturePboard(request), nullptr);
    // Each entry point must make the read-only check for itself, also those that take a ready
    // request instead of a pasteboard.
    EXPECT_FALSE(KBase2Capture(*readOnly).capturePboardFromTarnwick(request.get()));
    // The writable database is used for the null requests, so that it is the missing request and
    // not the read-only check that ends the call.
    EXPECT_FALSE(KBase2Capture(*kbase).capturePboardFromTarnwick(nullptr));
    EXPECT_EQ(KBase2Capture(*kbase).capturePboard(nullptr), nullptr);
}

// An append needs a note of the matching kind. The text then joins the old one after an empty line
// and the same record is answered, while a mismatch leads to a new note.
TEST_F(CaptureTest, AppendingToARichServicesNoteAddsTwoLineBreaks)
{
    kbase->lockBrain();
    QTextDocument first;
    first.setPlainText(QStringLiteral("First part"));
    KBase2::CreateOptions create;
    create.name = QStringLiteral("Rich note");
    create.group = target;
    KRecord* rich = kbase->createRichText(&first, {}, create);
    // The options are used again for the second note: group stays as it was, name is replaced, and
    // type and text are added for the plain one.
    create.type = PlainTextType;
    create.text = QStringLiteral("Plain start");
    create.name = QStringLiteral("Plain note");
    KRecord* plain = kbase->createTextOfType(create);
    kbase->unlockBrain();
    ASSERT_NE(rich, nullptr);
    ASSERT_NE(plain, nullptr);

    auto richBoard = pasteboardWith({{NSRTFPboardType, QByteArray("{\\rtf1\\ansi Added text}")},
                                     {NSStringPboardType, QStringLiteral("Added text")}});
    // The third argument asks for a plain append and is false here, so the rich version on the
    // pasteboard is used and "First part" becomes "First part\n\nAdded text".
    EXPECT_EQ(KBase2Capture(*kbase).appendServicePasteboard(*richBoard, rich, false, {}), rich);
    EXPECT_EQ(rich->plainText(), QStringLiteral("First part\n\nAdded text"));

    auto plainBoard = pasteboardWith({{NSStringPboardType, QStringLiteral("more words")}});
    EXPECT_EQ(KBase2Capture(*kbase).appendServicePasteboard(*plainBoard, plain, true, {}), plain);
    EXPECT_EQ(plain->plainText(), QStringLiteral("Plain start\n\nmore words"));
    EXPECT_EQ(kbase->lockDepth(), 0);
    // Feedback asks for attention once per append; nothing new was made.
    EXPECT_EQ(capture.attention, (QList<int>{10, 10}));
    // Counted before the mismatching append further down, so just the two notes made at the start
    // may be there.
    EXPECT_EQ(children(target).size(), 2);

    // Plain text onto a rich note is no append: a new note in the inbox.
    KRecord* made = KBase2Capture(*kbase).appendServicePasteboard(*plainBoard, rich, true, {});
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, rich);
    EXPECT_TRUE(children(inbox).contains(made));
}

// Gives the same markup to three captures that differ in two flags. The flags alone choose the
// type of the note, while the title comes out the same each time.
TEST_F(CaptureTest, ServicesNotesMakeTheirKindOfMarkup)
{
    const QString html = QStringLiteral("<p>Some <b>bold</b> words</p>");
    struct Case {
        const char* name;
        bool plain;
        bool webArchive;
        unsigned type;
    } cases[] = {
        {"rich", false, false, RTFType},
        {"plain", true, false, PlainTextType},
        {"web archive", false, true, WebArchiveType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto board = pasteboardWith({{NSHTMLPboardType, html}});
        KRecord* note = KBase2Capture(*kbase).captureServicePasteboard(
            *board, target, QVariant(), QString(), c.plain, c.webArchive, {});
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->contentType(), c.type);
        // Named by its text, never by its tags.
        EXPECT_EQ(note->title(), QStringLiteral("Some bold words"));
        // The web archive is left out because this comparison is meant for notes that keep the
        // markup as text of their own.
        if (c.type != WebArchiveType) {
            EXPECT_TRUE(note->plainText().contains(QStringLiteral("Some bold words")));
        }
        // No address came with it.
        EXPECT_TRUE(note->stringURL().isEmpty());
        EXPECT_EQ(kbase->lockDepth(), 0);
    }
    // A rich note takes more markup appended to it.
    KRecord* rich = KBase2Capture::appendServiceNoteToRecord(false);
    ASSERT_NE(rich, nullptr);
    auto more = pasteboardWith({{NSHTMLPboardType, QStringLiteral("<p>More <i>words</i></p>")}});
    EXPECT_EQ(KBase2Capture(*kbase).appendServicePasteboard(*more, rich, false, {}), rich);
    // Only the ends are trimmed. The two line breaks between the old and the new text must be
    // there.
    EXPECT_EQ(rich->plainText().trimmed(), QStringLiteral("Some bold words\n\nMore words"));
    // One note for each round of the loop. The append must not have made a fourth.
    EXPECT_EQ(children(target).size(), 3);
}

// Plain and rich notes are remembered separately. A rich capture in between must leave the plain
// note on offer, and losing the plain one must not bring up the rich one in its place.
TEST_F(CaptureTest, ServicesNotesAreRememberedByKind)
{
    auto plainBoard = pasteboardWith({{NSStringPboardType, QStringLiteral("service text")}});
    // The title is given by the caller here and wins over the text, while the rich capture below
    // passes an empty one.
    KRecord* plain = KBase2Capture(*kbase).captureServicePasteboard(
        *plainBoard, target, QVariant(), QStringLiteral("From service"), true, false, {});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->title(), QStringLiteral("From service"));
    EXPECT_EQ(KBase2Capture::appendServiceNoteToRecord(true), plain);

    auto richBoard = pasteboardWith({{NSRTFPboardType, QByteArray("{\\rtf1\\ansi Rich service}")}});
    KRecord* rich = KBase2Capture(*kbase).captureServicePasteboard(*richBoard, target, QVariant(),
                                                                   QString(), false, false, {});
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(KBase2Capture::appendServiceNoteToRecord(false), rich);
    EXPECT_EQ(KBase2Capture::appendServiceNoteToRecord(true), plain);

    // A note in the trash is no longer offered.
    kbase->lockBrain();
    // The move changes the tree and is done under the brain lock, which is released before the
    // next query.
    ASSERT_TRUE(kbase->moveRecordsToTrash({plain}));
    kbase->unlockBrain();
    EXPECT_EQ(KBase2Capture::appendServiceNoteToRecord(true), nullptr);
}

// A captured text gets the address of the page it was copied from. Another program is asked for it
// by its description, but when the description is our own, the address of the document shown here
// is taken.
TEST_F(CaptureTest, TheSourceURLOfATextIsAdoptedFromTheApplication)
{
    capture.frontmostURL = QStringLiteral("https://source.example/article");
    auto pasteboard = pasteboardWith({{NSStringPboardType, QStringLiteral("quoted words")}});
    KBase2Capture::CaptureOptions options;
    options.activeApplication = {
        {QStringLiteral("NSApplicationName"), QStringLiteral("Browser")},
        {QStringLiteral("NSApplicationBundleIdentifier"), QStringLiteral("org.example.browser")}};
    KRecord* record = captureInto(*pasteboard, options);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->stringURL(), QStringLiteral("https://source.example/article"));
    // Each question is recorded as "name|identifier". The single entry shows that the program was
    // asked once, with both parts of the description.
    EXPECT_EQ(capture.askedApplications,
              QStringList{QStringLiteral("Browser|org.example.browser")});

    // Our own application's description is never taken as the source.
    capture.askedApplications.clear();
    options.activeApplication[QStringLiteral("NSApplicationBundleIdentifier")] =
        QStringLiteral("org.example.zaro");
    // frontmostURL still holds the address from the first half. Finding documentURL on the record
    // therefore proves that the other source was used.
    capture.active = true;
    capture.documentURL = QStringLiteral("https://shown.example/");
    record = captureInto(*pasteboard, options);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(capture.askedApplications.isEmpty());
    EXPECT_EQ(record->stringURL(), QStringLiteral("https://shown.example/"));
}

TEST_F(CaptureTest, TagsOpenAndSelectionReachTheNewRecord)
{
    auto pasteboard = pasteboardWith({{NSStringPboardType, QStringLiteral("tagged")}});
    KBase2Capture::CaptureOptions options;
    options.open = true;
    options.select = true;
    KRecord* record = captureInto(*pasteboard, options);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(capture.opened, QList<KRecord*>{record});
    // Opening the record straight from the capture does not mark it as read.
    EXPECT_TRUE(record->isUnread());
    ASSERT_FALSE(services.reloads.empty());
    const dbtest::Reload& reload = services.reloads.back();
    EXPECT_EQ(reload.operation, quint32(KOperationCreate));
    // The reload names the selection by record number and not by pointer.
    EXPECT_EQ(reload.selection, QList<quint32>{record->krecordID()});
}

TEST_F(CaptureTest, ADelayedCaptureRunsLaterAndNotAfterTheDatabaseCloses)
{
    auto pasteboard = pasteboardWith({{NSStringPboardType, QStringLiteral("later")}});
    KBase2Capture::CaptureOptions options;
    options.delay = 0.2;
    // With a delay nothing has been made when the call returns, so there is no record to answer,
    // even though the capture will succeed later.
    EXPECT_EQ(captureInto(*pasteboard, options), nullptr);
    EXPECT_TRUE(children(target).isEmpty());
    clock.advance(0.25);
    EXPECT_EQ(describe(target), QStringList{QStringLiteral("3:later")});
    EXPECT_EQ(kbase->lockDepth(), 0);

    // A database that is no longer open drops the waiting request.
    EXPECT_EQ(captureInto(*pasteboard, options), nullptr);
    // Takes the database off the list of open ones without destroying it, which is what the
    // waiting request has to notice when its time comes.
    KBase2::removeKBase(kbase);
    clock.advance(0.25);
    // Put back only after the delay has run out, so that the fixture finds its database as it left
    // it. The request was dropped and not put off, as the unchanged single record shows.
    KBase2::addKBase(kbase);
    EXPECT_EQ(describe(target), QStringList{QStringLiteral("3:later")});
    EXPECT_EQ(kbase->lockDepth(), 0);
}

// The keys of an item decide its record: STRING gives plain text, IMAGE with its TYPE a picture,
// and a URL with nothing else a link. The order of the items is kept, and the string beside the
// clippings is not used.
TEST_F(CaptureTest, WebAgentClippingsMakeOneRecordPerItem)
{
    const QVariantList items{
        QVariantMap{{QStringLiteral("TITLE"), QStringLiteral("Snippet")},
                    {QStringLiteral("STRING"), QStringLiteral("clipped words")}},
        QVariantMap{{QStringLiteral("TITLE"), QStringLiteral("Picture")},
                    {QStringLiteral("IMAGE"), zarotest::pngBytes(5, 5)},
                    {QStringLiteral("TYPE"), QStringLiteral("image/png")}},
        QVariantMap{{QStringLiteral("TITLE"), QStringLiteral("Only a link")},
                    {QStringLiteral("URL"), QStringLiteral("https://agent.example/")}}};
    auto pasteboard = pasteboardWith(
        {{TarnwickPboardType, items}, {NSStringPboardType, QStringLiteral("not used")}});
    EXPECT_EQ(captureInto(*pasteboard), nullptr);
    EXPECT_EQ(describe(target),
              (QStringList{QStringLiteral("3:Snippet"), QStringLiteral("11:Picture"),
                           QStringLiteral("14:Only a link")}));
    // The progress panel takes one step and one info for each of the three items, and it must be
    // closed again at the end.
    EXPECT_EQ(capture.panel.steps, 3);
    EXPECT_EQ(capture.panel.infos.size(), 3);
    EXPECT_FALSE(capture.panel.started);
    EXPECT_EQ(kbase->lockDepth(), 0);

    // An empty clipping list beeps with feedback.
    auto empty = pasteboardWith({{TarnwickPboardType, QVariantList{}}});
    KBase2Capture::CaptureOptions options;
    options.feedback = true;
    EXPECT_EQ(captureInto(*empty, options), nullptr);
    // The first capture did not beep, so this one beep belongs to the empty list.
    EXPECT_EQ(capture.beeps, 1);
}

// Both rounds ask for a selection. It is withheld only when the links come from one of our own
// views.
TEST_F(CaptureTest, LinksDraggedFromOurOwnViewsAreNotSelected)
{
    for (bool ours : {false, true}) {
        SCOPED_TRACE(ours);
        // Reloads add up over the rounds, and the checks below expect exactly one.
        services.reloads.clear();
        auto pasteboard = pasteboardWith(
            {{WebURLsWithTitlesPboardType,
              webURLs({QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/")},
                      {QStringLiteral("A"), QStringLiteral("B")})}});
        DraggingInfo info;
        info.pasteboard = pasteboard.get();
        info.sourceInApplication = ours;
        KBase2Capture::CaptureOptions options;
        // The options keep a pointer to a local object, which is enough here because the capture
        // is finished before the round ends.
        options.info = &info;
        options.select = true;
        captureInto(*pasteboard, options);
        // Both links arrive in one reload with two records, not in one reload each.
        ASSERT_EQ(services.reloads.size(), 1u);
        EXPECT_EQ(services.reloads[0].records.size(), 2);
        EXPECT_EQ(services.reloads[0].selection.isEmpty(), ours);
    }
}

// With a single clipping the title given by the caller replaces the item's own TITLE. Type 7 shows
// that an HTML item is kept as HTML and not turned into text.
TEST_F(CaptureTest, OneWebAgentItemTakesTheCallersTitle)
{
    const QVariantList one{QVariantMap{{QStringLiteral("TITLE"), QStringLiteral("Item title")},
                                       {QStringLiteral("HTML"), QStringLiteral("<p>clipped</p>")}}};
    auto pasteboard = pasteboardWith({{TarnwickPboardType, one}});
    KBase2Capture::CaptureOptions options;
    options.title = QStringLiteral("Given title");
    captureInto(*pasteboard, options);
    EXPECT_EQ(describe(target), QStringList{QStringLiteral("7:Given title")});
}

// Promised files: the source writes them when asked; the capture waits for
// them, checking every 0.2 s, imports 0.3 s after all are there, and gives
// up waiting after 5 s.
class PromisedFiles : public CaptureTest {
protected:
    // What the source answers when it is asked for its files. A test changes this before the drop
    // to promise something else.
    QStringList names{QStringLiteral("one.txt"), QStringLiteral("two.txt")};
    // Collects the folders the source was asked to write to, which shows where and how often it
    // was asked.
    QStringList written;
    // A member and not a local of drop(), because the capture goes on waiting after drop() has
    // returned.
    DraggingInfo info;

    void SetUp() override
    {
        CaptureTest::SetUp();
        info.sourceInApplication = false;
        // Promises the names without writing anything. The files appear only when a test calls
        // write(), so the test controls what exists at each check.
        info.namesOfPromisedFilesDroppedAtDestination = [this](const QString& folder) {
            written << folder;
            return names;
        };
    }
    // Puts the file into the folder that the capture names to the source, where it looks for the
    // promised files.
    void write(const QString& name)
    {
        zarotest::writeFile(capture.temporary + u'/' + name, "promised " + name.toUtf8());
    }
    // The pasteboard is local and gone when this returns, while the waiting goes on. Whatever the
    // import needs must have been taken from it by then.
    KRecord* drop()
    {
        auto pasteboard =
            pasteboardWith({{NSFilesPromisePboardType, QVariantList{QStringLiteral("txt")}}});
        KBase2Capture::CaptureOptions options;
        options.info = &info;
        options.link = true; // promised files are never linked
        options.select = true;
        return captureInto(*pasteboard, options);
    }
};

// Follows the waiting step by step. The checks at 0.2 and 0.4 s find no file and then one of two,
// the one at 0.6 s finds both, and the import is due at 0.9 s.
TEST_F(PromisedFiles, AreImportedOnceAllExist)
{
    EXPECT_EQ(drop(), nullptr);
    EXPECT_EQ(written, QStringList{capture.temporary});
    clock.advance(0.2); // none yet
    EXPECT_TRUE(children(target).isEmpty());
    write(QStringLiteral("one.txt"));
    clock.advance(0.2); // one of two
    EXPECT_TRUE(children(target).isEmpty());
    write(QStringLiteral("two.txt"));
    clock.advance(0.2); // all there: import in 0.3 s
    EXPECT_TRUE(children(target).isEmpty());
    // Now at 0.8 s, still before the import is due.
    clock.advance(0.2);
    EXPECT_TRUE(children(target).isEmpty());
    // At 0.95 s the import is past due and both files must be there.
    clock.advance(0.15);
    EXPECT_EQ(children(target).size(), 2);
    // Moved in, not linked: the temporary files are gone.
    EXPECT_FALSE(QFile::exists(capture.temporary + QStringLiteral("/one.txt")));
    // Link was set for the drop, so records stored in the database's own folder show that it was
    // ignored. The temporary folder would be no lasting place to point to.
    for (KRecord* record : children(target))
        EXPECT_TRUE(record->existingPath().startsWith(kbase->filesPath()))
            << record->existingPath().toStdString();
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(PromisedFiles, AfterFiveSecondsWhatExistsIsImported)
{
    drop();
    write(QStringLiteral("one.txt"));
    // 24 steps of 0.2 s lead to 4.8 s, just short of the limit, and nothing may be imported up to
    // then although one file has been there from the start.
    for (int i = 0; i < 24; ++i) {
        clock.advance(0.2);
        ASSERT_TRUE(children(target).isEmpty()) << "at step " << i;
    }
    // Leads to 5.2 s, past the limit. The missing file is given up and the one that exists is
    // imported alone.
    clock.advance(0.4);
    EXPECT_EQ(describe(target), QStringList{QStringLiteral("3:one.txt")});
    EXPECT_EQ(kbase->lockDepth(), 0);
}

// The promised file would only repeat the link that the pasteboard already holds. The bookmark is
// made from the web link, and it is there without any advance of the clock, so no file was waited
// for.
TEST_F(PromisedFiles, ASinglePromisedWeblocBesideWebURLsIsIgnored)
{
    // Written in capitals to show that the extension is compared without regard to case.
    names = {QStringLiteral("Page.WEBLOC")};
    auto pasteboard =
        pasteboardWith({{NSFilesPromisePboardType, QVariantList{QStringLiteral("webloc")}},
                        {WebURLsWithTitlesPboardType,
                         webURLs({QStringLiteral("https://w.example/")}, {QStringLiteral("W")})}});
    KBase2Capture::CaptureOptions options;
    options.info = &info;
    KRecord* record = captureInto(*pasteboard, options);
    ASSERT_EQ(record, nullptr); // a bookmark list answers no record
    EXPECT_EQ(describe(target), QStringList{QStringLiteral("14:W")});
}

} // namespace
