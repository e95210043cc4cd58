// The batch operations with the shared progress panel: thumbnails of
// records and all below them, and copies converted to text or HTML.
#include "tests/database/AttributeTestSupport.h"

#include "Zaro/record/KRecordServices.h"

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QProgressDialog>

using dbtest::AttributeTest;

namespace {

class DatabaseBatches : public AttributeTest {
protected:
    // The base set-up runs first; then the recording panel and the fake services are hooked in, so
    // a batch started by a test meets both.
    void SetUp() override
    {
        AttributeTest::SetUp();
        attributes.progress = &progress;
        KRecordServices::setShared(&conversions);
    }
    void TearDown() override
    {
        // The shared pointer refers to a member of this fixture. It has to be cleared before the
        // fixture is destroyed, or later code would reach a dead object through it.
        KRecordServices::setShared(nullptr);
        AttributeTest::TearDown();
    }

    // A record of the file (indexed where it lies).
    KRecord* fileRecord(KRecord* parent, unsigned type, const QString& file)
    {
        KRecord* record = doc(*kbase, parent, type);
        // The record itself turns the path into its stored form, so it must exist before the path
        // is set. The file need not exist: tests pass the path of an absent file to get a record
        // whose content cannot be read.
        record->setPath(record->storedFormOfPath(file));
        record->setIndexed(true);
        record->setTitle(QFileInfo(file).fileName());
        return record;
    }
    QString writeFile(const QString& name, const QByteArray& data)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // The QFile closes as it goes out of scope, so the data is on disk by the time the caller
        // uses the returned full path.
        return file.fileName();
    }
    QString writePicture(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels, so it is filled before saving. The format
        // follows from the suffix of the name, which must therefore be one Qt can write.
        image.fill(Qt::blue);
        EXPECT_TRUE(image.save(path(name)));
        return path(name);
    }
    QString writePDF(const QString& name)
    {
        QPdfWriter writer(path(name));
        // Set before the painter opens the writer, so that the first page already has this size.
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("page"));
        // Ending the painter completes the PDF, so callers get the path of a finished file.
        painter.end();
        return path(name);
    }
    // Equal bytes give the same node in this net. Tests that compare nodes must therefore pass
    // different bytes for each.
    kernel::Node* thumbnailNode(const QByteArray& bytes)
    {
        return kbase->netAtIndex(8)->createNeuronWithData(bytes);
    }

    // Conversion plug-ins, previews and movie posters.
    struct Conversions : KRecordServices {
        // Kinds the fake plug-ins accept. It starts empty, so conversions through plug-ins are
        // turned down until a test fills it.
        QSet<int> kinds;
        // While this is null, an accepted kind still gets an invalid QVariant. That is how a test
        // plays a plug-in that takes a record and then fails.
        QString html;
        varno::ImagePtr poster;
        varno::ImagePtr preview;
        // Requests in the order they came. It is mutable because the overrides that write to it
        // are const.
        mutable QStringList previewsAsked;
        varno::ImagePtr posterImageForMovieWithFile(const QString& path) const override
        {
            // Noted before answering, so a request that gets a null picture can still be counted.
            previewsAsked << "poster " + path;
            return poster;
        }
        varno::ImagePtr previewForFile(const QString& path, int size, bool icon) const override
        {
            previewsAsked << QStringLiteral("preview %1 %2 %3").arg(path).arg(size).arg(int(icon));
            return preview;
        }
        bool canConvertRecord(KRecord&, int kind) const override { return kinds.contains(kind); }
        QVariant convertRecord(KRecord&, int kind) const override
        {
            return kinds.contains(kind) && !html.isNull() ? QVariant(html) : QVariant();
        }
        // The content conversions' rich text: the file's text as a document.
        std::unique_ptr<QTextDocument> copyOfRichText(const KRecord& record,
                                                      QVariantMap*) const override
        {
            QFile file(record.path());
            // A null document stands for unreadable content; records pointing at an absent file
            // take this way.
            if (!file.open(QIODevice::ReadOnly)) return nullptr;
            // The bytes are taken as plain UTF-8 text, not parsed as RTF. Tests that compare the
            // converted text therefore write bare words into their .rtf files.
            return std::make_unique<QTextDocument>(QString::fromUtf8(file.readAll()));
        }
    } conversions;
    dbtest::RecordingProgress progress;
};

// The tree is group with inner and picture, and inner with deep and bare. Handing in group alone
// must reach both levels.
TEST_F(DatabaseBatches, RemovingThumbnailsReachesEveryDescendantThatHasOne)
{
    KRecord* inner = makeGroup(*kbase);
    ASSERT_TRUE(addChild(group, inner));
    KRecord* picture = doc(*kbase, group, PictureType);
    KRecord* deep = doc(*kbase, inner, RTFType);
    KRecord* bare = doc(*kbase, inner, PlainTextType);
    ASSERT_TRUE(picture->setThumbnailField(thumbnailNode("a"), false));
    // This one is marked as an icon and the picture's is not, so removal is tried on both sorts.
    ASSERT_TRUE(deep->setThumbnailField(thumbnailNode("b"), true));

    ASSERT_TRUE(kbase->applyThumbnailOperation(2, {group}));
    EXPECT_FALSE(picture->thumbnailed());
    EXPECT_FALSE(deep->thumbnailed());
    EXPECT_FALSE(bare->thumbnailed());
    // One notice covers the whole batch and names the two records that lost a thumbnail; the
    // groups and the bare document are left out.
    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_EQ(attributes.reloads[0].operation, quint32(KOperationThumbnail));
    EXPECT_EQ(attributes.reloads[0].records, KBase2::IDsOfRecords({deep, picture}));
    // The count is 5: group, inner, picture, deep and bare, whether or not they have a thumbnail.
    // The three digits after it are the flags given to beginProgress.
    EXPECT_EQ(progress.calls.value(0), "begin Removing Thumbnails 5 1 0 1");
    EXPECT_EQ(progress.calls.last(), "end");
    EXPECT_FALSE(progress.started);
    // Depth 0 shows that the lock taken for the batch was given back.
    EXPECT_EQ(kbase->lockDepth(), 0);
    // Nothing left to remove.
    EXPECT_FALSE(kbase->applyThumbnailOperation(2, {group}));
}

TEST_F(DatabaseBatches, MakingThumbnailsByKind)
{
    KRecord* picture = fileRecord(group, PictureType, writePicture("wide.png", 1024, 512));
    KRecord* pdf = fileRecord(group, PDFType, writePDF("paper.pdf"));
    KRecord* movie = fileRecord(group, QuickTimeType, writeFile("clip.mov", "movie"));
    movie->setSize({320, 240});
    KRecord* rich = fileRecord(group, RTFType, writeFile("text.rtf", "{\\rtf1 Hello}"));
    KRecord* missing = fileRecord(group, RTFType, path("gone.rtf"));
    KRecord* link = doc(*kbase, group, BookmarkType);
    // Poster and preview differ in size and colour, so their thumbnails are different nodes and a
    // mix-up of the two would show below.
    conversions.poster = dbtest::pictureOf(32, 24, Qt::green);
    conversions.preview = dbtest::pictureOf(16, 16, Qt::blue);

    ASSERT_TRUE(kbase->applyThumbnailOperation(0, {picture, pdf, movie, rich, missing, link}));
    for (KRecord* r : QList<KRecord*>{picture, pdf, movie, rich})
        EXPECT_TRUE(r->thumbnailed()) << r->title().toStdString();
    EXPECT_FALSE(missing->thumbnailed());
    EXPECT_FALSE(link->thumbnailed());
    // A preview serves as the record's icon; a poster does not.
    EXPECT_TRUE(rich->thumbnailIsIcon());
    EXPECT_FALSE(movie->thumbnailIsIcon());
    EXPECT_NE(movie->imageThumbnailField(), rich->imageThumbnailField());
    // The services were asked just twice, in batch order. The picture and the PDF get their
    // thumbnails without them, and the record whose file is absent causes no request. The preview
    // is asked for at size 256 with the icon flag set.
    EXPECT_EQ(conversions.previewsAsked,
              (QStringList{"poster " + movie->path(), "preview " + rich->path() + " 256 1"}));
    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_EQ(attributes.reloads[0].records, KBase2::IDsOfRecords({picture, pdf, movie, rich}));
    // The total counts the six records handed in, not the four that succeed.
    EXPECT_EQ(progress.calls.value(0), "begin Creating Thumbnails 6 1 0 1");
    EXPECT_TRUE(progress.calls.contains("step wide.png"));
}

// Three ways to fail in one update: no preview, no poster, and a picture file that cannot be
// decoded. A failed attempt must leave the field as it was instead of clearing it first.
TEST_F(DatabaseBatches, APictureThatCannotBeMadeKeepsTheOldThumbnail)
{
    KRecord* rich = fileRecord(group, RTFType, writeFile("text.rtf", "{\\rtf1 Hello}"));
    KRecord* movie = fileRecord(group, QuickTimeType, writeFile("clip.mov", "movie"));
    movie->setSize({320, 240});
    KRecord* broken = fileRecord(group, PictureType, writeFile("broken.png", "not a picture"));
    // Different bytes give three different nodes, so the pointer checks below prove that each
    // record kept its own.
    kernel::Node* old[] = {thumbnailNode("old"), thumbnailNode("old movie"),
                           thumbnailNode("old picture")};
    ASSERT_TRUE(rich->setThumbnailField(old[0], false));
    ASSERT_TRUE(movie->setThumbnailField(old[1], false));
    ASSERT_TRUE(broken->setThumbnailField(old[2], false));
    conversions.preview = nullptr;
    conversions.poster = nullptr;
    // False because no record changed, which is also why no reload is posted.
    EXPECT_FALSE(kbase->applyThumbnailOperation(1, {rich, movie, broken}));
    EXPECT_EQ(rich->imageThumbnailField(), old[0]);
    EXPECT_EQ(movie->imageThumbnailField(), old[1]);
    EXPECT_EQ(broken->imageThumbnailField(), old[2]);
    EXPECT_TRUE(attributes.reloads.empty());
    // The preview and the poster were really requested, so the old thumbnails outlived a failed
    // attempt and not a skipped one. The broken picture asks nothing of the services.
    EXPECT_EQ(conversions.previewsAsked.size(), 2);
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_EQ(progress.calls.value(0), "begin Updating Thumbnails 3 1 0 1");
}

TEST_F(DatabaseBatches, CancellingKeepsWhatWasDoneAndCommitsIt)
{
    QList<KRecord*> records;
    for (int i = 0; i < 4; ++i) {
        KRecord* r = doc(*kbase, group, PictureType);
        ASSERT_TRUE(r->setThumbnailField(thumbnailNode(QByteArray::number(i)), false));
        records << r;
    }
    // Steps 1 and 2 are let through and step 3 is refused before its record is touched. So records
    // 0 and 1 lose their thumbnails, 2 and 3 keep theirs, and three steps are counted.
    progress.cancelAfter = 2;
    // Still true after the cancel, because two records were changed; the reload names just those
    // two.
    ASSERT_TRUE(kbase->applyThumbnailOperation(2, records));
    EXPECT_FALSE(records[0]->thumbnailed());
    EXPECT_FALSE(records[1]->thumbnailed());
    EXPECT_TRUE(records[2]->thumbnailed());
    EXPECT_TRUE(records[3]->thumbnailed());
    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_EQ(attributes.reloads[0].records, KBase2::IDsOfRecords(records.mid(0, 2)));
    EXPECT_EQ(progress.steps, 3);
    EXPECT_FALSE(progress.started);
}

TEST_F(DatabaseBatches, ARunningProgressIsLeftToItsOwner)
{
    KRecord* picture = doc(*kbase, group, PictureType);
    ASSERT_TRUE(picture->setThumbnailField(thumbnailNode("a"), false));
    progress.beginProgress("Import", 10, true, true, true);
    // Null means the panel already belongs to someone else. The caller then works without it and
    // must not end it.
    EXPECT_EQ(KBase2::_beginThumbnailOperation(0, 3), nullptr);
    ASSERT_TRUE(kbase->applyThumbnailOperation(2, {picture}));
    EXPECT_TRUE(progress.started);
    // The import's own call is still the sole entry: the batch added no begin, step or end of its
    // own.
    EXPECT_EQ(progress.calls, QStringList{"begin Import 10 1 1 1"});
    // Null is what the begin call answers when it gets no panel, so the matching end call has to
    // accept it.
    KBase2::_endThumbnailOperation(nullptr);

    // Without a panel at all the work is done all the same.
    progress.endProgress();
    attributes.progress = nullptr;
    ASSERT_TRUE(picture->setThumbnailField(thumbnailNode("b"), false));
    ASSERT_TRUE(kbase->applyThumbnailOperation(2, {picture}));
    EXPECT_FALSE(picture->thumbnailed());
}

TEST_F(DatabaseBatches, ThumbnailsRefuseReadOnlyDatabasesAndEmptySelections)
{
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    KRecord* picture = doc(*kbase, group, PictureType);
    ASSERT_TRUE(picture->setThumbnailField(thumbnailNode("a"), false));
    EXPECT_FALSE(shared->applyThumbnailOperation(2, {picture}));
    EXPECT_FALSE(kbase->applyThumbnailOperation(2, {}));
    // The inner form checks for an empty list itself and does not rely on its caller.
    EXPECT_FALSE(kbase->_applyThumbnailOperation(2, {}, nullptr));
    // Records of another database are that database's.
    EXPECT_FALSE(other->applyThumbnailOperation(2, {picture}));
    // The picture kept its thumbnail through the refused calls above.
    EXPECT_TRUE(picture->thumbnailed());
}

TEST_F(DatabaseBatches, TheClassFormRunsEveryDatabaseUnderOnePanel)
{
    KRecord* mine = doc(*kbase, group, PictureType);
    KRecord* theirs = doc(*other, otherGroup, PictureType);
    ASSERT_TRUE(mine->setThumbnailField(thumbnailNode("a"), false));
    // The node must come from the net of the record's own database, so the thumbnailNode helper,
    // which uses kbase, does not serve here.
    ASSERT_TRUE(theirs->setThumbnailField(other->netAtIndex(8)->createNeuronWithData("b"), false));
    ASSERT_TRUE(KBase2::applyThumbnailOperationInAllKBases(2, {mine, theirs}));
    EXPECT_FALSE(mine->thumbnailed());
    EXPECT_FALSE(theirs->thumbnailed());
    // filter matches substrings, so a step text containing "begin" or "end" would be counted too.
    // Keep such words out of the titles used here.
    EXPECT_EQ(progress.calls.filter("begin").size(), 1);
    EXPECT_EQ(progress.calls.filter("end").size(), 1);
    // The panel is shared but the notices are not: each of the two databases posts its own.
    EXPECT_EQ(attributes.reloads.size(), 2u);
    EXPECT_FALSE(KBase2::applyThumbnailOperationInAllKBases(2, {}));
}

// --- Conversions ------------------------------------------------------------

TEST_F(DatabaseBatches, CopiesAsPlainTextStandBesideTheirSource)
{
    KRecord* second = makeGroup(*kbase);
    ASSERT_TRUE(addChild(kbase->rootGroup(), second));
    KRecord* source = fileRecord(group, RTFType, writeFile("note.rtf", "Hello there"));
    // The source now has two parents, so the check on the copy's parents can tell whether it was
    // filed in both or just in the first.
    ASSERT_TRUE(addChild(second, source));
    source->setStringURL("https://example.org/");
    source->setComment("said");
    source->setLabel(3);
    source->setLocked(true);

    // A null target asks for the copies to be filed beside their source.
    const QList<KRecord*> copies = kbase->copyAndConvertRecords({source}, 0, nullptr);
    ASSERT_EQ(copies.size(), 1);
    KRecord* copy = copies[0];
    EXPECT_EQ(copy->contentType(), unsigned(PlainTextType));
    // The title is the source's with " text" added; the file suffix stays in it.
    EXPECT_EQ(copy->title(), "note.rtf text");
    EXPECT_EQ(copy->plainText(), source->plainText());
    EXPECT_EQ(copy->stringURL(), "https://example.org/");
    EXPECT_EQ(copy->comment(), "said");
    // The source is indexed where its file lies; the copy is not.
    EXPECT_FALSE(copy->indexed());
    EXPECT_EQ(copy->label(), 3u);
    EXPECT_TRUE(copy->locked());
    // Beside its source, no longer in the incoming group.
    EXPECT_EQ(copy->parentContainers(), (QList<KRecord*>{group, second}));

    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_EQ(attributes.reloads[0].operation, quint32(KOperationCreate));
    EXPECT_EQ(attributes.reloads[0].records, KBase2::IDsOfRecords(copies));
    EXPECT_DOUBLE_EQ(attributes.reloads[0].delay, 0.1);
    // The new record is left to a pending flush when the batch returns.
    EXPECT_TRUE(kbase->isFlushPending());
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_EQ(progress.calls.value(0), "begin Converting Documents 1 1 0 1");
    EXPECT_EQ(progress.calls.last(), "end");
}

TEST_F(DatabaseBatches, CopiesAsRichTextIntoAGivenGroup)
{
    KRecord* target = makeGroup(*kbase);
    ASSERT_TRUE(addChild(kbase->rootGroup(), target));
    KRecord* source = fileRecord(group, RTFType, writeFile("text.rtf", "Rich words"));
    const QList<KRecord*> copies = kbase->copyAndConvertRecords({source}, 1, target);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0]->contentType(), unsigned(RTFType));
    EXPECT_EQ(copies[0]->title(), "text.rtf text");
    // Trimmed so that white space added around the text by the rich text form does not matter.
    EXPECT_EQ(copies[0]->plainText().trimmed(), "Rich words");
    // Filed where asked, not beside the source.
    EXPECT_EQ(copies[0]->parentContainers(), QList<KRecord*>{target});
}

TEST_F(DatabaseBatches, HTMLComesFromTheConversionPlugIns)
{
    KRecord* source = doc(*kbase, group, PictureType);
    source->setTitle("Scan");
    // No plug-in takes the record: nothing is tried.
    EXPECT_TRUE(kbase->copyAndConvertRecords({source}, 2, nullptr).isEmpty());
    // A record no plug-in accepts is passed over without a log line, unlike the failed attempt
    // that follows.
    EXPECT_TRUE(attributes.logLines.isEmpty());

    // A plug-in takes it but answers nothing.
    conversions.kinds = {2};
    // The kind is accepted but html is still null, so the attempt fails: it is logged under the
    // record's title, posts no reload and leaves the lock released.
    EXPECT_TRUE(kbase->copyAndConvertRecords({source}, 2, nullptr).isEmpty());
    EXPECT_EQ(attributes.logLines, QStringList{"Scan: Conversion Failed"});
    EXPECT_TRUE(attributes.reloads.empty());
    EXPECT_EQ(kbase->lockDepth(), 0);

    // The page has a title of its own, to show that the copy is named after the record: "Scan
    // HTML", not "Other".
    conversions.html = "<html><head><title>Other</title></head><body>Scan</body></html>";
    const QList<KRecord*> copies = kbase->copyAndConvertRecords({source}, 2, nullptr);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0]->contentType(), unsigned(HTMLType));
    EXPECT_EQ(copies[0]->title(), "Scan HTML");
    EXPECT_EQ(copies[0]->source(), conversions.html);
}

TEST_F(DatabaseBatches, ConversionsRefuseWhatIsNotTheirs)
{
    KRecord* source = fileRecord(group, PlainTextType, writeFile("a.txt", "a"));
    KRecord* theirs = doc(*other, otherGroup);
    // A target group of another database turns down the whole batch.
    EXPECT_TRUE(kbase->copyAndConvertRecords({source}, 0, otherGroup).isEmpty());
    // The form for single records makes its own checks: a foreign record, a null record and a
    // foreign target each give null.
    EXPECT_EQ(kbase->_copyAndConvertRecord(theirs, 0, nullptr), nullptr);
    EXPECT_EQ(kbase->_copyAndConvertRecord(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(kbase->_copyAndConvertRecord(source, 0, otherGroup), nullptr);
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->copyAndConvertRecords({source}, 0, nullptr).isEmpty());
    EXPECT_TRUE(attributes.reloads.empty());

    // A record whose rich text cannot be read makes no copy: that is logged
    // for it, and the batch goes on.
    KRecord* empty = fileRecord(group, PlainTextType, path("gone.txt"));
    KRecord* second = fileRecord(group, PlainTextType, writeFile("b.txt", "b"));
    const QList<KRecord*> copies = kbase->copyAndConvertRecords({empty, second}, 1, nullptr);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0]->title(), "b.txt text");
    // Exactly one line, so the refusals above logged nothing.
    EXPECT_EQ(attributes.logLines, QStringList{"gone.txt: Conversion Failed"});
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(DatabaseBatches, ConversionsStopWhenCancelledAndRunOverEveryDatabase)
{
    KRecord* a = fileRecord(group, PlainTextType, writeFile("a.txt", "a"));
    KRecord* b = fileRecord(group, PlainTextType, writeFile("b.txt", "b"));
    // The first step passes and the second is refused, so one of the two copies is made and kept.
    progress.cancelAfter = 1;
    EXPECT_EQ(kbase->copyAndConvertRecords({a, b}, 0, nullptr).size(), 1);
    EXPECT_FALSE(progress.started);

    // A cancelAfter of -1 turns cancelling off. The recorder keeps its steps and calls from one
    // batch to the next, so both are cleared before the second run.
    progress.cancelAfter = -1;
    progress.steps = 0;
    progress.calls.clear();
    // Set up by hand because fileRecord makes its records in kbase.
    KRecord* theirs = doc(*other, otherGroup, PlainTextType);
    const QString file = writeFile("c.txt", "c");
    theirs->setPath(theirs->storedFormOfPath(file));
    theirs->setIndexed(true);
    const QList<KRecord*> copies = KBase2::copyAndConvertRecordsInAllKBases({a, theirs}, 0);
    ASSERT_EQ(copies.size(), 2);
    // Each copy is made in the database of its own source, and the copies come back in the order
    // of the sources.
    EXPECT_EQ(KBase2::kbaseOfNode(copies[0]), kbase);
    EXPECT_EQ(KBase2::kbaseOfNode(copies[1]), other);
    EXPECT_EQ(progress.calls.filter("begin").size(), 1);
    EXPECT_EQ(progress.calls.filter("end").size(), 1);
    EXPECT_TRUE(KBase2::copyAndConvertRecordsInAllKBases({}, 0).isEmpty());
}

TEST_F(DatabaseBatches, TheDialogStepsWithTheItemsText)
{
    ProgressDialogHandler dialog;
    // Without a shown dialog there is nothing to step, and the answer is the same as after a
    // cancel: stop.
    EXPECT_FALSE(dialog.stepProgress(QStringLiteral("none yet"), true));
    dialog.showProgress(QStringLiteral("Converting Documents"), 2, true, false);
    EXPECT_TRUE(dialog.stepProgress(QStringLiteral("first"), true));
    EXPECT_EQ(dialog.dialog()->labelText(), "first");
    EXPECT_EQ(dialog.dialog()->value(), 1);
    dialog.dialog()->cancel();
    // The user's cancel reaches the batch as the answer to its next step, so work already begun on
    // an item is not interrupted.
    EXPECT_FALSE(dialog.stepProgress(QStringLiteral("second"), false));
    dialog.hideProgress();
}

} // namespace
