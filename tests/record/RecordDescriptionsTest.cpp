// Titles and locations, kinds, information lines, the texts of a record's
// file, its item link, its tags and its aliases as wiki strings.

#include "tests/record/RecordTreeSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>

#include <limits>

using namespace recordtest;

namespace {

// Fixture that adds a files folder on disk and a set of fake services to the record tree of its
// base class. A test usually writes a record's private state through A, or a real file through
// withFile, and then compares what the public accessors answer. Texts that do not come from a
// file's own bytes are planted in services first. GoogleTest makes a new fixture object for each
// test, so nothing planted carries over to the next one.
class RecordDescriptions : public RecordTreeTest {
protected:
    void SetUp() override
    {
        RecordTreeTest::SetUp();
        // A failed ASSERT inside the base SetUp returns from that function alone. Without this
        // check the steps below would go on with a half-built tree.
        if (HasFatalFailure()) return;
        // withFile opens its files directly in this folder, and QFile does not create missing
        // folders.
        ASSERT_TRUE(QDir().mkpath(base.files));
        scope = std::make_unique<ServicesScope>(&services);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp failed; scope may then still be empty, and
        // reset does nothing. The services go before the tree, the reverse of the order in SetUp.
        scope.reset();
        RecordTreeTest::TearDown();
    }
    // A record of the type whose file in the files folder holds bytes.
    KRecord* withFile(unsigned type, const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(base.files).filePath(name));
        // EXPECT rather than ASSERT, because ASSERT leaves the function without a value and this
        // one has to return a pointer.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // QFile buffers what is written, so the file is closed before the record gets its path; a
        // read through the record could otherwise find too few bytes.
        file.close();
        KRecord* r = doc(root, type);
        // A leading dot and slash stand for the files folder: a.txt is passed as ./a.txt and names
        // the file just written.
        r->setPath(QStringLiteral("./") + name);
        return r;
    }
    // Makes a titled group directly below the tags group or, when a parent is given, below that
    // tag, which is how nested tags are built.
    KRecord* tag(const QString& name, KRecord* parent = nullptr)
    {
        return titled(group(QStringLiteral("Group"), parent ? parent : base.tags), name);
    }

    FakeServices services;
    // Declared after services, so that it is destroyed before the fakes it refers to even if
    // TearDown did not reset it.
    std::unique_ptr<ServicesScope> scope;
};

// ---------------------------------------------------------------- titles

TEST_F(RecordDescriptions, SpecialGroupsHaveNamesWithoutATitle)
{
    // Assigned before the table is built, because the table copies the pointer when it is
    // initialised.
    base.incoming = group(QStringLiteral("ComeIn"), root);
    struct Case {
        const char* name;
        KRecord* record;
        const char* title;
        // Differs from the title in one row: the root is called Home, but in a location it goes by
        // the name of the database.
        const char* locationTitle;
    };
    const Case cases[] = {
        {"root", root, "Home", "Test Database"},
        {"incoming", base.incoming, "Inbox", "Inbox"},
        {"tags", base.tags, "Tags", "Tags"},
        {"trash", base.trash, "Trash", "Trash"},
        {"plain group", group(QStringLiteral("Group"), root), "", ""},
        {"text", doc(root), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record->title(), QString::fromUtf8(c.title));
        // Qt treats a null string and an empty one as equal, so the comparison above cannot tell
        // them apart; an untitled record must give an empty, non-null title.
        EXPECT_FALSE(c.record->title().isNull());
        EXPECT_EQ(c.record->locationTitle(), QString::fromUtf8(c.locationTitle));
        // Second half of each case: the same record gets a title of its own, which must replace
        // the built-in name in both texts, even for the root.
        titled(c.record, QStringLiteral("Mine"));
        EXPECT_EQ(c.record->title(), QStringLiteral("Mine")) << "a stored title wins";
        EXPECT_EQ(c.record->locationTitle(), QStringLiteral("Mine"));
    }
}

TEST_F(RecordDescriptions, ResetTitleRemovesTitleAndField)
{
    KRecord* r = doc(root);
    EXPECT_FALSE(r->resetTitle()) << "no title stored";
    ASSERT_TRUE(r->setTitle(QStringLiteral("Report")));
    ASSERT_TRUE(r->setIndexedString(QStringLiteral("Report"), 1));
    // Asserted before the reset, so that the missing field further down is a change made by
    // resetTitle and not the state the record had all along.
    ASSERT_TRUE(r->titleField());
    // Setting the title may have raised the flag already; it is cleared so that the check after
    // the reset sees what resetTitle itself does.
    r->clearNeedsSpotlightFlush();
    EXPECT_TRUE(r->resetTitle());
    EXPECT_TRUE(A::title(*r).isNull());
    EXPECT_FALSE(r->titleField());
    EXPECT_TRUE(r->spotlightFlushNeeded());
    // The result tells whether there was a title to remove, so a second call in a row answers
    // false.
    EXPECT_FALSE(r->resetTitle());
}

TEST_F(RecordDescriptions, LocationModes)
{
    // The slash in this title is there to separate the modes: unescaped it looks like one more
    // level, mode 1 writes a backslash before it, and the display modes leave it as it is.
    KRecord* a = titled(group(QStringLiteral("Group"), root), QStringLiteral("A/B"));
    KRecord* c = titled(group(QStringLiteral("Group"), a), QStringLiteral("C"));
    KRecord* d = titled(doc(c), QStringLiteral("D"));
    KRecord* top = titled(doc(root), QStringLiteral("Top"));
    base.incoming = group(QStringLiteral("ComeIn"), root);
    KRecord* inInbox = titled(doc(base.incoming), QStringLiteral("New"));
    KRecord* loose = titled(doc(), QStringLiteral("Loose"));
    // The modes as the table fixes them, for D in C in A/B: 0 and 1 give a slash-separated path of
    // the groups above, ending in a slash; 2 joins the same groups with an angle bracket; 3 adds
    // the record's own title. 4, 5 and 6 act as 2, 3 and 0. The root's name does not appear in any
    // of them.
    struct Case {
        const char* name;
        KRecord* record;
        unsigned mode;
        const char* text;
    };
    const Case cases[] = {
        {"0 unescaped", d, 0, "/A/B/C/"},   {"1 escaped", d, 1, "/A\\/B/C/"},
        {"2 display", d, 2, "A/B > C"},     {"3 with the title", d, 3, "A/B > C > D"},
        {"4 as 2", d, 4, "A/B > C"},        {"5 as 3", d, 5, "A/B > C > D"},
        {"6 as 0", d, 6, "/A/B/C/"},        {"group itself", c, 1, "/A\\/B/"},
        {"in the root, 1", top, 1, "/"},    {"in the root, 2", top, 2, ""},
        {"in the root, 3", top, 3, "Top"},  {"in the inbox", inInbox, 3, "Inbox > New"},
        {"in no group", loose, 3, "Loose"}, {"in no group, 0", loose, 0, "/"},
    };
    // The loop variable hides the group c declared above; the table has already taken its pointer,
    // so the rows are not affected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record->location(c.mode), QString::fromUtf8(c.text));
    }
    // The named variants are fixed to modes: location without an argument and globalLocation end
    // with the title as mode 3 does, the two display variants stop at the group as mode 2 does.
    EXPECT_EQ(d->location(), d->location(3));
    EXPECT_EQ(d->displayLocation(), QStringLiteral("A/B > C"));
    EXPECT_EQ(d->globalLocation(), QStringLiteral("A/B > C > D"));
    EXPECT_EQ(d->globalDisplayLocation(), QStringLiteral("A/B > C"));
}

TEST_F(RecordDescriptions, LocationStopsWhereADamagedTreeLeadsBack)
{
    KRecord* a = titled(group(QStringLiteral("Group"), root), QStringLiteral("A"));
    KRecord* b = titled(group(QStringLiteral("Group"), a), QStringLiteral("B"));
    // A is put below B as well: B's first parent chain no longer ends.
    ASSERT_TRUE(addChild(b, a));
    kernel::Table* rootTable = root->childTable();
    // While A is also a child of the root, its chain of parents can still end there. With this row
    // gone A is left below B and B below A, a circle without a way up.
    ASSERT_TRUE(rootTable->removeRowAtPos(quint32(rootTable->positionOfRow(a)), false));
    const QString text = b->location(1);
    EXPECT_FALSE(text.isEmpty());
    // The exact text is left open. One turn around the circle gives /A/ with 3 characters or /B/A/
    // with 5, so a limit of 8 accepts either but not a walk that goes round again and again.
    EXPECT_LE(text.size(), 8) << text.toStdString();
}

// ---------------------------------------------------------------- kinds

TEST_F(RecordDescriptions, InternalKindsByType)
{
    // Rows come in pairs where the kind depends on more than the type: an unknown file or a
    // picture takes its extension when it has a path, and a PDF counts as PDF+Text once it has
    // words. Plain text keeps its kind with or without a path. Types 17 and 63 have no kind at
    // all.
    struct Case {
        unsigned type;
        const char* path; // null: none
        quint32 words;
        const char* kind; // null: null
    };
    const Case cases[] = {
        {UnknownType, nullptr, 0, ""},
        {UnknownType, "~/x.abc", 0, "abc"},
        {GroupType, nullptr, 0, "Group"},
        {SmartGroupType, nullptr, 0, "Smart Group"},
        {PlainTextType, "~/a.txt", 0, "Plain"},
        {RTFType, nullptr, 0, "RTF"},
        {RTFDType, nullptr, 0, "RTFD"},
        {ScriptType, nullptr, 0, "Script"},
        {HTMLType, nullptr, 0, "HTML"},
        {WebArchiveType, nullptr, 0, "Web Archive"},
        {XMLType, nullptr, 0, "XML"},
        {PropertyListType, nullptr, 0, "Property List"},
        {PictureType, nullptr, 0, "Image"},
        {PictureType, "~/p.png", 0, "png"},
        {PDFType, nullptr, 0, "PDF"},
        {PDFType, nullptr, 12, "PDF+Text"},
        {QuickTimeType, nullptr, 0, "QuickTime"},
        {BookmarkType, nullptr, 0, "Bookmark"},
        {FeedType, nullptr, 0, "Feed"},
        {SheetType, nullptr, 0, "Table"},
        {17, nullptr, 0, nullptr},
        {63, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        KRecord* r = doc(nullptr, c.type);
        if (c.path) r->setPath(QString::fromLatin1(c.path));
        // Written directly, since the word count decides between the two PDF kinds and no text is
        // indexed here.
        A::words(*r) = c.words;
        const QString kind = r->internalKind();
        // Null and empty mean different things here: an unknown type without a path has an empty
        // kind, while a type number without a kind gives null.
        EXPECT_EQ(kind.isNull(), c.kind == nullptr);
        if (c.kind) {
            EXPECT_EQ(kind, QString::fromLatin1(c.kind));
        }
        // kind is expected to answer an empty text where internalKind is null, so callers of kind
        // can show the result as it is.
        EXPECT_EQ(r->kind(), c.kind ? QString::fromLatin1(c.kind) : QString(""));
    }
    EXPECT_EQ(KRecord::descriptionForContentType(SheetType), QStringLiteral("Sheet"))
        << "the type's description differs from its kind name";
}

TEST_F(RecordDescriptions, QuickLookRecordsAreOfTheirFilesKind)
{
    // With this switch on, the extension decides the kind even for a type that has a fixed one;
    // the table above expects RTF for the same type. The test creates no letter.docx, so the
    // answer rests on the stored path.
    services.quickLook = true;
    KRecord* r = doc(root, RTFType);
    r->setPath(QStringLiteral("~/letter.docx"));
    EXPECT_EQ(r->kind(), QStringLiteral("docx"));
}

// ---------------------------------------------------------------- information lines

TEST_F(RecordDescriptions, InfoStringForSizes)
{
    // The resolution is 72 times pixels over size, for each axis: 200 / 100 * 72 = 144 and 150 /
    // 50 * 72 = 216, so unequal axes are both written, as 144/216. It is rounded: 100 / 33.3 * 72
    // = 216.2 gives 216. Fractions of a size are dropped, 100.9 to 100.
    struct Case {
        KRecordSize size, pixels;
        const char* text;
    };
    // A pixel size with a zero side counts as missing, and the plain size is shown without a
    // resolution. A size that is zero, negative or not a number on either side gives an empty
    // text, even with good pixels.
    const Case cases[] = {
        {{100, 50}, {200, 100}, "200 x 100, 144 dpi"},
        {{100, 50}, {0, 0}, "100 x 50"},
        {{100.9f, 50.2f}, {0, 100}, "100 x 50"},
        {{100, 50}, {200, 150}, "200 x 150, 144/216 dpi"},
        {{33.3f, 10}, {100, 30}, "100 x 30, 216 dpi"},
        {{72, 72}, {72, 72}, "72 x 72, 72 dpi"},
        {{0, 50}, {200, 100}, ""},
        {{100, -1}, {200, 100}, ""},
        {{std::numeric_limits<float>::quiet_NaN(), 10}, {20, 20}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KRecord::infoStringForSize(c.size, c.pixels), QString::fromLatin1(c.text));
    }
}

TEST_F(RecordDescriptions, InfoDurationAndSizeStrings)
{
    // Durations are rounded to whole seconds before they are split: 3725.6 becomes 3726, which is
    // 1 hour, 2 minutes and 6 seconds, and 59.5 carries over into a full minute. 0.4 is above
    // zero, so it shows as 00:00:00 and not as a dash. Hours may run past two digits.
    struct Case {
        double duration;
        const char* text;
    };
    const Case durations[] = {{3725.6, "01:02:06"},
                              {59.5, "00:01:00"},
                              {0.4, "00:00:00"},
                              {360000.0, "100:00:00"},
                              {0.0, "-"},
                              {-5.0, "-"},
                              {std::numeric_limits<double>::quiet_NaN(), "-"}};
    // No size is set yet, so the information line consists of the duration alone; once there is a
    // size it comes first, with a comma between.
    KRecord* movie = doc(root, QuickTimeType);
    for (const Case& c : durations) {
        SCOPED_TRACE(c.duration);
        A::duration(*movie) = c.duration;
        EXPECT_EQ(movie->durationString(), QString::fromLatin1(c.text));
        EXPECT_EQ(movie->infoString(), QString::fromLatin1(c.text)) << "a sound: its duration";
    }
    A::duration(*movie) = 3725.6;
    A::size(*movie) = {640.7f, 480};
    EXPECT_EQ(movie->infoString(), QStringLiteral("640 x 480, 01:02:06"));
    EXPECT_EQ(movie->sizeString(), QStringLiteral("640 x 480"));

    KRecord* picture = doc(root, PictureType);
    A::size(*picture) = {100, 50};
    A::pixelSize(*picture) = {200, 100};
    EXPECT_EQ(picture->infoString(), QStringLiteral("200 x 100, 144 dpi"));
    KRecord* pdf = doc(root, PDFType);
    // A PDF without a size gives an empty line, while the text record below gives null even though
    // it has a size: null stands for a kind that has no information line.
    EXPECT_EQ(pdf->infoString(), QStringLiteral("")) << "no size";
    EXPECT_EQ(pdf->sizeString(), QStringLiteral("-"));
    KRecord* text = doc(root);
    A::size(*text) = {10, 10};
    EXPECT_TRUE(text->infoString().isNull()) << "no information line for text";
}

TEST_F(RecordDescriptions, FileSizeStrings)
{
    // Built with the locale in use, as the expected texts would otherwise depend on the machine
    // the test runs on.
    auto formatted = [](qint64 size) {
        return QLocale().formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat);
    };
    // A group with nothing in it shows a dash, but an empty text record shows its size of zero;
    // the two are kept apart on purpose in the checks below.
    KRecord* emptyGroup = group(QStringLiteral("Group"), root);
    KRecord* emptyText = doc(root);
    KRecord* full = group(QStringLiteral("Group"), root);
    KRecord* big = doc(full);
    big->setFileSize(3 * 1024 * 1024);
    doc(full)->setFileSize(1000);
    EXPECT_EQ(emptyGroup->fileSizeString(), QStringLiteral("-"));
    EXPECT_EQ(emptyText->fileSizeString(), formatted(0));
    EXPECT_EQ(big->fileSizeString(), formatted(3 * 1024 * 1024));
    // The group shows the text for the sum of its children, 3145728 + 1000 = 3146728 bytes.
    EXPECT_EQ(full->fileSizeString(), formatted(3 * 1024 * 1024 + 1000));
}

// ---------------------------------------------------------------- texts

TEST_F(RecordDescriptions, RawTextByKindOfFile)
{
    struct Case {
        const char* name;
        unsigned type;
        const char* file;
        // A byte array and not a C string, because the binary row begins with a zero byte and
        // needs its length of 3 given explicitly.
        QByteArray bytes;
        // 0 means that no encoding is stored: then plain text and XML are read as UTF-8, and HTML
        // as Latin 1 unless it declares a charset. The rows use 5 for Latin 1 and 4 for UTF-8.
        quint32 encoding;
        QString text; // null: must contain `contains` instead
        const char* contains;
    };
    const QString cafe = QStringLiteral("caf\u00E9");
    const Case cases[] = {
        {"plain UTF-8", PlainTextType, "a.txt", "caf\xC3\xA9", 0, cafe, nullptr},
        {"plain with stored Latin 1", PlainTextType, "b.txt", "caf\xE9", 5, cafe, nullptr},
        {"text file of unknown type", UnknownType, "notes.md", "# Notes", 0,
         QStringLiteral("# Notes"), nullptr},
        {"sheet", SheetType, "s.tsv", "a\tb\n1\t2\n", 0, QStringLiteral("a\tb\n1\t2\n"), nullptr},
        {"HTML without encoding reads Latin 1", HTMLType, "p.html", "<p>caf\xE9</p>", 0,
         QStringLiteral("<p>caf\u00E9</p>"), nullptr},
        {"HTML that declares its charset", HTMLType, "q.html",
         "<meta charset=\"utf-8\"><p>caf\xC3\xA9</p>", 0, QString(), "caf\u00E9"},
        {"XML reads UTF-8", XMLType, "x.xml", "<a>caf\xC3\xA9</a>", 0,
         QStringLiteral("<a>caf\u00E9</a>"), nullptr},
        {"RTF", RTFType, "r.rtf", "{\\rtf1\\ansi Hello {\\b bold}}", 0, QString(), "Hello bold"},
        {"script source", ScriptType, "s.applescript", "display dialog \"hi\"", 0,
         QStringLiteral("display dialog \"hi\""), nullptr},
        {"shell script", ScriptType, "s.sh", "echo hi\n", 0, QStringLiteral("echo hi\n"), nullptr},
        {"compiled script", ScriptType, "c.scpt", "FasdUAS 1.101.10", 0, QStringLiteral(""),
         nullptr},
        {"PDF", PDFType, "d.pdf", "%PDF-1.4\n", 0, QStringLiteral(""), nullptr},
        {"web archive", WebArchiveType, "w.webarchive", "bplist00", 0, QStringLiteral(""), nullptr},
        {"text clipping", RTFType, "c.textClipping", "data", 0, QStringLiteral(""), nullptr},
        {"chat transcript", UnknownType, "t.chat", "data", 0, QStringLiteral(""), nullptr},
        {"binary", UnknownType, "b.bin", QByteArray("\0\1\2", 3), 0, QStringLiteral(""), nullptr},
        {"invalid in its stored encoding", PlainTextType, "u.txt", "\xC3\x28\xFF", 4,
         QStringLiteral(""), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* r = withFile(c.type, QString::fromLatin1(c.file), c.bytes);
        // Set after the file is in place and before the read. In the last row the bytes C3 28 are
        // not valid UTF-8, and the whole text is expected to be empty instead of partly decoded.
        A::encoding(*r) = c.encoding;
        const QString text = r->rawText();
        EXPECT_FALSE(text.isNull());
        // A null expected text selects the looser check for contained words. The rows that expect
        // nothing hold an empty literal, which is not null, and are therefore compared exactly.
        if (!c.text.isNull())
            EXPECT_EQ(text, c.text);
        else
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.contains))) << text.toStdString();
    }
    KRecord* missing = doc(root);
    missing->setPath(QStringLiteral("./gone.txt"));
    EXPECT_EQ(missing->rawText(), QStringLiteral("")) << "no file";
    EXPECT_EQ(doc(root)->rawText(), QStringLiteral("")) << "no path";
}

TEST_F(RecordDescriptions, MarkupSourceOfMarkupRecordsOnly)
{
    KRecord* html = withFile(HTMLType, QStringLiteral("p.html"), "<b>caf\xE9</b>");
    EXPECT_EQ(html->source(), QStringLiteral("<b>caf\u00E9</b>"));
    A::encoding(*html) = 4; // UTF-8: the Latin 1 byte is no text in it
    EXPECT_EQ(html->source(), QStringLiteral(""));
    KRecord* plist = withFile(PropertyListType, QStringLiteral("x.plist"),
                              "<?xml version=\"1.0\"?><plist><string>\xC3\xA9</string></plist>");
    EXPECT_TRUE(plist->source().contains(QStringLiteral("\u00E9")));
    KRecord* archive = withFile(WebArchiveType, QStringLiteral("w.webarchive"), "bplist00");
    // The fake finds the source by the full path of the existing file, so the key is taken from
    // the record. The file's bytes hold no markup; the expected text can come from the services
    // alone.
    services.sources.insert(archive->existingPath(), QStringLiteral("<html>source</html>"));
    EXPECT_EQ(archive->source(), QStringLiteral("<html>source</html>"));
    // The content looks like markup, but the record's type decides, and plain text has no source.
    KRecord* text = withFile(PlainTextType, QStringLiteral("t.txt"), "<b>x</b>");
    EXPECT_EQ(text->source(), QStringLiteral("")) << "not markup";
    KRecord* noFile = doc(root, HTMLType);
    EXPECT_EQ(noFile->source(), QStringLiteral(""));
}

TEST_F(RecordDescriptions, PlainTextByKind)
{
    KRecord* html =
        withFile(HTMLType, QStringLiteral("p.html"),
                 "<html><head><title>T</title></head><body><p>Hi there</p></body></html>");
    // The markup has to be gone and not merely the words present, hence one check for the text and
    // one for an opening bracket.
    const QString htmlText = html->plainText();
    EXPECT_TRUE(htmlText.contains(QStringLiteral("Hi there"))) << htmlText.toStdString();
    EXPECT_FALSE(htmlText.contains(QLatin1Char('<'))) << htmlText.toStdString();

    KRecord* text = withFile(PlainTextType, QStringLiteral("t.txt"), "words");
    EXPECT_EQ(text->plainText(), QStringLiteral("words"));

    KRecord* pdf = withFile(PDFType, QStringLiteral("d.pdf"), "%PDF-1.4\n");
    // The text is planted before the first call, so the empty answer that follows is due to the
    // word count of zero and not to a missing text.
    services.pdfTexts.insert(pdf->existingPath(), QStringLiteral("pdf words"));
    EXPECT_EQ(pdf->plainText(), QStringLiteral("")) << "a PDF without words has no text copy";
    A::words(*pdf) = 2;
    EXPECT_EQ(pdf->plainText(), QStringLiteral("pdf words"));

    KRecord* archive = withFile(WebArchiveType, QStringLiteral("w.webarchive"), "bplist00");
    services.webTexts.insert(archive->existingPath(), QStringLiteral("archived words"));
    EXPECT_EQ(archive->plainText(), QStringLiteral("archived words"));

    KRecord* picture = withFile(PictureType, QStringLiteral("p.png"), "png");
    EXPECT_EQ(picture->plainText(), QStringLiteral("")) << "no plug-in";
    services.convertible = {0};
    services.converted = QStringLiteral("converted words");
    // The call above may already have asked about this file. With the list emptied, the check
    // below sees the questions of one call.
    services.convertAsked.clear();
    EXPECT_EQ(picture->plainText(), QStringLiteral("converted words"));
    EXPECT_EQ(services.convertAsked, QList<int>{0});

    KRecord* sheet = withFile(SheetType, QStringLiteral("s.tsv"), "a\tb\n");
    // The file does hold values, yet the text is empty until the services supply them: a sheet's
    // plain text is not read from the file here.
    EXPECT_EQ(sheet->plainText(), QStringLiteral("")) << "no values";
    services.sheetValues = QStringLiteral("a\tb\n");
    EXPECT_EQ(sheet->plainText(), QStringLiteral("a\tb\n"));
    EXPECT_EQ(services.valuesAsked.last(), qMakePair(QStringLiteral("\t"), true))
        << "tab-separated, human-readable";
}

// ---------------------------------------------------------------- item links

TEST_F(RecordDescriptions, ReferenceURLs)
{
    // The query is appended as given, with its own question mark; an empty one leaves the link as
    // it is without a query. A space in the identifier is escaped, and an empty identifier gives
    // no URL.
    struct Case {
        const char* uuid;
        const char* query; // null: none
        const char* url;   // null: no URL
    };
    const Case cases[] = {
        {"6F2A-77", nullptr, "x-zaro-item://6F2A-77"},
        {"6F2A-77", "?page=3", "x-zaro-item://6F2A-77?page=3"},
        {"6F2A-77", "", "x-zaro-item://6F2A-77"},
        {"AB C", nullptr, "x-zaro-item://AB%20C"},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid);
        KRecord* r = doc(root);
        A::uuid(*r) = QString::fromLatin1(c.uuid);
        // Null picks the call without a query, so the row with an empty string still goes through
        // referenceURLWithQuery.
        const varno::URLValue url =
            c.query ? r->referenceURLWithQuery(QString::fromLatin1(c.query)) : r->referenceURL();
        EXPECT_EQ(url.isNull(), c.url == nullptr);
        if (c.url) {
            EXPECT_EQ(url.absoluteString(), QString::fromLatin1(c.url));
        }
    }
}

// ---------------------------------------------------------------- tags

TEST_F(RecordDescriptions, TagsAreTheTitlesOfTagParents)
{
    // The record made below is placed in urgent and in an excluded folder, not in work itself.
    // work is still one of its tags, because urgent lies inside it.
    KRecord* work = tag(QStringLiteral("work"));
    KRecord* urgent = tag(QStringLiteral("urgent"), work);
    // Every ordinary group is a tag; this one is kept out of tagging.
    KRecord* folder = titled(group(QStringLiteral("Group"), root), QStringLiteral("Folder"));
    ASSERT_TRUE(folder->setExcludeFromTagging(true));
    KRecord* r = doc(folder);
    ASSERT_TRUE(addChild(urgent, r));
    EXPECT_EQ(r->tagParentContainers(), (QList<KRecord*>{work, urgent}))
        << "each tag after its own ancestors";
    EXPECT_EQ(r->tags(), QStringLiteral("work\rurgent"));
    EXPECT_EQ(r->tagList(), (QStringList{QStringLiteral("work"), QStringLiteral("urgent")}));
    EXPECT_EQ(KRecord::tokenizingCharacterSet(), QStringLiteral("\r"));

    KRecord* untagged = doc(folder);
    EXPECT_EQ(untagged->tags(), QStringLiteral(""));
    // An existing but empty list says that the record has parents and none of them is a tag; a
    // record without parents has no list at all, as checked next.
    ASSERT_TRUE(untagged->tagList());
    EXPECT_TRUE(untagged->tagList()->isEmpty());

    KRecord* loose = doc();
    EXPECT_EQ(loose->tags(), QStringLiteral(""));
    EXPECT_FALSE(loose->tagList()) << "no parents";

    // Excluding work does not take urgent along: the inner group remains a tag although the one
    // around it no longer is.
    ASSERT_TRUE(work->setExcludeFromTagging(true));
    EXPECT_EQ(r->tags(), QStringLiteral("urgent")) << "an excluded group is no tag";
}

TEST_F(RecordDescriptions, SetTagsReplacesTheTags)
{
    // The record starts in the root, one and two, and the prepared groups are one and three.
    // Expected at the end are the root, one and three: two is left, three is joined, and the root
    // stays because it is not among the tags being replaced.
    KRecord* one = tag(QStringLiteral("one"));
    KRecord* two = tag(QStringLiteral("two"));
    KRecord* three = tag(QStringLiteral("three"));
    KRecord* r = doc(root);
    ASSERT_TRUE(addChild(one, r));
    ASSERT_TRUE(addChild(two, r));
    base.prepared = QList<KRecord*>{one, three};
    const QVariant names = QStringLiteral("one, three");
    EXPECT_TRUE(r->setTags(names));
    ASSERT_EQ(base.tagRequests.size(), 1);
    EXPECT_EQ(base.tagRequests[0].tags, names);
    EXPECT_EQ(base.tagRequests[0].record, r);
    EXPECT_FALSE(base.tagRequests[0].replicate);
    EXPECT_TRUE(base.tagRequests[0].move);
    const QList<KRecord*> parents = r->parentContainers();
    // Compared as sets, since the order of the parents is not part of what this test promises.
    EXPECT_EQ(QSet<KRecord*>(parents.begin(), parents.end()), (QSet<KRecord*>{root, one, three}));
    EXPECT_EQ(one->childTable()->rows().count(r), 1) << "kept, not added again";
}

TEST_F(RecordDescriptions, WithoutTagsARecordStaysInSomeGroup)
{
    KRecord* one = tag(QStringLiteral("one"));
    KRecord* onlyTagged = doc(one);
    KRecord* alsoInRoot = doc(root);
    ASSERT_TRUE(addChild(one, alsoInRoot));
    // Two answers that both leave the record without tags: no list of groups at all, and a list
    // that is empty.
    for (auto prepared : {std::optional<QList<KRecord*>>(), std::optional(QList<KRecord*>())}) {
        SCOPED_TRACE(prepared.has_value());
        base.prepared = prepared;
        // In the first round the record is in the tag already, which the second half of the
        // condition accepts. In the second round it has to be put back, as the first one took it
        // out.
        ASSERT_TRUE(addChild(one, onlyTagged) || one->containsChild(onlyTagged));
        EXPECT_TRUE(onlyTagged->setTags(QVariant()));
        EXPECT_EQ(onlyTagged->parentContainers(), QList<KRecord*>{root})
            << "a record that was only in tags goes to the root group";
        // Takes the record out of the root again, so that the next round also begins with a record
        // that has no group but its tag.
        root->childTable()->removeRowAtPos(quint32(root->childTable()->positionOfRow(onlyTagged)),
                                           false);
    }
    base.prepared = QList<KRecord*>{};
    EXPECT_TRUE(alsoInRoot->setTags(QStringList{}));
    EXPECT_EQ(alsoInRoot->parentContainers(), QList<KRecord*>{root}) << "once";

    // The base is detached for one call and put back right after. The check between is an EXPECT,
    // which does not leave the test, so the base returns even when the check fails.
    KRecordBase::setBaseOfBrain(m_brain.get(), nullptr);
    EXPECT_FALSE(alsoInRoot->setTags(QStringLiteral("x"))) << "no database";
    KRecordBase::setBaseOfBrain(m_brain.get(), &base);
}

TEST_F(RecordDescriptions, AddTagsReplicatesIntoThePreparedTags)
{
    KRecord* one = tag(QStringLiteral("one"));
    KRecord* r = doc(root);
    base.prepared = QList<KRecord*>{one};
    EXPECT_TRUE(r->addTags(QStringList{QStringLiteral("one")}));
    ASSERT_EQ(base.tagRequests.size(), 1);
    EXPECT_FALSE(base.tagRequests[0].replicate);
    // The request differs from that of setTags in this flag: tags are added to the groups the
    // record has and do not replace them.
    EXPECT_FALSE(base.tagRequests[0].move);
    EXPECT_TRUE(one->containsChild(r));
    EXPECT_TRUE(root->containsChild(r)) << "its other groups stay";
    // Without a prepared list addTags fails, whereas setTags succeeds in the same state, where it
    // amounts to removing the tags.
    base.prepared.reset();
    EXPECT_FALSE(r->addTags(QStringLiteral("none")));
}

TEST_F(RecordDescriptions, AddTagsFromAnotherRecord)
{
    KRecord* one = tag(QStringLiteral("one"));
    KRecord* folder = titled(group(QStringLiteral("Group"), root), QStringLiteral("Folder"));
    // Excluded so that the source has one group that is a tag and one that is not; the flag passed
    // to addTagsFrom decides whether the second is included.
    ASSERT_TRUE(folder->setExcludeFromTagging(true));
    KRecord* source = doc(folder);
    ASSERT_TRUE(addChild(one, source));
    KRecord* r = doc(root);
    base.prepared = QList<KRecord*>{one};
    // Within one database the request carries the groups themselves, each packed in a variant;
    // this unpacks them for comparison.
    auto asRecords = [](const QVariant& tags) {
        QList<KRecord*> records;
        for (const QVariant& entry : tags.toList())
            records << entry.value<KRecord*>();
        return records;
    };

    EXPECT_TRUE(r->addTagsFrom(source, false));
    ASSERT_EQ(base.tagRequests.size(), 1);
    EXPECT_EQ(asRecords(base.tagRequests[0].tags), QList<KRecord*>{one}) << "its tags";
    EXPECT_FALSE(base.tagRequests[0].replicate);
    EXPECT_FALSE(base.tagRequests[0].move);
    EXPECT_TRUE(one->containsChild(r));

    // The record is in one already from the call before, and the result is still true. With the
    // flag set the request names the excluded folder as well and asks for replication.
    EXPECT_TRUE(r->addTagsFrom(source, true));
    ASSERT_EQ(base.tagRequests.size(), 2);
    EXPECT_EQ(asRecords(base.tagRequests[1].tags), (QList<KRecord*>{folder, one}))
        << "all its groups";
    EXPECT_TRUE(base.tagRequests[1].replicate);

    // A record of another database gives its tag names.
    int error = -1;
    std::unique_ptr<kernel::Brain> other =
        openBrain(path(QStringLiteral("Other.zrBase2")), false, &error);
    ASSERT_TRUE(other) << error;
    FakeBase otherBase;
    otherBase.root = makeGroup(*other, QStringLiteral("Root"));
    otherBase.tags = makeGroup(*other, QStringLiteral("Tags"));
    ASSERT_TRUE(addChild(otherBase.root, otherBase.tags));
    // The second database needs a base with its own tags group before its records are asked for
    // tags.
    KRecordBase::setBaseOfBrain(other.get(), &otherBase);
    KRecord* otherTag = makeGroup(*other);
    A::title(*otherTag) = QStringLiteral("far");
    ASSERT_TRUE(addChild(otherBase.tags, otherTag));
    KRecord* far = makeRecord(*other, PlainTextType);
    ASSERT_TRUE(addChild(otherTag, far));
    // All groups are asked for here too, but across databases the request holds titles instead of
    // records and does not replicate.
    EXPECT_TRUE(r->addTagsFrom(far, true));
    ASSERT_EQ(base.tagRequests.size(), 3);
    EXPECT_EQ(base.tagRequests[2].tags.toStringList(), QStringList{QStringLiteral("far")});
    EXPECT_FALSE(base.tagRequests[2].replicate);
    // otherBase is declared after other and so is destroyed first; detaching it keeps the database
    // from holding a pointer to a base that is gone.
    KRecordBase::setBaseOfBrain(other.get(), nullptr);

    EXPECT_FALSE(r->addTagsFrom(nullptr, false));
    KRecordBase::setBaseOfBrain(m_brain.get(), nullptr);
    EXPECT_FALSE(r->addTagsFrom(source, false)) << "no database";
    KRecordBase::setBaseOfBrain(m_brain.get(), &base);
}

// ---------------------------------------------------------------- wiki strings

TEST_F(RecordDescriptions, OnlyAliasesOfThreeTo256CharactersAreWikiStrings)
{
    // Both sides of the upper limit: 256 characters still count and 257 do not. At the lower end
    // ab has 2 characters and is dropped, while abc has 3 and stays.
    const QString long256(256, QLatin1Char('a'));
    const QString long257(257, QLatin1Char('b'));
    KRecord* r = doc(root);
    // Written directly to keep the untidy spacing. Pieces are split at commas and semicolons and
    // trimmed before they are measured, so the lone x counts as 1 character and not as 5.
    A::aliases(*r) = QStringLiteral("ab, abc;  Name Two ,") + long256 + QStringLiteral(";") +
                     long257 + QStringLiteral(",  x  ,;;");
    A::title(*r) = QStringLiteral("T");
    // One string is there from the start, to show that adding extends the caller's set and that
    // removing leaves foreign strings in it.
    QSet<QString> strings{QStringLiteral("kept")};
    r->addAliasesAndName(false, &strings);
    EXPECT_EQ(strings, (QSet<QString>{QStringLiteral("kept"), QStringLiteral("abc"),
                                      QStringLiteral("Name Two"), long256}));
    r->addAliasesAndName(true, &strings);
    EXPECT_TRUE(strings.contains(QStringLiteral("T"))) << "the title, of any length";
    // Without the name flag the title stays in the set although the aliases go, so the flag has to
    // match the one used for adding.
    r->removeAliasesAndName(false, &strings);
    EXPECT_EQ(strings, (QSet<QString>{QStringLiteral("kept"), QStringLiteral("T")}));
    r->removeAliasesAndName(true, &strings);
    EXPECT_EQ(strings, QSet<QString>{QStringLiteral("kept")});
    r->addAliasesAndName(true, nullptr); // no set: nothing to do
}

TEST_F(RecordDescriptions, AliasesMatchExactlyAndWithCase)
{
    KRecord* r = doc(root);
    A::aliases(*r) = QStringLiteral("Alpha, beta;  Gamma Ray ,ab");
    const QString separators = KRecordBase::aliasesSeparators();
    struct Case {
        const char* string;
        const char* separators; // null: the alias separators
        bool answer;
    };
    // A match needs a whole alias in the same case, trimmed and at least 3 characters long: Gamma
    // is just part of an alias, and ab is too short. The separators decide what an alias is: with
    // a semicolon alone, the text up to the first semicolon is one alias, comma included. An empty
    // set of separators matches nothing.
    const Case cases[] = {
        {"beta", nullptr, true},    {"Alpha", nullptr, true},  {"Gamma Ray", nullptr, true},
        {"Beta", nullptr, false},   {"alpha", nullptr, false}, {"Gamma", nullptr, false},
        {"ab", nullptr, false},     {"", nullptr, false},      {"beta", "", false},
        {"Alpha, beta", ";", true}, {"delta", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.string);
        EXPECT_EQ(
            r->aliasesMatchString(QString::fromLatin1(c.string),
                                  c.separators ? QString::fromLatin1(c.separators) : separators),
            c.answer);
    }
    EXPECT_FALSE(doc(root)->aliasesMatchString(QStringLiteral("beta"), separators)) << "no aliases";
}

} // namespace
